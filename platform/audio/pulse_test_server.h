// A private PulseAudio server for tests: its own runtime folder and socket
// in a folder of the tests' temporary folder (TMPDIR), a mono null sink "test_sink" whose monitor is
// the default input, and, when asked, a sine source "tone". While it lives,
// PULSE_SERVER points this process's clients at it. Like every peer it ends
// with the test process, and its folder goes with it (peer_process.h).
//
//   PulseTestServer server;
//   ASSERT_TRUE(server.Start({44100, 0})) << server.error();
//   auto backend = audio::PulseAudioBackend::Connect(&error);
//
// Threading: the test's thread.

#ifndef AUDIO_PULSE_TEST_SERVER_H_
#define AUDIO_PULSE_TEST_SERVER_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "base/test/peer_process.h"

namespace audio {
namespace test {

// The amplitude (0..1 of full scale) of the |hz| component of |samples| at
// |rate|, by the Goertzel recurrence.
double GoertzelAmplitude(const std::vector<float>& samples, double rate, double hz);

// Looks for a clean tone in a recording that grows: windows of half a
// second, a tenth of a second apart, from |skip_seconds| on, until one holds
// |hz| above |min_amplitude| and |other_hz| below |max_other|. On a busy
// machine a period now and then comes too late and plays as silence, so a
// test keeps recording and scanning until one whole window carries the
// tone, instead of judging a fixed stretch.
class ToneWatch final {
 public:
  ToneWatch(double rate, double hz, double min_amplitude, double other_hz, double max_other,
            double skip_seconds = 1.0);

  // Scans the windows of |recorded| not scanned yet; true once one held
  // the tone.
  bool Scan(const std::vector<float>& recorded);
  // The best window so far, for a failure's message.
  std::string Report() const;

 private:
  const double rate_;
  const double hz_;
  const double min_amplitude_;
  const double other_hz_;
  const double max_other_;
  const size_t window_;
  const size_t hop_;
  size_t next_ = 0;
  size_t scanned_samples_ = 0;
  double best_ = 0;
  double other_at_best_ = 0;
  bool found_ = false;
};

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

  // False with error() saying why (pulseaudio comes with scripts/setup, so
  // that fails the test).
  bool Start(const Options& options);
  const std::string& error() const { return error_; }
  const std::string& server_address() const { return address_; }

 private:
  base::ScopedTempDir dir_;
  std::string address_;
  std::string error_;
  base::test::ChildProcess process_;
};

}  // namespace test
}  // namespace audio

#endif  // AUDIO_PULSE_TEST_SERVER_H_
