// What the log masking's tests (http_log_*_unittest.cc) share.

#ifndef NETWORK_HTTP_LOG_TEST_UTIL_H_
#define NETWORK_HTTP_LOG_TEST_UTIL_H_

#include <stddef.h>

#include <algorithm>
#include <string>
#include <vector>

#include "network/http_log_libcurl_formats.h"
#include "network/http_log_privacy.h"

namespace network {
namespace log_test {

// The lines |lines| logs for |block|'s lines fed one by one, each line's
// break put back.
inline std::string FedLineByLine(const std::string& block) {
  HeaderLinesForLog lines;
  std::vector<std::string> logged;
  size_t start = 0;
  while (start <= block.size()) {
    const size_t end = std::min(block.find("\r\n", start), block.size());
    for (const std::string& line : lines.Next(block.substr(start, end - start)))
      logged.push_back(line);
    start = end + 2;
  }
  for (const std::string& line : lines.Flush())
    logged.push_back(line);
  std::string joined;
  for (size_t i = 0; i < logged.size(); ++i)
    joined += (i ? "\r\n" : "") + logged[i];
  return joined;
}

// A harmless value of a libcurl slot's kind, as a log shows it whole (a
// number slot's text is the caller's). Any other kind is shaped as a host
// name, so that a host slot of another format that read it would show it.
inline std::string HarmlessLibcurlSlotText(LibcurlSlot kind) {
  switch (kind) {
    case LibcurlSlot::kHost:
      return "myhost";
    case LibcurlSlot::kDomain:
      return "*.example.com";
    case LibcurlSlot::kAddress:
      return "10.0.0.1:443";
    case LibcurlSlot::kProtocol:
      return "ftp";
    case LibcurlSlot::kUrl:
      return "https://h.example:8443/a/b";
    case LibcurlSlot::kWords:
      return "refused";
    case LibcurlSlot::kFileName:
      return ".netrc";
    case LibcurlSlot::kFieldName:
      return "content-type";
    case LibcurlSlot::kFieldValue:
      return "text/plain";
    case LibcurlSlot::kNone:
    case LibcurlSlot::kNumber:
    case LibcurlSlot::kHidden:
    case LibcurlSlot::kOwnWords:  // the format's own list names them
      break;
  }
  return "alice-passport.pdf";
}

// A harmless value of |format|'s slot |slot|: of a slot of libcurl's own
// words, the word |variant| chooses from its list.
inline std::string HarmlessLibcurlSlotText(const LibcurlFormat& format, size_t slot, size_t variant = 0) {
  if (slot >= kMostLibcurlSlots)
    return HarmlessLibcurlSlotText(LibcurlSlot::kHidden);
  if (format.kinds[slot] != LibcurlSlot::kOwnWords)
    return HarmlessLibcurlSlotText(format.kinds[slot]);
  const std::vector<std::string> words = LibcurlOwnWords(format.own_words[slot]);
  return words[variant % words.size()];
}

inline std::string Bytes(size_t size) {
  return "<" + std::to_string(size) + " bytes>";
}

}  // namespace log_test
}  // namespace network

#endif  // NETWORK_HTTP_LOG_TEST_UTIL_H_
