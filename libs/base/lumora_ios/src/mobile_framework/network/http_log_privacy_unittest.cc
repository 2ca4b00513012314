#include "network/http_log_privacy.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/base64.h"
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
      // A field named for a cookie is one, whatever comes before the word.
      {"cookie: a=1\nAUTHORIZATION: Bearer t0k3n\nX-Cookie: not a cookie",
       "cookie:\nAUTHORIZATION:\nX-Cookie:"},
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
      // A name may hold what reads as a fragment or a query.
      {"x%23access_token%3DSECRET: v", "x:"},
      {"x%3Fsig%3DSECRET /p HTTP/1.1", "x /p HTTP/1.1"},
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
      // No address field by its name, but its address loses user and query.
      {"X-Location: https://u@h/p?q", "X-Location: https://h/p"},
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
      // A fragment goes with its query.
      {"https://h/p?sig=S#frag", "https://h/p"},
      // A cut body ends inside the query.
      {"<a href='https://h/p?sign=SECR", "<a href='https://h/p"},
      {"no address here", "no address here"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.logged, TextWithoutQueries(c.text)) << c.text;
}

// A value that holds an address loses its query whatever its field is
// called, and a query percent-encoded (once or again) is a query too.
TEST(HttpLogPrivacyTest, EveryAddressInAValueLosesItsQuery) {
  struct Case {
    const char* line;
    const char* logged;
  } cases[] = {
      {"Refresh: 0; url=https://h/doc.pdf?sign=SECRET&t=1", "Refresh: 0; url=https://h/doc.pdf"},
      {"Link: <https://h/doc.pdf?sign=SECRET>; rel=preload", "Link: <https://h/doc.pdf>; rel=preload"},
      {"Link: <https://h/a?s=1>, <https://h/b?s=2>; rel=next", "Link: <https://h/a>, <https://h/b>; rel=next"},
      {"X-Next: https%3A%2F%2Fh%2Fp%3Fsign%3DSECRET", "X-Next: https%3A%2F%2Fh%2Fp"},
      {"X-Next: https%3a%2f%2fh%2fp%3fsign%3dSECRET tail", "X-Next: https%3a%2f%2fh%2fp tail"},
      {"X-Next: https%253A%252F%252Fh%252Fp%253Fsign%253DSECRET", "X-Next: https%253A%252F%252Fh%252Fp"},
      {"Location: https://h/p%3Fsign%3DSECRET", "Location: https://h/p"},
      {"GET /files/a.bin%3Fsign%3DSECRET HTTP/1.1", "GET /files/a.bin HTTP/1.1"},
      {":path: /files/a.bin%3Fsign%3DSECRET", ":path: /files/a.bin"},
      // Values without an address stay as they are.
      {"Refresh: 5", "Refresh: 5"},
      {"Content-Type: text/html; charset=utf-8", "Content-Type: text/html; charset=utf-8"},
      {"Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT", "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT"},
      {"X-Ratio: 100%", "X-Ratio: 100%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.logged, HeaderLineForLog(c.line)) << c.line;
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.line)) << c.line;
  }
  EXPECT_EQ(" 0; url=https://h/doc.pdf",
            HeaderValueForLog("Refresh", " 0; url=https://h/doc.pdf?sign=SECRET"));
}

