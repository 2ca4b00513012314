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
      EXPECT_EQ("HTTP/1.1 401 Unauthorized\r\n" + shown + "\r\n\r\n", MaskSecretHeaderLines("HTTP/1.1 401 Unauthorized\r\n" + line + "\r\n\r\n"));
      EXPECT_EQ("HTTP/1.1 401 Unauthorized\r\n" + shown, FedLineByLine("HTTP/1.1 401 Unauthorized\r\n" + line));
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
// and its servers send it, by the grammar the list reads it with.
const char* OrdinaryValue(LoggedValue shown) {
  switch (shown) {
    case LoggedValue::kTokens:
      break;
    case LoggedValue::kId:
      return "4442587FB7D0A2F9";
    case LoggedValue::kHexId:
      return "80f198ee56343ba864fe8b2a57d3eff7";
    case LoggedValue::kTraceParent:
      return "00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01";
    case LoggedValue::kTraceHeader:
      return "Root=1-67891233-abcdef012345678912345678;Parent=53995c3f42cd8ad8;Sampled=1";
    case LoggedValue::kCloudTrace:
      return "105445aa7843bc8bf206b12000100000/1;o=1";
    case LoggedValue::kAddress:
      return "https://files.example.test:8443/doc.pdf";
    case LoggedValue::kAuthority:
      return "files.example.test:8443";
    case LoggedValue::kTarget:
      return "/cgi-bin/login";
    case LoggedValue::kLink:
      return "<https://files.example.test/doc.pdf>; rel=\"preload\"";
    case LoggedValue::kRefresh:
      return "0; url=https://files.example.test/doc.pdf";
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
      "HTTP/1.1 429 Too Many Requests",
      "HTTP/2 200",
      "GET /file_10k.bin HTTP/1.1",
      "POST /cgi-bin/login HTTP/1.1",
      "CONNECT files.example.test:443 HTTP/1.1",
      "OPTIONS * HTTP/1.1",
      "Host: 127.0.0.1:8443",
      "Accept: */*",
      "Accept: text/*",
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
      "Content-Range: bytes */146515",
      "Accept-Ranges: bytes",
      "Accept-Encoding: gzip, deflate, br",
      "Content-Encoding: gzip",
      "Alt-Svc: h3=\":443\"; ma=86400",
      "Server: nginx/1.22.1",
      "server: nghttpd nghttp2/1.52.0",
      "Via: 1.1 vegur",
      "Date: Mon, 01 Jan 2024 00:00:00 GMT",
      "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT",
      "ETag: \"65920080-2800\"",
      "ETag: W/\"65920080-2800\"",
      "cache-control: max-age=3600, no-cache",
      "Vary: Accept-Encoding",
      "Location: https://files.example.test/doc.pdf",
      "Location: /login",
      "Content-Location: /doc.pdf",
      "Referer: https://app.example.test/page",
      "Refresh: 0; url=https://files.example.test/doc.pdf",
      "Refresh: 5",
      "Link: <https://files.example.test/doc.pdf>; rel=preload",
      "Link: </style.css>; rel=\"preload\"; as=\"style\", </app.js>; rel=\"preload\"",
      "Content-Disposition: attachment; filename=\"report.pdf\"",
      "Retry-After: 120",
      "X-Request-Id: r-134",
      "Error-Code: -5",
      "Error-Msg: session_expired",
      "noticeid: 9",
      "Public-Key-Pins: pin-sha256=\"abc\"; max-age=10",
      "Strict-Transport-Security: max-age=31536000; includeSubDomains",
      "WWW-Authenticate: Bearer realm=\"api\", error=\"invalid_token\"",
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

// The request ids of common services, by their own grammars.
TEST(HttpLogPrivacyTest, TheRequestIdsOfCommonServicesShow) {
  const char* const lines[] = {
      "x-amz-request-id: 4442587FB7D0A2F9",
      "x-amz-id-2: vlR7PnpV2Ce81l0PRw6jlUpck7Jo5ZsQjryTjKlc5aLWGVHPZLj5NeC6qMa0emYBDXOo6QBU0Wo=",
      "X-Amz-Cf-Id: nNPZ3m2C3wYbXq3gH3kY2fQxH0D0lZ9xQwE8h1vJ6pOa4UeA9bY7Kw==",
      "x-amzn-RequestId: 6a1f4c2e-9b3d-4e8f-a7c6-2d5e0b1f3a94",
      "X-Amzn-Trace-Id: Root=1-67891233-abcdef012345678912345678;Parent=53995c3f42cd8ad8;Sampled=1",
      "X-Amzn-Trace-Id: Self=1-67891233-12456789abcdef012345678;Root=1-67891233-abcdef012345678912345678",
      "x-ms-request-id: 0c2a6b1e-701e-0045-3d7b-5a1c2f000000",
      "CF-Ray: 8c2f6a1b0d3e4f5a-FRA",
      "X-GitHub-Request-Id: C0DE:1A2B:3C4D5E:6F7A8B:65A1B2C3",
      "X-Cloud-Trace-Context: 105445aa7843bc8bf206b12000100000/1;o=1",
      "X-B3-TraceId: 80f198ee56343ba864fe8b2a57d3eff7",
      "X-B3-SpanId: e457b5a2e4d86bd1",
      "traceparent: 00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01",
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

// A field on the harmless list read by its grammar: what the grammar does
// not take (user data a vendor or a proxy put in, a value glued on)
// shows as its length, and never a byte of the user data.
TEST(HttpLogPrivacyTest, AHarmlessFieldShowsOnlyWhatItsGrammarTakes) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      // A trace's vendor data.
      {"X-Amzn-Trace-Id: Root=1-5759e988-bd862e3fe1be46a994272793;CalledFrom=ALICEID",
       "X-Amzn-Trace-Id: Root=1-5759e988-bd862e3fe1be46a994272793;<18 bytes>"},
      {"X-Amzn-Trace-Id: Root=ALICEID", "X-Amzn-Trace-Id: <12 bytes>"},
      {"tracestate: congo=t61rcWkgMzE,user=ALICEID", "tracestate: <30 bytes>"},
      {"traceparent: 00-ALICEID", "traceparent: <10 bytes>"},
      {"X-B3-TraceId: ALICEID", "X-B3-TraceId: <7 bytes>"},
      {"X-Cloud-Trace-Context: 105445aa/1;user=ALICEID", "X-Cloud-Trace-Context: <23 bytes>"},
      // Ids and codes that are no ids.
      {"X-Request-Id: token=ALICEID", "X-Request-Id: <13 bytes>"},
      {"X-Request-Id: r 1 ALICEID", "X-Request-Id: <11 bytes>"},
      {"Error-Msg: password ALICEID was wrong", "Error-Msg: <26 bytes>"},
      // A token list takes its own words; a value that is none shows its
      // length.
      {"Content-Type: text/plain; x=\"ALICE ID\"", "Content-Type: text/plain; x=<10 bytes>"},
      {"Content-Disposition: attachment; filename=\"ALICE report.pdf\"",
       "Content-Disposition: attachment; filename=<18 bytes>"},
      {"Content-Type: text/plain; token=ALICE@ID", "Content-Type: text/plain; token=<8 bytes>"},
      {"Server: nginx <ALICEID>", "Server: nginx <9 bytes>"},
      // Addresses in fields: scheme, host, port and the path's words; the
      // query and the fragment as their lengths; what follows on its own.
      {"Location: https://h.example/p?token=ALICEID", "Location: https://h.example/p?<13 bytes>"},
      {"Location: https://ALICE:ID@h.example/p", "Location: https://h.example/p"},
      {"Location: https://h.example/cb#access_token=ALICEID", "Location: https://h.example/cb#<20 bytes>"},
      {"Location: https://h.example/app;jsessionid=ALICEID", "Location: https://h.example/app;<18 bytes>"},
      {"Location: https://h.example/f ALICEID", "Location: <27 bytes>"},
      {"Location: https://h.example/f%23ALICEID", "Location: https://h.example/<11 bytes>"},
      {"Location: files.example/f#ALICEID", "Location: <23 bytes>"},
      {"Location: https://api.example:token: ALICEID", "Location: <34 bytes>"},
      {"Location: https://ALICE:ID", "Location: https://<8 bytes>"},
      {"Referer: https://h.example/p#Authorization: Bearer ALICEID", "Referer: <49 bytes>"},
      {"Refresh: 0; url=https://h.example/cb#ALICEID", "Refresh: 0; url=https://h.example/cb#<7 bytes>"},
      {"Refresh: 0; url=/p;jsessionid=ALICEID", "Refresh: 0; url=/p;<18 bytes>"},
      {"Link: <https://h/x?a=1,X-Api-Key: ALICEID>; rel=next", "Link: <<34 bytes>>; rel=next"},
      {"Link: <https://h/p>; ALICE ID", "Link: <https://h/p>; <8 bytes>"},
      {"Link: <https://h/p", "Link: <12 bytes>"},
      {"Host: ALICE:ID@h.example", "Host: h.example"},
      {"Host: ALICE:ID", "Host: <8 bytes>"},
      {":authority: [ALICE:ID", ":authority: <9 bytes>"},
      {":path: /files/a.bin?sign=ALICEID", ":path: /files/a.bin?<12 bytes>"},
      {":path: //ALICE:ID@h/p", ":path: //h/p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.shown, HeaderLineForLog(c.line));
    EXPECT_EQ(c.shown, MaskSecretHeaderLines(c.line));
    EXPECT_EQ(c.shown, FedLineByLine(c.line));
    EXPECT_EQ(std::string("h2h3 [") + c.shown + "]", InfoLineForLog(std::string("h2h3 [") + c.line + "]"));
    for (const char* piece : {"ALICE", "ID"})
      EXPECT_EQ(std::string::npos, HeaderLineForLog(c.line).find(piece)) << piece;
  }
}

// A challenge shows its schemes, a realm that is a short name and an
// error that is a code; a token68, whatever it holds, any other
// parameter's value, and what reads as no challenge show their length.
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
      {"Digest realm=\"files\", qop=\"auth\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
       "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
       "Digest realm=\"files\", qop=\"<4 bytes>\", nonce=\"<34 bytes>\", opaque=\"<32 bytes>\""},
      {"Digest realm=\"x\", opaque=\"a\\\"SECRET1\"", "Digest realm=\"x\", opaque=\"<10 bytes>\""},
      {"Negotiate YIIBhgYGKwYBBQUCoIIBejCCAXagMDAuBgkqhkiC9xIBAgIGCSqGSIb3EgECAgYKKwYBBAGCNwICHg==",
       "Negotiate <80 bytes>"},
      {"Negotiate SECRET1=, Basic realm=\"x\"", "Negotiate <8 bytes>, Basic realm=\"x\""},
      // A token68 with one "=" and a word after it is no parameter.
      {"Negotiate YIIGSECRET= x", "Negotiate <13 bytes>"},
      {"Negotiate realm= SECRET1", "Negotiate <14 bytes>"},
      // A scheme no registry names: nothing after it reads as known.
      {"Newauth realm=\"apps\", type=1, Basic realm=\"simple\"", "<50 bytes>"},
      {"Bearer error=\"invalid_token SECRET1\"", "Bearer error=\"<21 bytes>\""},
      {"Bearer realm=\"https://u:SECRET1@h.example/\"", "Bearer realm=\"<28 bytes>\""},
      {"Bearer realm=\"api, error_description=\"SECRET1", "Bearer realm=\"<23 bytes>\"<7 bytes>"},
      {"Bearer realm=\"x\" ; SECRET1", "Bearer realm=\"x\" <9 bytes>"},
      {"Bearer error_description=\"SECRET1", "Bearer error_description=\"<7 bytes>"},
      {"Bearer SECRET1=\"x\"", "Bearer <11 bytes>"},
      {"SECRET1", "<7 bytes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string shown = c.shown ? c.shown : c.value;
    EXPECT_EQ(" " + shown, HeaderValueForLog("WWW-Authenticate", std::string(" ") + c.value));
    EXPECT_EQ("WWW-Authenticate: " + shown, HeaderLineForLog(std::string("WWW-Authenticate: ") + c.value));
    EXPECT_EQ("www-authenticate: " + shown, HeaderLineForLog(std::string("www-authenticate: ") + c.value));
    EXPECT_EQ(std::string::npos, HeaderLineForLog(std::string("WWW-Authenticate: ") + c.value).find("SECRET"));
  }
}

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

// An address shows scheme, host, port and the path's words; the user part
// never; the query, the fragment, a segment's parameters and any segment
// that is no word as their lengths, in whatever spelling they came.
TEST(HttpLogPrivacyTest, AnAddressShowsItsSchemeHostPortAndPathWords) {
  struct Case {
    const char* address;
    const char* shown;
  } cases[] = {
      {"https://files.example.test:8443/a/doc.pdf", nullptr},
      {"https://h.example", nullptr},
      {"https://h.example/", nullptr},
      {"http://[::1]:8080/x", nullptr},
      {"//h.example/p", nullptr},
      {"/cgi-bin/login", nullptr},
      {"https://ALICE:PW@h.example/p", "https://h.example/p"},
      {"https://ALICE:PW@h.example@other/p", "https://other/p"},
      {"https://h.example/p?sig=SECRET&t=1", "https://h.example/p?<14 bytes>"},
      {"https://h.example/p#SECRET", "https://h.example/p#<6 bytes>"},
      {"https://h.example/p?a=1#SECRET", "https://h.example/p?<3 bytes>#<6 bytes>"},
      {"https://h.example/app;jsessionid=SECRET/x", "https://h.example/app;<17 bytes>/x"},
      {"https://h.example/f%23SECRET", "https://h.example/<10 bytes>"},
      {"https://h.example/f&#35;SECRET", "https://h.example/<2 bytes>#<9 bytes>"},
      {"https://h.example/f\\u0023SECRET", "https://h.example/<13 bytes>"},
      {"https://ALICE:PW", "https://<8 bytes>"},
      {"https://ALICE:PW#x@h", "https://<8 bytes>#<3 bytes>"},
      {"https%3A%2F%2Fh.example%2Ff%23SECRET", "<36 bytes>"},
      {"files.example/f#SECRET", "<22 bytes>"},
      {"javascript:alert(SECRET)", "<24 bytes>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(c.shown ? c.shown : c.address, AddressForLog(c.address));
    for (const char* piece : {"SECRET", "ALICE", "PW"})
      EXPECT_EQ(std::string::npos, AddressForLog(c.address).find(piece));
  }
}

// Bodies of real services: their kind, length and structure; their codes
// and known messages show, no secret in any shape does.
TEST(HttpLogPrivacyTest, ABodyShowsItsKindLengthAndCodesOnly) {
  struct Case {
    std::string body;
    std::string shown;
  } cases[] = {
      // JSON: names, types and lengths; a code under a status name.
      {"{\"error\":\"rate_limited\",\"retry_in\":30}", "JSON, 38 bytes: {\"error\":\"rate_limited\",\"retry_in\":30}"},
      {"{\"error\":\"Invalid token: x\"}", "JSON, 28 bytes: {\"error\":<string 16>}"},
      {"{\"errcode\":40001,\"errmsg\":\"invalid credential, access_token is invalid\"}",
       "JSON, 72 bytes: {\"errcode\":40001,\"errmsg\":<string 43>}"},
      {"{\"code\":\"E_AUTH\",\"ok\":false,\"data\":null,\"ratio\":-1.5e3}",
       "JSON, 55 bytes: {\"code\":\"E_AUTH\",\"ok\":false,\"data\":null,\"ratio\":-1.5e3}"},
      {"{\"access_token\":\"SECRET1\",\"token_type\":\"Bearer\",\"expires_in\":3600}",
       "JSON, 66 bytes: {\"access_token\":<string 7>,\"token_type\":<string 6>,\"expires_in\":3600}"},
      {"{\"token\":[\"SECRET1\"]}", "JSON, 21 bytes: {\"token\":[<string 7>]}"},
      {"{\"token\":{\"v\":\"SECRET1\"}}", "JSON, 25 bytes: {\"token\":{\"v\":<string 7>}}"},
      {"{\"access_token\" :\n \"SECRET1\"}", "JSON, 29 bytes: {\"access_token\":<string 7>}"},
      {"{\"sig\":\"SECRET1\"}", "JSON, 17 bytes: {\"sig\":<string 7>}"},
      {"{\"error\":\"SECRET1 x\"}", "JSON, 21 bytes: {\"error\":<string 9>}"},
      {"{\"error\":\"a\\\"SECRET1\"}", "JSON, 22 bytes: {\"error\":<string 10>}"},
      {"{\"SECRET1 key\":1}", "JSON, 17 bytes: {<name 11>:1}"},
      {"[1,\"SECRET1\",true]", "JSON, 18 bytes: [1,<string 7>,true]"},
      {"{\"error\":\"SECRET1", "JSON, 17 bytes: {\"error\":<string>..."},
      {"{\"token\":\"SECRET1\"} trailing", "text, 28 bytes"},
      // XML: names and lengths; a code under a status name.
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>NoSuchKey</Code><Message>The specified key "
       "does not exist.</Message><Key>secret/path.txt</Key><RequestId>4442587FB7D0A2F9</RequestId></Error>",
       "XML, 193 bytes: <Error><Code>NoSuchKey</Code><Message><text 33></Message><Key><text 15></Key>"
       "<RequestId>4442587FB7D0A2F9</RequestId></Error>"},
      {"<Password><![CDATA[SECRET1]]></Password>", "XML, 40 bytes: <Password><cdata 7></Password>"},
      {"<Password>p&lt;SECRET1</Password>", "XML, 33 bytes: <Password><text 12></Password>"},
      {"<r Password = \"SECRET1\"/>", "XML, 25 bytes: <r Password=<string 7>/>"},
      {"<r code='E1' sig='SECRET1'/>", "XML, 28 bytes: <r code=\"E1\" sig=<string 7>/>"},
      {"<Code>SECRET1 x</Code>", "XML, 22 bytes: <Code><text 9></Code>"},
      // HTML: its title where it is a status phrase.
      {"<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad Gateway</h1>"
       "</center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n",
       "HTML, 150 bytes: <title>502 Bad Gateway</title>"},
      {"<!DOCTYPE html><html><head><title>Sign in as SECRET1</title></head><body><input type=\"password\" "
       "name=\"password\" value=\"SECRET1\"></body></html>",
       "HTML, 142 bytes"},
      // A form: its keys and the lengths of their values.
      {"grant_type=password&username=alice&password=SECRET1",
       "form, 51 bytes: grant_type=<8 bytes>&username=<5 bytes>&password=<7 bytes>"},
      {"sig=SECRET1&status=ok", "form, 21 bytes: sig=<7 bytes>&status=ok"},
      // Text: its only line where it is a status phrase.
      {"Bad Gateway", "text, 11 bytes: Bad Gateway"},
      {"429 Too Many Requests\n", "text, 22 bytes: 429 Too Many Requests"},
      {"server restarted at 12:30:45", "text, 28 bytes"},
      {"Password: hunter2 was wrong", "text, 27 bytes"},
      {"token\t: SECRET1", "text, 15 bytes"},
      {"password = \"SECRET1\"", "text, 20 bytes"},
      {"password: >-\n  SECRET1\n  more\n", "text, 30 bytes"},
      {"Unknown parameter in /api/v1/login?token: SECRET1", "text, 49 bytes"},
      {"X-Device-Id: SECRET1\r\nX-User-Id: SECRET1\r\n", "text, 42 bytes"},
      // Multipart, binary and nothing.
      {"--b0undary\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nSECRET1\r\n--b0undary--\r\n",
       "multipart, 86 bytes"},
      {std::string("\x08\x96\x01SECRET1", 10), "binary, 10 bytes"},
      {"", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(c.shown, BodyForLog(c.body));
    for (const char* piece : {"SECRET", "hunter2", "alice"})
      EXPECT_EQ(std::string::npos, BodyForLog(c.body).find(piece)) << piece;
  }
}

// A body is read only as far as its head; what is shown of its structure
// is cut, and a value the read's end cuts shows no part of itself.
TEST(HttpLogPrivacyTest, ABodyIsReadOnlyAsFarAsALineShows) {
  std::string json = "{\"items\":[";
  while (json.size() < kLongestReadBody * 4)
    json += "{\"id\":1,\"name\":\"x\"},";
  json += "{}]}";
  const std::string shown = BodyForLog(json);
  EXPECT_EQ(0u, shown.find("JSON, " + std::to_string(json.size()) + " bytes: {\"items\":[{\"id\":1,\"name\":<string 1>}"));
  EXPECT_LE(shown.size(), kLongestShownBody + 40);
  EXPECT_EQ("...", shown.substr(shown.size() - 3));
  // A secret that runs past the read's end.
  const std::string cut = "{\"error\":\"" + std::string(kLongestReadBody, 'A') + "SECRET1\"}";
  EXPECT_EQ("JSON, " + std::to_string(cut.size()) + " bytes: {\"error\":<string>...", BodyForLog(cut));
  // A status phrase past the read's end is no only line.
  EXPECT_EQ("text, " + std::to_string(kLongestReadBody + 11) + " bytes",
            BodyForLog(std::string(kLongestReadBody, ' ') + "Bad Gateway"));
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

// A line of libcurl's longer than any it writes shows its length, white
// space and all: no log line grows with what a peer sent.
TEST(HttpLogPrivacyTest, ALibcurlLineLongerThanAnyOfItsOwnShowsItsLength) {
  for (const std::string& line : {std::string(kLongestShownValue * 4, ' '),
                                  std::string(kLongestShownValue * 4, ' ') + "Trying 127.0.0.1:443...",
                                  "Trying " + std::string(kLongestShownValue * 4, '1')}) {
    EXPECT_EQ(Bytes(line.size()), InfoLineForLog(line));
  }
  EXPECT_EQ("  Trying 127.0.0.1:443...", InfoLineForLog("  Trying 127.0.0.1:443..."));
  EXPECT_EQ("   ", InfoLineForLog("   "));
}

// libcurl's lines by their formats: the plain text of a format and the
// harmless words of its variable parts show; any other word its length.
TEST(HttpLogPrivacyTest, LibcurlLinesShowByTheirFormats) {
  struct Case {
    const char* line;
    const char* shown;  // null: whole
  } cases[] = {
      {"  Trying 127.0.0.1:8443...", nullptr},
      {"Connected to files.example.test (127.0.0.1) port 8443 (#0)", nullptr},
      {"ALPN: offers h2,http/1.1", nullptr},
      {"ALPN: server accepted h2", nullptr},
      {"SSL connection using TLSv1.3 / TLS_AES_256_GCM_SHA384", nullptr},
      {"TLSv1.3 (IN), TLS handshake, Server hello (2):", nullptr},
      {"Connection #0 to host files.example.test left intact", nullptr},
      {"The requested URL returned error: 404", nullptr},
      {"Could not resolve host: files.example.test", nullptr},
      {"Failed to connect to files.example.test port 443 after 3 ms: Connection refused", nullptr},
      {"OpenSSL/3.0.11: error:0A000086:SSL routines::certificate verify failed", nullptr},
      {"Malformed encoding found in chunked-encoding", nullptr},
      {"HTTP/2 stream 1 was not closed cleanly: PROTOCOL_ERROR (err 1)", nullptr},
      {"Issue another request to this URL: 'https://h.example/next?sig=SECRET1'",
       "Issue another request to this URL: 'https://h.example/next?<11 bytes>'"},
      {"Issue another request to this URL: 'https://ALICE:PW@h.example/'",
       "Issue another request to this URL: 'https://h.example/'"},
      {"Could not resolve host: SECRET1", "Could not resolve host: <7 bytes>"},
      {"Unknown parameter in /api/v1/login?token: SECRET1", "Unknown <42 bytes>"},
      {"Uses proxy env variable https_proxy == 'http://ALICE:PW@proxy.example:3128'",
       "Uses proxy env variable https_proxy == 'http://proxy.example:3128'"},
      {"upstream https://api.example:token: SECRET1", "upstream <35 bytes>"},
      {"Trying https://h.example/p#Authorization: Bearer SECRET1",
       "Trying https://h.example/p#<13 bytes>: <6 bytes> <7 bytes>"},
      {"Uses proxy env variable no_proxy == 'f&#35;SECRET1'", "Uses proxy env variable no_proxy == '<13 bytes>'"},
      {"Trying https://h/x?a=1,X-Api-Key: SECRET1", "Trying https://h/x?<3 bytes>,<9 bytes>: <7 bytes>"},
      {"Added cookie sid=\"SECRET1\" for domain h.example", "Added <42 bytes>"},
      {"Added h.example:443:127.0.0.1 to DNS cache", nullptr},
      {"Added h.example:443:SECRET1 to DNS cache", "Added <21 bytes> to DNS cache"},
      {"Server auth using Basic with user 'SECRET1'", "Server <37 bytes>"},
      {"h2h3 [authorization: Bearer SECRET1]", "h2h3 [authorization: <14 bytes>]"},
      {"[HTTP/2] [1] [cookie: sid=SECRET1]", "[HTTP/2] [1] [cookie: <11 bytes>]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.shown ? c.shown : c.line, InfoLineForLog(c.line));
    for (const char* piece : {"SECRET", "ALICE", "PW@"})
      EXPECT_EQ(std::string::npos, InfoLineForLog(c.line).find(piece));
  }
}

// A query's or a form's "sig" value and a JSON "sig" never show, on every
// road that takes one.
TEST(HttpLogPrivacyTest, ASignatureNeverShows) {
  const std::string logged[] = {
      BodyForLog("a=1&sig=SIGSECRET"),
      BodyForLog("{\"sig\":\"SIGSECRET\"}"),
      BodyForLog("<r><sig>SIGSECRET</sig></r>"),
      AddressForLog("https://h.example/f?sig=SIGSECRET"),
      HeaderLineForLog("Location: https://h.example/f?sig=SIGSECRET"),
      HeaderLineForLog("GET /f?sig=SIGSECRET HTTP/1.1"),
      HeaderLineForLog("Content-Type: text/plain; sig=\"SIG SECRET\""),
      InfoLineForLog("Issue another request to this URL: 'https://h.example/f?sig=SIGSECRET'"),
      RawReplyForLog("HTTP/1.1 302 Found\r\nLocation: /f?sig=SIGSECRET\r\n\r\nsig=SIGSECRET"),
  };
  for (const std::string& line : logged) {
    EXPECT_EQ(std::string::npos, line.find("SIGSECRET")) << line;
    EXPECT_EQ(std::string::npos, line.find("SECRET")) << line;
  }
}

// A value that reads as a code shows only under a status name: under a
// name that carries a credential, in every structure a body has, it shows
// its length. A status name added for one of these would show them.
TEST(HttpLogPrivacyTest, ACodeUnderACredentialsNameNeverShows) {
  const char* const names[] = {"sig",     "signature", "token",   "access_token", "refresh_token", "id_token",
                               "password", "passwd",   "secret",  "client_secret", "api_key",      "apikey",
                               "key",     "session",   "sid",     "ticket",       "state",         "nonce",
                               "otp",     "pin",       "auth",    "credential",   "cookie",        "csrf_token"};
  const std::string code = "Q1w2E3r4T5";
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string n = name;
    for (const std::string& body :
         {"{\"" + n + "\":\"" + code + "\"}", "{\"error\":\"denied\",\"" + n + "\":\"" + code + "\"}",
          "<r><" + n + ">" + code + "</" + n + "></r>", "<r " + n + "=\"" + code + "\"/>", n + "=" + code,
          "a=1&" + n + "=" + code + "&status=ok"}) {
      EXPECT_EQ(std::string::npos, BodyForLog(body).find(code)) << body << " -> " << BodyForLog(body);
      EXPECT_EQ(std::string::npos, RawReplyForLog("HTTP/1.1 403 Forbidden\r\n\r\n" + body).find(code)) << body;
    }
  }
  // The status names themselves still show their codes.
  EXPECT_EQ("JSON, 34 bytes: {\"error\":\"denied\",\"code\":\"E_AUTH\"}",
            BodyForLog("{\"error\":\"denied\",\"code\":\"E_AUTH\"}"));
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
// Every line libcurl 7.88.1 wrote through CURLOPT_DEBUGFUNCTION to
// transfers against nginx (TLS and HTTP/2), the HTTP/2 test peer and
// Python peers on loopback: a 404 and a 503, an empty reply, a redirect
// loop, a bad chunk, a slow and a cut body, a bad gzip, a reply that is
// no HTTP, TLS against a plain port, a self-signed and a mismatched
// certificate, a proxy refusing CONNECT, HTTP/2 with a reset stream and a
// GOAWAY, a closed port, a name that does not resolve, a reset TLS
// handshake. Each shows whole but an address's query.
TEST(HttpLogPrivacyTest, EveryLineLibcurlWroteToOrdinaryTransfersShowsWhole) {
  struct Case {
    const char* line;
    const char* shown;  // null: whole
  } cases[] = {
      {"  Trying 127.0.0.1:1...", nullptr},
      {"  Trying 127.0.0.1:18801...", nullptr},
      // A path shows its length: libcurl's CA settings are the program's own.
      {" CAfile: /etc/ssl/certs/ca-certificates.crt", " CAfile: <34 bytes>"},
      {" CApath: /etc/ssl/certs", " CApath: <14 bytes>"},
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
       "Issue another request to this URL: 'http://127.0.0.1:18801/loop?<12 bytes>'"},
      {"Issue another request to this URL: 'http://127.0.0.1:18801/ok?sig=SECRET-1'",
       "Issue another request to this URL: 'http://127.0.0.1:18801/ok?<12 bytes>'"},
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
      {"  Trying [::1]:18931...", nullptr},
      {"OpenSSL SSL_connect: Connection reset by peer in connection to localhost:18932 ", nullptr},
      {"OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to h.example:443", nullptr},
      {"SSL_write() error: SSL_ERROR_SYSCALL", nullptr},
      {"OpenSSL/3.0.19: error:0A000410:SSL routines::sslv3 alert handshake failure", nullptr},
      {"transfer closed with outstanding read data remaining", nullptr},
      {"Failure writing output to destination", nullptr},
      {"ALPN: server did not agree on a protocol. Uses default.", nullptr},
      {"HTTP/2 confirmed", nullptr},
      {"SOCKS5 request granted.", nullptr},
      {"CONNECT tunnel failed, response 407", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.shown ? c.shown : c.line, InfoLineForLog(c.line));
  }
}

}  // namespace network
