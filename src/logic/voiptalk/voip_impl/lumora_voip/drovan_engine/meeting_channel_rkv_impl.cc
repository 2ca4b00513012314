/*
 * Connects the room to an AV engine that the channel creates in its constructor and the audio
 * device reaches through a weak pointer. Room operations turn into engine calls, and the engine's
 * reports come back to the channel because Join hands it over as the callback. Channel reports go
 * straight to the room's callback; audio and video reports first lock the device and ask it for
 * its own callback. A report that finds no callback is dropped.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_channel_rkv_impl.h"

#include <list>
#include <typeinfo>

#include "base/logging.h"
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_video_device_rkv_impl.h"

namespace imeeting {

namespace {

// The audio and video devices' callbacks, for as long as the device lives.
struct AudioTarget {
  // The strong pointer keeps the device alive until the report has been passed on, even if the
  // room releases it meanwhile on another thread.
  std::shared_ptr<IMeetingAudioDevice> device;
  IMeetingAudioDevice::ICallback* callback = nullptr;
};

AudioTarget AudioOf(const std::weak_ptr<IMeetingAudioDevice>& weak) {
  AudioTarget target;
  target.device = weak.lock();
  // The interface has no getter for the callback, so the concrete class is needed. A null pointer
  // or a device of another class casts to null, and the callback stays null.
  if (auto* device = dynamic_cast<MeetingAudioDeviceRkvImpl*>(target.device.get()))
    target.callback = device->GetCallback();
  return target;
}

struct VideoTarget {
  std::shared_ptr<IMeetingVideoDevice> device;
  IMeetingVideoDevice::ICallback* callback = nullptr;
};

VideoTarget VideoOf(const std::weak_ptr<IMeetingVideoDevice>& weak) {
  VideoTarget target;
  target.device = weak.lock();
  // Works as in AudioOf: a released device, or one of another class, leaves the callback null.
  if (auto* device = dynamic_cast<MeetingVideoDeviceRkvImpl*>(target.device.get()))
    target.callback = device->GetCallback();
  return target;
}

}  // namespace

MeetingChannelRkvImpl::MeetingChannelRkvImpl()
    : engine_(std::make_shared<MultiMediaComponent::IMeetingEngine>()) {}

MeetingChannelRkvImpl::~MeetingChannelRkvImpl() = default;

int MeetingChannelRkvImpl::Startup(const StartupConfig* config) {
  // A missing or foreign config is the caller's error: std::bad_cast.
  if (!config)
    throw std::bad_cast();
  // The reference cast throws std::bad_cast by itself for a config of another class, before the
  // engine is touched.
  const RkvStartupConfig& startup = dynamic_cast<const RkvStartupConfig&>(*config);
  return engine_->Startup(startup.sdk_log_dir.c_str(), startup.noise_model_log_dir.c_str());
}

int MeetingChannelRkvImpl::Shutdown() {
  engine_->ShutDown();
  return 0;
}

int MeetingChannelRkvImpl::Join(const JoinConfig& config) {
  // The cast comes before Open, so a foreign config throws with no join begun.
  const RkvJoinConfig& join = dynamic_cast<const RkvJoinConfig&>(config);
  // The engine gets a plain pointer to this channel for its reports, so the two do not keep each
  // other alive. The token goes as bytes with a length and may therefore contain zero bytes. The
  // return value covers only the request; success is reported later through OnOpenSuccess.
  const int result = engine_->Open(
      this, join.creator_app_id, join.own_sdk_user_id, join.sdk_room_id,
      reinterpret_cast<const uint8_t*>(join.token.data()), join.token.size(), join.token_type,
      join.open_id, join.encryption_mode, join.access_url, join.command_app, join.command_info,
      join.config_file_path, join.model_path, join.feature_switches);
  // The proxy reaches the SDK after the join request, as the SDK expects.
  if (!join.proxy_host.empty() && join.proxy_kind == 1) {
    int kind = join.proxy_kind;
    int port = join.proxy_port;
    engine_->SetProxyServer(kind, join.proxy_host, port, join.proxy_user, join.proxy_password);
  }
  return result;
}

int MeetingChannelRkvImpl::Leave() {
  engine_->Close();
  return 0;
}

int MeetingChannelRkvImpl::OnMemberChanged(const std::vector<uint64_t>& member_ids,
                                           uint32_t /*min_version*/) {
  // The same list fills both arguments, and the minimum version is not passed on.
  engine_->OnMemberChanged(member_ids, member_ids);
  return 0;
}

