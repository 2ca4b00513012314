// Video of the room: the subscription of remote videos and the engine's
// stream reports.

#include "base/bind.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "common/lumora_thread.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "logic/voiptalk/meeting/room/voip_member.h"

namespace meeting {

namespace rkv = ::meeting::voipsdk::cgi::pb;

namespace {

using SizeType = imeeting::IMeetingVideoDevice::EVideoStreamSizeType;

// Screen streams carry this prefix; any other stream is a camera's.
constexpr char kScreenStreamPrefix[] = "sub-video";
// Senders whose camera picture is fitted whole: the phone clients and the
// mini program.
constexpr int32_t kPlatformAndroid = 1406;
constexpr int32_t kPlatformIos = 1407;
constexpr int32_t kPlatformMiniProgram = 1412;
// OnVideoStreamUpdate's state of a stream that runs.
constexpr int kStreamStateRunning = 2;

bool IsScreenStream(const std::string& stream_id) {
  return base::StartsWith(stream_id, kScreenStreamPrefix, base::CompareCase::SENSITIVE);
}

}  // namespace

int VoipLumoraImpl::RequestVideos(std::vector<uint64_t> small_vids, std::vector<uint64_t> big_vids) {
  if (engine_type_ == kEngineTypeLumora)
    return RequestVideosForLumoraEngine(small_vids, big_vids);
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind(&VoipLumoraImpl::RequestVideosTask, weak_factory_.GetWeakPtr(),
                                    small_vids, big_vids));
  return 0;
}

void VoipLumoraImpl::RequestVideosTask(const std::vector<uint64_t>& small_vids,
                                       const std::vector<uint64_t>& big_vids) {
  std::set<uint64_t> changed;
  for (uint64_t vid : small_vids) {
    VoipMember* member = FindVoipMember(vid);
    if (!member) {
      LOG(WARNING) << "RequestVideos small can not get voip member for: " << vid;
    } else if (member->video_size_type != kVideoSizeSmall) {
      member->video_size_type = kVideoSizeSmall;
      changed.insert(vid);
    }
    LOG(WARNING) << "RequestVideos small:" << vid;
  }
  std::set<uint64_t> small(small_vids.begin(), small_vids.end());
  for (uint64_t vid : big_vids) {
    // A vid in both lists counts as big.
    small.erase(vid);
    VoipMember* member = FindVoipMember(vid);
    if (!member) {
      LOG(WARNING) << "RequestVideos big can not get voip member for: " << vid;
    } else if (member->video_size_type != kVideoSizeBig) {
      member->video_size_type = kVideoSizeBig;
      changed.insert(vid);
    }
    LOG(WARNING) << "RequestVideos big:" << vid;
  }
  std::set<uint64_t> wanted = small;
  wanted.insert(big_vids.begin(), big_vids.end());
  RequestVideoOnBatch(std::vector<uint64_t>(wanted.begin(), wanted.end()), changed,
                      old_video_watch_set_);
}

int VoipLumoraImpl::RequestVideoOnBatch(const std::vector<uint64_t>& wanted,
                                        const std::set<uint64_t>& changed,
                                        std::set<uint64_t>& requested) {
  const std::set<uint64_t> wanted_set(wanted.begin(), wanted.end());
  std::set<uint64_t> to_cancel;
  std::set<uint64_t> to_request = changed;
  for (uint64_t vid : requested) {
    if (wanted_set.count(vid) == 0)
      to_cancel.insert(vid);
  }
  for (uint64_t vid : wanted_set) {
    if (requested.count(vid) == 0)
      to_request.insert(vid);
  }
  for (uint64_t vid : to_request) {
    LOG(WARNING) << "will RequestCameraVideo vid:" << vid;
    VoipMember* member = FindVoipMember(vid);
    if (!member)
      continue;
    const bool open = member->IsCameraOpen();
    LOG(WARNING) << "will RequestCameraVideo IsCameraOpend:" << open;
    if (open)
      RequestCameraVideo(vid, member->video_size_type);
  }
  for (uint64_t vid : to_cancel) {
    VoipMember* member = FindVoipMember(vid);
    if (!member)
      continue;
    LOG(WARNING) << "will CancelVideo vid:" << vid;
    CancelVideo(vid, member->video_size_type);
  }
  requested = wanted_set;
  return 0;
}

