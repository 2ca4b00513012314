#include "audio/pulse_test_server.h"

#include <pulse/pulseaudio.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace audio {
namespace test {

namespace {

// Whether a client can reach |address| now.
bool ServerAnswers(const std::string& address) {
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "probe");
  bool ready = false;
  if (pa_context_connect(context, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    for (int i = 0; i < 200; ++i) {
      pa_mainloop_iterate(loop, 0, nullptr);
      const pa_context_state_t state = pa_context_get_state(context);
      if (state == PA_CONTEXT_READY) {
        ready = true;
        break;
      }
      if (!PA_CONTEXT_IS_GOOD(state))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_mainloop_free(loop);
  return ready;
}

}  // namespace

double GoertzelAmplitude(const std::vector<float>& samples, double rate, double hz) {
  if (samples.empty())
    return 0;
  const double coefficient = 2 * std::cos(2 * M_PI * hz / rate);
  double previous = 0;
  double before = 0;
  for (float sample : samples) {
    const double now = sample + coefficient * previous - before;
    before = previous;
    previous = now;
  }
  const double power = previous * previous + before * before - coefficient * previous * before;
  return 2 * std::sqrt(std::max(power, 0.0)) / samples.size();
}

PulseTestServer::PulseTestServer() = default;

PulseTestServer::~PulseTestServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    unsetenv("PULSE_SERVER");
  }
  if (!dir_.empty()) {
    const std::string command = "rm -rf '" + dir_ + "'";
    if (system(command.c_str()) != 0) {
      // A left-over temporary folder harms nothing.
    }
  }
}

bool PulseTestServer::Start(const Options& options) {
  char pattern[] = "/tmp/lumora-pulse-XXXXXX";
  if (!mkdtemp(pattern)) {
    error_ = "no temporary folder";
    return false;
  }
  dir_ = pattern;
  const std::string socket = dir_ + "/native";
  address_ = "unix:" + socket;
  {
    std::ofstream script(dir_ + "/test.pa");
    script << "load-module module-native-protocol-unix socket=" << socket << " auth-anonymous=1\n"
           << "load-module module-null-sink sink_name=test_sink rate=" << options.sink_rate
           << " channels=1\n"
           << "set-default-sink test_sink\n";
    if (options.tone_hz > 0) {
      script << "load-module module-sine-source source_name=tone rate=48000 frequency="
             << options.tone_hz << "\n"
             << "set-default-source tone\n";
    } else {
      script << "set-default-source test_sink.monitor\n";
    }
  }
  const std::vector<std::string> env_entries = {
      "HOME=" + dir_, "XDG_RUNTIME_DIR=" + dir_, "PULSE_RUNTIME_PATH=" + dir_ + "/run",
      "PULSE_STATE_PATH=" + dir_ + "/state", "PATH=/usr/bin:/bin"};
  const std::vector<std::string> args = {"pulseaudio",
                                         "-n",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--disable-shm=yes",
                                         "--use-pid-file=no",
                                         "--system=no",
                                         "--log-target=file:" + dir_ + "/server.log",
                                         "-F",
                                         dir_ + "/test.pa"};
  std::vector<char*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env_entries)
    envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) {
    pid_ = -1;
    error_ = "pulseaudio cannot be started";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    struct stat info;
    if (stat(socket.c_str(), &info) == 0 && ServerAnswers(address_)) {
      setenv("PULSE_SERVER", address_.c_str(), 1);
      return true;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "pulseaudio exited at start (see " + dir_ + "/server.log)";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error_ = "pulseaudio did not answer within 10 s";
  return false;
}

}  // namespace test
}  // namespace audio
