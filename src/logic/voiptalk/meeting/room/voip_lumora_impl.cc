#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"

#include <limits>

#include "base/bind.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/room/voip_member.h"
#include "logic/voiptalk/voipsdk/talk_service.h"
#include "voip_app.pb.h"

namespace meeting {

namespace rkv = ::meeting::voipsdk::cgi::pb;
namespace vpb = ::meeting::voipsdk::pb;

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;

}  // namespace

int FailureCode(int code, int ret) {
  return ret != 0 ? ret : code;
}

VoipLumoraImpl::VoipLumoraImpl() {
  weak_this_ = weak_factory_.GetWeakPtr();
}

VoipLumoraImpl::~VoipLumoraImpl() {
  // The engine must not call back into a room that is going away.
  StopEngine();
  StopObservingTalk();
}

void VoipLumoraImpl::StopObservingTalk() {
  if (observed_talk_)
    observed_talk_->RemoveObserver(this);
  observed_talk_.reset();
}

void VoipLumoraImpl::ObserveTalk() {
  talk::TalkService* talk = delegate_ ? delegate_->GetTalkService() : nullptr;
  StopObservingTalk();
  if (!talk)
    return;
  talk->AddObserver(this);
  observed_talk_ = talk->GetWeakPtr();
}

std::string VoipLumoraImpl::CurrentGroupId() const {
  return meeting_info_ ? meeting_info_->voip_group_id : std::string();
}

void VoipLumoraImpl::SetTalkRoute(uint32_t route_id) {
  talk::TalkService* talk = delegate_ ? delegate_->GetTalkService() : nullptr;
  if (talk)
    talk->defaultRouteId_ = route_id;
}

int VoipLumoraImpl::Join(const std::string& ticket, const JoinCallback& callback) {
  if (room_status_ == kRoomAcked)
    return DoJoin(ticket, callback);
  if (room_status_ == kRoomEntering || room_status_ == kRoomJoined) {
    LOG(ERROR) << "Join room errror. [ room_status_:" << room_status_ << " ]";
    if (!callback.is_null())
      callback.Run(1, nullptr);
    return kResultBusy;
  }
  base::WeakPtr<VoipLumoraImpl> weak = weak_factory_.GetWeakPtr();
  JoinCallback after_ack = base::Bind(
      [](base::WeakPtr<VoipLumoraImpl> room, const std::string& ticket,
         const JoinCallback& callback, int code, const std::shared_ptr<MeetingInfo>&) {
        if (code != 0) {
          if (!callback.is_null())
            callback.Run(code, nullptr);
          return;
        }
        if (room)
          room->DoJoin(ticket, callback);
      },
      weak, ticket, callback);
  Ack(ticket, after_ack);
  return 0;
}

int VoipLumoraImpl::Ack(const std::string& ticket, const JoinCallback& callback) {
  model::pb::PVMergeSdkBuff parsed;
  if (!parsed.ParseFromString(ticket) || parsed.roomid() == 0) {
    // The join must end with an answer, not silence.
    LOG(ERROR) << "Ack: the ticket names no room";
    if (!callback.is_null())
      callback.Run(kResultNoRoomId, nullptr);
    return kResultNoRoomId;
  }
  rkv::CSVoiceAckReq request;
  request.set_groupid(parsed.servergroupid());
  request.set_roomid(parsed.roomid());
  request.set_roomkey(parsed.roomkey());
  vpb::SDKCMDConfig config = sdk_cmd_config_;
  config.set_route_id(parsed.routeid());
  talk::TalkService* talk = delegate_ ? delegate_->GetTalkService() : nullptr;
  if (!talk) {
    // Nothing can be sent; the caller still gets its answer.
    LOG(ERROR) << "Ack: no talk service to send with";
    if (!callback.is_null())
      callback.Run(kResultNoTalkService, nullptr);
    return 0;
  }
  SetTalkRoute(sdk_buff_.routeid());
  talk->SdkRequest<rkv::CSVoiceAckReq, rkv::SCVoiceAckResp>(
      request, rkv::Cmd_RKV_CSVoiceAckReq,
      base::Bind(&VoipLumoraImpl::OnAckResp, weak_factory_.GetWeakPtr(), parsed, config,
                 callback),
      sdk_cmd_config_, true);
  return 0;
}

