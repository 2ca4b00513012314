#include "network/http_log_privacy.h"

#include <time.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "network/http_log_test_expect.h"
#include "network/http_log_test_util.h"

namespace network {
namespace {

using log_test::Bytes;
using log_test::ExpectFoldedBlockLogged;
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
      // A fold that starts with a field's name is a field carried in.
      {"Vary: x\r\n Authorization: Bearer SECRET", "Vary: x Authorization: <13 bytes>\r\n "},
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
  // A pseudo-field's value starts after its name's colon, not its own.
  EXPECT_EQ(" /<3 bytes>\r\n ", HeaderValueForLog(":path", " /p\r\n x"));
  EXPECT_EQ(" files.example.test:443\r\n ", HeaderValueForLog(":authority", " files.example.test:443\r\n "));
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
      // Only CONNECT's target is a host: any other method's that is no
      // path, address or "*" is a peer's text, whatever its shape.
      {"GET SECRET.Kq8ZpR2xT7 HTTP/1.1", "GET <17 bytes> HTTP/1.1"},
      {"POST SECRET:443 HTTP/1.1", "POST <10 bytes> HTTP/1.1"},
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
      // A validator's tag as the token list shows a quoted word.
      {"HTTP/1.1 304 Not Modified\r\nETag: \"/reset/SECRET1\"\r\n\r\n",
       "HTTP/1.1 304 Not Modified\r\nETag: \"/reset/<7 bytes>\"\r\n\r\nempty"},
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
  // The lines show as far as the log's bound; the mark counts the rest of
  // what was read and the line the read stopped in.
  const size_t shown_to = 17 + (kLongestLoggedHead - 17) / 9 * 9;
  EXPECT_EQ(reply.substr(0, shown_to) + "... " + std::to_string((whole - shown_to) / 9 + 1) + " more lines, " +
                std::to_string((reply.size() - shown_to) / 1000) + "," +
                std::to_string(1000 + (reply.size() - shown_to) % 1000).substr(1) + " bytes",
            shown);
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

// |unit| repeated to at least |size| bytes.
std::string Repeated(const std::string& unit, size_t size) {
  std::string text;
  while (text.size() < size)
    text += unit;
  return text;
}

// The lines a block logs line by line, and their bytes.
struct LoggedLines {
  std::vector<std::string> lines;
  size_t bytes = 0;
};

LoggedLines LogLineByLine(const std::string& block) {
  HeaderLinesForLog fed;
  LoggedLines logged;
  const auto keep = [&logged](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      logged.lines.push_back(line);
      logged.bytes += line.size();
    }
  };
  size_t start = 0;
  while (start <= block.size()) {
    const size_t end = std::min(block.find("\r\n", start), block.size());
    keep(fed.Next(block.substr(start, end - start)));
    start = end + 2;
  }
  keep(fed.Flush());
  return logged;
}

// The mark's own text past the bound, and a line break or two after it.
constexpr size_t kLongestMark = 64;

// Whatever a peer sends, a block shows at most kLongestLoggedHead of it on
// every road: many one-byte lines, short fields off the list, long
// harmless fields, a request line of a megabyte of path words, folds.
TEST(HttpLogPrivacyTest, AHeadShowsAtMostTheLogsBoundOnEveryRoad) {
  const std::string request_line = "GET " + Repeated("/abc", 1 << 20) + " HTTP/1.1";
  const std::string harmless = "Content-Type: text/plain; charset=utf-8" + std::string(60, ' ');
  const std::string shapes[] = {
      Repeated("a\r\n", 48000),
      Repeated("X-A: b\r\n", 48000),
      Repeated(harmless + "\r\n", 112000),
      Repeated("a\r\nX-A: b\r\n", 48000),
      request_line + "\r\n",
      "Vary: x\r\n" + Repeated(" y\r\n", 48000),
      Repeated("Vary: x\r\n y\r\n", 48000),
  };
  for (const std::string& shape : shapes) {
    SCOPED_TRACE(shape.substr(0, 16));
    const std::string block = "HTTP/1.1 200 OK\r\n" + shape;
    EXPECT_LE(MaskSecretHeaderLines(block).size(), kLongestLoggedHead + kLongestMark);
    EXPECT_LE(MaskSecretHeaderLines(block.substr(0, block.size() - 2)).size(), kLongestLoggedHead + kLongestMark);
    EXPECT_LE(RawReplyForLog(block + "\r\n{\"note\":\"busy\"}").size(), kLongestLoggedHead + kLongestMark);
    EXPECT_LE(RawReplyForLog(block).size(), kLongestLoggedHead + kLongestMark);
    // A head within what the raw road reads, and its body after it.
    const std::string read = block.substr(0, kLongestShownHead - 64);
    const std::string raw = RawReplyForLog(read.substr(0, read.rfind("\r\n")) + "\r\n\r\n{\"note\":\"busy\"}");
    EXPECT_LE(raw.size(), kLongestLoggedHead + kLongestMark + 64);
    EXPECT_NE(std::string::npos, raw.find("JSON, 15 bytes: {\"note\":<string 4>}")) << raw.substr(raw.size() - 80);
    const LoggedLines lines = LogLineByLine(block.substr(0, block.size() - 2));
    EXPECT_LE(lines.bytes, kLongestLoggedHead + kLongestMark);
    EXPECT_LE(lines.lines.size(), kMostLoggedHeadLines + 1);
  }
  EXPECT_EQ(Bytes(request_line.size()), HeaderLineForLog(request_line));
}

// A value, a libcurl line and a raw reply's stray lead whose marks would
// show longer than the text: within the bound, as their length.
TEST(HttpLogPrivacyTest, TextWhoseMarksGrowPastTheBoundShowsItsLength) {
  const std::string address = "https://h.example" + Repeated("/x!", 3900);
  EXPECT_EQ(" " + Bytes(address.size()), HeaderValueForLog("Location", " " + address));
  const std::string words = "Trying " + Repeated("a/ ", 3900);
  EXPECT_EQ(Bytes(words.size()), InfoLineForLog(words));
  const std::string lead(kLongestShownHead - 64, '\n');
  EXPECT_EQ(Bytes(lead.size()) + "\r\nHTTP/1.1 200 OK\r\n\r\nempty", RawReplyForLog(lead + "HTTP/1.1 200 OK\r\n\r\n"));
}

// A head of some dozens of fields, as the program's servers and the
// storage services send, shows whole on every road: no mark.
TEST(HttpLogPrivacyTest, AnOrdinaryHeadShowsWhole) {
  std::vector<std::string> fields = {"HTTP/1.1 200 OK",
                                     "Date: Thu, 31 Dec 2026 06:00:00 GMT",
                                     "Content-Type: application/json; charset=utf-8",
                                     "Content-Length: 1234",
                                     "Connection: keep-alive",
                                     "Cache-Control: no-cache, no-store, must-revalidate",
                                     "Set-Cookie: sid=0123456789abcdef0123456789abcdef; Path=/; HttpOnly; Secure",
                                     "Strict-Transport-Security: max-age=31536000; includeSubDomains",
                                     "X-Request-Id: 3f2a9c1e-77b0-4f5e-9d1a-0c2b3a4d5e6f",
                                     "Content-Security-Policy: default-src 'self'; script-src 'self' https://cdn.example"};
  for (int i = 0; fields.size() < 48; ++i)
    fields.push_back("x-amz-meta-field-" + std::to_string(i) + ": value-" + std::to_string(i) + "-of-the-object");
  std::string block;
  std::string expected;
  for (const std::string& field : fields) {
    block += (block.empty() ? "" : "\r\n") + field;
    expected += (expected.empty() ? "" : "\r\n") + HeaderLineForLog(field);
  }
  EXPECT_EQ(expected, MaskSecretHeaderLines(block));
  EXPECT_EQ(expected + "\r\n\r\nempty", RawReplyForLog(block + "\r\n\r\n"));
  const LoggedLines lines = LogLineByLine(block);
  ASSERT_EQ(fields.size(), lines.lines.size());
  EXPECT_EQ(HeaderLineForLog(fields.back()), lines.lines.back());
}

// Past the bound one mark counts the lines and the bytes not shown; a
// head's closing breaks and its body follow it.
TEST(HttpLogPrivacyTest, OneMarkCountsWhatTheBoundHides) {
  std::string block = "HTTP/1.1 200 OK";
  for (int i = 0; i < 6000; ++i)
    block += "\r\nX-A: b";
  // 17 bytes of status line and 510 fields of 16 show.
  const std::string shown = "HTTP/1.1 200 OK\r\n" + Repeated("X-A: <1 bytes>\r\n", 510 * 16);
  EXPECT_EQ(shown + "... 5,490 more lines, 43,918 bytes", MaskSecretHeaderLines(block));
  // On the raw road, a head within what it reads: 1,500 fields.
  EXPECT_EQ(shown + "... 990 more lines, 7,918 bytes\r\n\r\nJSON, 2 bytes: {}",
            RawReplyForLog(block.substr(0, 15 + 1500 * 8) + "\r\n\r\n{}"));
  const LoggedLines lines = LogLineByLine(block);
  ASSERT_EQ(kMostLoggedHeadLines + 1, lines.lines.size());
  EXPECT_EQ("X-A: <1 bytes>", lines.lines[kMostLoggedHeadLines - 1]);
  EXPECT_EQ("... 5,873 more lines, 35,238 bytes", lines.lines.back());
  // One line past the bound: the mark names it alone.
  std::string one_more = "HTTP/1.1 200 OK";
  for (int i = 0; i < 510; ++i)
    one_more += "\r\nX-A: b";
  EXPECT_EQ(shown + "... 1 more line, 26 bytes", MaskSecretHeaderLines(one_more + "\r\nVary: " + std::string(20, 'x')));
}

// Lines in a row that show only their length show as one mark of their
// count and bytes, so that a block of short lines logs less than it holds.
TEST(HttpLogPrivacyTest, LinesInARowShownByTheirLengthShowAsOneMark) {
  struct Case {
    const char* block;
    const char* logged;
  } cases[] = {
      {"a", "<1 bytes>"},
      {"a\r\nb\r\nc", "<3 lines, 7 bytes>"},
      {"a\nbb\rccc\r\n", "<3 lines, 8 bytes>\r\n"},
      {"X: 1\r\na\r\n  bb\r\nVary: x", "X: <1 bytes>\r\n<2 lines, 7 bytes>\r\nVary: x"},
      {"a\r\n\r\nb", "<1 bytes>\r\n\r\n<1 bytes>"},
      {"HTTP/1.1 200 OK\r\nab\r\ncd", "HTTP/1.1 200 OK\r\n<2 lines, 6 bytes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.block));
  }
  const std::string one_byte_lines = Repeated("a\r\n", 48000);
  EXPECT_EQ("<16,000 lines, 47,998 bytes>\r\n", MaskSecretHeaderLines(one_byte_lines));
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

// A folded line under a harmless field is part of its value and read by
// that field's grammar, whole or line by line and in a raw reply: a
// parameter the grammar does not name shows its name and length, a word
// it does not take the rest's length, and the fold its white space.
TEST(HttpLogPrivacyTest, AFoldUnderAHarmlessFieldIsReadByItsGrammar) {
  struct Case {
    const char* block;
    const char* logged;
  } cases[] = {
      {"Content-Type: text/plain\r\n password=S3CR3T", "Content-Type: text/plain password=<6 bytes>\r\n "},
      {"Content-Type: text/plain\r\n S3CR3T", "Content-Type: text/plain <6 bytes>\r\n "},
      {"Content-Type: text/plain;\r\n\tcharset=utf-8;\r\n token=S3CR3T",
       "Content-Type: text/plain; charset=utf-8; token=<6 bytes>\r\n\t\r\n "},
      {"Keep-Alive: timeout=5,\r\n\ttoken=S3CR3T", "Keep-Alive: timeout=5, token=<6 bytes>\r\n\t"},
      {"Cache-Control: no-cache\r\n S3CR3T", "Cache-Control: no-cache <6 bytes>\r\n "},
      {"Link: <https://h/p>;\r\n rel=next; token=S3CR3T", "Link: <https://h/p>; rel=next; token=<6 bytes>\r\n "},
      {"Content-Disposition: attachment;\r\n filename=alice-passport.pdf",
       "Content-Disposition: attachment; filename=<18 bytes>\r\n "},
      {"WWW-Authenticate: Bearer realm=\"api\",\r\n error=S3CR3T", "WWW-Authenticate: Bearer realm=\"api\", error=<6 bytes>\r\n "},
      {"Location: /reset\r\n /6f1c9e2a8b7d", "Location: <20 bytes>\r\n "},
      // What the grammar takes still shows, the fold as its white space.
      {"Content-Type: text/html;\r\n charset=utf-8", "Content-Type: text/html; charset=utf-8\r\n "},
      {"Keep-Alive: timeout=5,\r\n max=100", "Keep-Alive: timeout=5, max=100\r\n "},
  };
  for (const Case& c : cases)
    ExpectFoldedBlockLogged(c.block, c.logged, {"S3CR3T", "alice", "6f1c9e"});
}

}  // namespace

}  // namespace network
