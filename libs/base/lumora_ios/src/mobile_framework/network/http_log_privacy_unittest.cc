#include "network/http_log_privacy.h"

#include "gtest/gtest.h"

namespace network {
namespace {

TEST(HttpLogPrivacyTest, SecretFieldsKeepTheirNameOnly) {
  struct Case {
    const char* block;
    const char* logged;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nSet-Cookie: sid=s3cr3t; HttpOnly\r\nContent-Type: text/plain",
       "HTTP/1.1 200 OK\r\nSet-Cookie:\r\nContent-Type: text/plain"},
      {"cookie: a=1\nAUTHORIZATION: Bearer t0k3n\nX-Cookie: not a cookie",
       "cookie:\nAUTHORIZATION:\nX-Cookie: not a cookie"},
      {"Proxy-Authorization: Basic dXNlcg==\r\n\r\nHeadHex: 00ff", "Proxy-Authorization:\r\n\r\nHeadHex:"},
      // A cut block (the first bytes of an answer) ends in the middle of a line.
      {"HTTP/1.1 200 OK\r\nSet-Cook", "HTTP/1.1 200 OK\r\nSet-Cook"},
      {"Set-Cookie: sid=", "Set-Cookie:"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.block)) << c.block;
}

}  // namespace
}  // namespace network