int VoipLumoraImpl::RequestScreenVideo(uint64_t vid) {
  if (engine_type_ == kEngineTypeLumora) {
    requested_screen_vid_ = vid;
    UpdateRequestVideosForLumoraEngine();
    return -1;
  }
  if (!video_device_)
    return -1;
  LOG(WARNING) << "RequestScreenVideo [vid:" << vid << "]";
  return video_device_->RequestScreenVideo(GetEngineIdByVid(vid));
}

int VoipLumoraImpl::RequestVideosForLumoraEngine(const std::vector<uint64_t>& small_vids,
                                                 const std::vector<uint64_t>& big_vids) {
  lumora_engine_request_big_vid_set_ = std::set<uint64_t>(big_vids.begin(), big_vids.end());
  lumora_engine_request_small_vid_set_ = std::set<uint64_t>(small_vids.begin(), small_vids.end());
  UpdateRequestVideosForLumoraEngine();
  return 0;
}

void VoipLumoraImpl::UpdateRequestVideosForLumoraEngine() {
  const uint64_t self_vid = delegate_ ? delegate_->GetSelfVid() : 0;
  rkv::CSSubscribeLargeVideoReq request;
  request.set_groupid(sdk_buff_.servergroupid());
  request.set_roomid(sdk_buff_.roomid());
  request.set_roomkey(sdk_buff_.roomkey());
  request.set_ownerusername(std::string());
  if (VoipMember* self = FindVoipMember(self_vid))
    request.set_membersession(self->group_member.membersession());
  const uint32_t seq = subscription_seq_++;
  request.set_subseq(seq);
  LOG(WARNING) << "RequestVideosForLumoraEngine begin. seq:" << seq
               << " lumora_engine_request_big_vid_set_ size: "
               << lumora_engine_request_big_vid_set_.size()
               << " lumora_engine_request_small_vid_set_ size: "
               << lumora_engine_request_small_vid_set_.size()
               << " requested_screen_vid_: " << requested_screen_vid_;
  if (!lumora_engine_request_big_vid_set_.empty()) {
    const uint64_t vid = *lumora_engine_request_big_vid_set_.begin();
    VoipMember* member = vid != self_vid ? FindVoipMember(vid) : nullptr;
    if (member) {
      LOG(WARNING) << "RequestVideosForLumoraEngine big_set vid:" << vid
                   << " uuid:" << member->Uuid();
      request.set_owneruuid(member->Uuid());
    }
  }
  for (uint64_t vid : lumora_engine_request_small_vid_set_) {
    VoipMember* member = vid != self_vid ? FindVoipMember(vid) : nullptr;
    if (!member)
      continue;
    LOG(WARNING) << "RequestVideosForLumoraEngine small_set vid:" << vid
                 << " uuid:" << member->Uuid();
    request.add_subluuids(member->Uuid());
  }
  LOG(WARNING) << "requested_screen_vid_:" << requested_screen_vid_;
  if (requested_screen_vid_ != 0) {
    if (VoipMember* sharer = FindVoipMember(requested_screen_vid_)) {
      request.add_subluuids(sharer->Uuid());
      request.set_owneruuid(sharer->Uuid());
    }
  }
  SendGuarded<rkv::CSSubscribeLargeVideoReq, rkv::SCSubscribeLargeVideoResp>(
      request, rkv::Cmd_RKV_CSSubscribeLargeVideoReq,
      base::Bind(&VoipLumoraImpl::OnSubscribeResp, base::Unretained(this), seq));
  LOG(WARNING) << "RequestVideosForLumoraEngine end";
}

void VoipLumoraImpl::OnSubscribeResp(uint32_t sub_seq,
                                     int code,
                                     const std::string& text,
                                     int ret,
                                     int64_t /*checked*/,
                                     const rkv::SCSubscribeLargeVideoResp& /*reply*/) {
  LOG(WARNING) << "RequestVideosForLumoraEngine:" << code << " " << text << " svrErr:" << ret
               << " req subseq: " << sub_seq;
}

