// A private PulseAudio server for tests: its own runtime folder and socket
// in a temporary directory, a mono null sink "test_sink" whose monitor is
// the default input, and, when asked, a sine source "tone". While it lives,
// PULSE_SERVER points this process's clients at it.
//
//   PulseTestServer server;
//   if (!server.Start({44100, 0}))
//     GTEST_SKIP() << server.error();
//   auto backend = audio::PulseAudioBackend::Connect(&error);
//
// Threading: the test's thread.

#ifndef AUDIO_PULSE_TEST_SERVER_H_
#define AUDIO_PULSE_TEST_SERVER_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace audio {
namespace test {

// The amplitude (0..1 of full scale) of the |hz| component of |samples| at
// |rate|, by the Goertzel recurrence.
double GoertzelAmplitude(const std::vector<float>& samples, double rate, double hz);

class PulseTestServer final {
 public:
  struct Options {
    int sink_rate = 44100;
    // Above 0: a sine source "tone" of this frequency is the default input
    // instead of the sink's monitor.
    int tone_hz = 0;
  };

  PulseTestServer();
  ~PulseTestServer();
  PulseTestServer(const PulseTestServer&) = delete;
  PulseTestServer& operator=(const PulseTestServer&) = delete;

  // False (with error()) when the server cannot start here.
  bool Start(const Options& options);
  const std::string& error() const { return error_; }
  const std::string& server_address() const { return address_; }

 private:
  std::string dir_;
  std::string address_;
  std::string error_;
  pid_t pid_ = -1;
};

}  // namespace test
}  // namespace audio

#endif  // AUDIO_PULSE_TEST_SERVER_H_
