// A sound system without hardware: one microphone (id 1) that records
// silence and one speaker (id 2) that discards what it is given, each
// period on a thread of its own ("SyntheticAudio"). The program runs on it
// where no sound server answers, and tests use it to steer the audio
// device: rates, refused opens, and periods pumped by hand.
//
//   SyntheticAudioBackend::Options options;
//   options.manual = true;                      // no thread: the test pumps
//   auto backend = std::make_shared<SyntheticAudioBackend>(options);
//   ...                                         // streams opened and started
//   backend->PumpInput(samples, frames);        // the input procedure runs
//   backend->PumpOutput(buffer, frames);        // the output procedure fills
//
// Threading: any thread; procedures on the stream's thread or the pumping
// thread.

#ifndef AUDIO_SYNTHETIC_AUDIO_BACKEND_H_
#define AUDIO_SYNTHETIC_AUDIO_BACKEND_H_

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_backend.h"

namespace audio {

class SyntheticAudioBackend final : public AudioBackend {
 public:
  static constexpr uint32_t kMicrophoneId = 1;
  static constexpr uint32_t kSpeakerId = 2;

  struct Options {
    double input_rate = 48000;
    double output_rate = 48000;
    // Whether SetNominalSampleRate takes.
    bool rates_settable = true;
    // Non-zero: opens with voice processing fail with it.
    int32_t voice_processing_status = kStatusOk;
    // Non-zero: every input open fails with it.
    int32_t input_status = kStatusOk;
    // Periods are pumped by the caller, not by a thread.
    bool manual = false;
  };

  SyntheticAudioBackend();
  explicit SyntheticAudioBackend(const Options& options);
  ~SyntheticAudioBackend() override;
  SyntheticAudioBackend(const SyntheticAudioBackend&) = delete;
  SyntheticAudioBackend& operator=(const SyntheticAudioBackend&) = delete;

  // Runs the procedure of every started input (output) stream once.
  // |frames| is cut to each stream's period.
  void PumpInput(const void* data, uint32_t frames);
  void PumpInputFailure(int32_t status);
  void PumpOutput(void* data, uint32_t frames);
  // Tells the device-list listener, as a device arriving would.
  void SimulateDeviceListChange();

  int open_count() const;
  int started_streams() const;
  // Voice-processing flags of every open, in order.
  std::vector<bool> open_log() const;

  // AudioBackend:
  std::string Name() const override { return "synthetic"; }
  std::vector<DeviceInfo> Devices() override;
  int32_t GetDefaultDevice(Direction direction, uint32_t* id) override;
  int32_t GetDeviceName(uint32_t id, std::string* name) override;
  int32_t GetActualSampleRate(uint32_t id, double* rate) override;
  int32_t SetNominalSampleRate(uint32_t id, double rate) override;
  int32_t SetBufferFrameSize(uint32_t id, uint32_t frames) override;
  int32_t GetBufferFrameSize(uint32_t id, uint32_t* frames) override;
  int32_t OpenInput(const StreamOptions& options, InputProc proc,
                    std::unique_ptr<AudioStream>* stream) override;
  int32_t OpenOutput(const StreamOptions& options, OutputProc proc,
                     std::unique_ptr<AudioStream>* stream) override;
  void SetDeviceListListener(std::function<void()> listener) override;

 private:
  class Stream;
  struct Shared;

  int32_t CheckOpen(const StreamOptions& options, Direction direction);

  const Options options_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace audio

#endif  // AUDIO_SYNTHETIC_AUDIO_BACKEND_H_
