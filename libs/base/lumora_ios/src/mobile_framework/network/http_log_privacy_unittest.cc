#include "network/http_log_privacy.h"

#include <string.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/strings/string_util.h"
#include "gtest/gtest.h"

namespace network {
namespace {

// The lines |lines| logs for |block|'s lines fed one by one, each line's
// break put back.
std::string FedLineByLine(const std::string& block) {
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

std::string Bytes(size_t size) {
  return "<" + std::to_string(size) + " bytes>";
}

// The names of fields that carry a credential with a name no list of
// secret words held whole, and names of no such field at all: each, in
// every case, shows its value's length only.
const char* const kUnlistedNames[] = {
    // Written as one word after a prefix no list knew.
    "X-DeviceToken", "X-PushToken", "X-LoginToken", "X-SsoToken", "X-OAuth", "X-BasicAuth", "X-ProxyAuth",
    "X-SessKey", "X-LoginKey",
    // Named for what proves a person or a message.
    "X-Hmac", "X-Hmac-Sha256", "X-Mfa-Code", "X-2FA", "X-Totp", "X-Pin", "X-Nonce", "X-Access", "X-Secure-Hash",
    "X-Macaroon", "X-Saml-Response", "X-Recaptcha-Response", "X-Invite-Code",
    // The usual credentials.
    "Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie", "Set-Cookie2", "Proxy-Authenticate",
    "Authentication-Info", "X-Api-Key", "XApiKey", "X-Auth-Token", "X-CSRF-Token",
    "X-Credentials", "X-Passwd", "X-Api-Sig", "X-Amz-Signature", "Sec-WebSocket-Key", "HeadHex",
    // No credential by their name, but on no list of harmless ones either.
    "X-Note", "X-Plain", "X-Next", "X-Location", "X-Mail", "X-User", "From", "Monkey", "Cache-Key",
};

std::vector<std::string> Spellings(const std::string& name) {
  return {name, base::ToLowerASCII(name), base::ToUpperASCII(name)};
}

// A field not on the harmless list, in any case, shows its name and its
// value's length on every road: an HTTP/1 block whole, its lines fed one
// by one (with folds), one line, an HTTP/2 field's value, and the field
// libcurl tells in brackets. The value never shows.
TEST(HttpLogPrivacyTest, AFieldOffTheListShowsItsValuesLengthOnEveryRoad) {
  const std::string value = "Bearer SECRET-0123456789";
  for (const char* written : kUnlistedNames) {
    for (const std::string& name : Spellings(written)) {
      SCOPED_TRACE(name);
      const std::string line = name + ": " + value;
      const std::string shown = name + ": " + Bytes(value.size());
      EXPECT_EQ(shown, HeaderLineForLog(line));
      EXPECT_EQ("HTTP/1.1 401 X\r\n" + shown + "\r\n\r\n", MaskSecretHeaderLines("HTTP/1.1 401 X\r\n" + line + "\r\n\r\n"));
      EXPECT_EQ("HTTP/1.1 401 X\r\n" + shown, FedLineByLine("HTTP/1.1 401 X\r\n" + line));
      EXPECT_EQ(Bytes(value.size()), HeaderValueForLog(name, value));
      EXPECT_EQ(" " + Bytes(value.size()), HeaderValueForLog(name, " " + value + " "));
      EXPECT_EQ("h2h3 [" + shown + "]", InfoLineForLog("h2h3 [" + line + "]"));
      EXPECT_EQ("[HTTP/2] [1] [" + shown + "]", InfoLineForLog("[HTTP/2] [1] [" + line + "]"));
      // Folded twice: the folds' lengths join the value's, one space each,
      // and the folds show their white space only.
      const std::string folded = name + ": Bearer\r\n SECRET\r\n\t-0123456789";
      const std::string folded_shown = name + ": " + Bytes(strlen("Bearer SECRET -0123456789")) + "\r\n \r\n\t";
      EXPECT_EQ(folded_shown, MaskSecretHeaderLines(folded));
      EXPECT_EQ(folded_shown, FedLineByLine(folded));
      for (const std::string& logged : {HeaderLineForLog(line), MaskSecretHeaderLines(folded), FedLineByLine(folded),
                                        HeaderValueForLog(name, value)}) {
        EXPECT_EQ(std::string::npos, logged.find("SECRET")) << logged;
      }
    }
  }
}

// A name that is no plain token (a NUL or a control byte, white space
// inside or before its colon, what an address starts with) is on no list:
// its value's length shows, and so does the name's, since it may be the
// start of an address or hold bytes no log line should.
TEST(HttpLogPrivacyTest, ANameThatIsNoPlainTokenShowsItsLengthToo) {
  struct Case {
    std::string line;
    const char* shown;
  } cases[] = {
      {std::string("Set\0Cookie: sid=SECRET", 22), "<10 bytes>: <10 bytes>"},
      {"Set\x01" "Cookie: sid=SECRET", "<10 bytes>: <10 bytes>"},
      {"X Device Token: SECRET", "<14 bytes>: <6 bytes>"},
      {"Content-Type : SECRET", "<13 bytes>: <6 bytes>"},
      {"Set-Cookie\t: sid=SECRET", "<11 bytes>: <10 bytes>"},
      {"//ALICEUSER:PWSECRETPW@h.example/p", "<11 bytes>:<22 bytes>"},
      {"https%3A%2F%2FALICEUSER%3APWSEC:RETPW%40h.example", "<31 bytes>:<17 bytes>"},
      // An HTTP/2 name as it may come in a crafted frame.
      {"x%3Fsig%3DSECRET: v", "<16 bytes>: <1 bytes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(c.shown, HeaderLineForLog(c.line));
    EXPECT_EQ(std::string("HTTP/1.1 200 OK\r\n") + c.shown, MaskSecretHeaderLines("HTTP/1.1 200 OK\r\n" + c.line));
    for (const std::string& logged : {HeaderLineForLog(c.line), InfoLineForLog("h2h3 [" + c.line + "]")}) {
      for (const char* piece : {"SECRET", "ALICEUSER", "PWSEC", "RETPW"})
        EXPECT_EQ(std::string::npos, logged.find(piece)) << logged;
    }
  }
  EXPECT_EQ(std::string("<10 bytes>"), FieldNameForLog(std::string("Set\0Cookie", 10)));
  EXPECT_EQ(":status", FieldNameForLog(":status"));
  EXPECT_EQ("x-devicetoken", FieldNameForLog("x-devicetoken"));
  EXPECT_EQ("<1 bytes>", FieldNameForLog(":"));
  EXPECT_EQ("<0 bytes>", FieldNameForLog(""));
}

// An ordinary value of each field on the harmless list, as the program
// and its servers send it, by how the list shows the field.
const char* OrdinaryValue(LoggedValue shown) {
  switch (shown) {
    case LoggedValue::kText:
      break;
    case LoggedValue::kAddress:
      return "https://files.example.test:8443/doc.pdf";
    case LoggedValue::kAuthority:
      return "files.example.test:8443";
    case LoggedValue::kTarget:
      return "/cgi-bin/login";
    case LoggedValue::kChallenge:
      return "Bearer realm=\"meetings\", error=\"invalid_token\"";
  }
  return "Mon, 01 Jan 2024 00:00:00 GMT; q=0.9, text/html";
}

// Every field on the harmless list shows its ordinary value whole, in
// every case, on every road.
TEST(HttpLogPrivacyTest, AFieldOnTheListShowsItsValueOnEveryRoad) {
  for (const HarmlessField& field : kHarmlessFields) {
    for (const std::string& name : Spellings(field.name)) {
      SCOPED_TRACE(name);
      const std::string value = OrdinaryValue(field.shown);
      const std::string line = name + ": " + value;
      EXPECT_EQ(line, HeaderLineForLog(line));
      EXPECT_EQ("HTTP/1.1 200 OK\r\n" + line + "\r\n\r\n", MaskSecretHeaderLines("HTTP/1.1 200 OK\r\n" + line + "\r\n\r\n"));
      EXPECT_EQ("HTTP/1.1 200 OK\r\n" + line, FedLineByLine("HTTP/1.1 200 OK\r\n" + line));
      EXPECT_EQ(value, HeaderValueForLog(name, value));
      EXPECT_EQ("h2h3 [" + line + "]", InfoLineForLog("h2h3 [" + line + "]"));
    }
  }
}

// Lines that nginx, nghttpd, the stand-ins and the program itself write,
// each shown whole on every road that takes a header line.
TEST(HttpLogPrivacyTest, OrdinaryHeaderLinesShowWhole) {
  const char* const lines[] = {
      "HTTP/1.1 200 OK",
      "HTTP/1.1 206 Partial Content",
      "HTTP/1.0 302 Moved Temporarily",
      "HTTP/2 200",
      "GET /file_10k.bin HTTP/1.1",
      "POST /cgi-bin/login HTTP/1.1",
      "CONNECT files.example.test:443 HTTP/1.1",
      "Host: 127.0.0.1:8443",
      "Accept: */*",
      "Expect:",
      "User-Agent: lumora/1.0 (Linux x86_64)",
      "Content-Type: application/x-protobuf",
      "Content-Type: text/html; charset=utf-8",
      "Content-Length: 10240",
      "Connection: keep-alive",
      "Proxy-Connection: Keep-Alive",
      "Keep-Alive: timeout=5, max=100",
      "Transfer-Encoding: chunked",
      "Range: bytes=100-",
      "If-Range: \"5f2b-1a0c\"",
      "Content-Range: bytes 100-10239/10240",
      "Accept-Ranges: bytes",
      "Accept-Encoding: gzip",
      "Content-Encoding: gzip",
      "Server: nginx/1.22.1",
      "server: nghttpd nghttp2/1.52.0",
      "Date: Mon, 01 Jan 2024 00:00:00 GMT",
      "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT",
      "ETag: \"65920080-2800\"",
      "cache-control: max-age=3600",
      "Vary: Accept-Encoding",
      "Location: https://files.example.test/doc.pdf",
      "Content-Location: /doc.pdf",
      "Referer: https://app.example.test/page",
      "Refresh: 0; url=https://files.example.test/doc.pdf",
      "Link: <https://files.example.test/doc.pdf>; rel=preload",
      "Content-Disposition: attachment; filename=\"report.pdf\"",
      "Retry-After: 120",
      "X-Request-Id: r-134",
      "Error-Code: -5",
      "Error-Msg: header refusal",
      "noticeid: 9",
      "Public-Key-Pins: pin-sha256=\"abc\"; max-age=10",
      "Strict-Transport-Security: max-age=31536000; includeSubDomains",
      ":status: 200",
      ":method: POST",
      ":scheme: https",
      ":authority: files.example.test:443",
      ":path: /cgi-bin/login",
  };
  std::string block;
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line, HeaderLineForLog(line));
    EXPECT_EQ(line, MaskSecretHeaderLines(line));
    EXPECT_EQ(line, FedLineByLine(line));
    block += std::string(line) + "\r\n";
  }
  EXPECT_EQ(block, MaskSecretHeaderLines(block));
}

// A folded line (obs-fold) belongs to the field before it: after a field
// off the list nothing of it shows and its length joins the value's;
// after an address field nothing of it shows; after another field it
// shows as that field's value does, or as a field of its own where it
// reads as one, and nothing after a part its masking cut.
TEST(HttpLogPrivacyTest, AFoldIsPartOfTheFieldBeforeIt) {
  struct Case {
    const char* block;
    const char* logged;
  } cases[] = {
      // Off the list.
      {"Set-Cookie: a=1;\r\n folded=SECRET\r\nVary: shown", "Set-Cookie: <18 bytes>\r\n \r\nVary: shown"},
      {"Cookie: a=1\n\tb=SECRET\n  c=SECRET", "Cookie: <21 bytes>\n\t\n  "},
      {"X-Note: one\r\n Cookie: sid=SECRET", "X-Note: <22 bytes>\r\n "},
      {"X-Token:\r\n SECRET", "X-Token:" "<6 bytes>\r\n "},
      // After an address, what follows it does not show: a fold that
      // reads as a field, or continues a path or a query.
      {"Location: https://h/p\r\n Set-Cookie: sid=SECRET", "Location: https://h/p\r\n "},
      {"Location: https://h/p\r\n Authorization: Bearer SECRET", "Location: https://h/p\r\n "},
      {"Location: https://h/p\r\n Authorization:Bearer%20SECRET", "Location: https://h/p\r\n "},
      {"Location: https://h/p\r\n /more?sig=SECRET", "Location: https://h/p\r\n "},
      {"Location: https://h/p?sig=\r\n SECRET", "Location: https://h/p\r\n "},
      // Joined, the host is a user part: what both readings show is none.
      {"Host: h.example\r\n :8443@SECRET", "Host: \r\n "},
      {"Referer: https://h/p\r\n\tSECRET\r\n\tSECRET", "Referer: https://h/p\r\n\t\r\n\t"},
      // After another field on the list.
      {"Vary: Accept,\r\n Accept-Encoding", "Vary: Accept,\r\n Accept-Encoding"},
      {"Vary: x\r\n Set-Cookie: sid=SECRET\r\n more=SECRET", "Vary: x\r\n Set-Cookie: <22 bytes>\r\n "},
      {"Vary: x\r\n Authorization: Bearer SECRET", "Vary: x\r\n Authorization: <13 bytes>"},
      {"Vary: x\r\n\tLocation: https://h/p?sig=SECRET", "Vary: x\r\n\tLocation: https://h/p"},
      {"Content-Type: text/plain\r\n password=SECRET", "Content-Type: text/plain\r\n password=<6 bytes>"},
      {"Refresh: 0; url=https://h/p?sign=\r\n SECRET", "Refresh: 0; url=https://h/p\r\n "},
      {"Link: <https://h/p\r\n %3Fsign=SECRET>", "Link: <https://h/p\r\n >"},
      {"Link: <https://h/p?s=1>\r\n ; rel=next", "Link: <https://h/p>\r\n "},
      // A new field ends the folds; an indented line that folds nothing is
      // judged on its own.
      {"Set-Cookie: a\r\nVary: x\r\n y", "Set-Cookie: <1 bytes>\r\nVary: x\r\n y"},
      {"  Set-Cookie: sid=SECRET\r\n b=SECRET", "  Set-Cookie: <19 bytes>\r\n "},
      {"HTTP/1.1 200 OK\r\n Set-Cookie: sid=SECRET", "HTTP/1.1 200 OK\r\n Set-Cookie: <10 bytes>"},
      {"HTTP/1.1 200 OK\r\n more text", "HTTP/1.1 200 OK\r\n more text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.block));
    EXPECT_EQ(std::string::npos, MaskSecretHeaderLines(c.block).find("SECRET"));
    // Fed line by line, as libcurl tells a head.
    const std::string block = c.block;
    if (block.find('\n') == block.find("\r\n") + 1) {
      EXPECT_EQ(c.logged, FedLineByLine(c.block));
    }
  }
}

// Once a fold of a field on the list lost a part to its masking, what
// follows belongs to the cut part: every later fold shows its white space
// only, whatever it holds, whether the block comes whole or line by line.
TEST(HttpLogPrivacyTest, EveryFoldAfterACutOneIsCut) {
  struct Case {
    const char* block;
    const char* logged;
  } cases[] = {
      {"Content-Type: text/plain\r\n password=SEC\r\n RET", "Content-Type: text/plain\r\n password=<3 bytes>\r\n "},
      {"Content-Type: text/plain\r\n password=SEC\r\n RET\r\n\tRET\r\n RET",
       "Content-Type: text/plain\r\n password=<3 bytes>\r\n \r\n\t\r\n "},
      {"Error-Msg: a\r\n b?sig=SEC\r\n RET\r\n Vary: RET", "Error-Msg: a\r\n b\r\n \r\n "},
      {"Vary: x\r\n see /p#access_token=SEC\r\n RET\r\n Set-Cookie: RET", "Vary: x\r\n see /p\r\n \r\n "},
      {"Refresh: 0;\r\n url=/p;jsessionid=SEC\r\n RET", "Refresh: 0;\r\n url=/p\r\n "},
      // Folds before the cut one show.
      {"Error-Msg: a\r\n b\r\n c?sig=SEC\r\n RET", "Error-Msg: a\r\n b\r\n c\r\n "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.block));
    EXPECT_EQ(c.logged, FedLineByLine(c.block));
  }
}

// A value that holds a line break (a caller's joined value, a value a
// crafted peer put one into) is judged as the lines a reader sees.
TEST(HttpLogPrivacyTest, ALineBreakInsideAValueStartsALineOfItsOwn) {
  EXPECT_EQ("https://h/p\r\n ", HeaderValueForLog("Location", "https://h/p\r\n Set-Cookie: sid=SECRET"));
  EXPECT_EQ("a\r\n Set-Cookie: <10 bytes>", HeaderValueForLog("vary", "a\r\n Set-Cookie: sid=SECRET"));
  EXPECT_EQ("a\r\nSet-Cookie: <10 bytes>", HeaderValueForLog("vary", "a\r\nSet-Cookie: sid=SECRET"));
  EXPECT_EQ("Vary: a\nSet-Cookie: <10 bytes>", HeaderLineForLog("Vary: a\nSet-Cookie: sid=SECRET"));
  EXPECT_EQ("Link: <https://\r\n \r\n ", HeaderLineForLog("Link: <https://ALICE\r\n USER:PWSEC\r\n RETPW@h.example/p>"));
  EXPECT_EQ("HTTP/1.1 200 OK\nSet-Cookie: <10 bytes>", HeaderLineForLog("HTTP/1.1 200 OK\nSet-Cookie: sid=SECRET"));
  // A line fed with a break inside, against the lines' contract.
  HeaderLinesForLog lines;
  EXPECT_TRUE(lines.Next("HTTP/1.1 200 OK\rSet-Cookie: sid=SECRET").empty());
  EXPECT_EQ(std::vector<std::string>{"HTTP/1.1 200 OK\rSet-Cookie: <10 bytes>"}, lines.Flush());
}

// A user part that runs over the folds (read joined without their white
// space) leaves nothing of itself on any line, whether the block comes
// whole or line by line: the field shows only what both readings show.
TEST(HttpLogPrivacyTest, AUserPartFoldedOverLinesShowsOnNone) {
  struct Case {
    const char* block;
    const char* logged;
  } cases[] = {
      {"Location: https://ALICEUSER:PWSEC\r\n RETPW@h.example/p\r\nVary: x", "Location: https://\r\n \r\nVary: x"},
      {"Location: https://ALICE\r\n USER@h.example/p", "Location: https://\r\n "},
      {"Refresh: 0; url=https://ALICEUSER:PWSEC\r\n\tRETPW@h.example/p", "Refresh: 0; url=https://\r\n\t"},
      {"Link: <https://ALICE\r\n USER:PWSEC\r\n RETPW@h.example/p>", "Link: <https://\r\n \r\n "},
      {"Content-Location: //ALICEUSER:PWSEC\r\n RETPW@h.example/p", "Content-Location: //\r\n "},
      {"X-Next: https://ALICEUSER:PWSEC\r\n RETPW@h.example/p", "X-Next: <41 bytes>\r\n "},
      // Folds that hold no user part show as they did.
      {"Link: <https://h/p>;\r\n rel=next", "Link: <https://h/p>;\r\n rel=next"},
      {"Location: https://h.example\r\n /p", "Location: https://h.example\r\n "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.block));
    EXPECT_EQ(c.logged, FedLineByLine(c.block));
    for (const char* piece : {"ALICE", "USER", "PWSEC", "RETPW"})
      EXPECT_EQ(std::string::npos, MaskSecretHeaderLines(c.block).find(piece)) << piece;
  }
}

// Line by line, a field waits for the line after it, and each line fed
// comes out once, in its order; the block's end gives the last field.
TEST(HttpLogPrivacyTest, HeaderLinesWaitForTheLineAfterTheirField) {
  HeaderLinesForLog lines;
  EXPECT_TRUE(lines.Next("HTTP/1.1 200 OK").empty());
  EXPECT_EQ(std::vector<std::string>{"HTTP/1.1 200 OK"}, lines.Next("Location: https://h/p"));
  EXPECT_TRUE(lines.Next(" /more").empty());
  EXPECT_EQ((std::vector<std::string>{"Location: https://h/p", " "}), lines.Next("Set-Cookie: sid=S"));
  EXPECT_EQ(std::vector<std::string>{"Set-Cookie: <5 bytes>"}, lines.Flush());
  EXPECT_TRUE(lines.Flush().empty());
  // A block may start with an indented line.
  EXPECT_TRUE(lines.Next("  Cookie: sid=S").empty());
  EXPECT_EQ(std::vector<std::string>{"  Cookie: <5 bytes>"}, lines.Flush());
  // A fold judged as a field of its own still comes out as one line.
  EXPECT_TRUE(lines.Next("Vary: x").empty());
  EXPECT_TRUE(lines.Next(" Cookie: sid=S").empty());
  EXPECT_TRUE(lines.Next(" more").empty());
  EXPECT_EQ((std::vector<std::string>{"Vary: x", " Cookie: <10 bytes>", " "}), lines.Flush());
}

TEST(HttpLogPrivacyTest, ARequestHeadLosesItsQueryAndSecrets) {
  EXPECT_EQ("GET /f HTTP/1.1\r\nHost: h\r\nAccept: */*\r\nCookie: <10 bytes>\r\nHeadHex: <4 bytes>\r\n"
            "Content-Length: 3\r\n\r\n",
            MaskSecretHeaderLines("GET /f?sig=SECRET HTTP/1.1\r\nHost: h\r\nAccept: */*\r\nCookie: sid=SECRET\r\n"
                                  "HeadHex: 00ff\r\nContent-Length: 3\r\n\r\n"));
}

// A request target loses its query, fragment and path parameters, where
// signed addresses carry their tokens, and a user part; a line is a
// request line only in that exact form, and a field whose name has a
// space before its colon is a field, whatever its value holds.
TEST(HttpLogPrivacyTest, ARequestTargetLosesItsQueryFragmentAndUserPart) {
  struct Case {
    const char* line;
    const char* logged;
  } cases[] = {
      {"GET /files/a.bin?sign=SECRET&t=1 HTTP/1.1", "GET /files/a.bin HTTP/1.1"},
      {"POST /bzt_handler/ab?bmd5=ab HTTP/1.1", "POST /bzt_handler/ab HTTP/1.1"},
      {"GET /page#frag HTTP/2", "GET /page HTTP/2"},
      {"GET /files/a.bin%3Fsign%3DSECRET HTTP/1.1", "GET /files/a.bin HTTP/1.1"},
      {"GET /app;jsessionid=SECRET HTTP/1.1", "GET /app HTTP/1.1"},
      {"GET http://u:SECRET@h/p?q=1 HTTP/1.1", "GET http://h/p HTTP/1.1"},
      {":path: /files/a.bin?sign=SECRET", ":path: /files/a.bin"},
      {":path: /files/a.bin%3Fsign%3DSECRET", ":path: /files/a.bin"},
      {":path: //ALICEUSER:PWSEC?RETPW@h/p?sig=S", ":path: //"},
      {"GET /plain HTTP/1.1", "GET /plain HTTP/1.1"},
      {"GET /a@b HTTP/1.1", "GET /a@b HTTP/1.1"},
      {"OPTIONS * HTTP/1.1", "OPTIONS * HTTP/1.1"},
      {"CONNECT ALICEUSER:PWSECRETPW@h.example:443 HTTP/1.1", "CONNECT h.example:443 HTTP/1.1"},
      {"CONNECT ALICEUSER:PWSECRETPW HTTP/1.1", "CONNECT  HTTP/1.1"},
      {"CONNECT [::1]:443 HTTP/1.1", "CONNECT [::1]:443 HTTP/1.1"},
      // A name may hold what reads as a query.
      {"x%3Fsig%3DSECRET /p HTTP/1.1", "x /p HTTP/1.1"},
      // No request lines: fields with a space before the colon.
      {"Set-Cookie : sid=SECRET; Comment=\"a HTTP/1\"", "<11 bytes>: <30 bytes>"},
      {"Authorization : Basic SECRET HTTP/x", "<14 bytes>: <19 bytes>"},
      {"Cookie :SECRET HTTP/1.1", "<7 bytes>:<15 bytes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.logged, HeaderLineForLog(c.line));
    EXPECT_EQ(std::string("Host: h\r\n") + c.logged, MaskSecretHeaderLines(std::string("Host: h\r\n") + c.line));
  }
}

// An authority (Host, an HTTP/2 request's :authority) loses its user
// part, and all of it when it is no host and port.
TEST(HttpLogPrivacyTest, AnAuthorityLosesItsUserPart) {
  struct Case {
    const char* line;
    const char* logged;
  } cases[] = {
      {"Host: ALICEUSER:PWSECRETPW@h.example", "Host: h.example"},
      {":authority: ALICEUSER:PWSEC?RETPW@h.example:443", ":authority: h.example:443"},
      {"Host: ALICEUSER:PWSECRETPW", "Host: "},
      {":authority: ALICEUSER:PWSECRETPW", ":authority: "},
      {":authority: [ALICEUSER:PWSECRETPW", ":authority: "},
      {"Host: h.example:8443", "Host: h.example:8443"},
      {":authority: [::1]:8443", ":authority: [::1]:8443"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.logged, HeaderLineForLog(c.line));
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.line));
    EXPECT_EQ(std::string("h2h3 [") + c.logged + "]", InfoLineForLog(std::string("h2h3 [") + c.line + "]"));
  }
}