int VoipLumoraImpl::RequestCameraVideo(uint64_t vid, int size) {
  if (!video_device_)
    return -1;
  LOG(WARNING) << "RequestCameraVideo [vid:" << vid << " size:" << size << "]";
  return video_device_->RequestCameraVideo(GetEngineIdByVid(vid), static_cast<SizeType>(size), true);
}

int VoipLumoraImpl::CancelVideo(uint64_t vid, int size) {
  if (!video_device_)
    return -1;
  LOG(WARNING) << "CancelVideo [vid:" << vid << " size:" << size << "]";
  old_video_watch_set_.erase(vid);
  return video_device_->RequestCameraVideo(GetEngineIdByVid(vid), static_cast<SizeType>(size),
                                           false);
}

std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> VoipLumoraImpl::CreateRenderView(
    const std::string& stream_id) {
  if (!video_render_)
    return nullptr;
  LOG(WARNING) << "CreateRenderView:" << stream_id;
  DetroyRenderView(stream_id);
  std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> view =
      video_render_->CreateRenderView(stream_id);
  auto it = streamid_vid_.find(stream_id);
  const uint64_t vid = it == streamid_vid_.end() ? 0 : it->second;
  VoipMember* member = FindVoipMember(vid);
  if (!member) {
    LOG(WARNING) << "CreateRenderView:" << stream_id << " find streamid_vid_[stream_id]=" << vid
                 << "failed";
    return nullptr;
  }
  uint32_t scale = kScaleFill;
  if (IsScreenStream(stream_id)) {
    scale = kScaleFit;
  } else {
    const int32_t platform = member->group_member.platform();
    if (platform == kPlatformAndroid || platform == kPlatformIos || platform == kPlatformMiniProgram)
      scale = kScaleFit;
  }
  video_render_->SetViewScaleType(stream_id, scale);
  std::shared_ptr<MeetingMember> self = GetSelfMember();
  if (self && self->CameraStreamId() == stream_id)
    video_render_->SetMirror(stream_id, true);
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind(&VoipLumoraImpl::CheckSubscribVideo,
                                    weak_factory_.GetWeakPtr(), stream_id));
  return view;
}

void VoipLumoraImpl::DetroyRenderView(const std::string& stream_id) {
  if (!video_render_)
    return;
  LOG(WARNING) << "DetroyRenderView:" << stream_id;
  video_render_->DetroyRenderView(stream_id);
}

void VoipLumoraImpl::CheckSubscribVideo(const std::string& stream_id) {
  auto it = streamid_vid_.find(stream_id);
  if (it == streamid_vid_.end() || old_video_watch_set_.count(it->second) == 0)
    return;
  VoipMember* member = FindVoipMember(it->second);
  if (!member)
    return;
  const bool open = member->IsCameraOpen();
  LOG(WARNING) << "will CreateRenderView RequestCameraVideo IsCameraOpend:" << open;
  if (open)
    RequestCameraVideo(it->second, member->video_size_type);
}

uint64_t VoipLumoraImpl::MapStream(uint64_t engine_id, const std::string& stream_id) {
  if (!meeting_info_ || room_status_ == kRoomIdle)
    return 0;
  const uint64_t vid = GetVidByEngineId(engine_id);
  if (vid == 0)
    return 0;
  streamid_vid_[stream_id] = vid;
  LOG(WARNING) << "streamid_vid [" << stream_id << "," << vid << "]"
               << " room_status_:" << room_status_;
  return vid;
}