// This engine gives no QoS report through the channel: the three getters return -1 and leave their
// output arguments untouched.
int MeetingChannelRkvImpl::GetQosReport(void* /*report*/, std::string& /*text*/) {
  return -1;
}

int MeetingChannelRkvImpl::GetPbQosReport(std::string& /*report*/, std::string& /*extra*/) {
  return -1;
}

int MeetingChannelRkvImpl::GetQosReportForWin(void** /*data*/, int* /*length*/) {
  return -1;
}

void MeetingChannelRkvImpl::WriteLog(const std::string& line) {
  LOG(WARNING) << line;
}

void MeetingChannelRkvImpl::OnOpenSuccess() {
  if (callback_)
    callback_->OnJoinSuccess();
}

void MeetingChannelRkvImpl::OnError(int code) {
  if (callback_)
    callback_->OnError(code);
}

void MeetingChannelRkvImpl::OnNetworkState(uint64_t member, int state) {
  if (callback_)
    callback_->OnNetworkState(member, state);
}

void MeetingChannelRkvImpl::OnRecvAudio(uint64_t member) {
  AudioTarget audio = AudioOf(audio_);
  if (audio.callback)
    audio.callback->OnRecvAudio(member);
}

void MeetingChannelRkvImpl::OnAudioVolumeUpdate(uint64_t member, int volume) {
  AudioTarget audio = AudioOf(audio_);
  if (audio.callback)
    audio.callback->OnAudioVolumeUpdate(member, volume);
}

void MeetingChannelRkvImpl::OnAddMic(const char* /*name*/, bool /*added*/) {
  AudioTarget audio = AudioOf(audio_);
  // The name and the flag are ignored and the whole list is read again, so the room gets the
  // current state: with "m1" and "m2" present, a report about "m2" delivers both. The device
  // pointer is valid whenever the callback is set.
  if (audio.callback)
    audio.callback->OnAudioRecordDevicesChanged(audio.device->GetAudioRecordDeviceList());
}

void MeetingChannelRkvImpl::OnAddSpeaker(const char* /*name*/, bool /*added*/) {
  AudioTarget audio = AudioOf(audio_);
  if (audio.callback)
    audio.callback->OnAudioPlayDevicesChanged(audio.device->GetAudioPlayDeviceList());
}

void MeetingChannelRkvImpl::OnMicDefaultDeviceChanged(const char* name, int /*kind*/) {
  // Capture follows the new default microphone; a muted one stays as it is.
  std::shared_ptr<IMeetingAudioDevice> audio = audio_.lock();
  // A null name becomes an empty one, which Startup takes as keeping the current microphone; the
  // empty second name leaves the speaker alone. The muted check matters because Startup begins
  // capture.
  if (audio && !audio->IsInputMuted())
    audio->Startup(name ? name : "", "");
}

void MeetingChannelRkvImpl::OnRecvVideo(const char* id, uint64_t member, bool screen) {
  VideoTarget video = VideoOf(video_);
  if (!video.callback)
    return;
  // A std::string must not be built from a null pointer, so a null id becomes empty. The screen
  // flag alone picks the callback; the id's prefix is not looked at.
  const std::string stream = id ? id : "";
  if (screen)
    video.callback->OnScreenVideoReceived(member, stream);
  else
    video.callback->OnCameraVideoReceived(member, stream);
}