void VoipLumoraImpl::OnAckResp(const model::pb::PVMergeSdkBuff& ticket,
                               const vpb::SDKCMDConfig& config,
                               const JoinCallback& callback,
                               int code,
                               const std::string& /*text*/,
                               int ret,
                               int64_t /*checked*/,
                               const rkv::SCVoiceAckResp& reply) {
  if (code != 0 || ret != 0) {
    // A late failure must not take down a room a later attempt has joined.
    if (room_status_ != kRoomIdle) {
      LOG(WARNING) << "Ack failed for a stale ticket; room kept, status:" << room_status_;
      if (!callback.is_null())
        callback.Run(FailureCode(code, ret), nullptr);
      return;
    }
    std::shared_ptr<MeetingInfo> record = meeting_info_;
    UninitRoom();
    if (!callback.is_null())
      callback.Run(FailureCode(code, ret), record);
    return;
  }
  if (room_status_ != kRoomIdle) {
    LOG(WARNING) << "Ack abondoned. Athother room exists:" << room_status_;
    // The room is not this ticket's: the caller must not wait for it.
    if (!callback.is_null())
      callback.Run(kResultBusy, nullptr);
    return;
  }
  MeetingInfo& info = *GetMeetingInfo();
  const vpb::VoiceGroupInfo& group = reply.groupinfo();
  model::pb::MeetingAppoint appoint;
  if (!appoint.ParseFromString(group.conferenceinfo().meeting_info()))
    LOG(WARNING) << "Ack: meeting description does not parse";
  info.topic = appoint.theme();
  info.begin_time_ms = appoint.begin_time() * 1000;
  info.end_time_ms = appoint.end_time() * 1000;
  info.creator = appoint.creator();
  info.engine_type = appoint.rkv_meeting_data_type() == 1 ? 2 : 1;
  LOG(WARNING) << "meeting info" << ", creator:" << info.creator
               << ", engineType:" << info.engine_type;
  // The room's group id is the appointment's: pushes, syncs and host control
  // of the room all carry this one.
  info.voip_group_id = appoint.voip_groupid();
  for (const auto& member : appoint.members())
    LOG(WARNING) << "member.member_vid():" << member.member_vid();
  if (delegate_) {
    vpb::VoiceGroupMem self;
    self.mutable_qdxmember()->set_vid(delegate_->GetSelfVid());
    self.set_status(static_cast<uint32_t>(MemberStatus::kInRoom));
    info.members[delegate_->GetSelfVid()] = std::make_shared<VoipMember>(self, true);
    LOG(WARNING) << "[voip logic] ACK cache self vid=" << self.qdxmember().vid();
  }
  info.meeting_type = appoint.b_open_video() == 1 ? 1 : 0;
  info.conference = group.conferenceinfo();
  LOG(WARNING) << "ACK resp ok." << " [ engine_type:" << info.engine_type
               << " group_id:" << info.voip_group_id << " members:" << info.members.size()
               << " ]";
  info.room_id = static_cast<uint64_t>(static_cast<int64_t>(ticket.roomid()));
  sdk_buff_ = ticket;
  sdk_cmd_config_ = config;
  InitRoom(info.engine_type);
  room_status_ = kRoomAcked;
  SyncBegin();
  if (!callback.is_null())
    callback.Run(0, meeting_info_);
}

