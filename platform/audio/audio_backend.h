// The sound system as the meeting's audio device sees it: the devices with
// their default choice, sample rate and period, and streams that call a
// procedure once per period on the backend's I/O thread.
//
//   std::shared_ptr<audio::AudioBackend> backend = audio::CreateAudioBackend();
//   uint32_t mic = 0;
//   backend->GetDefaultDevice(audio::Direction::kInput, &mic);
//   audio::StreamOptions options{mic, {16000, audio::SampleType::kInt16, 1}, 320, true};
//   std::unique_ptr<audio::AudioStream> stream;
//   if (backend->OpenInput(options, on_frames, &stream) == audio::kStatusOk)
//     stream->Start();   // on_frames(status, data, frames) per period
//   ...
//   stream->Stop();      // returns after the last call
//
// Statuses are 0 or a four-character code (below), never 1 or 2, which the
// audio manager keeps for microphone permission answers.
//
// Threading: every operation on any one thread at a time (the audio
// manager's); the procedures on the backend's I/O thread; the device-list
// listener on the backend's notification thread.

#ifndef AUDIO_AUDIO_BACKEND_H_
#define AUDIO_AUDIO_BACKEND_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace audio {

constexpr int32_t FourCharCode(char a, char b, char c, char d) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

enum Status : int32_t {
  kStatusOk = 0,
  kStatusNoServer = FourCharCode('n', 's', 'r', 'v'),
  kStatusNoDevice = FourCharCode('!', 'd', 'e', 'v'),
  kStatusAccessDenied = FourCharCode('a', 'c', 'c', '!'),
  kStatusBadFormat = FourCharCode('f', 'm', 't', '?'),
  kStatusUnsupported = FourCharCode('u', 'n', 's', 'p'),
  kStatusFailed = FourCharCode('f', 'a', 'i', 'l'),
};

enum class Direction { kInput, kOutput };
enum class SampleType { kInt16, kFloat32 };

struct StreamFormat {
  int sample_rate = 0;
  SampleType type = SampleType::kInt16;
  int channels = 1;

  int BytesPerFrame() const { return (type == SampleType::kInt16 ? 2 : 4) * channels; }
};

struct DeviceInfo {
  uint32_t id = 0;
  std::string name;
  Direction direction = Direction::kInput;
};

struct StreamOptions {
  uint32_t device_id = 0;
  StreamFormat format;
  // Frames per procedure call; no call carries more.
  uint32_t period_frames = 0;
  // Ask the sound system for voice processing (echo cancellation where it
  // offers it) and its own rate conversion to |format|.
  bool voice_processing = false;
};

// A recorded period: |status| 0 with |frames| frames at |data|, or a failed
// read (|data| null).
using InputProc = std::function<void(int32_t status, const void* data, uint32_t frames)>;
// Fill |frames| frames at |data|.
using OutputProc = std::function<void(void* data, uint32_t frames)>;

class AudioStream {
 public:
  virtual ~AudioStream() = default;
  virtual int32_t Start() = 0;
  // Returns after the last procedure call; also on destruction.
  virtual int32_t Stop() = 0;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // "pulse" or "synthetic".
  virtual std::string Name() const = 0;
  // Every device, inputs then outputs, each in the system's order.
  virtual std::vector<DeviceInfo> Devices() = 0;
  virtual int32_t GetDefaultDevice(Direction direction, uint32_t* id) = 0;
  virtual int32_t GetDeviceName(uint32_t id, std::string* name) = 0;
  // The rate streams of |id| run at, and the request of another one.
  virtual int32_t GetActualSampleRate(uint32_t id, double* rate) = 0;
  virtual int32_t SetNominalSampleRate(uint32_t id, double rate) = 0;
  virtual int32_t SetBufferFrameSize(uint32_t id, uint32_t frames) = 0;
  virtual int32_t GetBufferFrameSize(uint32_t id, uint32_t* frames) = 0;
  virtual int32_t OpenInput(const StreamOptions& options, InputProc proc,
                            std::unique_ptr<AudioStream>* stream) = 0;
  virtual int32_t OpenOutput(const StreamOptions& options, OutputProc proc,
                             std::unique_ptr<AudioStream>* stream) = 0;
  // Told when devices come or go; an empty listener removes it.
  virtual void SetDeviceListListener(std::function<void()> listener) = 0;
};

// PulseAudio when a server answers (PULSE_SERVER or the user's), else a
// synthetic pair of devices that records silence and discards playout.
std::shared_ptr<AudioBackend> CreateAudioBackend();

}  // namespace audio

#endif  // AUDIO_AUDIO_BACKEND_H_