// An address field shows scheme, host and path; any address in a value
// on the list (a Refresh's, a Link's, an error message's) loses its user
// part, its query and a fragment or path parameter that holds one.
TEST(HttpLogPrivacyTest, AddressesInValuesOnTheListLoseTheirSecrets) {
  struct Case {
    const char* line;
    const char* logged;
  } cases[] = {
      {"Location: https://files.example.test/doc.pdf?sign=SECRET&t=1", "Location: https://files.example.test/doc.pdf"},
      {"location: https://user:pass@files.example.test:8443/a/b#frag", "location: https://files.example.test:8443/a/b"},
      {"Referer: https://app.example.test/page?ticket=T", "Referer: https://app.example.test/page"},
      {"Referer: x?y", "Referer: x"},
      {"Content-Location: /cgi-bin/x?key=K", "Content-Location: /cgi-bin/x"},
      {"Location: //cdn.example.test/f?sig=S", "Location: //cdn.example.test/f"},
      {"Location: https://files.example.test", "Location: https://files.example.test"},
      {"Location: https://h/p%3Fsign%3DSECRET", "Location: https://h/p"},
      {"Location: https://h/p then more", "Location: https://h/p"},
      {"Location:", "Location:"},
      {"Refresh: 0; url=https://h/doc.pdf?sign=SECRET&t=1", "Refresh: 0; url=https://h/doc.pdf"},
      {"Refresh: 0; url=https://u:SECRET@h/p", "Refresh: 0; url=https://h/p"},
      {"Link: <https://h/doc.pdf?sign=SECRET>; rel=preload", "Link: <https://h/doc.pdf>; rel=preload"},
      {"Link: <https://h/a?s=1>, <https://h/b?s=2>; rel=next", "Link: <https://h/a>, <https://h/b>; rel=next"},
      {"Link: <https://a:SECRET@h/a>, <ftp://SECRET@h/b>", "Link: <https://h/a>, <ftp://h/b>"},
      {"Link: <//u:SECRET@h/p>", "Link: <//h/p>"},
      {"Error-Msg: https%3A%2F%2Fh%2Fp%3Fsign%3DSECRET", "Error-Msg: https%3A%2F%2Fh%2Fp"},
      {"Error-Msg: https%3a%2f%2fh%2fp%3fsign%3dSECRET tail", "Error-Msg: https%3a%2f%2fh%2fp tail"},
      {"Error-Msg: https%253A%252F%252Fh%252Fp%253Fsign%253DSECRET", "Error-Msg: https%253A%252F%252Fh%252Fp"},
      {"Error-Msg: https://u:p%40SECRET@h/p?sig=SECRET", "Error-Msg: https://h/p"},
      {"Error-Msg: https%3A%2F%2Fu%3ASECRET%40h%2Fp", "Error-Msg: https%3A%2F%2Fh%2Fp"},
      {"Error-Msg: someone@example.test", "Error-Msg: someone@example.test"},
      {"Error-Msg: https://h/p/@name", "Error-Msg: https://h/p/@name"},
      {"Error-Msg: a//b@c", "Error-Msg: a//b@c"},
      {"Content-Type: text/html; charset=utf-8", "Content-Type: text/html; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.logged, HeaderLineForLog(c.line));
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.line));
    EXPECT_EQ(c.logged, FedLineByLine(c.line));
  }
  EXPECT_EQ(" https://files.example.test/doc.pdf",
            HeaderValueForLog("Location", " https://files.example.test/doc.pdf?sign=SECRET"));
  EXPECT_EQ(" 0; url=https://h/doc.pdf", HeaderValueForLog("Refresh", " 0; url=https://h/doc.pdf?sign=SECRET"));
  EXPECT_EQ("HTTP/1.1 302 Found\r\nLocation: https://h/p\r\nSet-Cookie: <3 bytes>",
            MaskSecretHeaderLines("HTTP/1.1 302 Found\r\nLocation: https://h/p?s=1\r\nSet-Cookie: a=b"));
}