int VoipLumoraImpl::DoJoin(const std::string& ticket, const JoinCallback& callback) {
  if (room_status_ != kRoomAcked) {
    LOG(ERROR) << "status error:" << room_status_;
    return kResultNotAcked;
  }
  model::pb::PVMergeSdkBuff parsed;
  parsed.ParseFromString(ticket);
  rkv::CSEnterVoiceRoomReq request;
  request.set_groupid(parsed.servergroupid());
  request.set_roomid(parsed.roomid());
  request.set_roomkey(parsed.roomkey());
  request.set_user_ability(2);
  if (meeting_info_)
    request.set_isvideo(meeting_info_->meeting_type);
  sdk_cmd_config_.set_route_id(sdk_buff_.routeid());
  if (!delegate_ || !delegate_->GetTalkService())
    return 0;
  room_status_ = kRoomEntering;
  SetTalkRoute(sdk_buff_.routeid());
  SendGuarded<rkv::CSEnterVoiceRoomReq, rkv::SCEnterVoiceRoomResp>(
      request, rkv::Cmd_RKV_CSEnterVoiceRoomReq,
      base::Bind(&VoipLumoraImpl::OnEnterRoomResp, base::Unretained(this), callback));
  return 0;
}

void VoipLumoraImpl::SetTalkServiceDelegate(TalkServiceDelegate* delegate) {
  delegate_ = delegate;
}

void VoipLumoraImpl::MakeDummyMeetingInfo(const voipapp::CmdInfo& command, bool /*unused*/) {
  MeetingInfo& info = *GetMeetingInfo();
  const voipapp::MeetingInfo& launch = command.meeting_info();
  info.topic = launch.topic();
  if (launch.has_default_video_mode())
    info.meeting_type = launch.default_video_mode() == 1 ? 1 : 0;
  if (launch.has_open_video())
    info.camera_off = !launch.open_video();
  if (launch.has_conversation_id())
    info.conversation_id = launch.conversation_id();
  if (launch.has_meeting_type())
    info.start_now = launch.meeting_type() == 1;
  if (launch.has_creator_id())
    info.creator = launch.creator_id();
  std::vector<uint64_t> vids;
  for (uint64_t vid : launch.vid_list()) {
    LOG(WARNING) << "MakeDummyMeetingInfo vid:" << vid;
    vids.push_back(vid);
  }
  for (uint64_t vid : launch.hcv_idlist()) {
    LOG(WARNING) << "MakeDummyMeetingInfo hcvvid:" << vid;
    vids.push_back(vid);
  }
  RefreshLumoraUserInfo(vids, false);
}

void VoipLumoraImpl::RefreshLumoraUserInfo(const std::vector<uint64_t>& vids, bool notify) {
  const std::string conversation_id = GetMeetingInfo()->conversation_id;
  FetchLumoraUserInfoThroIPC(vids, conversation_id,
                             base::Bind(&VoipLumoraImpl::OnLumoraUserInfo,
                                        weak_factory_.GetWeakPtr(), notify, vids));
}

void VoipLumoraImpl::OnLumoraUserInfo(bool notify,
                                      const std::vector<uint64_t>& vids,
                                      const LumoraUserInfoList& records) {
  if (!notify)
    return;
  if (meeting_info_) {
    for (const auto& record : records) {
      auto it = meeting_info_->members.find(record->vid);
      if (it == meeting_info_->members.end() || !it->second)
        continue;
      it->second->listeners().NotifyObservers(&MemberListener::OnLumoraMemberInfoChanged,
                                              *record);
    }
  }
  if (delegate_)
    delegate_->OnLumoraMemberInfoReady(vids);
}

