// Video of the room: the subscription of remote videos and the engine's
// stream reports.

#include "base/bind.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "logic/voiptalk/meeting/room/voip_member.h"

namespace meeting {

namespace rkv = ::meeting::voipsdk::cgi::pb;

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
               << " lumora_engine_request_screen_vid_: " << lumora_engine_request_screen_vid_;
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
  LOG(WARNING) << "lumora_engine_request_screen_vid_:" << lumora_engine_request_screen_vid_;
  if (lumora_engine_request_screen_vid_ != 0) {
    if (VoipMember* sharer = FindVoipMember(lumora_engine_request_screen_vid_)) {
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

int VoipLumoraImpl::RequestCameraVideo(uint64_t /*vid*/, int /*size*/) {
  return -1;  // no video device yet
}

}  // namespace meeting
