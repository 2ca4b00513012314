#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_audio_device_lumora_impl.h"

#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_channel_lumora_impl.h"

namespace imeeting {

MeetingAudioDeviceLumoraImpl::MeetingAudioDeviceLumoraImpl() = default;
MeetingAudioDeviceLumoraImpl::~MeetingAudioDeviceLumoraImpl() = default;

void MeetingAudioDeviceLumoraImpl::SetCallback(ICallback* callback) {
  callback_.store(callback, std::memory_order_release);
}

int MeetingAudioDeviceLumoraImpl::Startup(const std::string& mic_name, const std::string& speaker_name) {
  return 0;
}

int MeetingAudioDeviceLumoraImpl::Shutdown() {
  muted_ = false;
  return 0;
}

int MeetingAudioDeviceLumoraImpl::SetSpeaker(bool on) {
  return 0;
}

bool MeetingAudioDeviceLumoraImpl::IsSpeaker() {
  return false;
}

int MeetingAudioDeviceLumoraImpl::MuteInput(bool mute) {
  std::shared_ptr<MeetingChannelLumoraImpl> channel = channel_.lock();
  if (channel && channel->IsOpen()) {
    if (std::shared_ptr<MultiMediaComponent::ILiveConEngine> engine = MeetingChannelLumoraImpl::GetEngine())
      engine->PauseOrResumeAudio(mute);
  }
  muted_ = mute;
  return 0;
}

bool MeetingAudioDeviceLumoraImpl::IsInputMuted() {
  return muted_;
}

std::vector<std::string> MeetingAudioDeviceLumoraImpl::GetAudioRecordDeviceList() {
  return {};
}

std::vector<std::string> MeetingAudioDeviceLumoraImpl::GetAudioPlayDeviceList() {
  return {};
}

}  // namespace imeeting