void VoipLumoraImpl::OnEnterRoomResp(const JoinCallback& callback,
                                     int code,
                                     const std::string& /*text*/,
                                     int ret,
                                     int64_t /*checked*/,
                                     const rkv::SCEnterVoiceRoomResp& reply) {
  if (code != 0 || ret != 0) {
    std::shared_ptr<MeetingInfo> record = meeting_info_;
    Leave(kExitReasonException, LeaveCallback());
    if (!callback.is_null())
      callback.Run(FailureCode(code, ret), record);
    return;
  }
  room_status_ = kRoomJoined;
  HandleMemberChanged(reply.members());
  rkv::MsgGnzVoiceGroupChg change;
  change.set_groupid(reply.groupid());
  change.set_roomid(reply.roomid());
  change.set_roomkey(reply.roomkey());
  if (reply.has_groupinfo())
    *change.mutable_groupinfo() = reply.groupinfo();
  HandleRoomGroupChangeMsg(change, true);
  if (delegate_)
    delegate_->OnGroupChanged();
  GetMeetingInfo()->room_info_sync_seq = 0;
  DoSync();
  SyncBegin();
  StartHello();
  StartEngine(reply);
  if (!callback.is_null())
    callback.Run(0, meeting_info_);
}

void VoipLumoraImpl::SyncBegin() {
  if (room_status_ == kRoomIdle || sync_timer_.IsRunning())
    return;
  int64_t seconds = SyncMemberFreqSetting();
  if (seconds <= 0)
    seconds = kDefaultSyncPeriodSeconds;
  const int64_t max_seconds =
      std::numeric_limits<int64_t>::max() / kMicrosecondsPerSecond;
  if (seconds > max_seconds)
    seconds = max_seconds;
  sync_timer_.Start(FROM_HERE, base::TimeDelta::FromSeconds(seconds),
                    base::Bind(&VoipLumoraImpl::DoSync, base::Unretained(this)));
}

int64_t VoipLumoraImpl::SyncMemberFreqSetting() const {
  talk::TalkService* talk = delegate_ ? delegate_->GetTalkService() : nullptr;
  return talk ? talk->GetCorpConfigInt64ValueByKey("sync_meeting_member_freq") : 0;
}

void VoipLumoraImpl::DoSync() {
  if (room_status_ == kRoomIdle) {
    LOG(WARNING) << "DoSync return, because room_status_:" << room_status_;
    return;
  }
  MeetingInfo& info = *GetMeetingInfo();
  LOG(INFO) << "DoSync: room_info_sync_seq:" << info.room_info_sync_seq
            << " member_list_sync_seq:" << info.member_list_sync_seq;
  rkv::CSVoiceSyncMemberReq request;
  request.set_groupid(info.voip_group_id);
  request.set_seq(info.member_list_sync_seq);
  request.set_grp_seq(info.room_info_sync_seq);
  SendGuarded<rkv::CSVoiceSyncMemberReq, rkv::SCVoiceSyncMemberResp>(
      request, rkv::Cmd_RKV_CSVoiceSyncMemberReq,
      base::Bind(&VoipLumoraImpl::OnSyncResp, base::Unretained(this)));
}

void VoipLumoraImpl::OnSyncResp(int code,
                                const std::string& /*text*/,
                                int ret,
                                int64_t /*checked*/,
                                const rkv::SCVoiceSyncMemberResp& reply) {
  if (code != 0 || ret != 0 || !meeting_info_ || room_status_ == kRoomIdle)
    return;
  LOG(INFO) << "[VoipLumoraImpl::OnSyncResp]cur_max_group_seq：" << reply.cur_max_group_seq()
            << " member_list_sync_seq:" << reply.cur_maxseq();
  if (meeting_info_->member_list_sync_seq < reply.cur_maxseq()) {
    meeting_info_->member_list_sync_seq = reply.cur_maxseq();
    HandleMemberChanged(reply.list().grpmemlist());
  }
  HandleRoomGroupChangeMsg(reply.has_groupchg() ? reply.groupchg() : rkv::MsgGnzVoiceGroupChg(),
                           true);
  if (reply.continueflag() == 1)
    DoSync();
}