TEST(HttpLogPrivacyTest, BodyTextLosesEveryQuery) {
  struct Case {
    const char* text;
    const char* logged;
  } cases[] = {
      {"<a href=\"https://h/doc.pdf?sign=S&amp;t=1\">moved</a>", "<a href=\"https://h/doc.pdf\">moved</a>"},
      {"see /p?x=1 and '/q?y=2'", "see /p and '/q'"},
      // A fragment goes with its query.
      {"https://h/p?sig=S#frag", "https://h/p"},
      // A cut body ends inside the query.
      {"<a href='https://h/p?sign=SECR", "<a href='https://h/p"},
      {"next=https%3A%2F%2Fh%2Fdoc.pdf%3Fsign%3DSECRET%26t%3D1 denied", "next=https%3A%2F%2Fh%2Fdoc.pdf denied"},
      {"<a href=\"/go?to=https%3A%2F%2Fh%2Fp%253Fsign%253DSECRET\">", "<a href=\"/go\">"},
      {"'https%3A%2F%2Fh%2Fp%3fsig%3dSECRET'", "'https%3A%2F%2Fh%2Fp'"},
      {"100% done, 50%3 left", "100% done, 50%3 left"},
      {"ends in a mark %3", "ends in a mark %3"},
      {"no address here", "no address here"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.logged, TextWithoutQueries(c.text)) << c.text;
    EXPECT_EQ(c.logged, TextForLog(c.text)) << c.text;
  }
}

// A file share's link carries its key in the fragment, which no server
// is sent: an address's fragment shows as its length on every road (the
// address a Refresh field or a page's refresh sends the client to, a page's
// anchor alike), and an address field shows none. A "#" that is no
// address's stays.
TEST(HttpLogPrivacyTest, AnAddresssFragmentShowsItsLength) {
  const std::string refresh = "0; url=https://files.example/file/ABC#KEY";
  const std::string shown = "0; url=https://files.example/file/ABC#<3 bytes>";
  EXPECT_EQ("HTTP/1.1 302 Found\r\nRefresh: " + shown + "\r\n\r\n",
            MaskSecretHeaderLines("HTTP/1.1 302 Found\r\nRefresh: " + refresh + "\r\n\r\n"));
  EXPECT_EQ("HTTP/1.1 302 Found\r\nRefresh: " + shown, FedLineByLine("HTTP/1.1 302 Found\r\nRefresh: " + refresh));
  EXPECT_EQ("refresh: " + shown, HeaderLineForLog("refresh: " + refresh));
  EXPECT_EQ(shown, HeaderValueForLog("refresh", refresh));
  EXPECT_EQ("h2h3 [refresh: " + shown + "]", InfoLineForLog("h2h3 [refresh: " + refresh + "]"));
  EXPECT_EQ("<meta http-equiv=\"refresh\" content=\"" + shown + "\">",
            BodyForLog("<meta http-equiv=\"refresh\" content=\"" + refresh + "\">"));
  EXPECT_EQ("0;URL=/file/ABC#<3 bytes> then", TextForLog("0;URL=/file/ABC#KEY then"));
  EXPECT_EQ("Location: https://files.example/file/ABC",
            MaskSecretHeaderLines("Location: https://files.example/file/ABC#KEY"));
  EXPECT_EQ("https://files.example/file/ABC", HeaderValueForLog("location", "https://files.example/file/ABC#KEY"));
  // Anchors of pages, and of a share's link in a page's text.
  EXPECT_EQ("see https://h.example/docs#<7 bytes>", TextForLog("see https://h.example/docs#install"));
  EXPECT_EQ("data-url=/x#<7 bytes>", TextForLog("data-url=/x#install"));
  EXPECT_EQ("<a href=\"https://files.example/file/ABC#<3 bytes>\">",
            BodyForLog("<a href=\"https://files.example/file/ABC#KEY\">"));
  EXPECT_EQ("0; url=https://h.example/p#", TextForLog("0; url=https://h.example/p#"));
  // A "#" of no address, or encoded in a path.
  EXPECT_EQ("issue #12, <a href=\"#top\">", TextForLog("issue #12, <a href=\"#top\">"));
  EXPECT_EQ("/wiki/C%23_(language)", TextForLog("/wiki/C%23_(language)"));
}

// The pieces of the secrets the tables below hide: a user name and the
// two halves of a password, which a "?" or "#" may split.
const char* const kSecretPieces[] = {"ALICEUSER", "PWSEC", "RETPW"};

void ExpectNoSecretPiece(const std::string& logged, const std::string& what) {
  for (const char* piece : kSecretPieces)
    EXPECT_EQ(std::string::npos, logged.find(piece)) << what << " logged " << logged;
}

// |address| shows as |shown| through every masking entry: text (a page,
// libcurl's own lines), a page's logged head, header blocks whole and line
// by line, fields on the list that hold addresses, libcurl's bracketed
// fields, the HTTP/2 field lines and a request line.
void ExpectShownAtEveryEntry(const std::string& address, const std::string& shown) {
  EXPECT_EQ("see " + shown + " now", TextForLog("see " + address + " now"));
  EXPECT_EQ("{\"url\":\"" + shown + "\"}", TextForLog("{\"url\":\"" + address + "\"}"));
  EXPECT_EQ("<a href='" + shown + "'>moved</a>", BodyForLog("<a href='" + address + "'>moved</a>"));
  EXPECT_EQ(shown, BodyForLog(address));
  EXPECT_EQ("Uses proxy env variable https_proxy == '" + shown + "'",
            InfoLineForLog("Uses proxy env variable https_proxy == '" + address + "'"));
  EXPECT_EQ("h2h3 [referer: " + shown + "]", InfoLineForLog("h2h3 [referer: " + address + "]"));
  const std::string block = "HTTP/1.1 302 Found\r\nLocation: " + address + "\r\nRefresh: 0; url=" + address +
                            "\r\nLink: <" + address + ">; rel=next\r\nError-Msg: " + address + "\r\n";
  const std::string masked = "HTTP/1.1 302 Found\r\nLocation: " + shown + "\r\nRefresh: 0; url=" + shown +
                             "\r\nLink: <" + shown + ">; rel=next\r\nError-Msg: " + shown + "\r\n";
  EXPECT_EQ(masked, MaskSecretHeaderLines(block));
  EXPECT_EQ(masked.substr(0, masked.size() - 2), FedLineByLine(block.substr(0, block.size() - 2)));
  EXPECT_EQ("HTTP/1.1 302 Found\r\nLocation: " + shown, MaskSecretHeaderLines("HTTP/1.1 302 Found\r\nLocation: " + address));
  // HTTP/2 fields as the HTTP/2 logic and connection log them.
  EXPECT_EQ("location: " + shown, HeaderLineForLog("location: " + address));
  EXPECT_EQ("refresh: 0; url=" + shown, HeaderLineForLog("refresh: 0; url=" + address));
  EXPECT_EQ(" <" + shown + ">", HeaderValueForLog("link", " <" + address + ">"));
  EXPECT_EQ(shown, HeaderValueForLog("refresh", address));
  EXPECT_EQ(shown, HeaderValueForLog("location", address));
  EXPECT_EQ("GET " + shown + " HTTP/1.1", HeaderLineForLog("GET " + address + " HTTP/1.1"));
}

// An address in one spelling, and what the log shows of it.
struct SpelledAddress {
  const char* what;
  const char* address;
  const char* shown;
};

// An address loses its user part however it is spelled: plain, percent-
// encoded, escaped as JSON encoders escape "/", any mix of those, in any
// case, with or without a scheme, and whatever its password holds. Scheme,
// host and path still show.
TEST(HttpLogPrivacyTest, AnAddressInAnySpellingLosesItsUserPart) {
  const SpelledAddress cases[] = {
      {"plain", "https://ALICEUSER:PWSECRETPW@h.example/p", "https://h.example/p"},
      {"percent-encoded", "https%3A%2F%2FALICEUSER%3APWSECRETPW%40h.example%2Fp", "https%3A%2F%2Fh.example%2Fp"},
      {"encoded twice", "https%253A%252F%252FALICEUSER%253APWSECRETPW%2540h.example%252Fp",
       "https%253A%252F%252Fh.example%252Fp"},
      {"an encoded @ in the password", "https://ALICEUSER:PWSEC%40RETPW@h.example/p", "https://h.example/p"},
      {"a user alone", "ftp://ALICEUSER@h.example/p", "ftp://h.example/p"},
      {"upper-case scheme", "HTTPS://ALICEUSER:PWSECRETPW@h.example/p", "HTTPS://h.example/p"},
      {"JSON-escaped slashes", "https:\\/\\/ALICEUSER:PWSECRETPW@h.example\\/p", "https:\\/\\/h.example\\/p"},
      {"JSON unicode escapes", "https:\\u002F\\u002FALICEUSER:PWSECRETPW@h.example\\u002Fp",
       "https:\\u002F\\u002Fh.example\\u002Fp"},
      {"lower-case unicode escapes and an escaped @", "https:\\u002f\\u002fALICEUSER:PWSECRETPW\\u0040h.example/p",
       "https:\\u002f\\u002fh.example/p"},
      {"a script's hex escapes", "https:\\x2F\\x2FALICEUSER:PWSECRETPW\\x40h.example/p", "https:\\x2F\\x2Fh.example/p"},
      {"escapes escaped again", "https:\\\\u002F\\\\u002FALICEUSER:PWSECRETPW@h.example/p",
       "https:\\\\u002F\\\\u002Fh.example/p"},
      {"encoded slashes after a plain colon", "https:%2F%2FALICEUSER:PWSECRETPW@h.example/p", "https:%2F%2Fh.example/p"},
      {"lower-case encoded slashes", "https:%2f%2fALICEUSER:PWSECRETPW@h.example/p", "https:%2f%2fh.example/p"},
      {"a mix of escapes", "https:\\/%2FALICEUSER:PWSECRETPW@h.example/p", "https:\\/%2Fh.example/p"},
      {"no scheme", "//ALICEUSER:PWSECRETPW@h.example/p", "//h.example/p"},
      {"no scheme, escaped", "\\/\\/ALICEUSER:PWSECRETPW@h.example\\/p", "\\/\\/h.example\\/p"},
      // A "?" or "#" ends the authority: before it a user part cut before
      // its "@", after it a query or a fragment. The scheme alone shows.
      {"a ? in the password", "https://ALICEUSER:PWSEC?RETPW@h.example/p", "https://"},
      {"a # in the password", "https://ALICEUSER:PWSEC#RETPW@h.example/p", "https://"},
      {"an @ in the password", "https://ALICEUSER:PWSEC@RETPW@h.example/p", "https://h.example/p"},
  };
  for (const SpelledAddress& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectShownAtEveryEntry(c.address, c.shown);
  }
}

