#include "network/http_log_privacy.h"

#include <string>

#include "gtest/gtest.h"

namespace network {
namespace {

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

}  // namespace

}  // namespace network
