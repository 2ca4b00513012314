// The microphone and speaker as the family engine binding sees them: Init
// with the engine's format, Startup, and then, per engine frame, OnRecord
// with one recorded frame and OnPlay to fill one playout buffer.
//
//   imeeting::AudioDeviceMacImpl bridge;
//   bridge.Init(16000, 20, this);    // this: an IAudioDevice::Callback
//   if (bridge.Startup() != 0) ...;  // the microphone could not start
//   ...
//   bridge.Shutdown();
//   bridge.Uinit();
//
// Samples are signed 16-bit little-endian mono. A start that fails later
// (a permission asked first) arrives through OnStartError.
//
// Threading: Init, Uinit, Startup and Shutdown on the binding's thread
// (client thread 0); OnRecord, OnPlay and OnStartError on the sound
// system's I/O thread or on client thread 0, so the callback does its own
// locking.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_AUDIO_DEVICE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_AUDIO_DEVICE_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace imeeting {

class IAudioDevice {
 public:
  class Callback {
   public:
    // One recorded frame.
    virtual void OnRecord(const std::vector<uint8_t>& pcm) = 0;
    // Fill |pcm| (its size is fixed) with samples to play.
    virtual void OnPlay(std::vector<uint8_t>& pcm) = 0;
    // The microphone or speaker could not start: 1 access restricted, 2
    // denied or refused, else the device's status.
    virtual void OnStartError(int32_t code) = 0;

   protected:
    ~Callback() = default;
  };

  // Always 0.
  virtual int Init(int sampleRate, int frameDurationMs, Callback* callback) = 0;
  virtual int Uinit() = 0;
  // 0 when the session runs or waits for a permission answer, -1 when it
  // could not start.
  virtual int Startup() = 0;
  virtual int Shutdown() = 0;
  virtual std::vector<std::string> GetAudioRecordDeviceList() = 0;
  virtual std::vector<std::string> GetAudioPlayDeviceList() = 0;

 protected:
  ~IAudioDevice() = default;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_AUDIO_DEVICE_H_
