// Fixture helpers of the profile stores' tests: copy a fixture folder into
// a temporary profile directory, run the system's own tools on what the
// stores wrote back.

#ifndef PROFILE_PROFILE_FIXTURE_TEST_UTIL_H_
#define PROFILE_PROFILE_FIXTURE_TEST_UTIL_H_

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "network/network_switches.h"
#include "profile/account_config.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace profile_test {

// Copies every file of testdata/|fixture| into |dir|; false when one is
// missing.
inline bool CopyFixture(const std::string& fixture, const std::string& file,
                        const base::FilePath& dir) {
  const base::FilePath from =
      base::FilePath(LUMORA_PROFILE_TESTDATA_DIR).Append(fixture).Append(file);
  return base::CopyFile(from, dir.Append(file));
}

// Runs |command| in a shell; its exit status and standard output.
inline int RunTool(const std::string& command, std::string* out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return -1;
  char chunk[256];
  while (fgets(chunk, sizeof(chunk), pipe))
    *out += chunk;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether python's JSON checker accepts the file.
inline bool JsonToolAccepts(const base::FilePath& file) {
  std::string out;
  return RunTool("python3 -m json.tool '" + file.value() + "' >/dev/null 2>&1", &out) == 0;
}

// protoc's text form of a Base64 value as message |type| of |proto|.
inline std::string ProtocDecode(const std::string& base64, const std::string& type,
                                const std::string& proto) {
  std::string out;
  const std::string command = "printf '%s' '" + base64 + "' | base64 -d | " LUMORA_PROFILE_PROTOC
                              " -I" LUMORA_PROFILE_PROTO_ROOT " --decode=" + type + " " + proto +
                              " 2>/dev/null";
  if (RunTool(command, &out) != 0)
    return "protoc failed: " + out;
  return out;
}

inline int FileMode(const base::FilePath& path) {
  struct stat info;
  if (stat(path.value().c_str(), &info) != 0)
    return -1;
  return info.st_mode & 0777;
}

// Puts the process-wide options and network switches back, for tests that
// load a profile or apply the switch step.
class ScopedNetworkSwitches {
 public:
  ScopedNetworkSwitches()
      : options_(lumora::GlobalOptionsSnapshot().Get() ? *lumora::GlobalOptionsSnapshot().Get()
                                                       : lumora::OptionMap()) {}
  ~ScopedNetworkSwitches() {
    lumora::GlobalOptionsSnapshot().Set(options_);
    network::SetHttpsSwitch(https_);
    network::SetHttpsTimeOutSecondSwitch(time_out_);
    network::HttpCgiTaskDispatcher::SetAccountHttp2Switch(http2_ ? 1 : 0);
    network::HttpCgiTaskDispatcher::SetAccountHttpMockSwitch(mock_ ? 1 : 0);
    network::SetSslVerifySwitch(ssl_);
    network::SetEnableIPv6Switch(ipv6_);
  }

 private:
  const lumora::OptionMap options_;
  const bool https_ = network::GetHttpsSwitch();
  const int time_out_ = network::GetHttpsTimeOutSecondSwitch();
  const bool http2_ = network::HttpCgiTaskDispatcher::Http2SwitchOn();
  const bool mock_ = network::HttpCgiTaskDispatcher::HttpMockSwitchOn();
  const int ssl_ = network::GetSslVerifySwitch();
  const int ipv6_ = network::GetEnableIPv6Switch();
};

}  // namespace profile_test

#endif  // PROFILE_PROFILE_FIXTURE_TEST_UTIL_H_
