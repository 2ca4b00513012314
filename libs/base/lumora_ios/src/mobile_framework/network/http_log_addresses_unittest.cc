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

// A path's segment shows where it is a word of the program's own
// addresses, a plain word or a version; any other (digits among letters,
// mixed case, hex, base64, a token, a number) shows its length. The same
// on every road that shows a path: an address, Location, HTTP/2's :path,
// a request line, Link and a parameter's address, and libcurl's lines
// that carry one.
TEST(HttpLogPrivacyTest, APathShowsOnlyItsWordsOnEveryRoad) {
  struct Case {
    const char* path;
    const char* shown;
  } cases[] = {
      {"/reset/6f1c9e2a8b7d4e3fa1b2", "/reset/<20 bytes>"},
      {"/s/eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln", "/s/<41 bytes>"},
      {"/invite/Kq8ZpR2xT7", "/invite/<10 bytes>"},
      {"/users/5551234567/avatar", "/users/<10 bytes>/avatar"},
      {"/files/Report.pdf", "/files/<10 bytes>"},
      {"/QmFzZTY0U2VjcmV0/x", "/<16 bytes>/x"},
      {"/a/alice_", "/a/<6 bytes>"},
      {"/a/-x/x--y/x_", "/a/<2 bytes>/<4 bytes>/<2 bytes>"},
      {"/v2x/v/v1./x", "/<3 bytes>/v/<3 bytes>/x"},
      {"/~alice/%41b", "/<6 bytes>/<4 bytes>"},
      // A lower-case start with capitals inside and no digit.
      {"/u/aliceSmith", "/u/<10 bytes>"},
      {"/u/bobJonesReport/x", "/u/<14 bytes>/x"},
      // The words of the program's own addresses, plain words and
      // versions.
      {"/api/v2/login", nullptr},
      {"/v1.1/status", nullptr},
      {"/cgi-bin/SlaveAppLoginTask", nullptr},
      {"/cgi-bin/get_bzt_download_url", nullptr},
      {"/cgi-bin/log_upload", nullptr},
      {"/static/app.min.js", nullptr},
      {"/a/./b/../index.html", nullptr},
      {"/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string path = c.path;
    const std::string shown = c.shown ? c.shown : c.path;
    EXPECT_EQ("https://h.example" + shown, AddressForLog("https://h.example" + path));
    EXPECT_EQ("https://h.example:8443" + shown + "?<5 bytes>", AddressForLog("https://u:p@h.example:8443" + path + "?a=123"));
    EXPECT_EQ(shown, AddressForLog(path));
    EXPECT_EQ("Location: https://h.example" + shown, HeaderLineForLog("Location: https://h.example" + path));
    EXPECT_EQ("Location: " + shown, HeaderLineForLog("Location: " + path));
    EXPECT_EQ("Content-Location: " + shown, HeaderLineForLog("Content-Location: " + path));
    EXPECT_EQ(":path: " + shown, HeaderLineForLog(":path: " + path));
    EXPECT_EQ(" " + shown, HeaderValueForLog(":path", " " + path));
    EXPECT_EQ("GET " + shown + " HTTP/1.1", HeaderLineForLog("GET " + path + " HTTP/1.1"));
    EXPECT_EQ("Link: <" + shown + ">; rel=next", HeaderLineForLog("Link: <" + path + ">; rel=next"));
    EXPECT_EQ("Refresh: 0; url=" + shown, HeaderLineForLog("Refresh: 0; url=" + path));
    // An address as a parameter's value, in quotes or not.
    EXPECT_EQ("Link: </>; anchor=" + shown, HeaderLineForLog("Link: </>; anchor=" + path));
    EXPECT_EQ("Link: </>; anchor=\"https://h.example" + shown + "\"",
              HeaderLineForLog("Link: </>; anchor=\"https://h.example" + path + "\""));
    EXPECT_EQ("Link: </>; rel=\"https://h.example" + shown + "\"",
              HeaderLineForLog("Link: </>; rel=\"https://h.example" + path + "\""));
    EXPECT_EQ("Public-Key-Pins: max-age=1; report-uri=\"https://h.example" + shown + "\"",
              HeaderLineForLog("Public-Key-Pins: max-age=1; report-uri=\"https://h.example" + path + "\""));
    EXPECT_EQ("HTTP/1.1 302 Found\r\nLocation: " + shown + "\r\n\r\nempty",
              RawReplyForLog("HTTP/1.1 302 Found\r\nLocation: " + path + "\r\n\r\n"));
    EXPECT_EQ("h2h3 [:path: " + shown + "]", InfoLineForLog("h2h3 [:path: " + path + "]"));
    EXPECT_EQ("Issue another request to this URL: 'https://h.example" + shown + "'",
              InfoLineForLog("Issue another request to this URL: 'https://h.example" + path + "'"));
    for (const char* secret : {"6f1c9e", "eyJ", "Kq8Z", "5551234567", "Report", "QmFz", "alice", "Smith", "Jones"}) {
      EXPECT_EQ(std::string::npos, AddressForLog("https://h.example" + path).find(secret)) << secret;
      EXPECT_EQ(std::string::npos, HeaderLineForLog("GET " + path + " HTTP/1.1").find(secret)) << secret;
    }
  }
}

}  // namespace

}  // namespace network
