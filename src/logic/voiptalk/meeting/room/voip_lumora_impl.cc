#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"

#include "base/bind.h"
#include "base/logging.h"
#include "voip_app.pb.h"

namespace meeting {

VoipLumoraImpl::VoipLumoraImpl() = default;
VoipLumoraImpl::~VoipLumoraImpl() = default;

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

}  // namespace meeting
