// The room's channel and audio device when the room runs on the sibling
// product's AV SDK: the channel owns the IMeetingEngine, hears its reports
// and passes them to the room's channel, audio and video callbacks; the
// audio device maps its operations onto the engine's audio calls.
//
// Threading: the room calls the operations on client thread 0. The engine's
// reports arrive on the SDK's threads and are passed on there, at once.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_DROVAN_ENGINE_MEETING_CHANNEL_RKV_IMPL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_DROVAN_ENGINE_MEETING_CHANNEL_RKV_IMPL_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "logic/voiptalk/voip_impl/imeeting/imeeting_audio_device.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_channel.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_device.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_render.h"
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_engine.h"

namespace imeeting {

class MeetingChannelRkvImpl final : public IMeetingChannel,
                                    public MultiMediaComponent::IMeetingEngineCallback {
 public:
  MeetingChannelRkvImpl();
  ~MeetingChannelRkvImpl() override;

  std::shared_ptr<MultiMediaComponent::IMeetingEngine> GetRkvEngine() const { return engine_; }
  void SetAudio(const std::shared_ptr<IMeetingAudioDevice>& audio) { audio_ = audio; }
  void SetVideo(const std::shared_ptr<IMeetingVideoDevice>& video) { video_ = video; }
  void SetRender(const std::shared_ptr<IMeetingVideoRender>& render) { render_ = render; }

  // IMeetingChannel. Startup and Join throw std::bad_cast for another
  // engine's config.
  void SetCallback(ICallback* callback) override { callback_ = callback; }
  int Startup(const StartupConfig* config) override;
  int Shutdown() override;
  int Join(const JoinConfig& config) override;
  int Leave() override;
  int OnMemberChanged(const std::vector<uint64_t>& member_ids, uint32_t min_version) override;
  int GetQosReport(void* report, std::string& text) override;
  int GetPbQosReport(std::string& report, std::string& extra) override;
  int GetQosReportForWin(void** data, int* length) override;
  void SetAppEngineData() override {}

  // IMeetingEngineCallback.
  void WriteLog(const std::string& line) override;
  void OnOpenSuccess() override;
  void OnError(int code) override;
  void OnRecvAudio(uint64_t member) override;
  void OnRecvVideo(const char* id, uint64_t member, bool screen) override;
  void OnVideoStoped(const char* id, uint64_t member, bool screen) override;
  void OnVideoStreamUpdate(uint64_t member, const std::string& id, int state) override;
  void OnAudioStreamUpdate(uint64_t member, int state) override;
  void OnAudioVolumeUpdate(uint64_t member, int volume) override;
  void OnNetworkState(uint64_t member, int state) override;
  void OnAddMic(const char* name, bool added) override;
  void OnAddSpeaker(const char* name, bool added) override;
  void OnAddCamera(const char* name, bool added) override;
  void OnAddMonitor(const char* name, bool added) override;
  void OnMicDefaultDeviceChanged(const char* name, int kind) override;
  void OnTips(const char* text) override;

 private:
  const std::shared_ptr<MultiMediaComponent::IMeetingEngine> engine_;
  ICallback* callback_ = nullptr;
  std::weak_ptr<IMeetingAudioDevice> audio_;
  std::weak_ptr<IMeetingVideoDevice> video_;
  std::weak_ptr<IMeetingVideoRender> render_;
};

class MeetingAudioDeviceRkvImpl final : public IMeetingAudioDevice {
 public:
  MeetingAudioDeviceRkvImpl() = default;

  void SetRkvEngine(const std::shared_ptr<MultiMediaComponent::IMeetingEngine>& engine) {
    engine_ = engine;
  }
  ICallback* GetCallback() const { return callback_; }

  void SetCallback(ICallback* callback) override { callback_ = callback; }
  // An empty name keeps the current device.
  int Startup(const std::string& mic_name, const std::string& speaker_name) override;
  int Shutdown() override;
  int SetSpeaker(bool on) override;
  bool IsSpeaker() override;
  int MuteInput(bool mute) override;
  bool IsInputMuted() override;
  std::vector<std::string> GetAudioRecordDeviceList() override;
  std::vector<std::string> GetAudioPlayDeviceList() override;

 private:
  ICallback* callback_ = nullptr;
  std::weak_ptr<MultiMediaComponent::IMeetingEngine> engine_;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_DROVAN_ENGINE_MEETING_CHANNEL_RKV_IMPL_H_