// A folded line joined onto the field before it (as the answer's header
// list holds it) is judged as each field it reads as.
TEST(HttpLogPrivacyTest, AJoinedValueIsJudgedAsEachFieldItReadsAs) {
  struct Case {
    const char* name;
    const char* value;
    const char* logged;
  } cases[] = {
      {"X-Plain", "ok Set-Cookie: sid=SECRET", "ok Set-Cookie:"},
      {"X-Plain", "ok\tcookie : sid=SECRET more", "ok\tcookie :"},
      {"X-Plain", "ok Authorization: Bearer SECRET", "ok Authorization:"},
      {"X-Plain", "ok Location: https://user:pw@h/p?sig=SECRET", "ok Location: https://h/p"},
      {"Location", "https://h/p Set-Cookie: sid=SECRET", "https://h/p Set-Cookie:"},
      {"X-Plain", "a Location: https://h/p b Cookie: SECRET", "a Location: https://h/p Cookie:"},
      {"Set-Cookie", "a=1 X-Plain: SECRET", ""},
      // A name read so shows as text does: it may hold a fragment.
      {"X-Plain", "ok https%3A%2F%2Fh%2Fcb%23access_token%3DSECRET#: x", "ok https%3A%2F%2Fh%2Fcb:"},
      // Only a field name after white space starts a field.
      {"X-Plain", "x-Cookie: shown", "x-Cookie: shown"},
      {"X-Plain", "ok X-Note: shown", "ok X-Note: shown"},
      {"X-Plain", "see https://h/p", "see https://h/p"},
      {"Date", "Mon, 01 Jan 2024 00:00:00 GMT", "Mon, 01 Jan 2024 00:00:00 GMT"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.logged, HeaderValueForLog(c.name, c.value)) << c.name << ": " << c.value;
}

// A fold of a value that lost its query belongs to the part cut.
TEST(HttpLogPrivacyTest, AFoldOfACutValueIsHidden) {
  struct Case {
    const char* block;
    const char* logged;
  } cases[] = {
      {"Refresh: 0; url=https://h/p?sign=\r\n SECRET", "Refresh: 0; url=https://h/p\r\n "},
      {"Link: <https://h/p\r\n %3Fsign=SECRET>", "Link: <https://h/p\r\n >"},
      {"Location: https://h/p\r\n /more%3Fsig=SECRET", "Location: https://h/p\r\n /more"},
      {"X-Plain: ok\r\n Set-Cookie: sid=SECRET", "X-Plain: ok\r\n Set-Cookie:"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.block)) << c.block;
}

TEST(HttpLogPrivacyTest, BodyTextLosesEveryPercentEncodedQuery) {
  struct Case {
    const char* text;
    const char* logged;
  } cases[] = {
      {"next=https%3A%2F%2Fh%2Fdoc.pdf%3Fsign%3DSECRET%26t%3D1 denied",
       "next=https%3A%2F%2Fh%2Fdoc.pdf denied"},
      {"<a href=\"/go?to=https%3A%2F%2Fh%2Fp%253Fsign%253DSECRET\">", "<a href=\"/go\">"},
      {"'https%3A%2F%2Fh%2Fp%3fsig%3dSECRET'", "'https%3A%2F%2Fh%2Fp'"},
      {"100% done, 50%3 left", "100% done, 50%3 left"},
      {"ends in a mark %3", "ends in a mark %3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.logged, TextWithoutQueries(c.text)) << c.text;
}

// An address loses its user part ("user:password@") wherever it stands,
// as it loses its query: in any field's value, a request's target and
// text, plain or percent-encoded.
TEST(HttpLogPrivacyTest, EveryAddressLosesItsUserPart) {
  struct Case {
    const char* line;
    const char* logged;
  } cases[] = {
      {"Refresh: 0; url=https://u:SECRET@h/p", "Refresh: 0; url=https://h/p"},
      {"Link: <https://u:SECRET@h/p>; rel=preload", "Link: <https://h/p>; rel=preload"},
      {"Link: <https://a:SECRET@h/a>, <ftp://SECRET@h/b>", "Link: <https://h/a>, <ftp://h/b>"},
      {"Link: <//u:SECRET@h/p>", "Link: <//h/p>"},
      {"X-Next: https://u:SECRET@h", "X-Next: https://h"},
      {"X-Next: https://u:p%40SECRET@h/p?sig=SECRET", "X-Next: https://h/p"},
      {"X-Next: https%3A%2F%2Fu%3ASECRET%40h%2Fp", "X-Next: https%3A%2F%2Fh%2Fp"},
      {"X-Next: https%253A%252F%252Fu%253ASECRET%2540h%252Fp", "X-Next: https%253A%252F%252Fh%252Fp"},
      {"GET http://u:SECRET@h/p?q=1 HTTP/1.1", "GET http://h/p HTTP/1.1"},
      // What holds no user part stays.
      {"X-Mail: someone@example.test", "X-Mail: someone@example.test"},
      {"X-Next: https://h/p/@name", "X-Next: https://h/p/@name"},
      {"X-Next: https://h/p", "X-Next: https://h/p"},
      {"X-Note: a//b@c", "X-Note: a//b@c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.logged, HeaderLineForLog(c.line)) << c.line;
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.line)) << c.line;
  }
  EXPECT_EQ(" 0; url=https://h/p", HeaderValueForLog("Refresh", " 0; url=https://u:SECRET@h/p"));

  struct TextCase {
    const char* text;
    const char* logged;
  } texts[] = {
      {"<a href=\"https://u:SECRET@h/p?sig=SECRET\">moved</a>", "<a href=\"https://h/p\">moved</a>"},
      {"see ftp://SECRET@h/f and 'http://u:SECRET@h'", "see ftp://h/f and 'http://h'"},
      {"next=https%3A%2F%2Fu%3ASECRET%40h%2Fp denied", "next=https%3A%2F%2Fh%2Fp denied"},
      {"//u:SECRET@h/p", "//h/p"},
      {"write to someone@example.test", "write to someone@example.test"},
      {"", ""},
  };
  for (const TextCase& c : texts)
    EXPECT_EQ(c.logged, TextForLog(c.text)) << c.text;
}

// A line is a request line only in that exact form; a field whose name has
// a space before its colon is a field, whatever its value holds.
TEST(HttpLogPrivacyTest, ARequestLineIsOnlyThatExactForm) {
  struct Case {
    const char* line;
    const char* logged;
  } cases[] = {
      {"Set-Cookie : sid=SECRET; Comment=\"a HTTP/1\"", "Set-Cookie :"},
      {"Authorization : Basic SECRET HTTP/x", "Authorization :"},
      {"Cookie :SECRET HTTP/1.1", "Cookie :"},
      {"Proxy-Authorization\t: Basic SECRET HTTP/1.1", "Proxy-Authorization\t:"},
      // Request lines as they are written stay request lines.
      {"GET /f?sig=SECRET HTTP/1.1", "GET /f HTTP/1.1"},
      {"POST /cgi-bin/x?key=SECRET HTTP/2", "POST /cgi-bin/x HTTP/2"},
      {"CONNECT h:443 HTTP/1.1", "CONNECT h:443 HTTP/1.1"},
      {"OPTIONS * HTTP/1.1", "OPTIONS * HTTP/1.1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.logged, HeaderLineForLog(c.line)) << c.line;
    EXPECT_EQ(std::string("Host: h\r\n") + c.logged, MaskSecretHeaderLines(std::string("Host: h\r\n") + c.line))
        << c.line;
  }
}

// libcurl's own text lines: the field it tells in brackets keeps nothing of
// a secret however many brackets its value holds, and any address in a
// line loses its user part and query.
TEST(HttpLogPrivacyTest, LibcurlTextLinesAreMaskedAsFieldsAndText) {
  struct Case {
    const char* line;
    const char* logged;
  } cases[] = {
      {"h2h3 [:path: /f/1.bin?ids[]=1&sign=SECRET]", "h2h3 [:path: /f/1.bin]"},
      {"h2h3 [cookie: a=[1]; sid=SECRET]", "h2h3 [cookie:]"},
      {"h2h3 [authorization: Bearer SECRET[x]]", "h2h3 [authorization:]"},
      {"[HTTP/2] [1] [cookie: sid=SECRET]", "[HTTP/2] [1] [cookie:]"},
      // Cut short by the library's line limit.
      {"h2h3 [cookie: a=[1]; sid=SECR", "h2h3 [cookie:"},
      {"h2h3 [referer: https://u:SECRET@h/p?sig=SECRET]", "h2h3 [referer: https://h/p]"},
      {"h2h3 [x-plain: ok set-cookie: sid=SECRET]", "h2h3 [x-plain: ok set-cookie:]"},
      {"Issue another request to this URL: 'https://u:SECRET@h/p?sig=SECRET'",
       "Issue another request to this URL: 'https://h/p'"},
      {"Authorization: Bearer SECRET", "Authorization:"},
      // A line that reads as a field is one, whatever brackets it holds.
      {"Authorization: Bearer SECRET [x: y]", "Authorization:"},
      {"X-Api-Sig: SECRET [x: y]", "X-Api-Sig:"},
      // What holds no secret stays.
      {"h2h3 [:method: GET]", "h2h3 [:method: GET]"},
      {"h2h3 [:authority: h:443]", "h2h3 [:authority: h:443]"},
      {"Connected to 127.0.0.1 (127.0.0.1) port 443 (#0)", "Connected to 127.0.0.1 (127.0.0.1) port 443 (#0)"},
      {"[HTTP/2] [1] OPENED stream for https://h/p", "[HTTP/2] [1] OPENED stream for https://h/p"},
      {"ALPN: offers h2,http/1.1", "ALPN: offers h2,http/1.1"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.logged, InfoLineForLog(c.line)) << c.line;
}


// The pieces of the secrets the tables below hide: a user name and the
// two halves of a password, which a "?" or "#" may split.
const char* const kSecretPieces[] = {"ALICEUSER", "PWSEC", "RETPW"};

void ExpectNoSecretPiece(const std::string& logged, const std::string& what) {
  for (const char* piece : kSecretPieces)
    EXPECT_EQ(std::string::npos, logged.find(piece)) << what << " logged " << logged;
}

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

// |address| shows as |shown| through every masking entry: text (a page,
// libcurl's own lines), a page's logged head, header blocks whole and line
// by line, an answer cut inside the address ("Recv failed!", a reply
// without its blank line), libcurl's bracketed fields, the HTTP/2 field
// lines and a request line.
void ExpectShownAtEveryEntry(const std::string& address, const std::string& shown) {
  EXPECT_EQ("see " + shown + " now", TextForLog("see " + address + " now"));
  EXPECT_EQ("{\"url\":\"" + shown + "\"}", TextForLog("{\"url\":\"" + address + "\"}"));
  EXPECT_EQ("<a href='" + shown + "'>moved</a>", BodyForLog("<a href='" + address + "'>moved</a>"));
  EXPECT_EQ(shown, BodyForLog(address));
  EXPECT_EQ("Issue another request to this URL: '" + shown + "'",
            InfoLineForLog("Issue another request to this URL: '" + address + "'"));
  EXPECT_EQ("Uses proxy env variable https_proxy == '" + shown + "'",
            InfoLineForLog("Uses proxy env variable https_proxy == '" + address + "'"));
  EXPECT_EQ("h2h3 [referer: " + shown + "]", InfoLineForLog("h2h3 [referer: " + address + "]"));
  const std::string block = "HTTP/1.1 302 Found\r\nLocation: " + address + "\r\nRefresh: 0; url=" + address +
                            "\r\nLink: <" + address + ">; rel=next\r\nX-Next: " + address + "\r\n";
  const std::string masked = "HTTP/1.1 302 Found\r\nLocation: " + shown + "\r\nRefresh: 0; url=" + shown +
                             "\r\nLink: <" + shown + ">; rel=next\r\nX-Next: " + shown + "\r\n";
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

// An address loses its user part however it is spelled: plain, percent-
// encoded, escaped as JSON encoders escape "/", any mix of those, in any
// case, with or without a scheme, and whatever its password holds. Each
// spelling goes through every masking entry: text (a page, libcurl's own
// lines), a page's logged head, header blocks, libcurl's bracketed fields
// and the HTTP/2 field lines. Scheme, host and path still show.
TEST(HttpLogPrivacyTest, AnAddressInAnySpellingLosesItsUserPart) {
  struct Case {
    const char* what;
    const char* address;
    const char* shown;
  } cases[] = {
      // Spellings masked before.
      {"plain", "https://ALICEUSER:PWSECRETPW@h.example/p", "https://h.example/p"},
      {"percent-encoded", "https%3A%2F%2FALICEUSER%3APWSECRETPW%40h.example%2Fp", "https%3A%2F%2Fh.example%2Fp"},
      {"encoded twice", "https%253A%252F%252FALICEUSER%253APWSECRETPW%2540h.example%252Fp",
       "https%253A%252F%252Fh.example%252Fp"},
      {"an encoded @ in the password", "https://ALICEUSER:PWSEC%40RETPW@h.example/p", "https://h.example/p"},
      {"a user alone", "ftp://ALICEUSER@h.example/p", "ftp://h.example/p"},
      // Spellings that kept their user part.
      {"upper-case scheme", "HTTPS://ALICEUSER:PWSECRETPW@h.example/p", "HTTPS://h.example/p"},
      {"JSON-escaped slashes", "https:\\/\\/ALICEUSER:PWSECRETPW@h.example\\/p", "https:\\/\\/h.example\\/p"},
      {"JSON unicode escapes", "https:\\u002F\\u002FALICEUSER:PWSECRETPW@h.example\\u002Fp",
       "https:\\u002F\\u002Fh.example\\u002Fp"},
      {"lower-case unicode escapes and an escaped @", "https:\\u002f\\u002fALICEUSER:PWSECRETPW\\u0040h.example/p",
       "https:\\u002f\\u002fh.example/p"},
      {"encoded slashes after a plain colon", "https:%2F%2FALICEUSER:PWSECRETPW@h.example/p",
       "https:%2F%2Fh.example/p"},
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectShownAtEveryEntry(c.address, c.shown);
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
    ExpectNoSecretPiece(InfoLineForLog(c.text), c.text);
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
      {"https://h#top and mail someone@example.test", "https://h and mail someone@example.test"},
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
      // A colon after a query: what comes before it is no field's name.
      "//ALICEUSER:PWSEC?RETPW@h.example/p:x",
      // In a header value a space does not end an address: a fold may be
      // joined there.
      "https://ALICEUSER:PWSEC Set-Cookie: RETPW@h.example/p",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    if (std::string(text).find(' ') == std::string::npos) {
      ExpectNoSecretPiece(TextForLog(text), "TextForLog");
      ExpectNoSecretPiece(InfoLineForLog(text), "InfoLineForLog");
    }
    ExpectNoSecretPiece(HeaderLineForLog(text), "HeaderLineForLog");
    ExpectNoSecretPiece(MaskSecretHeaderLines(std::string("HTTP/1.1 200 OK\r\n") + text), "MaskSecretHeaderLines");
    ExpectNoSecretPiece(HeaderValueForLog("X-Next", text), "HeaderValueForLog");
    ExpectNoSecretPiece(HeaderLineForLog(std::string("X-Next: ") + text), "a field's value");
  }
}

// A field whose name says it carries a credential shows its name only,
// whatever comes before or after the word and in any case, on every
// masking entry; what carries none still shows.
TEST(HttpLogPrivacyTest, AFieldNamedForACredentialShowsItsNameOnly) {
  struct Case {
    const char* name;
    const char* value;
    bool hidden;
  } cases[] = {
      {"X-Api-Key", "KEYSECRET", true},
      {"WWW-Authenticate", "Bearer realm=\"x\", token=\"KEYSECRET\"", true},
      {"Proxy-Authenticate", "Basic realm=\"KEYSECRET\"", true},
      {"Authentication-Info", "nextnonce=\"KEYSECRET\"", true},
      {"x-auth-token", "KEYSECRET", true},
      {"X-CSRF-TOKEN", "KEYSECRET", true},
      {"X-Client-Secret", "KEYSECRET", true},
      {"X-Password", "KEYSECRET", true},
      {"X-Session-Id", "KEYSECRET", true},
      {"X-Amz-Signature", "KEYSECRET", true},
      {"X-Ticket", "KEYSECRET", true},
      {"Sec-WebSocket-Key", "KEYSECRET", true},
      {"Cookie2", "KEYSECRET", true},
      {"Authorization", "Bearer KEYSECRET", true},
      // Named by a credential's word that is on no list of names.
      {"X-Credentials", "Basic KEYSECRET", true},
      {"X-Passwd", "KEYSECRET", true},
      {"X-Api-Sig", "KEYSECRET", true},
      {"X-Pwd", "KEYSECRET", true},
      {"x-auth-creds", "KEYSECRET", true},
      {"X-Sign", "KEYSECRET", true},
      {"Api-Credential", "KEYSECRET", true},
      // Words written as one, or told apart by their capitals.
      {"x-apikey", "KEYSECRET", true},
      {"X-Accesstoken", "KEYSECRET", true},
      {"XApiKey", "KEYSECRET", true},
      {"X-JSESSIONID", "KEYSECRET", true},
      {"X-Private-Key", "KEYSECRET", true},
      {"X-Public-Key-Token", "KEYSECRET", true},
      // Names that say nothing of a credential.
      {"Content-Type", "text/plain", false},
      {"Keep-Alive", "timeout=5", false},
      {"X-Note", "a key=value note", false},
      {":authority", "h.example:443", false},
      {"Content-Length", "12", false},
      {"X-Request-Id", "r-12", false},
      // A credential's word inside another word, or a key a word before it
      // says is none of a secret: a public key, a cache's key.
      {"Monkey", "banana", false},
      {"Keyboard-Layout", "qwerty", false},
      {"X-Author", "ann", false},
      {"Public-Key-Pins", "pin-sha256=\"abc\"; max-age=10", false},
      {"Cache-Key", "/files/a.bin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    const std::string line = name + ": " + c.value;
    const std::string shown = c.hidden ? name + ":" : line;
    EXPECT_EQ(c.hidden, IsSecretHeaderLine(line));
    EXPECT_EQ(shown, HeaderLineForLog(line));
    EXPECT_EQ("HTTP/1.1 401 X\r\n" + shown + "\r\n\r\n", MaskSecretHeaderLines("HTTP/1.1 401 X\r\n" + line + "\r\n\r\n"));
    EXPECT_EQ("h2h3 [" + shown + "]", InfoLineForLog("h2h3 [" + line + "]"));
    EXPECT_EQ(c.hidden ? std::string() : std::string(" ") + c.value, HeaderValueForLog(name, std::string(" ") + c.value));
    // Joined onto a plain field as a folded line is.
    EXPECT_EQ("ok " + shown, HeaderValueForLog("X-Plain", "ok " + line));
    // A folded value of a hidden field stays hidden.
    EXPECT_EQ(c.hidden ? shown + "\r\n " : line + "\r\n more", MaskSecretHeaderLines(line + "\r\n more"));
  }
}

// An authority without a scheme (a CONNECT target, Host, an HTTP/2
// request's :authority) loses its user part too.
TEST(HttpLogPrivacyTest, AnAuthorityLosesItsUserPart) {
  struct Case {
    const char* line;
    const char* logged;
  } cases[] = {
      {"CONNECT ALICEUSER:PWSECRETPW@h.example:443 HTTP/1.1", "CONNECT h.example:443 HTTP/1.1"},
      {"CONNECT h.example:443 HTTP/1.1", "CONNECT h.example:443 HTTP/1.1"},
      {"OPTIONS * HTTP/1.1", "OPTIONS * HTTP/1.1"},
      {"GET /a@b HTTP/1.1", "GET /a@b HTTP/1.1"},
      {"Host: ALICEUSER:PWSECRETPW@h.example", "Host: h.example"},
      {":authority: ALICEUSER:PWSEC?RETPW@h.example:443", ":authority: h.example:443"},
      {":path: //ALICEUSER:PWSEC?RETPW@h/p?sig=S", ":path: //"},
      // Cut before its "@": a colon followed by what is no port.
      {"CONNECT ALICEUSER:PWSECRETPW HTTP/1.1", "CONNECT  HTTP/1.1"},
      {"Host: ALICEUSER:PWSECRETPW", "Host: "},
      {":authority: ALICEUSER:PWSECRETPW", ":authority: "},
      {":authority: [ALICEUSER:PWSECRETPW", ":authority: "},
      // A port, or an address literal's colons, are no user part.
      {"Host: h.example:8443", "Host: h.example:8443"},
      {":authority: [::1]:8443", ":authority: [::1]:8443"},
      {"CONNECT [::1]:443 HTTP/1.1", "CONNECT [::1]:443 HTTP/1.1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.logged, HeaderLineForLog(c.line)) << c.line;
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.line)) << c.line;
    // libcurl tells the fields of an HTTP/2 request in brackets.
    if (std::string(c.line).find(": ") != std::string::npos) {
      EXPECT_EQ(std::string("h2h3 [") + c.logged + "]", InfoLineForLog(std::string("h2h3 [") + c.line + "]"))
          << c.line;
    }
  }
}

// A value folded onto the next line inside its user part is joined before
// it is masked: nothing of the user part shows on either line, whether
// the block comes whole, line by line (as libcurl tells it) or as the
// joined value of a header list; every line stays.
TEST(HttpLogPrivacyTest, AValueFoldedInsideItsUserPartIsJoinedBeforeItIsMasked) {
  struct Case {
    const char* block;
    const char* logged;
  } cases[] = {
      {"Location: https://ALICEUSER:PWSEC\r\n RETPW@h.example/p\r\nVary: x",
       "Location: https://h.example/p\r\n \r\nVary: x"},
      {"Refresh: 0; url=https://ALICEUSER:PWSEC\r\n\tRETPW@h.example/p", "Refresh: 0; url=https://h.example/p\r\n\t"},
      {"Link: <https://ALICE\r\n USER:PWSEC\r\n RETPW@h.example/p>", "Link: <https://h.example/p>\r\n \r\n "},
      {"Content-Location: //ALICEUSER:PWSEC\r\n RETPW@h.example/p", "Content-Location: //h.example/p\r\n "},
      // Folds that hold no user part show as before.
      {"Location: https://h/p\r\n /more?sig=SECRET", "Location: https://h/p\r\n /more"},
      {"X-Note: one\r\n two", "X-Note: one\r\n two"},
      {"Location: https://h.example\r\n /p", "Location: https://h.example\r\n /p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(c.logged, MaskSecretHeaderLines(c.block));
    EXPECT_EQ(c.logged, FedLineByLine(c.block));
  }
  // libcurl's header list joins a fold with a space.
  EXPECT_EQ(" https://h.example/p", HeaderValueForLog("Location", " https://ALICEUSER:PWSEC RETPW@h.example/p"));
  EXPECT_EQ("0; url=https://h.example/p", HeaderValueForLog("Refresh", "0; url=https://ALICEUSER:PWSEC RETPW@h.example/p"));
}

// Line by line, a field waits for the line after it, and each line fed
// comes out once, in its order; the block's end gives the last field.
TEST(HttpLogPrivacyTest, HeaderLinesWaitForTheLineAfterTheirField) {
  HeaderLinesForLog lines;
  EXPECT_TRUE(lines.Next("HTTP/1.1 200 OK").empty());
  EXPECT_EQ(std::vector<std::string>{"HTTP/1.1 200 OK"}, lines.Next("Location: https://ALICEUSER:PWSEC"));
  EXPECT_TRUE(lines.Next(" RETPW@h/p").empty());
  EXPECT_EQ((std::vector<std::string>{"Location: https://h/p", " "}), lines.Next("Set-Cookie: sid=S"));
  EXPECT_EQ(std::vector<std::string>{"Set-Cookie:"}, lines.Flush());
  EXPECT_TRUE(lines.Flush().empty());
  // A block may start with an indented line.
  EXPECT_TRUE(lines.Next("  Cookie: sid=S").empty());
  EXPECT_EQ(std::vector<std::string>{"  Cookie:"}, lines.Flush());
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
}

// The spellings of a secret the masking once missed, at every entry: text
// (a page, libcurl's own lines), a page's logged head, header blocks whole
// and line by line, and the HTTP/2 field lines. A fragment and a path
// parameter lose their values as a query does; an address is read after
// the decodings a reader's eye undoes (JSON escapes, percent-encoding,
// HTML character references); a user part is one without "//" before it
// and when it was cut before its "@".
TEST(HttpLogPrivacyTest, EverySpellingOfASecretIsMaskedAtEveryEntry) {
  struct Case {
    const char* what;
    const char* address;
    const char* shown;
  } cases[] = {
      {"a token in a fragment", "https://h.example/cb#access_token=SECRET", "https://h.example/cb"},
      {"a fragment after a path alone", "/cb#access_token=SECRET", "/cb"},
      {"a fragment percent-encoded", "https%3A%2F%2Fh.example%2Fcb%23access_token%3DSECRET", "https%3A%2F%2Fh.example%2Fcb"},
      {"a path parameter", "https://h.example/app;jsessionid=SECRET", "https://h.example/app"},
      {"a path parameter after a path alone", "/app;jsessionid=SECRET", "/app"},
      {"a session's path parameter of a relative path", "files/app;jsessionid=SECRET", "files/app"},
      {"a JSON-escaped query mark", "https:\\/\\/h.example\\/p\\u003Ftoken=SECRET", "https:\\/\\/h.example\\/p"},
      {"a query mark as a character reference", "https://h.example/p&#x3F;token=SECRET", "https://h.example/p"},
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectShownAtEveryEntry(c.address, c.shown);
    EXPECT_EQ(std::string::npos, TextForLog(c.address).find("SECRET"));
  }
}

// A fragment or path parameter is only that in an address: a "#" or ";"
// of plain text stays, and so does a value with no address.
TEST(HttpLogPrivacyTest, MarksOutsideAnAddressStay) {
  const char* const texts[] = {
      "Connected to 127.0.0.1 (127.0.0.1) port 443 (#0)",
      "issue #12 and color:#fff;",
      "<a href=\"#top\">top</a>",
      "text/html;charset=utf-8",
      "0; url=https://h.example/p",
      "Content-Type: text/html; charset=utf-8",
      "Accept: text/html,application/xhtml+xml;q=0.9",
      "&amp; &#x41; &unknown;",
  };
  for (const char* text : texts) {
    EXPECT_EQ(text, TextForLog(text));
    EXPECT_EQ(text, InfoLineForLog(text));
    EXPECT_EQ(text, MaskSecretHeaderLines(text));
  }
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
      // A sentence's punctuation after a host and port is no password's.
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
    EXPECT_EQ(logged, InfoLineForLog(text));
    EXPECT_EQ(logged, BodyForLog(text));
    EXPECT_EQ("X-Next: " + logged, HeaderLineForLog("X-Next: " + text));
    EXPECT_EQ("X-Next: " + logged, MaskSecretHeaderLines("X-Next: " + text));
    EXPECT_EQ(" " + logged, HeaderValueForLog("refresh", " " + text));
  }
  // An address field shows the real host as well.
  EXPECT_EQ("Location: https://api.example.com", HeaderLineForLog("Location: https://api.example.com?email=bob@corp.example"));
  EXPECT_EQ("Location: https://api.example.com",
            MaskSecretHeaderLines("Location: https://api.example.com?email=bob@corp.example"));
  EXPECT_EQ(" https://api.example.com", HeaderValueForLog("Location", " https://api.example.com?email=bob@corp.example"));
  EXPECT_EQ("X-Mail: bob@corp.example", MaskSecretHeaderLines("X-Mail: bob@corp.example"));
  // Without a space after a field's colon nothing tells its name from a
  // user's ("user:password@h"): it goes with the user part.
  EXPECT_EQ("corp.example", HeaderLineForLog("From:bob@corp.example"));
  EXPECT_EQ("'corp.example", InfoLineForLog("'user:SECRET@corp.example"));
}

}  // namespace
}  // namespace network