void VoipLumoraImpl::StartHello() {
  const uint64_t self_vid = delegate_ ? delegate_->GetSelfVid() : 0;
  if (room_status_ != kRoomJoined || !channel_ || !delegate_ || !meeting_info_ ||
      meeting_info_->members.count(self_vid) == 0 || sdk_buff_.roomid() == 0) {
    LOG(WARNING) << "StartHello room_status_ is not joined:" << room_status_;
    return;
  }
  LOG(INFO) << "Hello " << sdk_buff_.servergroupid();
  channel_->SetAppEngineData();
  rkv::CSVoiceRoomHelloReq request;
  request.set_groupid(sdk_buff_.servergroupid());
  request.set_roomid(sdk_buff_.roomid());
  request.set_roomkey(sdk_buff_.roomkey());
  request.set_memberid(meeting_info_->members[self_vid]->MemberId());
  request.set_calldata(1);
  void* report = nullptr;
  int report_length = 0;
  if (channel_->GetQosReportForWin(&report, &report_length) == 0 && report && report_length > 0)
    request.set_enginereport(static_cast<const char*>(report), static_cast<size_t>(report_length));
  ++hellos_in_flight_;
  SendGuarded<rkv::CSVoiceRoomHelloReq, rkv::SCVoiceRoomHelloResp>(
      request, rkv::Cmd_RKV_CSVoiceRoomHelloReq,
      base::Bind(&VoipLumoraImpl::OnHelloResp, base::Unretained(this)));
  hello_timer_.Start(FROM_HERE, base::TimeDelta::FromSeconds(kHelloPeriodSeconds),
                     base::Bind(&VoipLumoraImpl::OnHeartTimerFired, base::Unretained(this)));
  if (!hello_timeout_timer_.IsRunning()) {
    hello_timeout_timer_.Start(
        FROM_HERE, base::TimeDelta::FromSeconds(kHelloTimeoutSeconds),
        base::Bind(&VoipLumoraImpl::OnHeartTimerTimeoutFired, base::Unretained(this)));
  }
  if (!link_watch_timer_.IsRunning() && !link_lost_) {
    link_watch_timer_.Start(FROM_HERE, base::TimeDelta::FromSeconds(kLinkLostSeconds),
                            base::Bind(&VoipLumoraImpl::OnLinkWatchFired, base::Unretained(this)));
  }
}

void VoipLumoraImpl::OnHelloResp(int code,
                                 const std::string& /*text*/,
                                 int ret,
                                 int64_t /*checked*/,
                                 const rkv::SCVoiceRoomHelloResp& /*reply*/) {
  --hellos_in_flight_;
  if (code != 0) {
    // The transport gave up on this hello after its retries.
    ReportSignallingLink(false);
    return;
  }
  // Answered, whatever the server's result: the link holds.
  link_watch_timer_.Start(FROM_HERE, base::TimeDelta::FromSeconds(kLinkLostSeconds),
                          base::Bind(&VoipLumoraImpl::OnLinkWatchFired, base::Unretained(this)));
  ReportSignallingLink(true);
  if (ret != 0)
    return;
  hello_timeout_timer_.Start(
      FROM_HERE, base::TimeDelta::FromSeconds(kHelloTimeoutSeconds),
      base::Bind(&VoipLumoraImpl::OnHeartTimerTimeoutFired, base::Unretained(this)));
}

void VoipLumoraImpl::OnHeartTimerFired() {
  LOG(INFO) << "VoipLumoraImpl::OnHeartTimerFired";
  StartHello();
  if (room_status_ == kRoomJoined && delegate_ && delegate_->GetTalkService())
    delegate_->GetTalkService()->DoSync();
}

void VoipLumoraImpl::OnLinkWatchFired() {
  if (room_status_ == kRoomJoined)
    ReportSignallingLink(false);
}

void VoipLumoraImpl::ReportSignallingLink(bool connected) {
  if (link_lost_ == !connected)
    return;
  link_lost_ = !connected;
  LOG(WARNING) << "VoipLumoraImpl signalling link " << (connected ? "back" : "lost");
  if (delegate_ && room_status_ == kRoomJoined)
    delegate_->OnSignallingLinkChanged(connected);
}

