// What the room does with the talk service's pushes and, once an engine
// runs, with the engine's callbacks.

#include "base/bind.h"
#include "base/logging.h"
#include "common/lumora_thread.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "logic/voiptalk/meeting/room/voip_member.h"

namespace meeting {

namespace rkv = ::meeting::voipsdk::cgi::pb;

namespace {

// Pushed message types the room handles, in the order it handles them.
constexpr uint32_t kMsgGroupChange = rkv::EM_MSG_MV_VOICEGROUP_CHG;
constexpr uint32_t kMsgConvertFinished = rkv::EM_MSG_DSConvertFinishedNotify;
constexpr uint32_t kMsgShareOps = rkv::EM_MSG_ShareDocOps;
constexpr uint32_t kMsgShareState = rkv::EM_MSG_ShareDocState;

// Returns a pointer into the caller's map, so it holds only as long as that map does. Null means
// the push has no entry for the type; an entry with an empty vector gives a valid pointer and a
// loop that runs zero times.
const std::vector<rkv::ZhmMsgItem>* ItemsOf(
    const std::map<uint32_t, std::vector<rkv::ZhmMsgItem>>& by_type, uint32_t type) {
  auto it = by_type.find(type);
  return it == by_type.end() ? nullptr : &it->second;
}

}  // namespace

// Each type is looked up by its key, so handling follows the order of the blocks below and not the
// map's numeric order: in the unit test a push with types 8, 31, 32 and 43 is handled as 8, 43,
// 32, 31. A type without a block is left unread. An item that fails to parse is dropped alone and
// the rest of its list still runs.
void VoipLumoraImpl::OnVOIPSDKNewMessage(
    const std::map<uint32_t, std::vector<rkv::ZhmMsgItem>>& by_type) {
  // The whole push is dropped, not queued, while the room is in any state other than joined.
  if (room_status_ != kRoomJoined) {
    LOG(WARNING) << "ignore new message for room status not joined:" << room_status_;
    return;
  }
  // Holding the shared pointer keeps this info object alive while the handlers below run, and
  // every group id check in this push compares against the same object.
  const std::shared_ptr<MeetingInfo> info = GetMeetingInfo();
  if (const auto* items = ItemsOf(by_type, kMsgGroupChange)) {
    for (const rkv::ZhmMsgItem& item : *items) {
      rkv::MsgGnzVoiceGroupChg change;
      if (!change.ParseFromString(item.msgdata()) || change.groupid() != info->voip_group_id)
        continue;
      // Both comparisons need the values from before the change, since the handler can store the
      // new conference and sequence in info. Taken after the handler, the old and new values would
      // look the same and the delegate would hear nothing.
      const bool conference_changed = info->conference.SerializeAsString() !=
                                      change.groupinfo().conferenceinfo().SerializeAsString();
      const uint64_t kept_seq = info->room_info_sync_seq;
      HandleRoomGroupChangeMsg(change, false);
      // Told only for a strictly higher sequence with different conference bytes. With 5 kept, an
      // incoming 5 is not told even if the conference differs, and an incoming 6 is not told if
      // the conference is the same.
      if (change.groupinfo().store_seq() > kept_seq && conference_changed &&
          IsCurrentRoom(change.groupid(), change.roomid(), change.roomkey()) && delegate_) {
        delegate_->OnGroupChanged();
      }
    }
  }
  // Unlike the other three types, these notices are not matched against the room's group; each one
  // that parses goes to the handler.
  if (const auto* items = ItemsOf(by_type, kMsgConvertFinished)) {
    for (const rkv::ZhmMsgItem& item : *items) {
      rkv::DSConvertFinishedNotify notify;
      if (notify.ParseFromString(item.msgdata()))
        HandleShareDocConvertResultMsg(notify);
    }
  }
  if (const auto* items = ItemsOf(by_type, kMsgShareOps)) {
    for (const rkv::ZhmMsgItem& item : *items) {
      rkv::MsgShareDocOps ops;
      if (ops.ParseFromString(item.msgdata()) && ops.groupinfo().groupid() == info->voip_group_id)
        HandleShareOperationMsg(ops);
    }
  }
  if (const auto* items = ItemsOf(by_type, kMsgShareState)) {
    for (const rkv::ZhmMsgItem& item : *items) {
      rkv::MsgShareDocState state;
      if (state.ParseFromString(item.msgdata()) &&
          state.groupinfo().groupid() == info->voip_group_id) {
        // Cleared before the handler as well, so whatever runs inside it already finds the flag
        // down.
        accept_express_box_ = false;
        HandleShareStateMsg(state);
        // The handler's own reset must not reopen the door to an older
        // snapshot of the group information.
        accept_express_box_ = false;
      }
    }
  }
}

void VoipLumoraImpl::OnVOIPSDKRkvSync() {
  DoSync();
}

// Runs the task at once when already on the UI thread, so such a call overtakes tasks still
// waiting in the queue. Otherwise the task is posted and the weak pointer is tested when its turn
// comes. That test is what allows callers to bind base::Unretained(this): once the room is gone,
// the posted task is dropped without touching it.
void VoipLumoraImpl::RunOnRoomThread(const base::Closure& task) {
  if (LumoraThread::CurrentlyOn(LumoraThread::UI)) {
    task.Run();
    return;
  }
  // weak_this_ was made on thread 0 and is only checked there.
  LumoraThread::PostTask(
      LumoraThread::UI, FROM_HERE,
      base::Bind([](const base::WeakPtr<VoipLumoraImpl>& room,
                    const base::Closure& task) {
        if (room)
          task.Run();
      },
                 weak_this_, task));
}

// May be raised on an engine thread, in which case it posts itself to the UI thread, so everything
// below the first check touches room state on that thread only.
void VoipLumoraImpl::OnJoinSuccess() {
  if (!LumoraThread::CurrentlyOn(LumoraThread::UI)) {
    RunOnRoomThread(base::Bind(&VoipLumoraImpl::OnJoinSuccess, base::Unretained(this)));
    return;
  }
  if (video_device_)
    video_device_->EnableLowLight(true);
  // The engine's join and the own member's record can come in either order. engine_joined_ still
  // holds its old value here, so a repeated callback does not announce again. If the record is not
  // there yet, nothing is announced now, and the flag set below records that the engine's half is
  // done.
  if (delegate_ && self_member_synced_ && !engine_joined_) {
    LOG(WARNING) << "On Engine JoinSuccess";
    delegate_->OnEngineReady();
  }
  engine_joined_ = true;
  // Not limited to the first callback: each join success renews the video subscriptions for this
  // engine type.
  if (engine_type_ == kEngineTypeLumora)
    UpdateRequestVideosForLumoraEngine();
}

void VoipLumoraImpl::OnError(int code) {
  LOG(WARNING) << "On Engine Error " << code;
}

void VoipLumoraImpl::OnReport(const std::string& /*report*/, uint64_t /*value*/) {}

void VoipLumoraImpl::OnNetworkState(uint64_t /*member_id*/, int /*state*/) {}

// Bind stores its own copy of the report text, so the posted task does not depend on the engine's
// string outliving this call. The numeric value is not passed on.
void VoipLumoraImpl::OnReportRecv(const std::string& report, uint64_t /*value*/) {
  RunOnRoomThread(base::Bind(&VoipLumoraImpl::VoipReport, base::Unretained(this),
                             kReportEngineRecv, report));
}

void VoipLumoraImpl::OnReportSend(const std::string& report) {
  RunOnRoomThread(base::Bind(&VoipLumoraImpl::VoipReport, base::Unretained(this),
                             kReportEngineSend, report));
}

void VoipLumoraImpl::OnReportChannel(const std::string& report) {
  RunOnRoomThread(base::Bind(&VoipLumoraImpl::VoipReport, base::Unretained(this),
                             kReportEngineChannel, report));
}

// Sends one report item per call. The key is the action id as decimal text and the value joins the
// server group id and the engine's text: with group "srv-group" and text "x" it becomes
// "3%srv-group,x". Without a delegate the report is dropped.
void VoipLumoraImpl::VoipReport(int action_id, const std::string& engine_text) {
  if (!delegate_)
    return;
  rkv::CSClientReportReq request;
  rkv::ReportItem* item = request.add_reportlist();
  item->set_reportkey(std::to_string(action_id));
  item->set_reportvalue("3%" + sdk_buff_.servergroupid() + "," + engine_text);
  SendGuarded<rkv::CSClientReportReq, rkv::SCClientReportResp>(
      request, rkv::Cmd_CSClientReportReq,
      base::Bind(&VoipLumoraImpl::OnVoipReportResp, base::Unretained(this)));
}

// The outcome is only logged; a failed report is not sent again from here.
void VoipLumoraImpl::OnVoipReportResp(int code,
                                      const std::string&,
                                      int ret,
                                      int64_t,
                                      const rkv::SCClientReportResp&) {
  LOG(WARNING) << "VoipReport resp errorcode:" << code << " svrErr:" << ret;
}

void VoipLumoraImpl::OnRecvAudio(uint64_t /*member_id*/) {}

// Common path of the render callbacks: stream id to vid through streamid_vid_, vid to member
// through the meeting's member list, then the event with the member and its video kind. A stream
// that was never registered ends silently; missing_log is used only when the stream is known but
// its member is not, and may be null for no log.
void VoipLumoraImpl::NotifyRender(const std::string& stream_id,
                                  const char* missing_log,
                                  const base::Callback<void(MeetingMember*, VideoType)>& event) {
  auto it = streamid_vid_.find(stream_id);
  if (it == streamid_vid_.end())
    return;
  // The shared pointer keeps the member alive while its listeners run, even if one of them causes
  // it to be removed from the list.
  std::shared_ptr<MeetingMember> member;
  if (meeting_info_) {
    auto found = meeting_info_->members.find(it->second);
    if (found != meeting_info_->members.end())
      member = found->second;
  }
  if (!member) {
    if (missing_log)
      LOG(WARNING) << missing_log << stream_id;
    return;
  }
  // Only an exact match with the member's screen stream counts as screen; any other stream
  // registered for the member is taken as camera.
  const VideoType kind =
      stream_id == member->ScreenStreamId() ? VideoType::kScreen : VideoType::kCamera;
  event.Run(member.get(), kind);
}

// The id is copied into a string before the possible thread change, because the posted task must
// not read the engine's pointer later. Null becomes an empty string, as std::string cannot be
// built from null.
void VoipLumoraImpl::OnD2DRedraw(const char* stream_id) {
  const std::string id = stream_id ? stream_id : "";
  RunOnRoomThread(base::Bind(
      &VoipLumoraImpl::NotifyRender, base::Unretained(this), id,
      "[observer] OnD2DRedraw member not found stream_id == ",
      base::Bind([](MeetingMember* member, VideoType kind) {
        member->listeners().NotifyObservers(&MemberListener::OnD2DRedraw, kind);
      })));
}

// The inner callback has the id bound as its first argument, which leaves the member and the kind
// for NotifyRender to supply. The other draw callbacks work the same way, without the id where
// they do not log it.
void VoipLumoraImpl::OnDrawBegin(const char* stream_id, const char* /*extra*/) {
  const std::string id = stream_id ? stream_id : "";
  RunOnRoomThread(base::Bind(
      &VoipLumoraImpl::NotifyRender, base::Unretained(this), id,
      "[observer] OnDrawBegin member not found stream_id == ",
      base::Bind(
          [](const std::string& id, MeetingMember* member, VideoType kind) {
            LOG(WARNING) << "[observer] OnDrawBegin BEGIN stream_id == " << id;
            member->listeners().NotifyObservers(&MemberListener::OnDrawBegin, kind);
          },
          id)));
}

void VoipLumoraImpl::OnDrawEnd(const char* stream_id, const char* /*extra*/) {
  const std::string id = stream_id ? stream_id : "";
  RunOnRoomThread(base::Bind(
      &VoipLumoraImpl::NotifyRender, base::Unretained(this), id,
      "[observer] OnDrawEnd member not found stream_id == ",
      base::Bind([](MeetingMember* member, VideoType kind) {
        member->listeners().NotifyObservers(&MemberListener::OnDrawEnd, kind);
      })));
}

// Passes null for the log text, so a size change for a missing member leaves no trace. Listeners
// receive width and height but not the video kind.
void VoipLumoraImpl::OnVideoSizeChange(const char* stream_id,
                                       const char* /*extra*/,
                                       int width,
                                       int height) {
  const std::string id = stream_id ? stream_id : "";
  RunOnRoomThread(base::Bind(
      &VoipLumoraImpl::NotifyRender, base::Unretained(this), id, nullptr,
      base::Bind(
          [](const std::string& id, int width, int height, MeetingMember* member, VideoType) {
            LOG(WARNING) << "[observer] OnVideoSizeChange BEGIN stream_id == " << id;
            member->listeners().NotifyObservers(&MemberListener::OnVideoSizeChange, width,
                                                height);
            LOG(WARNING) << "[observer] OnVideoSizeChange END stream_id == " << id;
          },
          id, width, height)));
}

}  // namespace meeting
