// What the log masking's tests expect alike on every road a header block
// takes to the log.

#ifndef NETWORK_HTTP_LOG_TEST_EXPECT_H_
#define NETWORK_HTTP_LOG_TEST_EXPECT_H_

#include <stddef.h>

#include <initializer_list>
#include <string>

#include "gtest/gtest.h"
#include "network/http_log_privacy.h"
#include "network/http_log_test_util.h"

namespace network {
namespace log_test {

// Expects |block| (a field line with its folds) logged as |logged| on every
// road a header block takes (the value alone after the first colon), and
// none of |secrets| shown on any.
inline void ExpectFoldedBlockLogged(const std::string& block,
                                    const std::string& logged,
                                    std::initializer_list<const char*> secrets) {
  SCOPED_TRACE(block);
  const std::string raw = "HTTP/1.1 200 OK\r\n" + block + "\r\n\r\n";
  EXPECT_EQ(logged, MaskSecretHeaderLines(block));
  EXPECT_EQ(logged, FedLineByLine(block));
  EXPECT_EQ(logged, HeaderLineForLog(block));
  EXPECT_EQ("HTTP/1.1 200 OK\r\n" + logged + "\r\n\r\nempty", RawReplyForLog(raw));
  const size_t colon = block.find(':');
  EXPECT_EQ(logged.substr(logged.find(':') + 1),
            HeaderValueForLog(block.substr(0, colon), block.substr(colon + 1)));
  for (const char* secret : secrets) {
    EXPECT_EQ(std::string::npos, MaskSecretHeaderLines(block).find(secret)) << secret;
    EXPECT_EQ(std::string::npos, FedLineByLine(block).find(secret)) << secret;
    EXPECT_EQ(std::string::npos, RawReplyForLog(raw).find(secret)) << secret;
  }
}

}  // namespace log_test
}  // namespace network

#endif  // NETWORK_HTTP_LOG_TEST_EXPECT_H_