void VoipLumoraImpl::OnCameraVideoReceived(uint64_t engine_id, const std::string& stream_id) {
  LOG(WARNING) << "OnCameraVideoReceived:" << stream_id;
  const uint64_t vid = MapStream(engine_id, stream_id);
  if (vid == 0 || room_status_ != kRoomJoined)
    return;
  std::shared_ptr<MeetingMember> shared = meeting_info_->members[vid];
  auto* member = dynamic_cast<VoipMember*>(shared.get());
  if (!member)
    return;
  LOG(WARNING) << " camera_stream_id_:" << member->camera_stream_id
               << " self_camera_status_:" << member->camera_status;
  if (!member->is_self || !delegate_) {
    member->camera_stream_id = stream_id;
    CheckAndUpdateOthersCameraStatus(shared, true);
    return;
  }
  if (member->camera_status != VoipMember::kCameraOpening)
    return;
  member->camera_stream_id = stream_id;
  LOG(WARNING) << "On camera open success";
  member->camera_status = VoipMember::kCameraOpen;
  LOG(WARNING) << "OnCameraChanged true. vid:" << vid << " stream:" << stream_id;
  member->listeners().NotifyObservers(&MemberListener::OnCameraChanged, true);
}

void VoipLumoraImpl::OnScreenVideoReceived(uint64_t engine_id, const std::string& stream_id) {
  LOG(WARNING) << "OnScreenVideoReceived:" << engine_id << " stream:" << stream_id;
  const uint64_t vid = MapStream(engine_id, stream_id);
  if (vid == 0 || room_status_ != kRoomJoined)
    return;
  VoipMember* member = FindVoipMember(vid);
  if (!member)
    return;
  member->screen_stream_id = stream_id;
  if (member->Uuid() == share_info_.shareOwnerUuid && share_info_.state == kShareScreen) {
    member->screen_video_received = true;
    if (delegate_)
      delegate_->OnScreenShareDataReceived(vid);
  }
}

void VoipLumoraImpl::OnVideoStreamUpdate(uint64_t engine_id, const std::string& stream_id, int state) {
  LOG(WARNING) << "OnScreenVideoReceived:" << engine_id << " stream:" << stream_id;
  const uint64_t vid = MapStream(engine_id, stream_id);
  if (vid == 0 || room_status_ != kRoomJoined || state != kStreamStateRunning)
    return;
  VoipMember* member = FindVoipMember(vid);
  if (!member)
    return;
  if (IsScreenStream(stream_id))
    member->screen_stream_id = stream_id;
  else
    member->camera_stream_id = stream_id;
}

void VoipLumoraImpl::OnCameraVideoPaused(uint64_t /*engine_id*/, const std::string& stream_id) {
  LOG(WARNING) << "OnCameraVideoPaused:" << stream_id;
}

void VoipLumoraImpl::OnScreenVideoPaused(uint64_t /*engine_id*/, const std::string& /*stream_id*/) {}

void VoipLumoraImpl::OnAudioVolumeUpdate(uint64_t engine_id, int volume) {
  if (!LumoraThread::CurrentlyOn(LumoraThread::UI)) {
    RunOnRoomThread(base::Bind(&VoipLumoraImpl::OnAudioVolumeUpdate, base::Unretained(this),
                               engine_id, volume));
    return;
  }
  if (!meeting_info_ || room_status_ == kRoomIdle)
    return;
  const uint64_t vid = GetVidByEngineId(engine_id);
  if (vid == 0 || room_status_ != kRoomJoined)
    return;
  VoipMember* member = FindVoipMember(vid);
  if (!member)
    return;
  member->voice_level = static_cast<uint32_t>(volume);
  member->listeners().NotifyObservers(&MemberListener::OnVolumeChanged,
                                      static_cast<uint32_t>(volume));
}

int VoipLumoraImpl::GetOnStageMembersCount() {
  return static_cast<int>(on_stage_members_count_.load());
}

void VoipLumoraImpl::OnAudioRecordDevicesChanged(const std::vector<std::string>& devices) {
  ReportDeviceStatus();
  if (delegate_)
    delegate_->OnAudioRecordDevicesChanged(devices);
}

void VoipLumoraImpl::OnAudioPlayDevicesChanged(const std::vector<std::string>& devices) {
  ReportDeviceStatus();
  if (delegate_)
    delegate_->OnAudioPlayDevicesChanged(devices);
}

void VoipLumoraImpl::OnCameraDeviceChanged(const std::vector<std::string>& cameras) {
  ReportDeviceStatus();
  if (delegate_)
    delegate_->OnCameraDeviceChanged(cameras);
}

}  // namespace meeting
