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
      {"Referer: x?y", "Referer: x"},
      {"Cookie: a=1", "Cookie:"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.logged, HeaderLineForLog(c.line)) << c.line;
}

TEST(HttpLogPrivacyTest, AddressesShowSchemeHostAndPathOnly) {
  struct Case {
    const char* line;
    const char* logged;
  } cases[] = {
      {"Location: https://files.example.test/doc.pdf?sign=SECRET&t=1",
       "Location: https://files.example.test/doc.pdf"},
      {"location: https://user:pass@files.example.test:8443/a/b#frag", "location: https://files.example.test:8443/a/b"},
      {"Referer: https://app.example.test/page?ticket=T", "Referer: https://app.example.test/page"},
      {"Content-Location: /cgi-bin/x?key=K", "Content-Location: /cgi-bin/x"},
      {"Location: //cdn.example.test/f?sig=S", "Location: //cdn.example.test/f"},
      {"Location: https://files.example.test", "Location: https://files.example.test"},
      {"Location:", "Location:"},
      {"Set-Cookie2: a=1", "Set-Cookie2:"},
      {"X-Location: https://h/p?q", "X-Location: https://h/p?q"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.logged, HeaderLineForLog(c.line)) << c.line;
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.line)) << c.line;
  }
  EXPECT_EQ(" https://files.example.test/doc.pdf",
            HeaderValueForLog("Location", " https://files.example.test/doc.pdf?sign=SECRET"));
  EXPECT_EQ("", HeaderValueForLog("Set-Cookie", " session=top-secret"));
  EXPECT_EQ(" text/plain", HeaderValueForLog("Content-Type", " text/plain"));
  EXPECT_EQ("HTTP/1.1 302 Found\r\nLocation: https://h/p\r\nSet-Cookie:",
            MaskSecretHeaderLines("HTTP/1.1 302 Found\r\nLocation: https://h/p?s=1\r\nSet-Cookie: a=b"));
}

// A folded line (obs-fold) belongs to the field before it.
TEST(HttpLogPrivacyTest, FoldedLinesAreMaskedWithTheirField) {
  struct Case {
    const char* block;
    const char* logged;
  } cases[] = {
      {"Set-Cookie: a=1;\r\n folded=SECRET\r\nX-Next: shown", "Set-Cookie:\r\n \r\nX-Next: shown"},
      {"Cookie: a=1\n\tb=SECRET\n  c=SECRET", "Cookie:\n\t\n  "},
      {"Location: https://h/p\r\n /more?sig=SECRET", "Location: https://h/p\r\n /more"},
      {"Location: https://h/p?sig=\r\n SECRET", "Location: https://h/p\r\n "},
      {"X-Note: one\r\n two", "X-Note: one\r\n two"},
      // A new field ends the fold.
      {"Set-Cookie: a\r\nVary: x\r\n y", "Set-Cookie:\r\nVary: x\r\n y"},
      // An indented line that is no fold of a secret is still judged on its own:
      // at the start of a block, and after a plain field.
      {"  Set-Cookie: sid=SECRET\r\n b=SECRET", "  Set-Cookie:\r\n "},
      {"X-Note: one\r\n Cookie: sid=SECRET", "X-Note: one\r\n Cookie:"},
      {"X-Note: one\r\n\tLocation: https://h/p?sig=SECRET", "X-Note: one\r\n\tLocation: https://h/p"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.block)) << c.block;
}

TEST(HttpLogPrivacyTest, ARequestHeadLosesItsQueryAndSecrets) {
  EXPECT_EQ("GET /f HTTP/1.1\r\nHost: h\r\nCookie:\r\nHeadHex:\r\n\r\n",
            MaskSecretHeaderLines("GET /f?sig=SECRET HTTP/1.1\r\nHost: h\r\nCookie: sid=SECRET\r\n"
                                  "HeadHex: 00ff\r\n\r\n"));
}

TEST(HttpLogPrivacyTest, BodyTextLosesEveryQuery) {
  struct Case {
    const char* text;
    const char* logged;
  } cases[] = {
      {"<a href=\"https://h/doc.pdf?sign=S&amp;t=1\">moved</a>", "<a href=\"https://h/doc.pdf\">moved</a>"},
      {"see /p?x=1 and '/q?y=2'", "see /p and '/q'"},
      {"https://h/p?sig=S#frag", "https://h/p#frag"},
      // A cut body ends inside the query.
      {"<a href='https://h/p?sign=SECR", "<a href='https://h/p"},
      {"no address here", "no address here"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.logged, TextWithoutQueries(c.text)) << c.text;
}

}  // namespace
}  // namespace network
