// The room's media engine: made when the ticket is acknowledged, started
// and joined with the enter-room answer, stopped when the room ends.

#include "base/logging.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "logic/voiptalk/meeting/room/voip_member.h"
#include "logic/voiptalk/voip_impl/imeeting/join_config_builder.h"
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_video_device_rkv_impl.h"
#include "network/DetectLocalIPStack.h"
#include "network/async_socket.h"
#include "profile/app_common.h"

namespace meeting {

namespace rkv = ::meeting::voipsdk::cgi::pb;

// The argument is ignored; ResetEngine takes the type from the meeting info, which must therefore
// hold it before this call.
void VoipLumoraImpl::InitRoom(int32_t /*engine_type*/) {
  // Registered once however often a room starts.
  ObserveTalk();
  ResetEngine();
}

imeeting::MeetingEngine VoipLumoraImpl::CreateEngine(imeeting::MeetingType type) {
  return imeeting::IMeetingFactory::CreateMeetingEngine(type);
}

// Takes the first address found. If none is found the result is an empty string, and StartEngine
// still joins with that empty host.
std::string VoipLumoraImpl::ResolveProxyHost(const std::string& host, uint16_t port) {
  const std::vector<std::string> addresses = net::AsyncSocket::DefaultDnsResolver(host, port);
  return addresses.empty() ? std::string() : addresses.front();
}

int32_t VoipLumoraImpl::LocalIPStack() {
  return DetectLocalIPStack();
}

// Replaces the four engine parts as one set. The old ones are only released here; the ordered
// shutdown is in StopEngine. A type other than the two known ones leaves all four null while
// engine_type_ still records it, and StartEngine then logs that type and returns.
void VoipLumoraImpl::ResetEngine() {
  channel_.reset();
  audio_device_.reset();
  video_device_.reset();
  video_render_.reset();
  engine_type_ = 0;
  const int32_t type = GetMeetingInfo()->engine_type;
  imeeting::MeetingEngine engine;
  if (type == kEngineTypeLumora)
    engine = CreateEngine(imeeting::kMeetingTypeLumora);
  else if (type == kEngineTypeSiblingAv)
    engine = CreateEngine(imeeting::kMeetingTypeRkv);
  channel_ = engine.channel;
  audio_device_ = engine.audio_device;
  video_device_ = engine.video_device;
  video_render_ = engine.render;
  engine_type_ = type;
}

// Needs the parts made by ResetEngine. The order matters: startup, then the callbacks, so that the
// result of the join finds a receiver, then the join, and only then the audio device.
void VoipLumoraImpl::StartEngine(const rkv::SCEnterVoiceRoomResp& reply) {
  if (!channel_) {
    LOG(ERROR) << "StartEngine: no engine for type " << engine_type_;
    return;
  }
  // The config is a local of this block handed over by pointer, so it exists only for the duration
  // of the Startup call.
  if (engine_type_ == kEngineTypeSiblingAv) {
    imeeting::IMeetingChannel::RkvStartupConfig startup;
    startup.sdk_log_dir = rkvengine::EngineLogPath();
    startup.noise_model_log_dir = rkvengine::RnnLogPath();
    channel_->Startup(&startup);
  } else {
    channel_->Startup(nullptr);
  }
  channel_->SetCallback(this);
  if (audio_device_)
    audio_device_->SetCallback(this);
  if (video_device_)
    video_device_->SetCallback(this);
  if (video_render_)
    video_render_->SetCallback(this);

  const app_common::ProxyInfo* proxy = app_common::AppCommon::GetInstance()->GetProxyInfo();
  if (engine_type_ == kEngineTypeSiblingAv) {
    imeeting::IMeetingChannel::RkvJoinConfig config =
        imeeting::MakeRkvJoinConfig(reply.rkventermeetinginfo());
    config.config_file_path = rkvengine::DrovanConfPath();
    config.model_path = rkvengine::KznModelPath1();
    // Only a SOCKS5 proxy is handed to this engine, and by name, without resolving it; with any
    // other type the proxy fields keep their defaults.
    if (proxy && proxy->type == app_common::kProxySocks5) {
      config.proxy_kind = 1;
      config.proxy_host = proxy->server;
      config.proxy_port = static_cast<int16_t>(proxy->port);
      config.proxy_user = proxy->user_name;
      config.proxy_password = proxy->password;
    }
    channel_->Join(config);
  } else {
    imeeting::IMeetingChannel::QdxJoinConfig config = imeeting::MakeQdxJoinConfig(reply);
    config.account_id = GetAccountUuid();
    std::shared_ptr<MeetingMember> self = GetSelfMember();
    // The enter-room answer need not contain the own member; the two own ids then keep their
    // defaults.
    if (self) {
      config.own_member_id = static_cast<uint32_t>(self->MemberId());
      config.own_client_id = self->Vid();
    }
    // Every proxy type is passed on here, with the host resolved to an address. The port is cut to
    // 16 bits before it is used for the lookup, so 66616 becomes 1080 in both places.
    if (proxy) {
      config.proxy_type = proxy->type;
      config.proxy_port = static_cast<uint16_t>(proxy->port);
      config.proxy_user = proxy->user_name;
      config.proxy_password = proxy->password;
      config.proxy_host = ResolveProxyHost(proxy->server, config.proxy_port);
    }
    config.ip_stack = LocalIPStack();
    channel_->Join(config);
  }
  LOG(WARNING) << "Engine has started";
  if (audio_device_) {
    audio_device_->Startup(std::string(), std::string());
    // The microphone starts muted; unmuting is the user's.
    audio_device_->MuteInput(true);
  }
  ReportDeviceStatus();
}

// The renderer loses its callback first, so no draw events come in while the rest goes down. The
// channel keeps its callback through Leave and Shutdown, while audio and video lose theirs before
// they stop. Each part is released afterwards, so a second call finds nothing to do.
void VoipLumoraImpl::StopEngine() {
  if (video_render_) {
    video_render_->SetCallback(nullptr);
    video_render_.reset();
  }
  if (channel_) {
    channel_->Leave();
    channel_->Shutdown();
    channel_->SetCallback(nullptr);
    channel_.reset();
  }
  if (audio_device_) {
    audio_device_->SetCallback(nullptr);
    audio_device_->Shutdown();
    audio_device_.reset();
  }
  if (video_device_) {
    video_device_->SetCallback(nullptr);
    video_device_->ShutdownCamera();
    video_device_->ShutdownScreenCapture();
    video_device_.reset();
  }
}

int VoipLumoraImpl::CloseEngineStream() {
  StopEngine();
  return 0;
}

std::list<std::string> VoipLumoraImpl::GetMonitorList() {
  return video_device_ ? video_device_->GetMonitorList() : std::list<std::string>();
}

int VoipLumoraImpl::SelectScreenShare(uint64_t id, const std::string& name) {
  return video_device_ ? video_device_->SelectScreenShare(id, name) : 0;
}

// Recomputes only the microphone and camera bits and keeps the others. In the unit test an empty
// microphone list gives 1, and an empty camera list on top of it gives 3. Nothing is sent while
// the value stays the same.
void VoipLumoraImpl::ReportDeviceStatus() {
  int32_t status = device_status_ & ~(kDeviceNoMicrophone | kDeviceNoCamera);
  if (GetAudioRecordDeviceList().empty())
    status |= kDeviceNoMicrophone;
  if (GetCameraList().empty())
    status |= kDeviceNoCamera;
  LOG(WARNING) << "DeviceStatus: old: " << device_status_ << " new:" << status;
  if (status == device_status_)
    return;
  device_status_ = status;
  // The pair of -1 stands for no single device change: the unit test finds the report with the
  // status word and no scene entries.
  ReportClientSceneExt(-1, -1);
}

}  // namespace meeting
