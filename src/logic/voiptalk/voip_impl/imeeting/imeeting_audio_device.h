// Microphone and speaker of a room.
//
// Threading: operations on client thread 0. OnAudioVolumeUpdate reaches the
// callback on client thread 0.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IMEETING_AUDIO_DEVICE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IMEETING_AUDIO_DEVICE_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace imeeting {

class IMeetingAudioDevice {
 public:
  class ICallback {
   public:
    virtual void OnRecvAudio(uint64_t member_id) = 0;
    virtual void OnAudioVolumeUpdate(uint64_t member_id, int volume) = 0;
    virtual void OnAudioRecordDevicesChanged(const std::vector<std::string>& devices) = 0;
    virtual void OnAudioPlayDevicesChanged(const std::vector<std::string>& devices) = 0;
    // The microphone could not start (refused, or no device): 1 access
    // restricted, 2 denied, else the device's status.
    virtual void OnAudioDeviceStartError(int code) = 0;

   protected:
    ~ICallback() = default;
  };

  virtual void SetCallback(ICallback* callback) = 0;
  virtual int Startup(const std::string& mic_name, const std::string& speaker_name) = 0;
  virtual int Shutdown() = 0;
  virtual int SetSpeaker(bool on) = 0;
  virtual bool IsSpeaker() = 0;
  virtual int MuteInput(bool mute) = 0;
  virtual bool IsInputMuted() = 0;
  virtual std::vector<std::string> GetAudioRecordDeviceList() = 0;
  virtual std::vector<std::string> GetAudioPlayDeviceList() = 0;

 protected:
  ~IMeetingAudioDevice() = default;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IMEETING_AUDIO_DEVICE_H_
