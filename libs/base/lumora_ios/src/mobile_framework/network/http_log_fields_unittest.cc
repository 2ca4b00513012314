#include "network/http_log_privacy.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/strings/string_util.h"
#include "gtest/gtest.h"
#include "network/http_log_test_expect.h"
#include "network/http_log_test_util.h"

namespace network {
namespace {

using log_test::Bytes;
using log_test::ExpectFoldedBlockLogged;
using log_test::FedLineByLine;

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
    "Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie", "Set-Cookie2",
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
// The ordinary values of the token lists whose grammar names their
// parameters or takes only some of their words.
const char* OrdinaryTokens(const std::string& name) {
  static const struct {
    const char* name;
    const char* value;
  } kOwn[] = {
      {"Keep-Alive", "timeout=5, max=100"},
      {"TE", "trailers, deflate;q=0.5"},
      {"Transfer-Encoding", "gzip, chunked"},
      {"Expect", "100-continue"},
      {"Content-Encoding", "br"},
      {"Accept-Ranges", "bytes"},
      {"Pragma", "no-cache"},
      {":method", "PATCH"},
      {":scheme", "https"},
      {"Alt-Svc", "h3=\":443\"; ma=86400, h2=\":443\"; ma=86400"},
      {"Content-Type", "text/html; charset=utf-8"},
      {"Content-Disposition", "attachment"},
      {"Accept", "text/html, application/json;q=0.9"},
      {"Accept-Encoding", "gzip, br;q=0.5"},
      {"Accept-Language", "en-US, zh;q=0.8"},
      {"Range", "bytes=0-1023"},
      {"Cache-Control", "max-age=0, no-cache, private"},
      {"Strict-Transport-Security", "max-age=31536000; includeSubDomains; preload"},
      {"Public-Key-Pins", "pin-sha256=\"abc\"; max-age=10; includeSubDomains"},
  };
  for (const auto& own : kOwn) {
    if (name == own.name)
      return own.value;
  }
  return nullptr;
}

const char* OrdinaryValue(const HarmlessField& field) {
  switch (field.shown) {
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
    case LoggedValue::kStatus:
      return "-20010";
    case LoggedValue::kMessage:
      return "Service Unavailable";
    case LoggedValue::kNumber:
      return "10240";
    case LoggedValue::kSeconds:
      return "120";
    case LoggedValue::kDate:
    case LoggedValue::kSecondsOrDate:
      return "Mon, 01 Jan 2024 00:00:00 GMT";
    case LoggedValue::kValidator:
      return "W/\"65920080-2800\"";
    case LoggedValue::kByteRanges:
      return "bytes 100-10239/10240";
    case LoggedValue::kRateLimitPolicy:
      return "100;w=60, 1000;w=3600";
  }
  if (const char* own = OrdinaryTokens(field.name))
    return own;
  // A field whose grammar names parameters has a value of its own above.
  EXPECT_TRUE(field.parameters[0] == '\0' && field.bare == BareWords::kAny) << field.name;
  return "Mon, 01 Jan 2024 00:00:00 GMT, text/html";
}

// Every field on the harmless list shows its ordinary value whole, in
// every case, on every road.
TEST(HttpLogPrivacyTest, AFieldOnTheListShowsItsValueOnEveryRoad) {
  for (const HarmlessField& field : kHarmlessFields) {
    for (const std::string& name : Spellings(field.name)) {
      SCOPED_TRACE(name);
      const std::string value = OrdinaryValue(field);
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
      "GET /files/report.pdf HTTP/1.1",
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
      "Content-Disposition: attachment",
      "Content-Disposition: form-data",
      "Retry-After: 120",
      "X-Request-Id: r-134",
      "Error-Code: -5",
      "Error-Msg: session_expired",
      "Error-Msg: Service Unavailable",
      "Error-Code: -20010",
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
      // A server's refusal shows as a status does under a body's status
      // name: a number, or a code on the list; an id's shape is no code.
      {"Error-Msg: ALICEID", "Error-Msg: <7 bytes>"},
      {"Error-Msg: 9f86d081884c7d659a2feaa0c55ad015", "Error-Msg: <32 bytes>"},
      {"Error-Code: ALICEID", "Error-Code: <7 bytes>"},
      {"Error-Code: eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln", "Error-Code: <41 bytes>"},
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
      {":path: ALICE.ID", ":path: <8 bytes>"},
      {":path: ALICE.ID:443", ":path: <12 bytes>"},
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
    // A proxy's challenge has the same grammar.
    EXPECT_EQ("Proxy-Authenticate: " + shown, HeaderLineForLog(std::string("Proxy-Authenticate: ") + c.value));
    EXPECT_EQ("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + shown + "\r\n\r\nempty",
              RawReplyForLog(std::string("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: ") +
                             c.value + "\r\n\r\n"));
    EXPECT_EQ(std::string::npos, HeaderLineForLog(std::string("WWW-Authenticate: ") + c.value).find("SECRET"));
    EXPECT_EQ(std::string::npos, HeaderLineForLog(std::string("Proxy-Authenticate: ") + c.value).find("SECRET"));
  }
  EXPECT_EQ("Proxy-Authenticate: Basic realm=\"corp\"", HeaderLineForLog("Proxy-Authenticate: Basic realm=\"corp\""));
}

// A harmless field's parameters show where the field's own grammar names
// them; any other shows its name and its value's length, and a word the
// grammar does not take where it stands (a second media type, a bare
// word among Keep-Alive's or Cache-Control's) the length of the rest. A
// file name shows its length. On every road that takes a field.
TEST(HttpLogPrivacyTest, AHarmlessFieldsParametersShowOnlyWhereItsGrammarNamesThem) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {"Content-Type: text/html; session=S3CR3T", "Content-Type: text/html; session=<6 bytes>"},
      {"Content-Type: text/html; charset=utf-8; token=S3CR3T", "Content-Type: text/html; charset=utf-8; token=<6 bytes>"},
      {"Content-Type: text/plain S3CR3T", "Content-Type: text/plain <6 bytes>"},
      {"Keep-Alive: timeout=5, token=S3CR3T", "Keep-Alive: timeout=5, token=<6 bytes>"},
      {"Keep-Alive: timeout=5, S3CR3T", "Keep-Alive: timeout=5, <6 bytes>"},
      {"Link: <https://h.example/p>; rel=next; token=S3CR3T", "Link: <https://h.example/p>; rel=next; token=<6 bytes>"},
      {"Cache-Control: private, token=S3CR3T", "Cache-Control: private, token=<6 bytes>"},
      {"Cache-Control: private, S3CR3T", "Cache-Control: private, <6 bytes>"},
      {"Content-Disposition: attachment; filename=\"alice-passport.pdf\"",
       "Content-Disposition: attachment; filename=<20 bytes>"},
      {"Content-Disposition: form-data; name=S3CR3T; filename=alice.pdf",
       "Content-Disposition: form-data; name=<6 bytes>; filename=<9 bytes>"},
      {"Content-Disposition: attachment S3CR3T", "Content-Disposition: attachment <6 bytes>"},
      {"Strict-Transport-Security: max-age=60; S3CR3T", "Strict-Transport-Security: max-age=60; <6 bytes>"},
      {"Accept: text/html;token=S3CR3T", "Accept: text/html;token=<6 bytes>"},
      {"Server: nginx token=S3CR3T", "Server: nginx token=<6 bytes>"},
      // A parameter's value runs to its parameter's end whatever it holds:
      // a bracket, a "<" or an escaped quote in it starts no word of its
      // own.
      {"Cache-Control: private, token=(S3CR3T=x", "Cache-Control: private, token=<9 bytes>"},
      {"Content-Type: text/html; session=a)S3CR3T=x", "Content-Type: text/html; session=<10 bytes>"},
      {"Content-Type: text/html; charset=utf-8(S3CR3T=x", "Content-Type: text/html; charset=<14 bytes>"},
      {"Keep-Alive: timeout=5, token=a=(S3CR3T)", "Keep-Alive: timeout=5, token=<10 bytes>"},
      {"Link: <https://h.example/p>; rel=next; token=a<b>S3CR3T=x",
       "Link: <https://h.example/p>; rel=next; token=<12 bytes>"},
      {"Link: <https://h.example/p>; rel=next; token=\"a\\\"<b>S3CR3T=x\"",
       "Link: <https://h.example/p>; rel=next; token=<16 bytes>"},
      {"Cache-Control: private, token=\"a;b,(S3CR3T=x\"", "Cache-Control: private, token=<15 bytes>"},
      {"Content-Disposition: attachment; filename=\"a(S3CR3T=x).pdf\"",
       "Content-Disposition: attachment; filename=<17 bytes>"},
      // What the grammars name shows whole.
      {"Content-Type: multipart/form-data; boundary=----b0undary", nullptr},
      {"Content-Type: text/html; charset=\"utf-8\"", nullptr},
      {"Keep-Alive: timeout=5, max=100", nullptr},
      {"Link: <https://h.example/p?page=2>; rel=\"next\"; type=\"text/html\"; hreflang=en; media=print; anchor=x",
       "Link: <https://h.example/p?<6 bytes>>; rel=\"next\"; type=\"text/html\"; hreflang=en; media=print; anchor=x"},
      {"Cache-Control: public, max-age=3600, stale-while-revalidate=60, must-revalidate", nullptr},
      {"Content-Disposition: inline", nullptr},
      {"Alt-Svc: h3=\":443\"; ma=86400; persist=1, clear", nullptr},
      {"Accept-Encoding: gzip;q=1.0, identity; q=0.5", nullptr},
      {"Strict-Transport-Security: max-age=31536000; includeSubDomains; preload", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string shown = c.shown ? c.shown : c.line;
    const std::string line = c.line;
    const size_t colon = line.find(':');
    EXPECT_EQ(shown, HeaderLineForLog(line));
    EXPECT_EQ("HTTP/1.1 200 OK\r\n" + shown + "\r\n\r\n", MaskSecretHeaderLines("HTTP/1.1 200 OK\r\n" + line + "\r\n\r\n"));
    EXPECT_EQ(shown, FedLineByLine(line));
    EXPECT_EQ(shown.substr(colon + 1), HeaderValueForLog(line.substr(0, colon), line.substr(colon + 1)));
    EXPECT_EQ("h2h3 [" + shown + "]", InfoLineForLog("h2h3 [" + line + "]"));
    EXPECT_EQ("HTTP/1.1 200 OK\r\n" + shown + "\r\n\r\nempty",
              RawReplyForLog("HTTP/1.1 200 OK\r\n" + line + "\r\n\r\n"));
    for (const char* secret : {"S3CR3T", "alice"})
      EXPECT_EQ(std::string::npos, HeaderLineForLog(line).find(secret)) << secret;
  }
}

// A challenge's error shows only where it is one of the known codes; any
// other error shows its length, quoted or not.
TEST(HttpLogPrivacyTest, AChallengesErrorShowsOnlyWhereItIsAKnownCode) {
  struct Case {
    const char* value;
    const char* shown;
  } cases[] = {
      {"Bearer realm=\"api\", error=S3CR3T", "Bearer realm=\"api\", error=<6 bytes>"},
      {"Bearer error=\"S3CR3T\"", "Bearer error=\"<6 bytes>\""},
      {"Bearer error=\"a1b2c3d4e5f6\", error_description=\"x\"", "Bearer error=\"<12 bytes>\", error_description=\"<1 bytes>\""},
      {"Bearer realm=\"api\", error=\"invalid_token\"", nullptr},
      {"Bearer error=\"insufficient_scope\", scope=\"read\"", "Bearer error=\"insufficient_scope\", scope=\"<4 bytes>\""},
      {"Bearer error=invalid_request", nullptr},
      {"DPoP error=\"use_dpop_nonce\"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string shown = c.shown ? c.shown : c.value;
    EXPECT_EQ(" " + shown, HeaderValueForLog("WWW-Authenticate", std::string(" ") + c.value));
    EXPECT_EQ("WWW-Authenticate: " + shown, HeaderLineForLog(std::string("WWW-Authenticate: ") + c.value));
    EXPECT_EQ("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: " + shown + "\r\n\r\nempty",
              RawReplyForLog(std::string("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: ") + c.value + "\r\n\r\n"));
    EXPECT_EQ(std::string::npos, HeaderValueForLog("WWW-Authenticate", c.value).find("S3CR3T"));
    EXPECT_EQ(std::string::npos, HeaderValueForLog("WWW-Authenticate", c.value).find("a1b2c3"));
  }
}

// A fold that starts with a field's name and a colon, with white space
// around the colon or none, is a field line a fold carried in, under any
// field whose grammar takes words: it shows its name and its value's
// length, or its value by the list where its name is on it; the value
// before it by the field's grammar. A fold that starts with a word of
// the field's own that holds a colon (a time, a host and port, an
// address), or that is inside a quoted string, still reads as part of
// the value. Whole, line by line, as one line and in a raw reply.
TEST(HttpLogPrivacyTest, AFoldThatStartsWithAFieldsNameIsAFieldCarriedIn) {
  struct Case {
    const char* block;
    const char* logged;
  } cases[] = {
      {"Server: nginx\r\n X-Api-Key:S3CR3T", "Server: nginx X-Api-Key:<6 bytes>\r\n "},
      {"Server: nginx\r\n Authorization:Bearer S3CR3T", "Server: nginx Authorization:<13 bytes>\r\n "},
      {"Date: Wed, 21 Oct 2015 07:28:00 GMT\r\n password:hunter2",
       "Date: Wed, 21 Oct 2015 07:28:00 GMT password:<7 bytes>\r\n "},
      {"User-Agent: lumora/1.0 (Linux x86_64)\r\n Authorization:S3CR3T",
       "User-Agent: lumora/1.0 (Linux x86_64) Authorization:<6 bytes>\r\n "},
      {"Via: 1.1 vegur\r\n X-Token:S3CR3T", "Via: 1.1 vegur X-Token:<6 bytes>\r\n "},
      {"Vary: Accept-Encoding\r\n X-Auth:S3CR3T", "Vary: Accept-Encoding X-Auth:<6 bytes>\r\n "},
      {"Content-Type: text/plain\r\n\tX-Sig:S3CR3T", "Content-Type: text/plain X-Sig:<6 bytes>\r\n\t"},
      {"Cache-Control: no-cache\r\n X-Sig:S3CR3T", "Cache-Control: no-cache X-Sig:<6 bytes>\r\n "},
      {"Server: nginx\r\n X-Api-Key: S3CR3T", "Server: nginx X-Api-Key: <6 bytes>\r\n "},
      {"Server: nginx\r\n X-Api-Key :S3CR3T", "Server: nginx X-Api-Key :<6 bytes>\r\n "},
      {"Server: nginx\r\n 07:S3CR3T", "Server: nginx 07:<6 bytes>\r\n "},
      {"Server: nginx\r\n h.example:S3CR3T", "Server: nginx h.example:<6 bytes>\r\n "},
      {"Server:\r\n X-Api-Key:S3CR3T", "Server:X-Api-Key:<6 bytes>\r\n "},
      // Each carried field to the next; a carried field's own folds are
      // part of it.
      {"Server: nginx\r\n X-A:S3CR3T\r\n X-B:S3CR3T", "Server: nginx X-A:<6 bytes> X-B:<6 bytes>\r\n \r\n "},
      {"Server: nginx\r\n X-A:S3CR3T\r\n more S3CR3T", "Server: nginx X-A:<18 bytes>\r\n \r\n "},
      // A carried field on the list shows as it would on a line of its
      // own.
      {"Server: nginx\r\n Content-Length:42", "Server: nginx Content-Length:42\r\n "},
      {"Server: nginx\r\n Retry-After: S3CR3T", "Server: nginx Retry-After: <6 bytes>\r\n "},
      // The words of a field's own that hold a colon still show.
      {"Date: Wed, 21 Oct 2015\r\n 07:28:00 GMT", "Date: Wed, 21 Oct 2015 07:28:00 GMT\r\n "},
      {"Via: 1.1\r\n proxy.example:3128", "Via: 1.1 proxy.example:3128\r\n "},
      // A dotted name and a port reads as a host only under a field whose
      // grammar names hosts (Via's proxies); under any other, as a field's
      // dotted name and its value.
      {"Server: nginx\r\n api.key:48291", "Server: nginx api.key:<5 bytes>\r\n "},
      {"User-Agent: x/1.0\r\n session.pin:4111", "User-Agent: x/1.0 session.pin:<4 bytes>\r\n "},
      {"Vary: Accept\r\n h.example:443", "Vary: Accept h.example:<3 bytes>\r\n "},
      // An address shows as a word of the field's own where its scheme is
      // the web's; under any other name "://" starts a field's value.
      {"Vary: Accept\r\n X-Auth://h/p,S3CR3T", "Vary: Accept X-Auth:<12 bytes>\r\n "},
      {"Server: x\r\n X-Api-Key:////S3CR3T", "Server: x X-Api-Key:<10 bytes>\r\n "},
      {"Server: x\r\n HTTP://h.example/about", "Server: x HTTP://h.example/about\r\n "},
      {"Server: x\r\n https://h.example/about", "Server: x https://h.example/about\r\n "},
      {"Server: nginx/1.22.1\r\n (Ubuntu)", "Server: nginx/1.22.1 (Ubuntu)\r\n "},
      // Inside a quoted string a fold carries nothing in.
      {"Content-Type: text/plain; charset=\"utf\r\n X-Y:S3CR3T\"", "Content-Type: text/plain; charset=<16 bytes>\r\n "},
      // A grammar of one word, an address or a challenge: the joined
      // value is none of theirs, and shows as before.
      {"X-Request-Id: r-1\r\n X-Api-Key:S3CR3T", "X-Request-Id: <20 bytes>\r\n "},
      {"Location: https://h/p\r\n X-Api-Key:S3CR3T", "Location: <28 bytes>\r\n "},
      {"WWW-Authenticate: Bearer realm=\"api\",\r\n X-Api-Key:S3CR3T",
       "WWW-Authenticate: Bearer realm=\"api\", <16 bytes>\r\n "},
  };
  for (const Case& c : cases)
    ExpectFoldedBlockLogged(c.block, c.logged, {"S3CR3T", "hunter2", "48291", "4111"});
}

// A field on the list whose grammar is narrower than a token list's is
// read by its own: what it does not take shows as its length, on every
// road that takes a field. The ordinary values of each grammar show
// whole.
TEST(HttpLogPrivacyTest, AFieldIsReadByItsOwnGrammar) {
  struct Case {
    const char* line;
    const char* shown;  // null: whole
  } cases[] = {
      // Delta-seconds, or an HTTP-date.
      {"Retry-After: S3CR3T", "Retry-After: <6 bytes>"},
      {"Retry-After: 120 S3CR3T", "Retry-After: <10 bytes>"},
      {"Age: S3CR3T", "Age: <6 bytes>"},
      {"Age: 4111111111111111", "Age: <16 bytes>"},
      {"Retry-After: 120", nullptr},
      {"Retry-After: Wed, 21 Oct 2015 07:28:00 GMT", nullptr},
      {"Age: 0", nullptr},
      // An HTTP-date in its three forms.
      {"Date: Wed, 21 Oct 2015 S3CR3T GMT", "Date: <27 bytes>"},
      {"Date: S3CR3T", "Date: <6 bytes>"},
      {"Expires: Wed, 21 Oct 2015 07:28:00 S3CR3T", "Expires: <32 bytes>"},
      {"Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT S3CR3T", "Last-Modified: <36 bytes>"},
      {"If-Modified-Since: Wed, 21 Oct S3CR3T 07:28:00 GMT", "If-Modified-Since: <31 bytes>"},
      {"Date: Sun, 06 Nov 1994 08:49:37 GMT", nullptr},
      {"Date: Sunday, 06-Nov-94 08:49:37 GMT", nullptr},
      {"Date: Sun Nov  6 08:49:37 1994", nullptr},
      {"Last-Modified: Sun Nov 16 08:49:37 1994", nullptr},
      {"Expires: 0", nullptr},
      {"Expires: -1", nullptr},
      // Pragma's no-cache; a disposition's type; a coding's name.
      {"Pragma: S3CR3T", "Pragma: <6 bytes>"},
      {"Pragma: no-cache=S3CR3T", "Pragma: no-cache=<6 bytes>"},
      {"Pragma: no-cache", nullptr},
      {"Content-Disposition: alice-passport.pdf", "Content-Disposition: <18 bytes>"},
      {"Content-Disposition: alice-passport.pdf; filename=x", "Content-Disposition: <30 bytes>"},
      {"Content-Disposition: inline=S3CR3T", "Content-Disposition: inline=<6 bytes>"},
      {"Content-Disposition: attachment; filename=alice-passport.pdf",
       "Content-Disposition: attachment; filename=<18 bytes>"},
      {"Content-Disposition: inline", nullptr},
      {"Content-Encoding: S3CR3T", "Content-Encoding: <6 bytes>"},
      {"Transfer-Encoding: gzip, S3CR3T", "Transfer-Encoding: gzip, <6 bytes>"},
      {"Accept-Encoding: gzip, S3CR3T;q=1", "Accept-Encoding: gzip, <10 bytes>"},
      {"Expect: S3CR3T", "Expect: <6 bytes>"},
      {"Accept-Ranges: S3CR3T", "Accept-Ranges: <6 bytes>"},
      {"Accept-Encoding: gzip, deflate, br, zstd, *;q=0", nullptr},
      {"Transfer-Encoding: gzip, chunked", nullptr},
      {"Expect: 100-continue", nullptr},
      {"Accept-Ranges: none", nullptr},
      // The CGI servers' message: a phrase on the lists, never a number.
      {"Error-Msg: 4111111111111111", "Error-Msg: <16 bytes>"},
      {"Error-Msg: -20010", "Error-Msg: <6 bytes>"},
      {"Error-Msg: refused", nullptr},
      {"Error-Msg: header refusal", nullptr},
      {"Error-Msg: Too Many Requests", nullptr},
      {"Error-Code: -20010", nullptr},
      // Numbers: a length, a notice, a status.
      {"Content-Length: S3CR3T", "Content-Length: <6 bytes>"},
      {"Content-Length: 10 S3CR3T", "Content-Length: <9 bytes>"},
      {"noticeid: S3CR3T", "noticeid: <6 bytes>"},
      {":status: S3CR3T", ":status: <6 bytes>"},
      {"Content-Length: 0", nullptr},
      {"Content-Length: 42, 42", nullptr},
      {"noticeid: 18446744073709551615", nullptr},
      {":status: 407", nullptr},
      // A method and a scheme by name.
      {":method: S3CR3T", ":method: <6 bytes>"},
      {":method: GET=S3CR3T", ":method: GET=<6 bytes>"},
      {":scheme: S3CR3T", ":scheme: <6 bytes>"},
      {":method: OPTIONS", nullptr},
      {":scheme: http", nullptr},
      // Entity tags, or a date.
      {"ETag: S3CR3T", "ETag: <6 bytes>"},
      {"If-None-Match: \"a\", S3CR3T", "If-None-Match: <11 bytes>"},
      {"If-Range: S3CR3T", "If-Range: <6 bytes>"},
      {"ETag: \"\"", nullptr},
      {"If-None-Match: \"5f2b-1a0c\", W/\"65920080-2800\"", nullptr},
      {"If-Match: *", nullptr},
      {"If-Range: Wed, 21 Oct 2015 07:28:00 GMT", nullptr},
      // A range's unit and numbers.
      {"Range: bytes=S3CR3T", "Range: <12 bytes>"},
      {"Range: bytes=0-99, S3CR3T", "Range: <18 bytes>"},
      {"Content-Range: bytes S3CR3T", "Content-Range: <12 bytes>"},
      {"Content-Range: bytes 0-99/S3CR3T", "Content-Range: <17 bytes>"},
      {"Range: bytes=0-99, 200-, -500", nullptr},
      {"Content-Range: bytes 0-99/*", nullptr},
      // A quota's numbers, and its policy's numbers and named parameters.
      {"X-RateLimit-Remaining: S3CR3T", "X-RateLimit-Remaining: <6 bytes>"},
      {"RateLimit-Reset: 30 S3CR3T", "RateLimit-Reset: <9 bytes>"},
      {"RateLimit-Policy: S3CR3T;w=1", "RateLimit-Policy: <10 bytes>"},
      {"RateLimit-Policy: 100;w=S3CR3T", "RateLimit-Policy: 100;w=<6 bytes>"},
      {"RateLimit-Policy: 100;w=60;comment=\"S3CR3T\"", "RateLimit-Policy: 100;w=60;comment=<8 bytes>"},
      {"RateLimit-Policy: 100;w=60;S3CR3T, 5;w=1", "RateLimit-Policy: 100;w=60;<6 bytes>, 5;w=1"},
      {"X-RateLimit-Limit: 5000", nullptr},
      {"X-RateLimit-Remaining: 0", nullptr},
      {"X-RateLimit-Reset: 1700000000", nullptr},
      {"X-RateLimit-Used: 1", nullptr},
      {"RateLimit-Limit: 100", nullptr},
      {"RateLimit-Remaining: 99", nullptr},
      {"RateLimit-Reset: 30", nullptr},
      {"RateLimit-Policy: 100;w=60", nullptr},
      {"RateLimit-Policy: 10;w=1, 50;w=60;burst=5", nullptr},
      // Each grammar shows only what it read: the white space around an
      // item as spaces and tabs, and any other byte ("\v", "\f") as part
      // of what it belongs to, never raw.
      {"RateLimit-Policy: \v\v\v\v\v\v\v\v\v\vS3CR3T", "RateLimit-Policy: <16 bytes>"},
      {"RateLimit-Policy: 100;w=60,\f\f\fS3CR3T", "RateLimit-Policy: 100;w=60,<9 bytes>"},
      {"RateLimit-Policy: 100;w=60;\vS3CR3T, 5", "RateLimit-Policy: 100;w=60;<7 bytes>, 5"},
      {"RateLimit-Policy: 100;\vw=60", "RateLimit-Policy: 100;<5 bytes>"},
      {"RateLimit-Policy: 100 ; w=60 ,\t5", nullptr},
      {"Content-Length: 42,\v42", "Content-Length: <6 bytes>"},
      {"ETag: \"a\",\f\"b\"", "ETag: <8 bytes>"},
      {"Range: bytes=0-99,\v200-", "Range: <16 bytes>"},
      {"Error-Code: 404 \vNot Found", "Error-Code: <14 bytes>"},
      {"Error-Msg: 502 \fBad Gateway", "Error-Msg: <16 bytes>"},
      {"Age: \v120", "Age: <4 bytes>"},
      // A list of counts is one count again and again; under a field of
      // ids, one id: one number.
      {"noticeid: 4111, 1111, 1111, 1111", "noticeid: <22 bytes>"},
      {"noticeid: 42, 42", "noticeid: <6 bytes>"},
      {"X-RateLimit-Limit: 4111, 1111, 1111, 1111", "X-RateLimit-Limit: <22 bytes>"},
      {"RateLimit-Remaining: 4111, 1111, 1111, 1111", "RateLimit-Remaining: <22 bytes>"},
      {"Content-Length: 42, 042", "Content-Length: <7 bytes>"},
      {"X-RateLimit-Limit: 5000,5000", nullptr},
      {"RateLimit-Remaining: 99, 99, 99", nullptr},
      // An entity tag's text shows as the token list shows a quoted word:
      // an address or a path in it as every road shows one.
      {"ETag: \"/reset/S3CR3T\"", "ETag: \"/reset/<6 bytes>\""},
      {"ETag: W/\"/reset/S3CR3T\"", "ETag: W/\"/reset/<6 bytes>\""},
      {"If-None-Match: \"a\", \"//h.example/reset/S3CR3T\"", "If-None-Match: \"a\", \"//h.example/reset/<6 bytes>\""},
      {"If-Match: \"https://h.example/reset/S3CR3T\"", "If-Match: \"https://h.example/reset/<6 bytes>\""},
      {"If-Range: \"/reset/S3CR3T\"", "If-Range: \"/reset/<6 bytes>\""},
      {"ETag: \"/reset/index.html\"", nullptr},
      // A weight is a qvalue: 0 to 1, at most three decimals.
      {"Accept-Encoding: gzip;q=S3CR3T", "Accept-Encoding: gzip;q=<6 bytes>"},
      {"Accept: text/html;q=4111", "Accept: text/html;q=<4 bytes>"},
      {"Accept-Language: en;q=1.5", "Accept-Language: en;q=<3 bytes>"},
      {"TE: deflate;q=0.1234", "TE: deflate;q=<6 bytes>"},
      {"Accept: text/html;q=\"0.5\"", "Accept: text/html;q=<5 bytes>"},
      {"Accept-Language: en;q=1.000, de;q=0.001, fr;q=0., *;q=0", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = c.line;
    const std::string shown = c.shown ? c.shown : c.line;
    const size_t colon = line.find(':', line[0] == ':' ? 1 : 0);
    EXPECT_EQ(shown, HeaderLineForLog(line));
    EXPECT_EQ("HTTP/1.1 200 OK\r\n" + shown + "\r\n\r\n", MaskSecretHeaderLines("HTTP/1.1 200 OK\r\n" + line + "\r\n\r\n"));
    EXPECT_EQ(shown, FedLineByLine(line));
    EXPECT_EQ(shown.substr(colon + 1), HeaderValueForLog(line.substr(0, colon), line.substr(colon + 1)));
    // libcurl's bracketed field shows a field with a control byte as its
    // length.
    const bool control = std::any_of(line.begin(), line.end(), [](char b) { return b == '\v' || b == '\f'; });
    EXPECT_EQ("h2h3 [" + (control ? Bytes(line.size()) : shown) + "]", InfoLineForLog("h2h3 [" + line + "]"));
    EXPECT_EQ("HTTP/1.1 200 OK\r\n" + shown + "\r\n\r\nempty", RawReplyForLog("HTTP/1.1 200 OK\r\n" + line + "\r\n\r\n"));
    for (const char* secret : {"S3CR3T", "alice", "4111"})
      EXPECT_EQ(std::string::npos, HeaderLineForLog(line).find(secret)) << secret;
  }
}

}  // namespace

}  // namespace network