// The spellings of a secret the masking once missed, at every entry. A
// fragment and a path parameter that hold a parameter lose it as a query
// does; an address is read after the decodings a reader's eye undoes
// (JSON and script escapes, percent-encoding, HTML character references);
// a user part is one without "//" before it and when it was cut before
// its "@".
TEST(HttpLogPrivacyTest, EverySpellingOfASecretIsMaskedAtEveryEntry) {
  const SpelledAddress cases[] = {
      {"a token in a fragment", "https://h.example/cb#access_token=SECRET", "https://h.example/cb"},
      {"a fragment after a path alone", "/cb#access_token=SECRET", "/cb"},
      {"a fragment percent-encoded", "https%3A%2F%2Fh.example%2Fcb%23access_token%3DSECRET", "https%3A%2F%2Fh.example%2Fcb"},
      {"a path parameter", "https://h.example/app;jsessionid=SECRET", "https://h.example/app"},
      {"a path parameter after a path alone", "/app;jsessionid=SECRET", "/app"},
      {"a session's path parameter of a relative path", "files/app;jsessionid=SECRET", "files/app"},
      {"a JSON-escaped query mark", "https:\\/\\/h.example\\/p\\u003Fx=SECRET", "https:\\/\\/h.example\\/p"},
      {"a script's hex query mark", "https://h.example/p\\x3Fx=SECRET", "https://h.example/p"},
      {"a script's hex fragment mark", "https://h.example/cb\\x23x=SECRET", "https://h.example/cb"},
      {"a code point escape", "https://h.example/p\\u{3F}x=SECRET", "https://h.example/p"},
      {"a JSON escape escaped again", "https://h.example/p\\\\u003Fx=SECRET", "https://h.example/p"},
      {"a script's escape()", "https://h.example/p%u003fx=SECRET", "https://h.example/p"},
      {"a query mark as a character reference", "https://h.example/p&#x3F;x=SECRET", "https://h.example/p"},
      {"slashes as hex character references", "https:&#x2F;&#x2F;user:SECRET@h.example&#x2F;p",
       "https:&#x2F;&#x2F;h.example&#x2F;p"},
      {"decimal and named character references", "https:&#47;&#47;user:SECRET&commat;h.example&sol;p",
       "https:&#47;&#47;h.example&sol;p"},
      {"an @ as a character reference, no //", "user:SECRET&#64;h.example", "h.example"},
      {"a proxy's user part, no //", "user:SECRET@127.0.0.1:9", "127.0.0.1:9"},
      {"an @ in a password, no //", "user:SEC@RET@127.0.0.1:9", "127.0.0.1:9"},
      {"a proxy's user part after a name, no //", "url=user:SECRET@127.0.0.1:9", "url=127.0.0.1:9"},
      {"a percent-encoded user part, no //", "user%3ASECRET%40h.example", "h.example"},
      {"a user part cut before its @", "https://user:SECRETPASSWORD", "https://"},
      {"a user part cut, escaped", "https:\\/\\/user:SECRETPASSWORD", "https:\\/\\/"},
  };
  for (const SpelledAddress& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectShownAtEveryEntry(c.address, c.shown);
    EXPECT_EQ(std::string::npos, TextForLog(c.address).find("SECRET"));
  }
}

// A query mark escaped behind a run of backslashes of any length is read
// as one, however long the run: the masking looks a bounded way along a
// run from each place (the log-privacy benchmark holds its time linear),
// and still meets the escape at the run's end.
TEST(HttpLogPrivacyTest, AQueryMarkAfterAnyRunOfBackslashesIsRead) {
  for (size_t run : {1, 2, 3, 15, 16, 17, 18, 33, 1000, 1001}) {
    SCOPED_TRACE(run);
    const std::string address = "https://h.example/p" + std::string(run, '\\') + "u003Fx=SECRET";
    EXPECT_EQ(std::string::npos, TextForLog(address).find("SECRET"));
    EXPECT_EQ(std::string::npos, BodyForLog("{\"u\":\"" + address + "\"}").find("SECRET"));
    EXPECT_EQ(std::string::npos, HeaderValueForLog("Location", address).find("SECRET"));
  }
}

double ThreadCpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

std::string Repeated(const std::string& pattern, size_t size) {
  std::string text;
  text.reserve(size + pattern.size());
  while (text.size() < size)
    text += pattern;
  return text;
}

// The least CPU time of this thread that |mask| takes over |text|, of a
// few runs: the machine's load does not count.
double LeastCpuSecondsFor(const std::function<size_t(const std::string&)>& mask, const std::string& text) {
  double least = 0;
  for (int run = 0; run < 3; ++run) {
    const double start = ThreadCpuSeconds();
    volatile size_t size = mask(text);
    (void)size;
    const double spent = ThreadCpuSeconds() - start;
    least = run == 0 ? spent : std::min(least, spent);
  }
  return least;
}