void VoipLumoraImpl::OnHeartTimerTimeoutFired() {
  if (delegate_ && room_status_ == kRoomJoined && meeting_info_)
    delegate_->OnError(kErrorHelloTimeout);
}

int VoipLumoraImpl::Leave(int reason, const LeaveCallback& callback) {
  if (!meeting_info_ || !delegate_ || room_status_ == kRoomIdle)
    return kResultBusy;
  rkv::CSExitVoiceRoomReq request;
  request.set_groupid(sdk_buff_.servergroupid());
  request.set_roomid(sdk_buff_.roomid());
  request.set_roomkey(sdk_buff_.roomkey());
  request.set_reason(reason != 0 ? reason : kExitReasonDefault);
  StopObservingTalk();
  talk::TalkService* talk = delegate_->GetTalkService();
  if (talk) {
    // The room is torn down before the answer arrives, so the answer is
    // bound to the room alone, not to its (then cleared) group id.
    talk->SdkRequest<rkv::CSExitVoiceRoomReq, rkv::SCExitVoiceRoomResp>(
        request, rkv::Cmd_RKV_CSExitVoiceRoomReq,
        base::Bind(&VoipLumoraImpl::OnExitResp, weak_factory_.GetWeakPtr(), callback),
        sdk_cmd_config_, true);
  }
  UninitRoom();
  return 0;
}

void VoipLumoraImpl::OnExitResp(const LeaveCallback& callback,
                                int code,
                                const std::string& /*text*/,
                                int ret,
                                int64_t /*checked*/,
                                const rkv::SCExitVoiceRoomResp& /*reply*/) {
  if (!callback.is_null())
    callback.Run(code != 0 || ret != 0 ? FailureCode(code, ret) : 0);
}

void VoipLumoraImpl::UninitRoom() {
  StopEngine();
  sdk_buff_.Clear();
  meeting_info_.reset();
  engine_id_index_.Clear();
  room_status_ = kRoomIdle;
  hello_timer_.Stop();
  hello_timeout_timer_.Stop();
  link_watch_timer_.Stop();
  link_lost_ = false;
  ResetShareState();
  streamid_vid_.clear();
  old_video_watch_set_.clear();
  self_member_synced_ = false;
  engine_joined_ = false;
  subscription_seq_ = 1;
  lumora_engine_request_big_vid_set_.clear();
  lumora_engine_request_small_vid_set_.clear();
  requested_screen_vid_ = 0;
  device_status_ = 0;
  sync_timer_.Stop();
  camera_open_ = false;
  audio_open_ = false;
  on_stage_members_count_ = 0;
}

void VoipLumoraImpl::SelfMemberSyncOK() {
  if (delegate_ && engine_joined_ && !self_member_synced_) {
    LOG(INFO) << "SelfMemberSyncOK";
    delegate_->OnEngineReady();
  }
  self_member_synced_ = true;
}

int VoipLumoraImpl::ReportClientSceneExt(int scene_ext_type, int scene_ext_status) {
  if (!meeting_info_ || !delegate_ || room_status_ == kRoomIdle)
    return kResultBusy;
  rkv::CSVoiceClientSceneReportReq request;
  request.set_groupid(sdk_buff_.servergroupid());
  request.set_roomid(sdk_buff_.roomid());
  request.set_roomkey(sdk_buff_.roomkey());
  auto* self = dynamic_cast<VoipMember*>(GetSelfMember().get());
  if (self)
    request.set_membersession(self->group_member.membersession());
  request.set_device_abnormal_status(static_cast<uint64_t>(device_status_));
  if (scene_ext_type >= 0) {
    vpb::VoiceClientSceneExt* entry = request.add_clientsceneextlist();
    entry->set_sceneexttype(scene_ext_type);
    entry->set_sceneextstatus(scene_ext_status);
  }
  SendGuarded<rkv::CSVoiceClientSceneReportReq, rkv::SCVoiceClientSceneReportResp>(
      request, rkv::Cmd_RKV_CSVoiceClientSceneReportReq,
      base::Bind(&VoipLumoraImpl::OnClientSceneReportResp, base::Unretained(this)));
  return 0;
}

