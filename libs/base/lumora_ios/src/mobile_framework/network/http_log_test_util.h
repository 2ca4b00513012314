// What the log masking's tests (http_log_*_unittest.cc) share.

#ifndef NETWORK_HTTP_LOG_TEST_UTIL_H_
#define NETWORK_HTTP_LOG_TEST_UTIL_H_

#include <stddef.h>

#include <algorithm>
#include <string>
#include <vector>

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

inline std::string Bytes(size_t size) {
  return "<" + std::to_string(size) + " bytes>";
}

}  // namespace log_test
}  // namespace network

#endif  // NETWORK_HTTP_LOG_TEST_UTIL_H_