// Every road reads its text once, with a bounded look-ahead: 1 MB of a
// shape that made a road read on from each place (a user part cut by a
// "?" in each of a word's addresses, a "[" that opens no field, a key in
// each hidden value whose own value runs on) takes
// about 16 times what 64 KB takes, far below the 256 times of a cost
// that grows with the square of the text.
TEST(HttpLogPrivacyTest, EveryRoadTakesTimeLinearInItsText) {
  const auto fed = [](const std::string& block) {
    HeaderLinesForLog lines;
    size_t size = 0;
    for (const std::string& line : lines.Next(block))
      size += line.size();
    for (const std::string& line : lines.Flush())
      size += line.size();
    return size;
  };
  struct Road {
    const char* what;
    const char* pattern;
    std::function<size_t(const std::string&)> mask;
  } roads[] = {
      {"text", "a://u:p?", [](const std::string& t) { return TextForLog(t).size(); }},
      {"a page", "a://u:p?", [](const std::string& t) { return BodyForLog(t).size(); }},
      {"a block's Refresh", "a://u:p?", [](const std::string& t) { return MaskSecretHeaderLines("Refresh: 0; url=" + t).size(); }},
      {"a block's Location", "a://u:p?", [](const std::string& t) { return MaskSecretHeaderLines("Location: " + t).size(); }},
      {"a Refresh line fed", "a://u:p?", [&](const std::string& t) { return fed("Refresh: 0; url=" + t); }},
      {"a Location line fed", "a://u:p?", [&](const std::string& t) { return fed("Location: " + t); }},
      {"an HTTP/2 location", "a://u:p?", [](const std::string& t) { return HeaderValueForLog("location", t).size(); }},
      {"an HTTP/2 :path", "a://u:p?", [](const std::string& t) { return HeaderValueForLog(":path", t).size(); }},
      {"an HTTP/2 field line", "a://u:p?", [](const std::string& t) { return HeaderLineForLog("location: " + t).size(); }},
      {"a bracketed :path", "a://u:p?", [](const std::string& t) { return InfoLineForLog("h2h3 [:path: " + t + "]").size(); }},
      {"brackets that open no field", "[", [](const std::string& t) { return InfoLineForLog("h2h3 [" + t).size(); }},
      // Keys inside hidden values, each value running to the text's end.
      {"bare values", "token=\\\\\\\"", [](const std::string& t) { return TextForLog(t).size(); }},
      {"values of lines", "token: ", [](const std::string& t) { return TextForLog(t).size(); }},
      {"quotes that do not close", "sid=\" token=\"", [](const std::string& t) { return TextForLog(t).size(); }},
      {"elements", "<Password>x", [](const std::string& t) { return BodyForLog(t).size(); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    const double small = LeastCpuSecondsFor(road.mask, Repeated(road.pattern, 64 << 10));
    const double large = LeastCpuSecondsFor(road.mask, Repeated(road.pattern, 1 << 20));
    EXPECT_LT(large, 64 * std::max(small, 1e-4)) << "64 KB " << small << " s, 1 MB " << large << " s";
  }
}

// An address without a scheme starts wherever a word or a path does not
// go on: at a text's or a line's start, after a bracket or a quote.
TEST(HttpLogPrivacyTest, AnAddressWithoutASchemeLosesItsUserPartWhereverItStarts) {
  struct Case {
    const char* text;
    const char* logged;
  } cases[] = {
      {"//ALICEUSER:PWSECRETPW@h/p", "//h/p"},
      {"first line\n//ALICEUSER:PWSECRETPW@h/p", "first line\n//h/p"},
      {"first line\r\n//ALICEUSER:PWSECRETPW@h/p", "first line\r\n//h/p"},
      {"<b>//ALICEUSER:PWSECRETPW@h/p</b>", "<b>//h/p</b>"},
      {"[//ALICEUSER:PWSECRETPW@h/p]", "[//h/p]"},
      {"{\"u\":\"\\/\\/ALICEUSER:PWSECRETPW@h\\/p\"}", "{\"u\":\"\\/\\/h\\/p\"}"},
      // A path's double slash is no address.
      {"a//b@c", "a//b@c"},
      {"/files//b@c", "/files//b@c"},
      {"write to someone@example.test", "write to someone@example.test"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.logged, TextForLog(c.text)) << c.text;
    ExpectNoSecretPiece(InfoLineForLog("Connected to " + std::string(c.text)), c.text);
  }
}

// What a user part runs over ends at the authority's end: its path, a
// quote or a bracket; an address's query holds an address of its own.
TEST(HttpLogPrivacyTest, AUserPartEndsWithItsAuthority) {
  struct Case {
    const char* text;
    const char* logged;
  } cases[] = {
      {"https://h/p/@name", "https://h/p/@name"},
      {"https://h?next=https://ALICEUSER:PWSECRETPW@g/p", "https://h"},
      {"'https://h' and 'https://ALICEUSER@g'", "'https://h' and 'https://g'"},
      {"https://h#top and mail someone@example.test", "https://h#<3 bytes> and mail someone@example.test"},
      {"<https://h/a>, <https://ALICEUSER:PWSECRETPW@g/b>", "<https://h/a>, <https://g/b>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.logged, TextForLog(c.text)) << c.text;
}

// An address nested in another's encoded text, or standing where a
// field's name or a bracketed field would start, loses its user part as
// well, on every masking entry.
TEST(HttpLogPrivacyTest, AnAddressInsideAnotherOrWhereAFieldWouldStartLosesItsUserPart) {
  const char* const texts[] = {
      "\"//Refresh:https%3A%2F%2FALICEUSER%3APWSECRETPW%40h.example/p",
      "//;x:%https%253A%252F%252FALICEUSER%253APWSEC@RETPW%2540h.example/p",
      "//h:https://ALICEUSER:PWSECRETPW@h.example/p",
      "//ALICEUSER:PWSECRETPW@h.example/p",
      "https%3A%2F%2FALICEUSER%3APWSEC:RETPW%40h.example%2Fp:x",
      "https://ALICEUSER:PWSEC[x:y]RETPW@h.example/p",
      "//ALICEUSER:PWSEC?RETPW@h.example/p:x",
      // Folded in the middle of its password.
      "https://ALICEUSER:PWSEC\r\n Set-Cookie: RETPW@h.example/p",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    if (std::string(text).find(' ') == std::string::npos) {
      ExpectNoSecretPiece(TextForLog(text), "TextForLog");
      ExpectNoSecretPiece(InfoLineForLog(text), "InfoLineForLog");
      ExpectNoSecretPiece(InfoLineForLog(std::string("h2h3 [") + text + "]"), "a bracketed field");
    }
    ExpectNoSecretPiece(HeaderLineForLog(text), "HeaderLineForLog");
    ExpectNoSecretPiece(MaskSecretHeaderLines(std::string("HTTP/1.1 200 OK\r\n") + text), "MaskSecretHeaderLines");
    for (const char* name : {"X-Next", "Link", "Location", "Host", ":path"}) {
      ExpectNoSecretPiece(HeaderValueForLog(name, text), name);
      ExpectNoSecretPiece(HeaderLineForLog(std::string(name) + ": " + text), name);
    }
  }
}

// A page's logged head is cut after it is masked: a password across the
// cut shows no piece, the host after it still shows when it falls within.
TEST(HttpLogPrivacyTest, APagesHeadIsMaskedThenCut) {
  // The password starts at byte 195 and runs over byte 200.
  const std::string before = std::string(177, 'x') + "https://";
  const std::string page = before + "ALICEUSER:PWSECRETPW@h.example/doc.pdf " + std::string(76, 'y');
  ASSERT_EQ(300u, page.size());
  const std::string logged = BodyForLog(page);
  EXPECT_EQ(200u, logged.size());
  const std::string masked = before + "h.example/doc.pdf " + std::string(76, 'y');
  EXPECT_EQ(masked.substr(0, 200), logged);
  ExpectNoSecretPiece(logged, "a page");
  // A page that is not text shows in base64, masked as well.
  std::string decoded;
  ASSERT_TRUE(base::Base64Decode(BodyForLog("\x01" + page), &decoded));
  EXPECT_EQ(("\x01" + masked).substr(0, 200), decoded);
  ExpectNoSecretPiece(decoded, "a page in base64");
  // A credential's value across the cut shows its length only.
  const std::string form = std::string(185, 'x') + "&password=PWSECRETPW&next=1";
  EXPECT_EQ(std::string(185, 'x') + "&password=<10 b", BodyForLog(form));
}

// The authority ends where RFC 3986 ends it: at its path, query or
// fragment, at white space and at the text's end. An "@" past that is no
// user part, and the host shown is the real one; e-mail addresses and an
// "@" in a path or query still show.
TEST(HttpLogPrivacyTest, AnAtPastTheAuthorityIsNoUserPartAndTheRealHostShows) {
  struct Case {
    const char* text;
    const char* logged;
  } cases[] = {
      {"https://api.example.com?email=bob@corp.example", "https://api.example.com"},
      {"https://api.example.com#to=bob@corp.example", "https://api.example.com"},
      {"https://api.example.com/u/@bob", "https://api.example.com/u/@bob"},
      {"error fetching https://api.example.com:8443: timeout", "error fetching https://api.example.com:8443: timeout"},
      {"http://10.0.0.5:8080, http://10.0.0.6:8080", "http://10.0.0.5:8080, http://10.0.0.6:8080"},
      {"dial http://10.0.0.5:8080: timeout", "dial http://10.0.0.5:8080: timeout"},
      // Anything else after the colon is still a password.
      {"https://user:8443:pw then", "https:// then"},
      {"https://user:8443,pw@h.example/p", "https://h.example/p"},
      {"https://api.example.com then ask bob@corp.example", "https://api.example.com then ask bob@corp.example"},
      {"see //wiki then ask bob@corp.example", "see //wiki then ask bob@corp.example"},
      {"write to bob@corp.example", "write to bob@corp.example"},
      {"<a href=\"mailto:bob@corp.example\">", "<a href=\"mailto:bob@corp.example\">"},
      {"https://[::1]:8443/p", "https://[::1]:8443/p"},
      {"https://h.example:443", "https://h.example:443"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const std::string logged = c.logged;
    EXPECT_EQ(logged, TextForLog(text));
    EXPECT_EQ(logged, BodyForLog(text));
    EXPECT_EQ("Error-Msg: " + logged, HeaderLineForLog("Error-Msg: " + text));
    EXPECT_EQ("Error-Msg: " + logged, MaskSecretHeaderLines("Error-Msg: " + text));
    EXPECT_EQ(" " + logged, HeaderValueForLog("refresh", " " + text));
  }
  EXPECT_EQ("Location: https://api.example.com", HeaderLineForLog("Location: https://api.example.com?email=bob@corp.example"));
  EXPECT_EQ(" https://api.example.com", HeaderValueForLog("Location", " https://api.example.com?email=bob@corp.example"));
  // Without a space after a colon nothing tells a name from a user's
  // ("user:password@h"): in text it goes with the user part; as a field
  // it is a field, and one off the list shows its value's length.
  EXPECT_EQ("corp.example", TextForLog("X-User:bob@corp.example"));
  EXPECT_EQ("From:<16 bytes>", HeaderLineForLog("From:bob@corp.example"));
  EXPECT_EQ("Connected to 'corp.example", InfoLineForLog("Connected to 'user:SECRET@corp.example"));
}

// Rows of ordinary text a developer reads in the log, each through every
// entry that shows text: as text, a page's head, and the value of a field
// on the list (an error message) in a header block whole and line by
// line, one line, an HTTP/2 field and libcurl's bracketed field. Each
// shows as the masking at 99dfbd49 showed it, before fragments, path
// parameters and user parts without "//" were cut (a row with a null
// |shown| shows whole; the three with a query lose it, as they did then),
// except these, each for a reason:
//   - "X-User:bob@corp.example" loses "X-User:bob@": without a space after
//     the colon nothing tells it from a proxy's "user:password@host" (as a
//     field, "X-User:" is off the list);
//   - "/static/app.js;v=3" and "key=value" lose their values: a path
//     parameter that holds a parameter goes as a query does, and a key
//     named for a credential shows its value's length;
//   - "https://api.example.com then ask bob@corp.example", "see //wiki
//     then ..." and "https://h#top and mail ..." show whole in a field's
//     value too, where 99dfbd49 showed a wrong host ("https://corp.example");
//   - an address's fragment ("#install", "#/dashboard") shows as its
//     length, as 9a008200 cut it: no server is sent a fragment, and a file
//     share's key rides there.
// The masking at 9a008200 showed 22 of these rows otherwise than written.
TEST(HttpLogPrivacyTest, OrdinaryRowsReadAsBefore) {
  struct Row {
    const char* text;
    const char* shown;
  } rows[] = {
      // Rows the masking at 9a008200 cut.
      {"https://h.example/a;b/c", nullptr},
      {"/wiki/C%23_(language)", nullptr},
      {"https://h.example/docs#install", "https://h.example/docs#<7 bytes>"},
      {"https://app.example/#/dashboard", "https://app.example/#<10 bytes>"},
      {"call sip:alice@example.com;transport=tls", nullptr},
      {"X-User:bob@corp.example", "corp.example"},
      {"https://h.example:8443; retry", nullptr},
      // Addresses of people: e-mail, SIP, XMPP, phone.
      {"xmpp:alice@example.com/resource", nullptr},
      {"sips:bob@example.com", nullptr},
      {"mailto:bob@corp.example", nullptr},
      {"write to bob@corp.example", nullptr},
      {"bob.smith+tag@corp.example", nullptr},
      {"email me at bob@corp.example.", nullptr},
      {"(bob@corp.example)", nullptr},
      {"<bob@corp.example>", nullptr},
      {"\"Bob\" <bob@corp.example>", nullptr},
      {"tel:+1-555-0100", nullptr},
      {"<sip:carol@voip.example;transport=udp>", nullptr},
      {"sip:+15550100@gw.example;user=phone", nullptr},
      {"user bob@corp.example logged in from 10.0.0.7", nullptr},
      {"xmpp:room@conference.example?join", "xmpp:room@conference.example"},
      // Addresses, paths and hosts.
      {"#install", nullptr},
      {"#/dashboard", nullptr},
      {"https://h.example/", nullptr},
      {"https://h.example/p/q.html", nullptr},
      {"http://10.0.0.5:8080/status", nullptr},
      {"https://[2001:db8::1]:8443/p", nullptr},
      {"https://h.example/u/@bob", nullptr},
      {"https://h.example/a,b;c", nullptr},
      {"https://h.example/files/report%20final.pdf", nullptr},
      {"ftp://ftp.example.org/pub/file.tar.gz", nullptr},
      {"file:///home/user/notes.txt", nullptr},
      {"//cdn.example.test/lib.js", nullptr},
      {"../relative/path.html", nullptr},
      {"/api/v1/users/42", nullptr},
      {"/static/app.js;v=3", "/static/app.js"},
      {"https://h.example/p;jsessionid", nullptr},
      {"/path;ver/file", nullptr},
      {"https://h.example/path/with/#anchor", "https://h.example/path/with/#<6 bytes>"},
      {"https://h.example/a#b/c", "https://h.example/a#<3 bytes>"},
      {"https://h.example/page#section-2.1", "https://h.example/page#<11 bytes>"},
      {"https://h.example:8443/", nullptr},
      {"https://h.example/~bob/page.html", nullptr},
      {"https://h.example/a%2Fb", nullptr},
      {"localhost:8080", nullptr},
      {"127.0.0.1:9", nullptr},
      {"[::1]:443", nullptr},
      {"fe80::1%eth0", nullptr},
      {"git@git.example:org/repo.git", nullptr},
      {"urn:ietf:rfc:3986", nullptr},
      {"data:text/plain;base64,SGVsbG8=", nullptr},
      {"https://h.example/p?x=1", "https://h.example/p"},
      {"https://h.example/a;b/c?x=1", "https://h.example/a;b/c"},
      {"https://h.example/search", nullptr},
      {"C:\\Users\\bob\\file.txt", nullptr},
      {"path C:/Program Files/app", nullptr},
      // The harmless text of the tables at 9a008200.
      {"Connected to 127.0.0.1 (127.0.0.1) port 443 (#0)", nullptr},
      {"issue #12 and color:#fff;", nullptr},
      {"<a href=\"#top\">top</a>", nullptr},
      {"text/html;charset=utf-8", nullptr},
      {"0; url=https://h.example/p", nullptr},
      {"Content-Type: text/html; charset=utf-8", nullptr},
      {"Accept: text/html,application/xhtml+xml;q=0.9", nullptr},
      {"&amp; &#x41; &unknown;", nullptr},
      {"error fetching https://api.example.com:8443: timeout", nullptr},
      {"http://10.0.0.5:8080, http://10.0.0.6:8080", nullptr},
      {"dial http://10.0.0.5:8080: timeout", nullptr},
      {"https://api.example.com then ask bob@corp.example", nullptr},
      {"see //wiki then ask bob@corp.example", nullptr},
      {"<a href=\"mailto:bob@corp.example\">", nullptr},
      {"https://[::1]:8443/p", nullptr},
      {"https://h.example:443", nullptr},
      {"X-Mail: someone@example.test", nullptr},
      {"https://h/p/@name", nullptr},
      {"a//b@c", nullptr},
      {"/files//b@c", nullptr},
      {"100% done, 50%3 left", nullptr},
      {"ends in a mark %3", nullptr},
      {"no address here", nullptr},
      {"https://h#top and mail someone@example.test", "https://h#<3 bytes> and mail someone@example.test"},
      {"'https://h' and 'https://g'", nullptr},
      // Pages, messages and forms.
      {"Mon, 01 Jan 2024 00:00:00 GMT", nullptr},
      {"{\"error\":\"not found\",\"code\":404}", nullptr},
      {"{\"url\":\"https://h.example/p\"}", nullptr},
      {"{\"user\":\"bob@corp.example\"}", nullptr},
      {"{\"status\":\"ok\",\"retry\":3,\"next\":\"/api/v2\"}", nullptr},
      {"<html><body><h1>404 Not Found</h1></body></html>", nullptr},
      {"<center>nginx/1.22.1</center>", nullptr},
      {"502 Bad Gateway", nullptr},
      {"upstream timed out (110: Connection timed out)", nullptr},
      {"upstream: \"http://127.0.0.1:9000/api\", host: \"h.example\"", nullptr},
      {"name=bob&age=5", nullptr},
      {"page=2&sort=asc", nullptr},
      {"key=value; path=/", "key=<6 bytes> path=/"},
      {"error=invalid_request&error_description=bad+scope", nullptr},
      {"grant_type=authorization_code&redirect_uri=https%3A%2F%2Fapp.example%2Fcb", nullptr},
      {"ratio 3:2, time 12:30:45", nullptr},
      {"@mention in chat", nullptr},
      {"price: $5 @ 2 units", nullptr},
      {"see RFC 9110, section 5.5", nullptr},
      {"50% of 10 = 5", nullptr},
      {"retrying in 2 s (attempt 3/5)", nullptr},
      {"GET https://h.example/api/v1/items failed: 503", nullptr},
      {"token expired, log in again", nullptr},
      {"password reset required", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::string text = row.text;
    const std::string shown = row.shown ? row.shown : row.text;
    EXPECT_EQ(shown, TextForLog(text));
    EXPECT_EQ(shown, BodyForLog(text));
    EXPECT_EQ("Error-Msg: " + shown, HeaderLineForLog("Error-Msg: " + text));
    EXPECT_EQ("HTTP/1.1 500 X\r\nError-Msg: " + shown + "\r\n\r\n",
              MaskSecretHeaderLines("HTTP/1.1 500 X\r\nError-Msg: " + text + "\r\n\r\n"));
    EXPECT_EQ("HTTP/1.1 500 X\r\nError-Msg: " + shown, FedLineByLine("HTTP/1.1 500 X\r\nError-Msg: " + text));
    EXPECT_EQ(shown, HeaderValueForLog("error-msg", text));
    EXPECT_EQ("h2h3 [error-msg: " + shown + "]", InfoLineForLog("h2h3 [error-msg: " + text + "]"));
  }
}

// A fragment or path parameter is only a query's like where it holds a
// parameter: a "#" or ";" of plain text, of a path or of a media type
// stays.
TEST(HttpLogPrivacyTest, MarksThatHoldNoParameterStay) {
  const char* const texts[] = {
      "Connected to 127.0.0.1 (127.0.0.1) port 443 (#0)",
      "issue #12 and color:#fff;",
      "<a href=\"#top\">top</a>",
      "text/html;charset=utf-8",
      "https://h.example/a;b/c",
      "/wiki/C%23_(language)",
      "https://h.example:8443; retry",
      "&amp; &#x41; &unknown;",
  };
  for (const char* text : texts) {
    EXPECT_EQ(text, TextWithoutQueries(text));
    EXPECT_EQ(text, TextForLog(text));
  }
}

// The value of a form's, a JSON object's or a query's key named for a
// credential shows its length, in a page, an error message's value and
// a libcurl line alike; keys that name none show their values.
TEST(HttpLogPrivacyTest, AKeyNamedForACredentialShowsItsValuesLength) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"error=invalid_client&client_secret=SECRET-1&x=1", "error=invalid_client&client_secret=<8 bytes>&x=1"},
      {"username=bob&password=SECRET-1", "username=bob&password=<8 bytes>"},
      {"{\"access_token\":\"SECRET-1\",\"expires_in\":3600}", "{\"access_token\":\"<8 bytes>\",\"expires_in\":3600}"},
      {"{\"refresh_token\" : \"SECRET-1\"}", "{\"refresh_token\" : \"<8 bytes>\"}"},
      {"{\"pin\":123456,\"ok\":true}", "{\"pin\":<6 bytes>,\"ok\":true}"},
      {"{\"password\":\"SEC\\\"RET-1\"}", "{\"password\":\"<10 bytes>\"}"},
      {"{\"body\":\"{\\\"password\\\":\\\"SECRET-1\\\"}\"}", "{\"body\":\"{\\\"password\\\":\\\"<8 bytes>\\\"}\"}"},
      {"X-Amz-Credential=AKIA%2F&X-Amz-Signature=SECRET-1", "X-Amz-Credential=<7 bytes>&X-Amz-Signature=<8 bytes>"},
      {"token=\"SECRET 1\" other", "token=\"<8 bytes>\" other"},
      {"sid=SECRET-1; path=/", "sid=<9 bytes> path=/"},
      {"next=password%3DSECRET-1%26x%3D1", "next=password%3D<8 bytes>%26x%3D1"},
      {"mfa_code=SECRET-1 invite_code=SECRET-2 error_code=5", "mfa_code=<8 bytes> invite_code=<8 bytes> error_code=5"},
      {"x-2fa=SECRET-1 SAMLResponse=SECRET-2 g-recaptcha-response=SECRET-3",
       "x-2fa=<8 bytes> SAMLResponse=<8 bytes> g-recaptcha-response=<8 bytes>"},
      // A query's cut ends at a plain quote, not at one an escape holds.
      {"https://h/app;jsessionid=T{\\\"refresh_token\\\":\\\"SECRET-1\\\"} x", "https://h/app x"},
      {"https://h/p?x=1&amp;y=\\\"SECRET-1\\\" x", "https://h/p x"},
      // Keys that name no credential.
      {"name=bob&age=5", "name=bob&age=5"},
      {"{\"error\":\"not found\",\"code\":404}", "{\"error\":\"not found\",\"code\":404}"},
      {"pin-sha256=\"abc\"; public_key=abc; cache_key=abc", "pin-sha256=\"abc\"; public_key=abc; cache_key=abc"},
      {"password= token=", "password= token="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    EXPECT_EQ(c.shown, TextForLog(text));
    EXPECT_EQ(c.shown, BodyForLog(text));
    EXPECT_EQ("Error-Msg: " + std::string(c.shown), HeaderLineForLog("Error-Msg: " + text));
    EXPECT_EQ(std::string::npos, TextForLog(text).find("SECRET"));
  }
}

// A hidden value's end is found as any value's, and the reading goes on
// inside it: a key there is judged on its own, so that a value whose
// quote does not close, or that stops at a quote, never takes the next
// key's name with it and shows that key's value.
TEST(HttpLogPrivacyTest, AHiddenValueNeverTakesTheNextKeyWithIt) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"sid=\" token=\"QZFIELDQZ", "sid=\"<7 bytes>\"<9 bytes>"},
      {"\"pass\": token=\"QZFIELDQZ", "\"pass\": <6 bytes>\"<9 bytes>"},
      {"sid=' token='QZFIELDQZ", "sid='<7 bytes>'<9 bytes>"},
      {"password=x'token=QZFIELDQZ", "password=<1 bytes>'token=<9 bytes>"},
      {"{\"pass\":\"x\\\", \\\"token\\\":\\\"QZFIELDQZ", "{\"pass\":\"<26 bytes>"},
      {"{\\\"password\\\":\\\"a\\\\\\\" token=\\\\\\\"QZFIELDQZ\\\\\\\"}",
       "{\\\"password\\\":\\\"<30 bytes>"},
      // Where the next key's value runs past the hidden one, both show as
      // one length.
      {"sid=\"a token=\\\"QZFIELDQZ\" b c", "sid=\"<24 bytes>"},
      // A value that closes shows as before, and a key after it too.
      {"token=\"QZFIELDQZ 1\" password=QZFIELDQZ", "token=\"<11 bytes>\" password=<9 bytes>"},
      {"sid=\"a\" next=shown", "sid=\"<1 bytes>\" next=shown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    EXPECT_EQ(c.shown, TextForLog(text));
    EXPECT_EQ(c.shown, BodyForLog(text));
    EXPECT_EQ("Error-Msg: " + std::string(c.shown), HeaderLineForLog("Error-Msg: " + text));
    EXPECT_EQ(std::string::npos, MaskSecretHeaderLines("Error-Msg: " + text).find("QZFIELDQZ"));
    EXPECT_EQ(std::string::npos, InfoLineForLog("h2h3 [error-msg: " + text + "]").find("QZFIELDQZ"));
  }
}

// A page that echoes a credential in another shape than a form or JSON
// (an XML answer's element or attribute, a header line, a "name: value"
// pair) shows its value's length: the names are judged by the words of a
// credential, as keys are. Elements, lines and pairs that name none show.
TEST(HttpLogPrivacyTest, ASecretInAPageInAnyShapeShowsItsLength) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"<access_token>SECRET-1</access_token>", "<access_token><8 bytes></access_token>"},
      {"<Password>SECRET-1</Password><b>shown</b>", "<Password><8 bytes></Password><b>shown</b>"},
      {"<Error><Code>SignatureDoesNotMatch</Code><SignatureProvided>SECRET-1</SignatureProvided></Error>",
       "<Error><Code>SignatureDoesNotMatch</Code><SignatureProvided><8 bytes></SignatureProvided></Error>"},
      {"<client_secret type=\"a\">SECRET-1</client_secret>", "<client_secret type=\"a\"><8 bytes></client_secret>"},
      {"<s:Password>SECRET-1</s:Password>", "<s:Password><8 bytes></s:Password>"},
      // A tag's name is no namespace's where it reads as a credential's.
      {"<rX-Api-Key: SECRET-1>\"/>", "<rX-Api-Key: <8 bytes>><3 bytes>"},
      {"&lt;Password&gt;SECRET-1&lt;/Password&gt;", "&lt;Password&gt;<8 bytes>&lt;/Password&gt;"},
      {"<user Password=\"SECRET-1\" name=\"bob\"/>", "<user Password=\"<8 bytes>\" name=\"bob\"/>"},
      {"<Password>SECRET-1", "<Password><8 bytes>"},
      {"Authorization: Basic SECRET-1", "Authorization: <14 bytes>"},
      {"X-Api-Key: SECRET-1", "X-Api-Key: <8 bytes>"},
      {"HTTP/1.1 401\r\nProxy-Authorization: Basic SECRET-1\r\nVary: x", "HTTP/1.1 401\r\nProxy-Authorization: <14 bytes>\r\nVary: x"},
      {"{\"echo\":\"Authorization: Bearer SECRET-1\",\"n\":1}", "{\"echo\":\"Authorization: <15 bytes>\",\"n\":1}"},
      {"line\\nAuthorization: Bearer SECRET-1\\nnext", "line\\nAuthorization: <15 bytes>\\nnext"},
      {"token: SECRET-1", "token: <8 bytes>"},
      {"invalid token: SECRET-1", "invalid token: <8 bytes>"},
      {"token: \"SECRET-1\" next", "token: \"<8 bytes>\" next"},
      {"x-amz-security-token:SECRET-1", "x-amz-security-token:<8 bytes>"},
      // Names of no credential.
      {"<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>", nullptr},
      {"<Password/>shown", nullptr},
      {"Content-Type: text/html; charset=utf-8", nullptr},
      {"error: invalid_request", nullptr},
      {"Server certificate: CN=h", nullptr},
      {"a < b and c > d", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const std::string shown = c.shown ? c.shown : c.text;
    EXPECT_EQ(shown, TextForLog(text));
    EXPECT_EQ(shown, BodyForLog(text));
    EXPECT_EQ(std::string::npos, TextForLog(text).find("SECRET"));
  }
}

