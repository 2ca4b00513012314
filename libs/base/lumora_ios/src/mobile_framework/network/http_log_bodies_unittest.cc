#include "network/http_log_privacy.h"

#include <string>

#include "gtest/gtest.h"

namespace network {
namespace {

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
       "JSON, 55 bytes: {\"code\":<string 6>,\"ok\":false,\"data\":null,\"ratio\":<number 6>}"},
      {"{\"access_token\":\"SECRET1\",\"token_type\":\"Bearer\",\"expires_in\":3600}",
       "JSON, 66 bytes: {\"access_token\":<string 7>,\"token_type\":<string 6>,\"expires_in\":3600}"},
      {"{\"token\":[\"SECRET1\"]}", "JSON, 21 bytes: {\"token\":[<string 7>]}"},
      {"{\"token\":{\"v\":\"SECRET1\"}}", "JSON, 25 bytes: {\"token\":{\"v\":<string 7>}}"},
      {"{\"access_token\" :\n \"SECRET1\"}", "JSON, 29 bytes: {\"access_token\":<string 7>}"},
      {"{\"sig\":\"SECRET1\"}", "JSON, 17 bytes: {\"sig\":<string 7>}"},
      {"{\"error\":\"SECRET1 x\"}", "JSON, 21 bytes: {\"error\":<string 9>}"},
      {"{\"error\":\"a\\\"SECRET1\"}", "JSON, 22 bytes: {\"error\":<string 10>}"},
      {"{\"SECRET1 key\":1}", "JSON, 17 bytes: {<name 11>:<number 1>}"},
      {"[1,\"SECRET1\",true]", "JSON, 18 bytes: [<number 1>,<string 7>,true]"},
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
      {"<r code='E1' sig='SECRET1'/>", "XML, 28 bytes: <r code=<string 2> sig=<string 7>/>"},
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

// The error pages two common web servers write by default show their
// titles; a title off the list of phrases shows nothing of itself.
TEST(HttpLogPrivacyTest, AWebServersOwnErrorPageShowsItsTitle) {
  struct Case {
    const char* title;
    bool shown;
  } cases[] = {
      {"401 Authorization Required", true},
      {"405 Not Allowed", true},
      {"400 Request Header Or Cookie Too Large", true},
      {"494 Request Header Too Large", true},
      {"495 SSL Certificate Error", true},
      {"496 SSL Certificate Required", true},
      {"497 HTTP Request Sent to HTTPS Port", true},
      {"400 The plain HTTP request was sent to HTTPS port", true},
      {"400 No required SSL certificate was sent", true},
      {"502 Proxy Error", true},
      {"501 Method Not Implemented", true},
      {"503 Service Temporarily Unavailable", true},
      {"504 Gateway Time-out", true},
      {"404 Not Found", true},
      {"401 Authorization Required for alice", false},
      {"405 Not Allowed: S3CR3T", false},
      {"S3CR3T Not Allowed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string page = std::string("<html>\r\n<head><title>") + c.title +
                             "</title></head>\r\n<body>\r\n<center><h1>" + c.title +
                             "</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
    const std::string kind = "HTML, " + std::to_string(page.size()) + " bytes";
    const std::string shown = c.shown ? kind + ": <title>" + c.title + "</title>" : kind;
    EXPECT_EQ(shown, BodyForLog(page));
    EXPECT_EQ("HTTP/1.1 401 Unauthorized\r\n\r\n" + shown, RawReplyForLog("HTTP/1.1 401 Unauthorized\r\n\r\n" + page));
    for (const char* secret : {"S3CR3T", "alice"})
      EXPECT_EQ(std::string::npos, BodyForLog(page).find(secret)) << secret;
  }
  EXPECT_EQ("text, 15 bytes: 405 Not Allowed", BodyForLog("405 Not Allowed"));
}

// A body is read only as far as its head; what is shown of its structure
// is cut, and a value the read's end cuts shows no part of itself.
TEST(HttpLogPrivacyTest, ABodyIsReadOnlyAsFarAsALineShows) {
  std::string json = "{\"items\":[";
  while (json.size() < kLongestReadBody * 4)
    json += "{\"id\":1,\"name\":\"x\"},";
  json += "{}]}";
  const std::string shown = BodyForLog(json);
  EXPECT_EQ(0u, shown.find("JSON, " + std::to_string(json.size()) + " bytes: {\"items\":[{\"id\":<number 1>,\"name\":<string 1>}"));
  EXPECT_LE(shown.size(), kLongestShownBody + 40);
  EXPECT_EQ("...", shown.substr(shown.size() - 3));
  // A secret that runs past the read's end.
  const std::string cut = "{\"error\":\"" + std::string(kLongestReadBody, 'A') + "SECRET1\"}";
  EXPECT_EQ("JSON, " + std::to_string(cut.size()) + " bytes: {\"error\":<string>...", BodyForLog(cut));
  // A status phrase past the read's end is no only line.
  EXPECT_EQ("text, " + std::to_string(kLongestReadBody + 11) + " bytes",
            BodyForLog(std::string(kLongestReadBody, ' ') + "Bad Gateway"));
}

// A form or a tag longer than a line shows is cut like any structure: its
// start, with its status, shows, and "..." where it was cut.
TEST(HttpLogPrivacyTest, ALongFormOrTagShowsItsStart) {
  std::string form = "status=ok";
  std::string tag = "<Error code=\"AccessDenied\"";
  for (int i = 0; i < 100; ++i) {
    form += "&k" + std::to_string(i) + "=v";
    tag += " a" + std::to_string(i) + "=\"v\"";
  }
  tag += "><Code>NoSuchKey</Code></Error>";
  struct Case {
    std::string body;
    std::string start;
  } cases[] = {
      {form, "form, " + std::to_string(form.size()) + " bytes: status=ok&k0=<1 bytes>&k1=<1 bytes>&"},
      {tag, "XML, " + std::to_string(tag.size()) + " bytes: <Error code=\"AccessDenied\" a0=<string 1> a1=<string 1> "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string shown = BodyForLog(c.body);
    EXPECT_EQ(0u, shown.find(c.start)) << shown;
    EXPECT_EQ("...", shown.substr(shown.size() - 3));
    EXPECT_LE(shown.size(), kLongestShownBody + 40);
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
  EXPECT_EQ("JSON, 40 bytes: {\"error\":\"denied\",\"code\":\"AccessDenied\"}",
            BodyForLog("{\"error\":\"denied\",\"code\":\"AccessDenied\"}"));
}

// A number shows only under a name that vouches for it: a status name, or
// a count, size, time or position a developer reads. Under any other it
// shows its type and length, in JSON, XML and forms alike: a code sent by
// text, a PIN, a card or a phone number has a number's shape too.
TEST(HttpLogPrivacyTest, ANumberShowsOnlyUnderANameOnTheList) {
  struct Case {
    const char* body;
    const char* shown;
  } cases[] = {
      {"{\"verify_code\":482913}", "JSON, 22 bytes: {\"verify_code\":<number 6>}"},
      {"{\"pin\":4711}", "JSON, 12 bytes: {\"pin\":<number 4>}"},
      {"{\"card\":4111111111111111}", "JSON, 25 bytes: {\"card\":<number 16>}"},
      {"{\"otp\":739201,\"retry_in\":30}", "JSON, 28 bytes: {\"otp\":<number 6>,\"retry_in\":30}"},
      {"{\"user\":{\"phone\":5551234567}}", "JSON, 29 bytes: {\"user\":{\"phone\":<number 10>}}"},
      {"{\"pins\":[4711,-739201.5]}", "JSON, 25 bytes: {\"pins\":[<number 4>,<number 9>]}"},
      {"[482913]", "JSON, 8 bytes: [<number 6>]"},
      {"{\"retry_in\":{\"pin\":4711}}", "JSON, 25 bytes: {\"retry_in\":{\"pin\":<number 4>}}"},
      {"{\"pin\":\"4711\"}", "JSON, 14 bytes: {\"pin\":<string 4>}"},
      {"<r><Pin>4711</Pin><Count>3</Count></r>", "XML, 38 bytes: <r><Pin><text 4></Pin><Count>3</Count></r>"},
      {"<r pin=\"4711\" size=\"10\"/>", "XML, 25 bytes: <r pin=<string 4> size=\"10\"/>"},
      {"otp=739201&retry_after=30", "form, 25 bytes: otp=<6 bytes>&retry_after=30"},
      // The names on the list, in any spelling, and the status names.
      {"{\"errcode\":40001,\"ret\":-2,\"retryAfter\":120,\"Expires-In\":3600,\"ttl\":60,\"timeout\":30}",
       "JSON, 83 bytes: {\"errcode\":40001,\"ret\":-2,\"retryAfter\":120,\"Expires-In\":3600,\"ttl\":60,\"timeout\":30}"},
      {"{\"count\":5,\"total\":20,\"limit\":100,\"remaining\":0,\"offset\":40,\"size\":1024,\"length\":10,\"seq\":7,"
       "\"version\":2}",
       "JSON, 104 bytes: {\"count\":5,\"total\":20,\"limit\":100,\"remaining\":0,\"offset\":40,\"size\":1024,\"length\":10,"
       "\"seq\":7,\"version\":2}"},
      {"{\"retry_after\":[1,2.5]}", "JSON, 23 bytes: {\"retry_after\":[1,2.5]}"},
      {"<Error><Code>404</Code><Size>10</Size></Error>", "XML, 46 bytes: <Error><Code>404</Code><Size>10</Size></Error>"},
      {"errcode=-1&retcode=0&expires_in=7200", "form, 36 bytes: errcode=-1&retcode=0&expires_in=7200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(c.shown, BodyForLog(c.body));
    EXPECT_EQ(std::string("HTTP/1.1 400 Bad Request\r\n\r\n") + c.shown,
              RawReplyForLog(std::string("HTTP/1.1 400 Bad Request\r\n\r\n") + c.body));
    for (const char* secret : {"482913", "4711", "4111111111111111", "739201", "5551234567"})
      EXPECT_EQ(std::string::npos, BodyForLog(c.body).find(secret)) << secret;
  }
}

// A string under a status name shows only where it is one of the known
// codes (OAuth's and a bearer token's errors, HTTP's status phrases, the
// storage, gateway and rate-limiting services' codes): a hash, a token, a
// name or an authorization code under "status" or "code" shows its
// length, however much it looks like a code.
TEST(HttpLogPrivacyTest, AStringUnderAStatusNameShowsOnlyWhereItIsAKnownCode) {
  struct Case {
    const char* body;
    const char* shown;
  } cases[] = {
      {"{\"result\":\"9f86d081884c7d659a2feaa0c55ad015\"}", "JSON, 45 bytes: {\"result\":<string 32>}"},
      {"{\"status\":\"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln\"}", "JSON, 54 bytes: {\"status\":<string 41>}"},
      {"{\"reason\":\"alice.smith\"}", "JSON, 24 bytes: {\"reason\":<string 11>}"},
      {"{\"code\":\"SplxlOBeZQQYbYS6WxSbIA\"}", "JSON, 33 bytes: {\"code\":<string 22>}"},
      {"{\"error\":\"QmFzZTY0U2VjcmV0\"}", "JSON, 28 bytes: {\"error\":<string 16>}"},
      {"{\"code\":\"482913\"}", "JSON, 17 bytes: {\"code\":<string 6>}"},
      {"<Error><Code>a1b2c3d4e5f6a7b8</Code></Error>", "XML, 44 bytes: <Error><Code><text 16></Code></Error>"},
      {"<r error=\"QmFzZTY0U2VjcmV0\"/>", "XML, 29 bytes: <r error=<string 16>/>"},
      {"error=QmFzZTY0U2VjcmV0&status=alice.smith", "form, 41 bytes: error=<16 bytes>&status=<11 bytes>"},
      // The known codes, in any case, and the status phrases.
      {"{\"error\":\"invalid_grant\",\"error_description\":\"x\"}",
       "JSON, 49 bytes: {\"error\":\"invalid_grant\",\"error_description\":<string 1>}"},
      {"{\"error\":\"access_denied\"}", "JSON, 25 bytes: {\"error\":\"access_denied\"}"},
      {"{\"error\":\"insufficient_scope\"}", "JSON, 30 bytes: {\"error\":\"insufficient_scope\"}"},
      {"{\"error\":\"rate_limited\",\"retry_in\":30}", "JSON, 38 bytes: {\"error\":\"rate_limited\",\"retry_in\":30}"},
      {"{\"status\":\"TOO_MANY_REQUESTS\"}", "JSON, 30 bytes: {\"status\":\"TOO_MANY_REQUESTS\"}"},
      {"{\"status\":\"Too Many Requests\"}", "JSON, 30 bytes: {\"status\":\"Too Many Requests\"}"},
      {"{\"status\":\"PERMISSION_DENIED\"}", "JSON, 30 bytes: {\"status\":\"PERMISSION_DENIED\"}"},
      {"<Error><Code>SignatureDoesNotMatch</Code><RequestId>4442587FB7D0A2F9</RequestId></Error>",
       "XML, 88 bytes: <Error><Code>SignatureDoesNotMatch</Code><RequestId>4442587FB7D0A2F9</RequestId></Error>"},
      {"<Error><Code>ExpiredToken</Code></Error>", "XML, 40 bytes: <Error><Code>ExpiredToken</Code></Error>"},
      {"<Error><Code>SlowDown</Code></Error>", "XML, 36 bytes: <Error><Code>SlowDown</Code></Error>"},
      {"<r status=\"ok\"/>", "XML, 16 bytes: <r status=\"ok\"/>"},
      {"status=ok&error=token_expired", "form, 29 bytes: status=ok&error=token_expired"},
      // An element or attribute is read by its name without its
      // namespace's prefix; a value off the lists still shows its length.
      {"<s3:Error><s3:Code>AccessDenied</s3:Code></s3:Error>",
       "XML, 52 bytes: <s3:Error><s3:Code>AccessDenied</s3:Code></s3:Error>"},
      {"<s3:Code>QmFzZTY0U2VjcmV0</s3:Code>", "XML, 35 bytes: <s3:Code><text 16></s3:Code>"},
      {"<a:b:RequestId>4442587FB7D0A2F9</a:b:RequestId>",
       "XML, 47 bytes: <a:b:RequestId>4442587FB7D0A2F9</a:b:RequestId>"},
      {"<r x:status=\"ok\" x:sig=\"alice\"/>", "XML, 32 bytes: <r x:status=\"ok\" x:sig=<string 5>/>"},
      {"<x:Password>482913</x:Password>", "XML, 31 bytes: <x:Password><text 6></x:Password>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(c.shown, BodyForLog(c.body));
    EXPECT_EQ(std::string("HTTP/1.1 403 Forbidden\r\n\r\n") + c.shown,
              RawReplyForLog(std::string("HTTP/1.1 403 Forbidden\r\n\r\n") + c.body));
    for (const char* secret : {"9f86d081", "eyJ", "alice", "SplxlOBe", "QmFzZTY0", "a1b2c3", "482913"})
      EXPECT_EQ(std::string::npos, BodyForLog(c.body).find(secret)) << secret;
  }
}

}  // namespace

}  // namespace network
