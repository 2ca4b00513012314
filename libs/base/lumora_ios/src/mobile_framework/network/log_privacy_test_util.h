// Lines that stop inside an address or a secret field, as an answer cut
// by its peer ends, with what the log shows of each: the tests of every
// log line that shows a cut answer share them.

#ifndef NETWORK_LOG_PRIVACY_TEST_UTIL_H_
#define NETWORK_LOG_PRIVACY_TEST_UTIL_H_

#include <vector>

namespace network {
namespace test {

struct CutLine {
  const char* line;
  const char* shown;
};

// Each secret is "SECRET..."; "corp.example" stands only in an address's
// query, which shows its length. A field off the harmless list shows the
// length of what came of its value; an address cut before its host ends
// shows the length of what it has.
inline std::vector<CutLine> LinesCutInsideAnAddress() {
  return {
      {"Location: https://user:SECRETPASSWORD", "Location: https://<19 bytes>"},
      {"Refresh: 0; url=https://h.example/cb#access_token=SECRET", "Refresh: 0; url=https://h.example/cb#<19 bytes>"},
      {"Link: <https://h.example/app;jsessionid=SECRET", "Link: <40 bytes>"},
      {"X-Credentials: Basic SECRET", "X-Credentials: <12 bytes>"},
      {"X-Passwd: SECRET", "X-Passwd: <6 bytes>"},
      {"X-DeviceToken: SECRET", "X-DeviceToken: <6 bytes>"},
      {"Location: https://api.example.com?email=bob@corp.example", "Location: https://api.example.com?<22 bytes>"},
  };
}

}  // namespace test
}  // namespace network

#endif  // NETWORK_LOG_PRIVACY_TEST_UTIL_H_
