// The family engine's audio device. Sound capture and playout are not
// built on this platform yet: Startup starts no device and the device
// lists are empty. Mute reaches the engine while the channel is open. The
// play and record locks keep the playout and capture paths out of the
// engine while the channel closes it.
//
// Threading: client thread 0; the locks are taken on the audio threads too.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_AUDIO_DEVICE_LUMORA_IMPL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_AUDIO_DEVICE_LUMORA_IMPL_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_audio_device.h"

namespace imeeting {

class MeetingChannelLumoraImpl;

class MeetingAudioDeviceLumoraImpl final : public IMeetingAudioDevice,
                                           public base::SupportsWeakPtr<MeetingAudioDeviceLumoraImpl> {
 public:
  MeetingAudioDeviceLumoraImpl();
  ~MeetingAudioDeviceLumoraImpl();
  MeetingAudioDeviceLumoraImpl(const MeetingAudioDeviceLumoraImpl&) = delete;
  MeetingAudioDeviceLumoraImpl& operator=(const MeetingAudioDeviceLumoraImpl&) = delete;

  void SetChannel(const std::weak_ptr<MeetingChannelLumoraImpl>& channel) { channel_ = channel; }
  ICallback* GetCallback() const { return callback_.load(std::memory_order_acquire); }
  std::mutex& play_lock() { return play_lock_; }
  std::mutex& record_lock() { return record_lock_; }

  // IMeetingAudioDevice:
  void SetCallback(ICallback* callback) override;
  int Startup(const std::string& mic_name, const std::string& speaker_name) override;
  int Shutdown() override;
  int SetSpeaker(bool on) override;
  bool IsSpeaker() override;
  int MuteInput(bool mute) override;
  bool IsInputMuted() override;
  std::vector<std::string> GetAudioRecordDeviceList() override;
  std::vector<std::string> GetAudioPlayDeviceList() override;

 private:
  std::atomic<ICallback*> callback_{nullptr};
  std::weak_ptr<MeetingChannelLumoraImpl> channel_;
  bool muted_ = true;
  std::mutex play_lock_;
  std::mutex record_lock_;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_AUDIO_DEVICE_LUMORA_IMPL_H_