// libcurl's own account, as libcurl 7.88 writes it against nginx, a
// proxy and a closed port: the shapes the program reads show, masked as
// text is; any other line shows its first word and the length of the
// rest, so the cookie engine's and the authentication lines show no
// value.
TEST(HttpLogPrivacyTest, LibcurlLinesShowOnlyInTheShapesTheProgramReads) {
  struct Case {
    const char* line;
    const char* shown;  // null: whole
  } cases[] = {
      {"  Trying 127.0.0.1:18140...", nullptr},
      {"Connected to localhost (127.0.0.1) port 18140 (#0)", nullptr},
      {"connect to 127.0.0.1 port 1 failed: Connection refused", nullptr},
      {"Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server", nullptr},
      {"Could not resolve host: nohost.invalid", nullptr},
      {"Hostname localhost was found in DNS cache", nullptr},
      {"Uses proxy env variable https_proxy == 'http://pu:SECRET-1@127.0.0.1:18139'",
       "Uses proxy env variable https_proxy == 'http://127.0.0.1:18139'"},
      {"Uses proxy env variable https_proxy == 'pu:SECRET-1@127.0.0.1:9'",
       "Uses proxy env variable https_proxy == '127.0.0.1:9'"},
      {"Establish HTTP proxy tunnel to localhost:18140", nullptr},
      {"CONNECT tunnel failed, response 407", nullptr},
      {"allocate connect buffer", nullptr},
      {"Found bundle for host: 0x555e189bf400 [can multiplex]", nullptr},
      {"ALPN: offers h2,http/1.1", nullptr},
      {"ALPN: server accepted h2", nullptr},
      {"TLSv1.3 (OUT), TLS handshake, Client hello (1):", nullptr},
      {"TLSv1.2 (IN), TLS handshake, Certificate (11):", nullptr},
      {"TLSv1.2 (OUT), TLS change cipher, Change cipher spec (1):", nullptr},
      {"TLSv1.2 (OUT), TLS alert, unknown CA (560):", nullptr},
      {" CAfile: /etc/ssl/certs/ca-certificates.crt", nullptr},
      {" CApath: /etc/ssl/certs", nullptr},
      {"SSL connection using TLSv1.2 / ECDHE-RSA-AES256-GCM-SHA384", nullptr},
      {"Server certificate:", nullptr},
      {" subject: CN=localhost", nullptr},
      {" start date: Dec 30 01:33:58 2026 GMT", nullptr},
      {" expire date: Jan  1 01:33:58 2027 GMT", nullptr},
      {" subjectAltName: host \"localhost\" matched cert's \"localhost\"", nullptr},
      {" issuer: CN=localhost", nullptr},
      {" SSL certificate verify ok.", nullptr},
      {" SSL certificate verify result: self-signed certificate (18), continuing anyway.", nullptr},
      {"SSL certificate problem: self-signed certificate", nullptr},
      {"using HTTP/2", nullptr},
      {"Using Stream ID: 1 (easy handle 0x555e189c2470)", nullptr},
      {"Re-using existing connection #0 with host localhost", nullptr},
      {"Connection #0 to host localhost left intact", nullptr},
      {"Closing connection 0", nullptr},
      {"Mark bundle as not supporting multiuse", nullptr},
      {"HTTP 1.0, assume close after body", nullptr},
      {"Recv failure: Connection reset by peer", nullptr},
      // As the program's own transfers have libcurl write them.
      {"Added cgi.lumora.test:50601:127.0.0.1 to DNS cache", nullptr},
      {"Hostname cgi.lumora.test was found in DNS cache", nullptr},
      {"SOCKS5 connect to IPv4 127.0.0.1:55873 (locally resolved)", nullptr},
      {"SOCKS5 request granted.", nullptr},
      {"SSL certificate problem: unable to get local issuer certificate", nullptr},
      {"SSL: no alternative certificate subject name matches target host name '127.0.0.1'", nullptr},
      {" subjectAltName does not match 127.0.0.1", nullptr},
      {" subjectAltName: host \"127.0.0.1\" matched cert's IP address!", nullptr},
      {"TLSv1.2 (OUT), TLS alert, certificate expired (557):", nullptr},
      {"Can not multiplex, even if we wanted to", nullptr},
      {"transfer closed with 990 bytes remaining to read", nullptr},
      {"Failure writing output to destination", nullptr},
      {"Callback aborted", nullptr},
      {"h2h3 [:method: GET]", nullptr},
      {"h2h3 [:path: /index.html?sig=SECRET-1]", "h2h3 [:path: /index.html]"},
      {"h2h3 [:authority: localhost:18140]", nullptr},
      {"h2h3 [user-agent: curl/7.88.1]", nullptr},
      {"h2h3 [cookie: sid=SECRET-1]", "h2h3 [cookie: <12 bytes>]"},
      {"h2h3 [x-devicetoken: SECRET-1]", "h2h3 [x-devicetoken: <8 bytes>]"},
      {"h2h3 [cookie: a=[1]; sid=SECRET-1]", "h2h3 [cookie: <19 bytes>]"},
      {"h2h3 [cookie: a=[1]; sid=SECR", "h2h3 [cookie: <15 bytes>"},
      {"[HTTP/2] [1] [authorization: Bearer SECRET-1[x]]", "[HTTP/2] [1] [authorization: <18 bytes>]"},
      // The cookie engine, authentication and the rest.
      {"Added cookie sid=\"SECRET-1\" for domain localhost, path /, expire 0", "Added <61 bytes>"},
      {"Added cookie sid=\"SECRET-1 to DNS cache\" for domain h, path /, expire 0", "Added <66 bytes>"},
      {"Replaced cookie sid=\"SECRET-1\" for domain localhost, path /, expire 0", "Replaced <61 bytes>"},
      {"WARNING: failed to open cookie file \"jar\"", "<41 bytes>"},
      {"Server auth using Basic with user 'SECRET-1'", "Server <38 bytes>"},
      {"Proxy auth using Basic with user 'SECRET-1'", "Proxy <38 bytes>"},
      {"Issue another request to this URL: 'https://h/p?sig=SECRET-1'",
       "Issue another request to this URL: 'https://h/p'"},
      {"Authorization: Bearer SECRET-1", "<30 bytes>"},
      // A first word glued to what follows it may be a value's start.
      {"SECRETUSER:SECRET-1@h", "<21 bytes>"},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.shown ? c.shown : c.line, InfoLineForLog(c.line));
    EXPECT_EQ(std::string::npos, InfoLineForLog(c.line).find("SECRET"));
  }
}