void MeetingChannelRkvImpl::OnVideoStoped(const char* id, uint64_t member, bool screen) {
  VideoTarget video = VideoOf(video_);
  if (!video.callback)
    return;
  const std::string stream = id ? id : "";
  if (screen)
    video.callback->OnScreenVideoPaused(member, stream);
  else
    video.callback->OnCameraVideoPaused(member, stream);
}

void MeetingChannelRkvImpl::OnVideoStreamUpdate(uint64_t member, const std::string& id, int state) {
  VideoTarget video = VideoOf(video_);
  if (video.callback)
    video.callback->OnVideoStreamUpdate(member, id, state);
}

void MeetingChannelRkvImpl::OnAddCamera(const char* /*name*/, bool /*added*/) {
  VideoTarget video = VideoOf(video_);
  if (!video.callback)
    return;
  // The device returns a std::list while the callback takes a vector, hence the copy.
  const std::list<std::string> cameras = video.device->GetCameraList();
  video.callback->OnCameraDeviceChanged(std::vector<std::string>(cameras.begin(), cameras.end()));
}

void MeetingChannelRkvImpl::OnAudioStreamUpdate(uint64_t /*member*/, int /*state*/) {}

void MeetingChannelRkvImpl::OnAddMonitor(const char* /*name*/, bool /*added*/) {}

void MeetingChannelRkvImpl::OnTips(const char* /*text*/) {}

int MeetingAudioDeviceRkvImpl::Startup(const std::string& mic_name,
                                       const std::string& speaker_name) {
  // The lock holds the engine for the length of the call, so a channel released meanwhile cannot
  // destroy it midway. The other operations of this class do the same.
  std::shared_ptr<MultiMediaComponent::IMeetingEngine> engine = engine_.lock();
  if (!engine)
    return -1;
  // Null tells the engine to keep the current device. The pointers refer to the caller's strings
  // and are good only during this call.
  return engine->StartAudio(mic_name.empty() ? nullptr : mic_name.c_str(),
                            speaker_name.empty() ? nullptr : speaker_name.c_str());
}

int MeetingAudioDeviceRkvImpl::Shutdown() {
  std::shared_ptr<MultiMediaComponent::IMeetingEngine> engine = engine_.lock();
  return engine ? engine->StopAudio() : -1;
}

int MeetingAudioDeviceRkvImpl::SetSpeaker(bool on) {
  std::shared_ptr<MultiMediaComponent::IMeetingEngine> engine = engine_.lock();
  return engine ? engine->SetSpeakerMode(!on) : -1;
}

bool MeetingAudioDeviceRkvImpl::IsSpeaker() {
  std::shared_ptr<MultiMediaComponent::IMeetingEngine> engine = engine_.lock();
  return engine && engine->GetSpeakerMode() == 1;
}

int MeetingAudioDeviceRkvImpl::MuteInput(bool mute) {
  std::shared_ptr<MultiMediaComponent::IMeetingEngine> engine = engine_.lock();
  return engine ? engine->PauseOrResumeAudio(mute) : -1;
}

bool MeetingAudioDeviceRkvImpl::IsInputMuted() {
  std::shared_ptr<MultiMediaComponent::IMeetingEngine> engine = engine_.lock();
  // Without an engine the answer is false, so false does not prove that capture is running.
  return engine && engine->IsMute();
}

std::vector<std::string> MeetingAudioDeviceRkvImpl::GetAudioRecordDeviceList() {
  std::vector<std::string> list;
  // With the engine gone the list stays empty, which a caller cannot tell from a machine without
  // microphones.
  if (std::shared_ptr<MultiMediaComponent::IMeetingEngine> engine = engine_.lock())
    engine->GetDeviceList(MultiMediaComponent::IMeetingEngine::kMicrophones, &list);
  return list;
}

std::vector<std::string> MeetingAudioDeviceRkvImpl::GetAudioPlayDeviceList() {
  std::vector<std::string> list;
  if (std::shared_ptr<MultiMediaComponent::IMeetingEngine> engine = engine_.lock())
    engine->GetDeviceList(MultiMediaComponent::IMeetingEngine::kSpeakers, &list);
  return list;
}

}  // namespace imeeting
