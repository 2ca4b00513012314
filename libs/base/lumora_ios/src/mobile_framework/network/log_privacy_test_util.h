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

// Each secret is "SECRET..."; "corp.example" stands only past an
// address's query, where it is no host. A field off the harmless list
// shows the length of what came of its value.
inline std::vector<CutLine> LinesCutInsideAnAddress() {
  return {
      {"Location: https://user:SECRETPASSWORD", "Location: https://"},
      {"Refresh: 0; url=https://h.example/cb#access_token=SECRET", "Refresh: 0; url=https://h.example/cb"},
      {"Link: <https://h.example/app;jsessionid=SECRET", "Link: <https://h.example/app"},
      {"X-Credentials: Basic SECRET", "X-Credentials: <12 bytes>"},
      {"X-Passwd: SECRET", "X-Passwd: <6 bytes>"},
      {"X-DeviceToken: SECRET", "X-DeviceToken: <6 bytes>"},
      {"Location: https://api.example.com?email=bob@corp.example", "Location: https://api.example.com"},
  };
}

}  // namespace test
}  // namespace network

#endif  // NETWORK_LOG_PRIVACY_TEST_UTIL_H_
