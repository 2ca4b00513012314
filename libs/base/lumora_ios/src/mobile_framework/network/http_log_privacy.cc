#include "network/http_log_privacy.h"

#include "base/strings/string_util.h"

namespace network {

bool IsSecretHeaderLine(const std::string& line) {
  static const char* const kNames[] = {"HeadHex:", "Cookie:", "Set-Cookie:", "Authorization:",
                                       "Proxy-Authorization:"};
  for (const char* name : kNames) {
    if (base::StartsWith(line, name, base::CompareCase::INSENSITIVE_ASCII))
      return true;
  }
  return false;
}

std::string MaskSecretHeaderLines(const std::string& block) {
  std::string masked;
  masked.reserve(block.size());
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find_first_of("\r\n", start);
    if (end == std::string::npos)
      end = block.size();
    const std::string line = block.substr(start, end - start);
    if (IsSecretHeaderLine(line))
      masked += line.substr(0, line.find(':') + 1);
    else
      masked += line;
    // The line break itself, one character at a time.
    if (end < block.size())
      masked += block[end];
    start = end + 1;
  }
  return masked;
}

}  // namespace network
