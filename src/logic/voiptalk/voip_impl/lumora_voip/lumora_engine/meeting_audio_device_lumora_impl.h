// The family engine's audio device: it starts the audio bridge with the
// engine's audio format, sends every recorded frame to the engine, fills
// every playout buffer from it and tells the room who speaks (100 while
// the engine's voice activity is 1, else 0, once per change). The bridge
// starts only once the channel is open, so a Startup before Join does
// nothing and the first unmute after it starts the microphone. A
// microphone that cannot start leaves the device muted: MuteInput(false)
// answers -1, and the room hears OnAudioDeviceStartError.
//
// The play and record locks keep the playout and capture paths out of the
// engine while the channel closes it.
//
// Threading: the IMeetingAudioDevice operations on client thread 0; OnRecord
// and OnPlay on the sound system's I/O thread; the room's callbacks on
// client thread 0.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_AUDIO_DEVICE_LUMORA_IMPL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_AUDIO_DEVICE_LUMORA_IMPL_H_

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_audio_device.h"
#include "logic/voiptalk/voip_impl/voip_common/audio_device.h"

namespace imeeting {

class AudioDeviceMacImpl;
class MeetingChannelLumoraImpl;

class MeetingAudioDeviceLumoraImpl final : public IMeetingAudioDevice,
                                           public IAudioDevice::Callback,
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
  bool started() const { return started_; }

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

  // IAudioDevice::Callback:
  void OnRecord(const std::vector<uint8_t>& pcm) override;
  void OnPlay(std::vector<uint8_t>& pcm) override;
  void OnStartError(int32_t code) override;

 private:
  enum class BridgeStart { kStarted, kNoFormat, kFailed };

  // Starts the bridge when the open channel's engine gives a format.
  BridgeStart StartBridge();
  // On thread 0, while this device lives.
  void DeliverVolume(uint64_t member_id, int volume);
  void DeliverStartError(int32_t code);

  std::atomic<ICallback*> callback_{nullptr};
  std::unique_ptr<AudioDeviceMacImpl> bridge_;
  std::weak_ptr<MeetingChannelLumoraImpl> channel_;
  // Member id to the voice activity last reported; the playout thread
  // compares, thread 0 clears.
  std::map<uint64_t, int32_t> last_activity_;
  std::mutex activity_lock_;
  bool muted_ = true;
  bool started_ = false;
  std::mutex play_lock_;
  std::mutex record_lock_;
  // Made on thread 0, copied on the audio threads.
  const base::WeakPtr<MeetingAudioDeviceLumoraImpl> weak_this_;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LUMORA_ENGINE_MEETING_AUDIO_DEVICE_LUMORA_IMPL_H_