// ---------------------------------------------------------------------------
// What a developer needs to see: libcurl's errors, raw replies, request ids.

// Every line libcurl 7.88.1 wrote through CURLOPT_DEBUGFUNCTION to
// transfers against nginx (TLS and HTTP/2), the HTTP/2 test peer and
// Python peers on loopback: a 404 and a 503, an empty reply, a redirect
// loop, a bad chunk, a slow and a cut body, a bad gzip, a reply that is
// no HTTP, TLS against a plain port, a self-signed and a mismatched
// certificate, a proxy refusing CONNECT, HTTP/2 with a reset stream and a
// GOAWAY, a closed port, a name that does not resolve. Each shows whole,
// its address masked as text is.
TEST(HttpLogPrivacyTest, EveryLineLibcurlWroteToOrdinaryTransfersShowsWhole) {
  struct Case {
    const char* line;
    const char* shown;  // null: whole
  } cases[] = {
      {"  Trying 127.0.0.1:1...", nullptr},
      {"  Trying 127.0.0.1:18801...", nullptr},
      {" CAfile: /etc/ssl/certs/ca-certificates.crt", nullptr},
      {" CApath: /etc/ssl/certs", nullptr},
      {" SSL certificate verify ok.", nullptr},
      {" SSL certificate verify result: self-signed certificate (18), continuing anyway.", nullptr},
      {" expire date: Jan  1 14:18:33 2027 GMT", nullptr},
      {" issuer: CN=localhost", nullptr},
      {" start date: Dec 30 14:18:33 2026 GMT", nullptr},
      {" subject: CN=localhost", nullptr},
      {" subjectAltName does not match 127.0.0.1", nullptr},
      {" subjectAltName does not match cgi.lumora.test", nullptr},
      {" subjectAltName: host \"localhost\" matched cert's \"localhost\"", nullptr},
      {"ALPN: offers h2,http/1.1", nullptr},
      {"ALPN: server accepted h2", nullptr},
      {"Added cgi.lumora.test:18805:127.0.0.1 to DNS cache", nullptr},
      {"Can not multiplex, even if we wanted to", nullptr},
      {"Closing connection 0", nullptr},
      {"Connected to 127.0.0.1 (127.0.0.1) port 18801 (#0)", nullptr},
      {"Connection #0 to host 127.0.0.1 left intact", nullptr},
      {"Connection #0 to host localhost left intact", nullptr},
      {"Connection died, retrying a fresh connect (retry count: 1)", nullptr},
      {"Connection died, tried 5 times before giving up", nullptr},
      {"Connection timed out after 8000 milliseconds", nullptr},
      {"Could not resolve host: nohost.invalid", nullptr},
      {"Empty reply from server", nullptr},
      {"Error while processing content unencoding: incorrect header check", nullptr},
      {"Establish HTTP proxy tunnel to localhost:18806", nullptr},
      {"Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server", nullptr},
      {"Found bundle for host: 0x55f1c0a8e2a0 [can multiplex]", nullptr},
      {"HTTP 1.0, assume close after body", nullptr},
      {"HTTP/2 stream 1 was not closed cleanly before end of the underlying stream", nullptr},
      {"HTTP/2 stream 1 was not closed cleanly: INTERNAL_ERROR (err 2)", nullptr},
      {"Hostname 127.0.0.1 was found in DNS cache", nullptr},
      {"Hostname cgi.lumora.test was found in DNS cache", nullptr},
      {"Illegal or missing hexadecimal sequence in chunked-encoding", nullptr},
      {"Issue another request to this URL: 'http://127.0.0.1:18801/loop?sig=SECRET-1'",
       "Issue another request to this URL: 'http://127.0.0.1:18801/loop'"},
      {"Issue another request to this URL: 'http://127.0.0.1:18801/ok?sig=SECRET-1'",
       "Issue another request to this URL: 'http://127.0.0.1:18801/ok'"},
      {"Maximum (3) redirects followed", nullptr},
      {"OpenSSL/3.0.19: error:0A00010B:SSL routines::wrong version number", nullptr},
      {"Operation timed out after 700 milliseconds with 0 bytes received", nullptr},
      {"Operation too slow. Less than 1000 bytes/sec transferred the last 1 seconds", nullptr},
      {"Re-using existing connection #0 with host localhost", nullptr},
      {"Received HTTP/0.9 when not allowed", nullptr},
      {"Recv failure: Connection reset by peer", nullptr},
      {"SSL certificate problem: self-signed certificate", nullptr},
      {"SSL connection using TLSv1.2 / ECDHE-RSA-AES256-GCM-SHA384", nullptr},
      {"SSL connection using TLSv1.3 / TLS_AES_256_GCM_SHA384", nullptr},
      {"SSL: no alternative certificate subject name matches target host name '127.0.0.1'", nullptr},
      {"SSL: no alternative certificate subject name matches target host name 'cgi.lumora.test'", nullptr},
      {"Server certificate:", nullptr},
      {"TLSv1.2 (IN), TLS handshake, Certificate (11):", nullptr},
      {"TLSv1.2 (IN), TLS handshake, Finished (20):", nullptr},
      {"TLSv1.2 (IN), TLS handshake, Server finished (14):", nullptr},
      {"TLSv1.2 (IN), TLS handshake, Server key exchange (12):", nullptr},
      {"TLSv1.2 (OUT), TLS alert, close notify (256):", nullptr},
      {"TLSv1.2 (OUT), TLS alert, unknown CA (560):", nullptr},
      {"TLSv1.2 (OUT), TLS change cipher, Change cipher spec (1):", nullptr},
      {"TLSv1.2 (OUT), TLS handshake, Client key exchange (16):", nullptr},
      {"TLSv1.2 (OUT), TLS handshake, Finished (20):", nullptr},
      {"TLSv1.3 (IN), TLS handshake, CERT verify (15):", nullptr},
      {"TLSv1.3 (IN), TLS handshake, Certificate (11):", nullptr},
      {"TLSv1.3 (IN), TLS handshake, Encrypted Extensions (8):", nullptr},
      {"TLSv1.3 (IN), TLS handshake, Finished (20):", nullptr},
      {"TLSv1.3 (IN), TLS handshake, Newsession Ticket (4):", nullptr},
      {"TLSv1.3 (IN), TLS handshake, Server hello (2):", nullptr},
      {"TLSv1.3 (OUT), TLS change cipher, Change cipher spec (1):", nullptr},
      {"TLSv1.3 (OUT), TLS handshake, Client hello (1):", nullptr},
      {"TLSv1.3 (OUT), TLS handshake, Finished (20):", nullptr},
      {"The requested URL returned error: 404", nullptr},
      {"The requested URL returned error: 407", nullptr},
      {"Using Stream ID: 1 (easy handle 0x55f1c0a8e2a0)", nullptr},
      {"allocate connect buffer", nullptr},
      {"connect to 127.0.0.1 port 1 failed: Connection refused", nullptr},
      {"old SSL session ID is stale, removing", nullptr},
      {"recveived GOAWAY, error=1, last_stream=1", nullptr},
      {"transfer closed with 990 bytes remaining to read", nullptr},
      {"using HTTP/2", nullptr},
      {"Connection 0 seems to be dead", nullptr},
      {"CONNECT tunnel failed, response 407", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.shown ? c.shown : c.line, InfoLineForLog(c.line));
  }
}

// libcurl's messages in its own formats, with what it writes into them:
// each shows whole, its text masked as text is.
TEST(HttpLogPrivacyTest, LibcurlsMessagesShowWholeAndTheirTextMasked) {
  struct Case {
    const char* line;
    const char* shown;  // null: whole
  } cases[] = {
      {"Maximum (50) redirects followed", nullptr},
      {"Failed reading the chunked-encoded stream", nullptr},
      {"Error in the HTTP2 framing layer", nullptr},
      {"Stream error in the HTTP/2 framing layer", nullptr},
      {"Proxy replied 407 to CONNECT request", nullptr},
      {"Received HTTP/2 GOAWAY with error code: 2", nullptr},
      {"Operation timed out after 30001 milliseconds with 1024 out of 65536 bytes received", nullptr},
      {"Resolving timed out after 5000 milliseconds", nullptr},
      {"Connection timeout after 10001 ms", nullptr},
      {"Failed to resolve host 'cgi.lumora.test' with timeout after 5000 ms", nullptr},
      {"Unsupported HTTP version (2.5) in response", nullptr},
      {"Too large response headers: 307201 > 307200", nullptr},
      {"Ignoring Content-Length in CONNECT 200 response", nullptr},
      {"Can't complete SOCKS5 connection to files.lumora.test. (4)", nullptr},
      {"Can't complete SOCKS4 connection to 10.0.0.7:443. (91), request rejected or failed.", nullptr},
      {"SOCKS5 reply has wrong version, version should be 5.", nullptr},
      {"Connection died, retrying a fresh connect (retry count: 1)", nullptr},
      {"HTTP/2 stream 3 was not closed cleanly: PROTOCOL_ERROR (err 1)", nullptr},
      {"nghttp2_session_send() failed: The user callback function failed(-902)", nullptr},
      {"unsupported ALPN protocol: 'spdy/3'", nullptr},
      {"OpenSSL/3.0.19: error:0A000086:SSL routines::certificate verify failed", nullptr},
      {"SSL_write() error: error:0A00010B:SSL routines::wrong version number", nullptr},
      {"Couldn't connect to server", nullptr},
      {"Server returned nothing (no headers, no data)", nullptr},
      {"The redirect target URL could not be parsed: Port number was not a decimal number between 0 and 65535",
       nullptr},
      {"Switched from HTTP to HTTPS due to HSTS => https://files.lumora.test/a.pdf", nullptr},
      // What libcurl writes into a message is masked as text is.
      {"Issue another request to this URL: 'https://u:SECRET-1@h.example/p?sig=SECRET-2#SECRET-3'",
       "Issue another request to this URL: 'https://h.example/p'"},
      {"Unsupported proxy syntax in 'http://pu:SECRET-1@127.0.0.1:9'",
       "Unsupported proxy syntax in 'http://127.0.0.1:9'"},
      {"Couldn't resolve proxy 'pu:SECRET-1@proxy.example'", "Couldn't resolve proxy 'proxy.example'"},
      {"Failed to send SOCKS5 connect request: token=SECRET-1",
       "Failed to send SOCKS5 connect request: token=<8 bytes>"},
      {"Found bundle for host: (nil) [serially]", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.shown ? c.shown : c.line, InfoLineForLog(c.line));
    EXPECT_EQ(std::string::npos, InfoLineForLog(c.line).find("SECRET"));
  }
}

// Each message of the table, written as libcurl writes it (a number for a
// number, words for a text), reads whole, masked as text is (its own "?"
// too); each starts with plain text, so that a line is read against the
// messages whose start it shares.
TEST(HttpLogPrivacyTest, EachMessageOfTheTableReadsWhole) {
  for (const char* format : kLibcurlMessages) {
    SCOPED_TRACE(format);
    ASSERT_NE('%', format[0]);
    std::string line;
    for (const char* at = format; *at != '\0'; ++at) {
      if (*at != '%') {
        line += *at;
        continue;
      }
      if (at[1] == '%') {
        line += '%';
        ++at;
        continue;
      }
      ++at;
      while (strchr("0123456789.*-+ #lhzjt", *at) != nullptr)
        ++at;
      line += *at == 's' ? "no route" : *at == 'p' ? "0x55f1c0a8e2a0" : "407";
    }
    EXPECT_EQ(TextForLog(line), InfoLineForLog(line));
  }
}