void VoipLumoraImpl::OnClientSceneReportResp(int,
                                             const std::string&,
                                             int ret,
                                             int64_t,
                                             const rkv::SCVoiceClientSceneReportResp&) {
  LOG(WARNING) << "SCVoiceClientSceneReportResp:" << ret;
}

bool VoipLumoraImpl::IsSelfAudioMuteOnServer() {
  auto* self = dynamic_cast<VoipMember*>(GetSelfMember().get());
  if (!self)
    return false;
  switch (self->ConferenceAbility()) {
    case 1:
      return false;
    case 0:
      return true;
    case 2:
      for (const vpb::VoiceClientSceneExt& entry : self->group_member.clientsceneextlist()) {
        if (entry.sceneexttype() == 10)
          return entry.sceneextstatus() != 1;
      }
      return true;
    default:
      return true;
  }
}

bool VoipLumoraImpl::IsSelfCameraOpenOnServer() {
  auto* self = dynamic_cast<VoipMember*>(GetSelfMember().get());
  if (!self || self->ConferenceAbility() == 0)
    return false;
  for (const vpb::VoiceClientSceneExt& entry : self->group_member.clientsceneextlist()) {
    LOG(INFO) << "vid:" << self->Vid() << "sceneexttype:" << entry.sceneexttype()
              << " sceneextstatus:" << entry.sceneextstatus();
    if (entry.sceneexttype() == 3)
      return entry.sceneextstatus() == 1;
  }
  return false;
}

std::shared_ptr<MeetingMember> VoipLumoraImpl::GetMemberWithUuid(uint32_t uuid) {
  if (meeting_info_) {
    for (const auto& entry : meeting_info_->members) {
      if (entry.second && entry.second->Uuid() == uuid)
        return entry.second;
    }
  }
  return nullptr;
}

std::shared_ptr<MeetingMember> VoipLumoraImpl::GetMemberWithMemberId(uint32_t member_id) {
  if (meeting_info_) {
    for (const auto& entry : meeting_info_->members) {
      if (entry.second && static_cast<uint32_t>(entry.second->MemberId()) == member_id)
        return entry.second;
    }
  }
  return nullptr;
}

uint64_t VoipLumoraImpl::GetEngineIdByVid(uint64_t vid) {
  if (!meeting_info_)
    return 0;
  auto it = meeting_info_->members.find(vid);
  if (it == meeting_info_->members.end() || !it->second)
    return 0;
  return it->second->EngineId(static_cast<EngineType>(engine_type_));
}

uint64_t VoipLumoraImpl::GetVidByEngineId(uint64_t engine_id) {
  if (!meeting_info_)
    return 0;
  return engine_id_index_.Find(meeting_info_->members, engine_type_, engine_id);
}

uint32_t VoipLumoraImpl::GetAccountUuid() {
  talk::TalkService* talk = delegate_ ? delegate_->GetTalkService() : nullptr;
  const talk::TalkService::TalkAccounInfo* account = talk ? talk->GetAccountInfo() : nullptr;
  return account ? account->uuin() : 0;
}

std::shared_ptr<MeetingMember> VoipLumoraImpl::GetSelfMember() {
  return delegate_ ? GetMemberWithVid(delegate_->GetSelfVid()) : nullptr;
}

std::shared_ptr<MeetingMember> VoipLumoraImpl::GetMemberWithVid(uint64_t vid) {
  if (meeting_info_) {
    auto it = meeting_info_->members.find(vid);
    if (it != meeting_info_->members.end())
      return it->second;
  }
  LOG(INFO) << "[voip logic] GetMemberWithVid vid=" << vid;
  return nullptr;
}

}  // namespace meeting
