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

TEST(HttpLogPrivacyTest, RequestTargetsLoseTheirQuery) {
  struct Case {
    const char* line;
    const char* logged;
  } cases[] = {
      {"GET /files/a.bin?sign=SECRET&t=1 HTTP/1.1", "GET /files/a.bin HTTP/1.1"},
      {"POST /bzt_handler/ab?bmd5=ab HTTP/1.1", "POST /bzt_handler/ab HTTP/1.1"},
      {"GET /page#frag HTTP/2", "GET /page HTTP/2"},
      {":path: /files/a.bin?sign=SECRET", ":path: /files/a.bin"},
      {"GET /plain HTTP/1.1", "GET /plain HTTP/1.1"},
      {"HTTP/1.1 206 Partial Content", "HTTP/1.1 206 Partial Content"},
      {"Referer: x?y", "Referer: x?y"},
      {"Cookie: a=1", "Cookie:"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.logged, HeaderLineForLog(c.line)) << c.line;
}

}  // namespace
}  // namespace network