// A line of no known shape shows its first word and the length of the
// rest: the cookie engine's and authentication's lines, a request's
// field, and a known message with more after it or other text where its
// number stands.
TEST(HttpLogPrivacyTest, ALineOfNoKnownShapeShowsOnlyItsFirstWordAndLength) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {"Added cookie sid=\"SECRET-1\" for domain localhost, path /, expire 0", "Added <61 bytes>"},
      {"Replaced cookie sid=\"SECRET-1\" for domain localhost, path /, expire 0", "Replaced <61 bytes>"},
      {"skipped cookie with bad tailmatch domain: SECRET-1.example", "skipped <51 bytes>"},
      {"Server auth using Bearer with user 'SECRET-1'", "Server <39 bytes>"},
      {"Proxy auth using Basic with user 'SECRET-1'", "Proxy <38 bytes>"},
      {"Authorization: Bearer SECRET-1", "<30 bytes>"},
      {"set pseudo header :path to /p?sig=SECRET-1", "set <39 bytes>"},
      {"Empty reply from server SECRET-1", "Empty <27 bytes>"},
      {"The requested URL returned error: 404 SECRET-1", "The <43 bytes>"},
      {"The requested URL returned error: SECRET-1", "The <39 bytes>"},
      {"Maximum (SECRET-1) redirects followed", "Maximum <30 bytes>"},
      {"Maximum (50) redirects followed SECRET-1", "Maximum <33 bytes>"},
      {"Issue another request to this URL: 'https://h/p' SECRET-1", "Issue <52 bytes>"},
      {"Received HTTP/2 GOAWAY with error code: ", "Received <32 bytes>"},
      {"error:0A00010B:SSL routines::wrong version number SECRET-1", "<58 bytes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.shown, InfoLineForLog(c.line));
  }
}

// A line of hostile length is read against the messages in one pass: 64
// KB of what keeps a message's text open costs no more than a constant
// times what 4 KB cost (CPU time of the masking itself), where a reading
// that looked again from each place would cost 256 times.
TEST(HttpLogPrivacyTest, MessagesAreMatchedInTimeLinearInTheLine) {
  const char* const starts[] = {"Failed to send ", "Could not resolve host: ", "Issue another request to this URL: '",
                                "OpenSSL/", "Connection died, tried ", "HTTP/2 stream 1 was not closed cleanly: "};
  const auto cpu_seconds = [](const std::string& line) {
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
      timespec before = {};
      timespec after = {};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
      const std::string shown = InfoLineForLog(line);
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
      EXPECT_FALSE(shown.empty());
      best = std::min(best, (after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) / 1e9);
    }
    return best;
  };
  for (const char* start : starts) {
    SCOPED_TRACE(start);
    // Every place reads as where the message's next words might start.
    const auto line = [&](size_t size) {
      std::string text = start;
      while (text.size() < size)
        text += "1: ( (";
      return text;
    };
    const double small = cpu_seconds(line(4 << 10));
    const double large = cpu_seconds(line(64 << 10));
    // Linear is 16 times.
    EXPECT_LT(large, 64 * small + 0.02);
  }
}

// A raw reply's head is read as fields up to its first empty line, and
// the rest as text: an error page, a maintenance note, a JSON error; a
// head cut short is all fields; a field named for a credential in the
// head still shows its length only, and the page's secrets are masked as
// any text's.
TEST(HttpLogPrivacyTest, ARawRepliesBodyIsText) {
  const std::string page502 =
      "<html><head><title>502 Proxy Error</title></head><body>\r\n"
      "<p>The proxy server received an invalid response from an upstream server: connection refused</p>\r\n"
      "</body></html>\r\n";
  struct Case {
    std::string reply;
    std::string shown;  // empty: whole
  } cases[] = {
      {"HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n\r\n"
       "reason: maintenance window 02:00-04:00 UTC",
       ""},
      {"HTTP/1.1 502 Proxy Error\r\nContent-Type: text/html\r\n\r\n" + page502, ""},
      {"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 3600\r\n\r\n<h1>Maintenance</h1>\r\n<p>Back at: 04:00 UTC</p>",
       ""},
      {"HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n\r\n"
       "{\"error\": \"internal\", \"detail\": \"db: timeout after 30s\"}",
       ""},
      // Line breaks of other kinds end a head as well.
      {"HTTP/1.0 503 Service Unavailable\nRetry-After: 120\n\nStatus: down for maintenance until 04:00 UTC\n", ""},
      {"HTTP/1.1 404 Not Found\r\n\nmissing: /files/a.pdf", ""},
      // A stray empty line before the status line is the head's.
      {"\r\nHTTP/1.1 503 x\r\n\r\nnote: upstream closed: 104", ""},
      {"\r\nX-Api-Key: SECRET-1\r\n\r\nnote: upstream closed", "\r\nX-Api-Key: <8 bytes>\r\n\r\nnote: upstream closed"},
      // A head's secrets stay hidden; the body is masked as text.
      {"HTTP/1.1 401 Unauthorized\r\nSet-Cookie: sid=SECRET-1\r\nX-Api-Key: SECRET-2\r\n\r\nerror: token expired",
       "HTTP/1.1 401 Unauthorized\r\nSet-Cookie: <12 bytes>\r\nX-Api-Key: <8 bytes>\r\n\r\nerror: token expired"},
      {"HTTP/1.1 400 Bad Request\r\n\r\nsee: https://u:SECRET-1@status.example/incident?sig=SECRET-2 or "
       "access_token=SECRET-3&state=ok",
       "HTTP/1.1 400 Bad Request\r\n\r\nsee: https://status.example/incident or access_token=<8 bytes>&state=ok"},
      // A head cut short, or with a line of white space only (a fold),
      // is all fields.
      {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nSet-Cookie: sid=SECR",
       "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nSet-Cookie: <8 bytes>"},
      {"HTTP/1.1 400 Bad Request\r\nX-Note: a\r\n \r\nsession: SECRET-1\r\n",
       "HTTP/1.1 400 Bad Request\r\nX-Note: <1 bytes>\r\n \r\nsession: <8 bytes>\r\n"},
      {"HTTP/1.1 302 Found\r\nLocation: https://h.example/p?sig=SECRET-1\r\n\r\n"
       "Location: https://h.example/q?sig=SECRET-2",
       "HTTP/1.1 302 Found\r\nLocation: https://h.example/p\r\n\r\nLocation: https://h.example/q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(c.shown.empty() ? c.reply : c.shown, RawReplyForLog(c.reply));
    EXPECT_EQ(std::string::npos, RawReplyForLog(c.reply).find("SECRET"));
  }
  EXPECT_EQ("", RawReplyForLog(""));
}

// The ids a user quotes to a service, as the common services send them,
// show whole on every road.
TEST(HttpLogPrivacyTest, TheRequestIdsOfCommonServicesShow) {
  const char* const lines[] = {
      "x-amz-request-id: 4442587FB7D0A2F9",
      "x-amz-id-2: vlR7PnpV2Ce81l0PRw6jlUpck7Jo5ZsQjryTjKlc5aLWGVHPZLj5NeC6qMa0emYBDXOo6QBU0Wo=",
      "X-Amz-Cf-Id: nNPZ3m2C3wYbXq3gH3kY2fQxH0D0lZ9xQwE8h1vJ6pOa4UeA9bY7Kw==",
      "x-amzn-RequestId: 6a1f4c2e-9b3d-4e8f-a7c6-2d5e0b1f3a94",
      "X-Amzn-Trace-Id: Root=1-67891233-abcdef012345678912345678;Parent=53995c3f42cd8ad8;Sampled=1",
      "x-ms-request-id: 0c2a6b1e-701e-0045-3d7b-5a1c2f000000",
      "CF-Ray: 8c2f6a1b0d3e4f5a-FRA",
      "X-GitHub-Request-Id: C0DE:1A2B:3C4D5E:6F7A8B:65A1B2C3",
      "X-Cloud-Trace-Context: 105445aa7843bc8bf206b12000100000/1;o=1",
      "X-B3-TraceId: 80f198ee56343ba864fe8b2a57d3eff7",
      "X-B3-SpanId: e457b5a2e4d86bd1",
      "Request-Id: |4bf92f3577b34da6a3ce929d0e0e4736.00f067aa0ba902b7.",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line, HeaderLineForLog(line));
    EXPECT_EQ(std::string("HTTP/1.1 200 OK\r\n") + line + "\r\n\r\n",
              MaskSecretHeaderLines(std::string("HTTP/1.1 200 OK\r\n") + line + "\r\n\r\n"));
    EXPECT_EQ(std::string("HTTP/1.1 200 OK\r\n") + line, FedLineByLine(std::string("HTTP/1.1 200 OK\r\n") + line));
  }
}

// A challenge shows its schemes, realms and errors, masked as text is;
// any other parameter, a token68 and a scheme no registry names show
// their length; what reads as no challenge shows its length to the end.
TEST(HttpLogPrivacyTest, AChallengeShowsItsSchemeRealmAndErrorOnly) {
  struct Case {
    const char* value;
    const char* shown;  // null: whole
  } cases[] = {
      {"Bearer realm=\"api\", error=\"invalid_token\", error_description=\"The access token expired\"",
       "Bearer realm=\"api\", error=\"invalid_token\", error_description=\"<24 bytes>\""},
      {"Bearer realm=\"api\"", nullptr},
      {"Bearer error=invalid_token", nullptr},
      {"bearer realm=\"meetings\", error=\"insufficient_scope\", scope=\"files:write\"",
       "bearer realm=\"meetings\", error=\"insufficient_scope\", scope=\"<11 bytes>\""},
      {"Basic realm=\"Lumora files\", charset=\"UTF-8\"", "Basic realm=\"Lumora files\", charset=\"<5 bytes>\""},
      {"Digest realm=\"files@lumora.test\", qop=\"auth\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
       "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
       "Digest realm=\"files@lumora.test\", qop=\"<4 bytes>\", nonce=\"<34 bytes>\", opaque=\"<32 bytes>\""},
      {"Negotiate YIIBhgYGKwYBBQUCoIIBejCCAXagMDAuBgkqhkiC9xIBAgIGCSqGSIb3EgECAgYKKwYBBAGCNwICHg==",
       "Negotiate <80 bytes>"},
      {"Negotiate SECRET1=, Basic realm=\"x\"", "Negotiate <8 bytes>, Basic realm=\"x\""},
      {"Newauth realm=\"apps\", type=1, title=\"Login to \\\"apps\\\"\", Basic realm=\"simple\"",
       "<7 bytes> realm=\"apps\", type=<1 bytes>, title=\"<17 bytes>\", Basic realm=\"simple\""},
      // A realm is text: an address in it loses its secrets.
      {"Bearer realm=\"https://u:SECRET-1@h.example/?sig=SECRET-2\"", "Bearer realm=\"https://h.example/\""},
      // A quote left open takes what follows into the realm; the word
      // after it is none of a challenge's.
      {"Bearer realm=\"api, error_description=\"SECRET-1", "Bearer realm=\"api, error_description=\"<8 bytes>"},
      {"Bearer realm=\"x\" ; SECRET-1", "Bearer realm=\"x\" <10 bytes>"},
      {"Bearer error_description=\"SECRET-1", "Bearer error_description=\"<8 bytes>"},
      {"SECRET-1", "<8 bytes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string shown = c.shown ? c.shown : c.value;
    EXPECT_EQ(" " + shown, HeaderValueForLog("WWW-Authenticate", std::string(" ") + c.value));
    EXPECT_EQ("WWW-Authenticate: " + shown, HeaderLineForLog(std::string("WWW-Authenticate: ") + c.value));
    EXPECT_EQ("www-authenticate: " + shown, HeaderLineForLog(std::string("www-authenticate: ") + c.value));
    EXPECT_EQ(std::string::npos, HeaderLineForLog(std::string("WWW-Authenticate: ") + c.value).find("SECRET"));
  }
  // A token68 a fold split off shows its length.
  EXPECT_EQ("WWW-Authenticate: Negotiate\r\n <10 bytes>", FedLineByLine("WWW-Authenticate: Negotiate\r\n YIIBhgYGKw"));
}

// The names on the harmless list whose words name a credential, as keys
// in text are judged: a field that shows its value names none, but for a
// challenge, which shows none of a credential's values, and the pins of
// public keys, which are digests of public keys.
std::vector<std::string> CredentialNamedFields(const std::vector<HarmlessField>& fields) {
  std::vector<std::string> named;
  for (const HarmlessField& field : fields) {
    if (field.shown == LoggedValue::kChallenge || base::EqualsCaseInsensitiveASCII(field.name, "Public-Key-Pins"))
      continue;
    if (IsCredentialName(field.name))
      named.push_back(field.name);
  }
  return named;
}

TEST(HttpLogPrivacyTest, NoNameOnTheHarmlessListIsNamedForACredential) {
  const std::vector<HarmlessField> listed(std::begin(kHarmlessFields), std::end(kHarmlessFields));
  EXPECT_EQ(std::vector<std::string>(), CredentialNamedFields(listed));
  // The check sees a credential's field put on the list.
  std::vector<HarmlessField> mutated = listed;
  mutated.push_back({"X-Amz-Security-Token", LoggedValue::kText});
  mutated.push_back({"X-Goog-Api-Key", LoggedValue::kText});
  mutated.push_back({"X-Upload-Signature", LoggedValue::kAddress});
  EXPECT_EQ(std::vector<std::string>({"X-Amz-Security-Token", "X-Goog-Api-Key", "X-Upload-Signature"}),
            CredentialNamedFields(mutated));
  // The words, as keys are judged by them.
  for (const char* word : {"token", "key", "signature", "password", "secret", "session", "cookie"})
    EXPECT_TRUE(IsCredentialWord(word)) << word;
  for (const char* word : {"request", "id", "ray", "trace", "amz", "cf"})
    EXPECT_FALSE(IsCredentialWord(word)) << word;
}

}  // namespace
}  // namespace network
