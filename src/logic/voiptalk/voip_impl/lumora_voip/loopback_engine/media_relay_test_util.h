// tools/media_relay as a child process of a test, on 127.0.0.1 at a port of
// its own choosing.
//
//   test::MediaRelayPeer relay;
//   ASSERT_TRUE(relay.Start()) << relay.error();
//   ... the engines meet at 127.0.0.1:relay.port() ...
//
// Threading: the test's thread.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_MEDIA_RELAY_TEST_UTIL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_MEDIA_RELAY_TEST_UTIL_H_

#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/test/peer_process.h"

namespace test {

class MediaRelayPeer final {
 public:
  // False with error() saying why. |rooms| (ROOM:KEY:MEMBER,MEMBER) are
  // the rooms the relay admits only their members to; others stay open.
  bool Start(const std::vector<std::string>& rooms = {}) {
    if (!dir_.CreateUniqueTempDir()) {
      error_ = "no temporary folder";
      return false;
    }
    const base::FilePath log = dir_.GetPath().Append("media_relay.log");
    // The relay says "media_relay listening on HOST:PORT" once it is ready.
    std::vector<std::string> argv = {base::test::kSystemPython, "-u", LUMORA_MEDIA_RELAY,
                                     "--host", "127.0.0.1", "--port", "0"};
    for (const std::string& room : rooms) {
      argv.push_back("--room");
      argv.push_back(room);
    }
    return base::test::StartPeerProgram(
        &process_, argv,
        log.value(),
        [&] {
          std::string text;
          if (!base::ReadFileToString(log, &text))
            return false;
          const size_t at = text.find("media_relay listening on ");
          const size_t end = text.find('\n', at);
          if (at == std::string::npos || end == std::string::npos)
            return false;
          const size_t colon = text.rfind(':', end);
          port_ = static_cast<uint16_t>(atoi(text.c_str() + colon + 1));
          return port_ != 0;
        },
        &error_);
  }
  uint16_t port() const { return port_; }
  const std::string& error() const { return error_; }

 private:
  base::ScopedTempDir dir_;
  base::test::ChildProcess process_;
  uint16_t port_ = 0;
  std::string error_;
};

}  // namespace test

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_MEDIA_RELAY_TEST_UTIL_H_
