/*
 * Runs a private pulseaudio process for a test and measures tones in what is recorded from it.
 * Start() writes the server's script into a temporary folder, launches the program, waits until a
 * client connection succeeds and then sets PULSE_SERVER; the destructor stops the process and
 * clears the variable. ToneWatch moves a window along a growing recording and rates it with
 * GoertzelAmplitude().
 */
#include "audio/pulse_test_server.h"

#include <pulse/pulseaudio.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_util.h"
#include "base/test/peer_process.h"

namespace audio {
namespace test {

namespace {

// Whether a client can reach |address| now.
bool ServerAnswers(const std::string& address) {
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "probe");
  bool ready = false;
  // The flag keeps libpulse from starting a server by itself when none answers.
  if (pa_context_connect(context, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    // Iterating does not block, so 200 rounds with 5 ms sleeps give up after about a second.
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

std::string FindPulseaudio() {
  for (const char* path : {"/usr/bin/pulseaudio", "/bin/pulseaudio"}) {
    if (access(path, X_OK) == 0)
      return path;
  }
  return std::string();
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
  // A sine of amplitude A over N samples has magnitude A * N / 2: 0.5 over 8000 gives 2000, and 2
  // * 2000 / 8000 is 0.5 again. Rounding can take |power| just below 0, where sqrt would give NaN.
  return 2 * std::sqrt(std::max(power, 0.0)) / samples.size();
}

// At 16000 Hz the window is 8000 samples, the hop 1600 and, with the default skip, the first start
// 16000, so nothing is judged before 24000 samples, 1.5 s, are there.
ToneWatch::ToneWatch(double rate, double hz, double min_amplitude, double other_hz,
                     double max_other, double skip_seconds)
    : rate_(rate),
      hz_(hz),
      min_amplitude_(min_amplitude),
      other_hz_(other_hz),
      max_other_(max_other),
      window_(static_cast<size_t>(rate / 2)),
      hop_(static_cast<size_t>(rate / 10)),
      next_(static_cast<size_t>(rate * skip_seconds)) {}

// |recorded| must be the same recording, only longer, on each call, since next_ is an index from
// its start that is kept between calls. After a hit further calls return true at once.
bool ToneWatch::Scan(const std::vector<float>& recorded) {
  scanned_samples_ = recorded.size();
  for (; !found_ && next_ + window_ <= recorded.size(); next_ += hop_) {
    const std::vector<float> window(recorded.begin() + static_cast<std::ptrdiff_t>(next_),
                                    recorded.begin() + static_cast<std::ptrdiff_t>(next_ + window_));
    const double tone = GoertzelAmplitude(window, rate_, hz_);
    const double other = GoertzelAmplitude(window, rate_, other_hz_);
    // Ranked by the tone alone, so Report() can show a strong tone that failed because of the
    // other frequency.
    if (tone > best_) {
      best_ = tone;
      other_at_best_ = other;
    }
    found_ = tone > min_amplitude_ && other < max_other_;
  }
  return found_;
}

std::string ToneWatch::Report() const {
  char text[256];
  snprintf(text, sizeof(text),
           "%.1f s recorded; the best half second had %.3f at %.0f Hz (wanted above %.2f) and "
           "%.3f at %.0f Hz (wanted below %.2f)",
           scanned_samples_ / rate_, best_, hz_, min_amplitude_, other_at_best_, other_hz_,
           max_other_);
  return text;
}

PulseTestServer::PulseTestServer() = default;

PulseTestServer::~PulseTestServer() {
  // The server goes before its folder.
  if (process_.pid() > 0) {
    process_.Stop();
    unsetenv("PULSE_SERVER");
  }
}

bool PulseTestServer::Start(const Options& options) {
  // In the tests' temporary folder, which must be short enough for the
  // socket's path, so that the server's keeper removes it should the test
  // process die.
  if (!dir_.CreateUniqueTempDir()) {
    error_ = "no temporary folder";
    return false;
  }
  const std::string dir = dir_.GetPath().value();
  const std::string socket = dir + "/native";
  // The path needs a byte for its ending NUL: of Linux's 108 bytes, 107 are usable.
  if (socket.size() >= sizeof(sockaddr_un::sun_path)) {
    // The server could not bind it; say so now rather than after the wait.
    error_ = "the socket path " + socket + " is longer than a unix socket's " +
             std::to_string(sizeof(sockaddr_un::sun_path) - 1) +
             " bytes: run the tests with a shorter TMPDIR";
    return false;
  }
  address_ = "unix:" + socket;
  {
    // The stream's block ends before the launch, which closes the file with the whole script
    // written.
    std::ofstream script(dir + "/test.pa");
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
  // These keep the server's state and runtime files in the temporary folder, apart from those of
  // the user's own server.
  const std::vector<std::string> env_entries = {
      "HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, "PULSE_RUNTIME_PATH=" + dir + "/run",
      "PULSE_STATE_PATH=" + dir + "/state", "PATH=/usr/bin:/bin"};
  // -n leaves out the default script, so test.pa alone decides what is loaded; without
  // daemonizing, the server stays the child process that the destructor stops.
  const std::vector<std::string> args = {"pulseaudio",
                                         "-n",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--disable-shm=yes",
                                         "--use-pid-file=no",
                                         "--system=no",
                                         "--log-target=file:" + dir + "/server.log",
                                         "-F",
                                         dir + "/test.pa"};
  std::string why;
  const std::string pulseaudio = FindPulseaudio();
  if (pulseaudio.empty()) {
    error_ = "pulseaudio is not installed (scripts/setup installs it)";
    return false;
  }
  std::vector<std::string> argv = args;
  argv[0] = pulseaudio;
  const bool ready = base::test::StartPeerProgram(
      &process_, argv, dir + "/output.log",
      [&] {
        // The socket file can exist before the server takes clients, so the file is a cheap first
        // test and the connection decides.
        struct stat info;
        return stat(socket.c_str(), &info) == 0 && ServerAnswers(address_);
      },
      &why, base::test::kTestDeadline, &env_entries);
  if (!ready) {
    std::string log;
    base::ReadFileToString(base::FilePath(dir + "/server.log"), &log);
    error_ = "the private PulseAudio server did not start: " + why + "\nserver.log:\n" + log;
    return false;
  }
  // Set last, so a failed start leaves this process's clients where they were.
  setenv("PULSE_SERVER", address_.c_str(), 1);
  return true;
}

}  // namespace test
}  // namespace audio
