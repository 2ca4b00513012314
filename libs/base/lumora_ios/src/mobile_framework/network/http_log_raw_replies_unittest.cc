#include "network/http_log_privacy.h"

#include <time.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "network/http_log_test_util.h"

namespace network {
namespace {

using log_test::FedLineByLine;

// A folded line (obs-fold) belongs to the field before it: the field's
// value is read with its folds joined by a space, and each fold shows its
// white space only, whole or line by line.
TEST(HttpLogPrivacyTest, AFoldIsPartOfTheFieldBeforeIt) {
  struct Case {
    const char* block;
    const char* logged;
  } cases[] = {
      // Off the list.
      {"Set-Cookie: a=1;\r\n folded=SECRET\r\nVary: shown", "Set-Cookie: <18 bytes>\r\n \r\nVary: shown"},
      {"Cookie: a=1\r\n\tb=SECRET\r\n  c=SECRET", "Cookie: <21 bytes>\r\n\t\r\n  "},
      {"X-Token:\r\n SECRET", "X-Token:<6 bytes>\r\n "},
      // On the list: joined, then read by the field's grammar.
      {"Vary: Accept,\r\n Accept-Encoding", "Vary: Accept, Accept-Encoding\r\n "},
      {"Location: https://h/p\r\n Set-Cookie: sid=SECRET", "Location: <34 bytes>\r\n "},
      {"Location: https://h/p?sig=\r\n SECRET", "Location: <23 bytes>\r\n "},
      {"Location: https://h.example\r\n /p?sig=SECRET", "Location: <31 bytes>\r\n "},
      {"Refresh: 0; url=https://ALICE\r\n USER:PW@h/p", "Refresh: 0; url=<25 bytes>\r\n "},
      {"Host: h.example\r\n :8443@SECRET", "Host: <22 bytes>\r\n "},
      {"Vary: x\r\n Authorization: Bearer SECRET", "Vary: x <28 bytes>\r\n "},
      {"Link: <https://h/p\r\n %3Fsign=SECRET>", "Link: <<26 bytes>>\r\n "},
      // A new field ends the folds; an indented first line is a field.
      {"Set-Cookie: a\r\nVary: x\r\n y", "Set-Cookie: <1 bytes>\r\nVary: x y\r\n "},
      {"  Set-Cookie: sid=SECRET\r\n b=SECRET", "  Set-Cookie: <19 bytes>\r\n "},
      // After a line that is no field's, an indented line is judged alone.
      {"HTTP/1.1 200 OK\r\n Set-Cookie: sid=SECRET", "HTTP/1.1 200 OK\r\n Set-Cookie: <10 bytes>"},
      {"HTTP/1.1 200 OK\r\n more text", "HTTP/1.1 200 OK\r\n <9 bytes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.block));
    EXPECT_EQ(c.logged, FedLineByLine(c.block));
    for (const char* piece : {"SECRET", "ALICE", "USER:PW"})
      EXPECT_EQ(std::string::npos, MaskSecretHeaderLines(c.block).find(piece));
  }
}

// A value that holds a line break (a caller's joined value, a value a
// crafted peer put one into) is judged as the lines a reader sees.
TEST(HttpLogPrivacyTest, ALineBreakInsideAValueStartsALineOfItsOwn) {
  EXPECT_EQ(" <34 bytes>\r\n ", HeaderValueForLog("Location", " https://h/p\r\n Set-Cookie: sid=SECRET"));
  EXPECT_EQ("a\r\nSet-Cookie: <10 bytes>", HeaderValueForLog("vary", "a\r\nSet-Cookie: sid=SECRET"));
  EXPECT_EQ("Vary: a\nSet-Cookie: <10 bytes>", HeaderLineForLog("Vary: a\nSet-Cookie: sid=SECRET"));
  EXPECT_EQ("HTTP/1.1 200 OK\nSet-Cookie: <10 bytes>", HeaderLineForLog("HTTP/1.1 200 OK\nSet-Cookie: sid=SECRET"));
  HeaderLinesForLog lines;
  EXPECT_EQ(std::vector<std::string>{"HTTP/1.1 200 OK\rSet-Cookie: <10 bytes>"},
            lines.Next("HTTP/1.1 200 OK\rSet-Cookie: sid=SECRET"));
  EXPECT_TRUE(lines.Flush().empty());
}

// Line by line, a field waits for the line after it, and each line fed
// comes out once, in its order; the block's end gives the last field.
TEST(HttpLogPrivacyTest, HeaderLinesWaitForTheLineAfterTheirField) {
  HeaderLinesForLog lines;
  EXPECT_EQ(std::vector<std::string>{"HTTP/1.1 200 OK"}, lines.Next("HTTP/1.1 200 OK"));
  EXPECT_TRUE(lines.Next("Location: https://h/p").empty());
  EXPECT_TRUE(lines.Next(" /more").empty());
  EXPECT_EQ((std::vector<std::string>{"Location: <17 bytes>", " "}), lines.Next("Set-Cookie: sid=S"));
  EXPECT_EQ(std::vector<std::string>{"Set-Cookie: <5 bytes>"}, lines.Flush());
  EXPECT_TRUE(lines.Flush().empty());
  EXPECT_TRUE(lines.Next("  Cookie: sid=S").empty());
  EXPECT_EQ(std::vector<std::string>{"  Cookie: <5 bytes>"}, lines.Flush());
}

// Request lines and other lines of a head: a request target as an
// address's path; a status line with a known reason; any other line as
// its length.
TEST(HttpLogPrivacyTest, RequestAndStatusLinesShowWhatTheyVouchFor) {
  struct Case {
    const char* line;
    const char* logged;
  } cases[] = {
      {"GET /files/a.bin?sign=SECRET&t=1 HTTP/1.1", "GET /files/a.bin?<15 bytes> HTTP/1.1"},
      {"GET /page#frag HTTP/2", "GET /page#<4 bytes> HTTP/2"},
      {"GET /files/a.bin%3Fsign%3DSECRET HTTP/1.1", "GET /files/<21 bytes> HTTP/1.1"},
      {"GET /app;jsessionid=SECRET HTTP/1.1", "GET /app;<17 bytes> HTTP/1.1"},
      {"GET http://u:SECRET@h/p?q=1 HTTP/1.1", "GET http://h/p?<3 bytes> HTTP/1.1"},
      {"GET /a@b HTTP/1.1", "GET /<3 bytes> HTTP/1.1"},
      {"CONNECT ALICEUSER:PWSECRETPW@h.example:443 HTTP/1.1", "CONNECT h.example:443 HTTP/1.1"},
      {"CONNECT ALICEUSER:PWSECRETPW HTTP/1.1", "CONNECT <20 bytes> HTTP/1.1"},
      {"CONNECT [::1]:443 HTTP/1.1", "CONNECT [::1]:443 HTTP/1.1"},
      // A method is one of HTTP's; any other token there is a peer's text.
      {"SECRET*1 /p HTTP/1.1", "<8 bytes> /p HTTP/1.1"},
      {"get /p HTTP/1.1", "<3 bytes> /p HTTP/1.1"},
      {"HTTP/1.1 401 Unauthorized", "HTTP/1.1 401 Unauthorized"},
      {"HTTP/1.1 401 token SECRET expired", "HTTP/1.1 401 <20 bytes>"},
      {"HTTP/1.1 200", "HTTP/1.1 200"},
      {"Set-Cookie : sid=SECRET", "<11 bytes>: <10 bytes>"},
      {"some SECRET text", "<16 bytes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.logged, HeaderLineForLog(c.line));
    EXPECT_EQ(std::string("Host: h\r\n") + c.logged, MaskSecretHeaderLines(std::string("Host: h\r\n") + c.line));
    for (const char* piece : {"SECRET", "ALICEUSER", "u:"})
      EXPECT_EQ(std::string::npos, HeaderLineForLog(c.line).find(piece));
  }
}

// A raw reply: its status line, its head by the header roads, its rest as
// a body; one with no status line is a body.
TEST(HttpLogPrivacyTest, ARawReplyShowsItsStatusHeadAndBodyKind) {
  struct Case {
    std::string reply;
    std::string shown;
  } cases[] = {
      {"HTTP/1.1 429 Too Many Requests\r\nRetry-After: 30\r\nSet-Cookie: sid=SECRET1\r\n\r\n"
       "{\"error\":\"rate_limited\"}",
       "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 30\r\nSet-Cookie: <11 bytes>\r\n\r\n"
       "JSON, 24 bytes: {\"error\":\"rate_limited\"}"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n"},
      {"HTTP/1.1 200 OK\r\nX-Note: SECRET1", "HTTP/1.1 200 OK\r\nX-Note: <7 bytes>"},
      {"\r\nHTTP/1.0 502 Bad Gateway\n\nreason: maintenance SECRET1",
       "\r\nHTTP/1.0 502 Bad Gateway\n\ntext, 27 bytes"},
      {"HTTP/1.1 401 bad SECRET1\r\n\r\n", "HTTP/1.1 401 <11 bytes>\r\n\r\nempty"},
      // Lines after the head are the body's, however much they look like
      // fields.
      {"HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\n\r\n"
       "X-Device-Id: SECRET1\r\nX-User-Id: SECRET1\r\nX-Forwarded-Email: SECRET1\r\n",
       "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\n\r\ntext, 70 bytes"},
      // No status line: a body.
      {"<html><head><title>502 Bad Gateway</title></head><body>server restarted at 12:30:45</body></html>",
       "HTML, 97 bytes: <title>502 Bad Gateway</title>"},
      {"server restarted at 12:30:45", "text, 28 bytes"},
      {"X-Device-Id: SECRET1\r\n\r\nbody", "text, 28 bytes"},
      {"", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(c.shown, RawReplyForLog(c.reply));
    EXPECT_EQ(std::string::npos, RawReplyForLog(c.reply).find("SECRET"));
  }
}

// A head past the bound shows the whole lines read and the rest's length;
// the line the bound would cut is none of them.
TEST(HttpLogPrivacyTest, ARawRepliesHeadIsReadOnlyAsFarAsItsBound) {
  std::string reply = "HTTP/1.1 200 OK\r\n";
  while (reply.size() < kLongestShownHead - 10)
    reply += "Vary: x\r\n";
  const size_t whole = reply.size();
  reply += "Location: https://h.example/p?sig=SECRET1" + std::string(100, 'A') + "\r\n\r\n";
  const std::string shown = RawReplyForLog(reply);
  EXPECT_EQ(reply.substr(0, whole) + "<" + std::to_string(reply.size() - whole) + " bytes>", shown);
  EXPECT_EQ(std::string::npos, shown.find("SECRET"));
}

// Stray empty lines before a status line count towards the head's bound,
// and a reply with no line break within it is a body: what is shown stays
// within the bound, whatever the reply's size.
TEST(HttpLogPrivacyTest, ARawRepliesLeadAndFirstLineAreBoundToo) {
  const std::string head = "HTTP/1.1 200 OK\r\nSet-Cookie: sid=SECRET1\r\n\r\n";
  const std::string few = "\r\n\n";
  EXPECT_EQ(few + "HTTP/1.1 200 OK\r\nSet-Cookie: <11 bytes>\r\n\r\nempty", RawReplyForLog(few + head));
  for (const std::string& reply : {std::string(kLongestShownHead * 4, '\n') + head,
                                   std::string(kLongestShownHead - 4, '\n') + head,
                                   "HTTP/1.1 200 OK " + std::string(kLongestShownHead * 4, 'x') + "\r\n\r\n",
                                   std::string(kLongestShownHead * 4, ' ') + "\r\n" + head}) {
    const std::string shown = RawReplyForLog(reply);
    EXPECT_LE(shown.size(), kLongestShownHead + 64) << shown.substr(0, 64);
    EXPECT_EQ(std::string::npos, shown.find("SECRET")) << shown.substr(0, 64);
  }
  EXPECT_EQ("text, " + std::to_string(kLongestShownHead * 4 + head.size()) + " bytes",
            RawReplyForLog(std::string(kLongestShownHead * 4, '\n') + head));
}

// The least CPU time of this thread that |mask| takes over |text|, of a
// few runs: the machine's load does not count.
double LeastCpuSeconds(const std::function<size_t(const std::string&)>& mask, const std::string& text) {
  double least = 1e9;
  for (int run = 0; run < 3; ++run) {
    timespec start;
    timespec end;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    volatile size_t size = mask(text);
    (void)size;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    least = std::min(least, (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
  }
  return least;
}

// Every road's time grows with its text, no faster: 1 MB of shapes that
// make a reading run on takes far less than the 256 times what 64 KB
// takes that a cost growing with the square of the text would.
TEST(HttpLogPrivacyTest, EveryRoadTakesTimeLinearInItsText) {
  const std::vector<std::string> units = {
      "\n", "\r\n ", "Vary: x\r\n ", "https://u:p", "{\"a\":[", "<a b='", "&#x2F;", "\\\\\\u003F", "a=",
      "WWW-Authenticate: Negotiate a=", "Link: <", "x ",
  };
  const std::vector<std::function<size_t(const std::string&)>> roads = {
      [](const std::string& t) { return MaskSecretHeaderLines(t).size(); },
      [](const std::string& t) { return RawReplyForLog("HTTP/1.1 200 OK\r\n" + t).size(); },
      [](const std::string& t) { return BodyForLog(t).size(); },
      [](const std::string& t) { return InfoLineForLog(t).size(); },
      [](const std::string& t) { return HeaderValueForLog("Link", t).size(); },
      [](const std::string& t) { return AddressForLog("https://h/" + t).size(); },
  };
  for (const std::string& unit : units) {
    std::string small;
    while (small.size() < 64 * 1024)
      small += unit;
    std::string large;
    while (large.size() < 1024 * 1024)
      large += unit;
    for (size_t road = 0; road < roads.size(); ++road) {
      SCOPED_TRACE(unit + " road " + std::to_string(road));
      const double small_time = std::max(LeastCpuSeconds(roads[road], small), 1e-4);
      EXPECT_LT(LeastCpuSeconds(roads[road], large), 64 * small_time);
    }
  }
}

}  // namespace

}  // namespace network
