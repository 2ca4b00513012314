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

std::string HeaderLineForLog(const std::string& line) {
  if (IsSecretHeaderLine(line))
    return line.substr(0, line.find(':') + 1);
  if (base::StartsWith(line, ":path:", base::CompareCase::INSENSITIVE_ASCII))
    return line.substr(0, line.find_first_of("?#"));
  const size_t target = line.find(' ');
  const size_t version = line.rfind(" HTTP/");
  if (target == std::string::npos || version == std::string::npos || version <= target)
    return line;
  const std::string path = line.substr(target + 1, version - target - 1);
  return line.substr(0, target + 1) + path.substr(0, path.find_first_of("?#")) +
         line.substr(version);
}

}  // namespace network
