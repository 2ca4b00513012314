/*
 * Runs tables of literal addresses through the port lookup, the splitter and the log form,
 * comparing each output in full. The rows double as a record of how odd input is treated, so a
 * change in parsing shows up as a named row.
 */
#include "common/utility/url_util.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Matching is exact: a capital letter or a trailing space makes the scheme unknown, which gives 0.
TEST(UrlUtilTest, DefaultPortsByScheme) {
  const struct {
    const char* scheme;
    int port;
  } kCases[] = {
      {"http", 80},   {"https", 443}, {"imap", 143}, {"imaps", 993},
      {"pop3", 110},  {"pop3s", 995}, {"smtp", 25},  {"smtps", 465},
      {"ftp", 0},     {"HTTP", 0},    {"Https", 0},  {"", 0},
      {"http ", 0},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.port, GetDefaultPortForScheme(c.scheme)) << c.scheme;
}

// The port is split off at the last colon, so "a:1:2" gives host "a:1" and port 2. In
// "h:99999999999" the number saturates at 2147483647 and counts as no valid port, so the host
// keeps its whole text.
TEST(UrlUtilTest, ParseUrl) {
  const struct {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
  } kCases[] = {
      {"https://h/a/b?c=1", "https", "h", 443, "/a/b?c=1"},
      {"http://h:8080", "http", "h", 8080, ""},
      {"http://h:8080/", "http", "h", 8080, "/"},
      {"http://[::1]/x", "http", "[::1]", 80, "/x"},
      {"http://[::1]:81/x", "http", "[::1]", 81, "/x"},
      {"http://[fe80::1]", "http", "[fe80::1]", 80, ""},
      {"ftp://files.example/pub", "ftp", "files.example", 0, "/pub"},
      {"HTTP://h/", "HTTP", "h", 0, "/"},
      {"http://h:12ab/p", "http", "h:12ab", 12, "/p"},
      {"http://h:ab/p", "http", "h:ab", 0, "/p"},
      {"http://h:/p", "http", "h:", 0, "/p"},
      {"http://h:99999999999/p", "http", "h:99999999999", 2147483647, "/p"},
      {"http://a:1:2/", "http", "a:1", 2, "/"},
      {"https://h/p#frag?x", "https", "h", 443, "/p#frag?x"},
      {"https://h/a://b", "https", "h", 443, "/a://b"},
      {"://h/p", "", "h", 0, "/p"},
      {"https://", "https", "", 443, ""},
      {"no scheme here/x", "", "", 0, ""},
      {"h:8080/x", "", "", 0, ""},
      {"", "", "", 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    // Stale values go in, so an output that ParseUrl forgot to reset would keep "old" or -5 and
    // fail the row.
    std::string host = "old", scheme = "old", path = "old";
    int port = -5;
    ParseUrl(c.url, host, port, scheme, path);
    EXPECT_EQ(c.scheme, scheme);
    EXPECT_EQ(c.host, host);
    EXPECT_EQ(c.port, port);
    EXPECT_EQ(c.path, path);
  }
}

// The bracketed row has no slash, so its authority ends at the "?" and no path is added. In the
// "user:pw@" row everything up to the last "@" of the authority goes, while the port stays.
TEST(UrlUtilTest, LogFormOfUrlsDropsTokens) {
  struct Case {
    const char* url;
    const char* logged;
  };
  const Case cases[] = {
      {"https://cdn.example.test/f/1.bin?sig=SECRET&t=9", "https://cdn.example.test/f/1.bin"},
      {"http://user:pw@10.0.0.1:8080/a#frag", "http://10.0.0.1:8080/a"},
      {"https://[::1]:443?token=SECRET", "https://[::1]:443"},
      {"file-id?x=SECRET", "file-id"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.logged, UrlForLog(c.url)) << c.url;
}

}  // namespace
