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

}  // namespace

}  // namespace network
