// The sound system on a PulseAudio server, through libpulse's threaded
// main loop ("PulseAudioLoop"). Sinks are the outputs and sources the
// inputs; the monitors of sinks are left out of the device list but may be
// the default input. A device's id is its server index, with the top bit
// set for sources.
//
// The server keeps a device's own rate: a rate set here is the rate our
// streams of that device run at, converted by the server. Voice-processing
// streams carry the "phone" role, which lets the server apply its echo
// canceller where one is set up.
//
//   std::string error;
//   std::unique_ptr<audio::PulseAudioBackend> pulse = audio::PulseAudioBackend::Connect(&error);
//   if (!pulse) LOG(WARNING) << error;
//
// Threading: see audio_backend.h. The listener runs on "AudioDeviceNotify".

#ifndef AUDIO_PULSE_AUDIO_BACKEND_H_
#define AUDIO_PULSE_AUDIO_BACKEND_H_

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_backend.h"

struct pa_context;

namespace base {
class Thread;
}

namespace audio {

class PulseAudioBackend final : public AudioBackend {
 public:
  static constexpr uint32_t kSourceBit = 0x80000000u;

  // Null when no server answers; |error| says why.
  static std::unique_ptr<PulseAudioBackend> Connect(std::string* error);
  ~PulseAudioBackend() override;
  PulseAudioBackend(const PulseAudioBackend&) = delete;
  PulseAudioBackend& operator=(const PulseAudioBackend&) = delete;

  // AudioBackend:
  std::string Name() const override { return "pulse"; }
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

  // What the server says of one device.
  struct ServerDevice {
    uint32_t id = 0;
    std::string server_name;
    std::string description;
    uint32_t rate = 0;
    bool is_monitor = false;
  };

 private:
  class Stream;
  struct Connection;

  explicit PulseAudioBackend(std::shared_ptr<Connection> connection);
  // The device |id| as the server lists it now; false when gone.
  bool Lookup(uint32_t id, ServerDevice* device);
  // Both on the loop's thread, with its lock held.
  static void OnSubscription(pa_context* context, int event, uint32_t index, void* self);
  void NotifyListener();

  // Shared with the streams, which may outlive this object.
  const std::shared_ptr<Connection> connection_;
  std::unique_ptr<base::Thread> notify_thread_;

  std::mutex lock_;
  std::map<uint32_t, double> rates_;
  std::map<uint32_t, uint32_t> buffer_frames_;
  std::function<void()> listener_;
};

}  // namespace audio

#endif  // AUDIO_PULSE_AUDIO_BACKEND_H_
