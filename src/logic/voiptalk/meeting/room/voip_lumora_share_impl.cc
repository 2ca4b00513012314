// Sharing inside a joined room: the one share record, the own document
// share (request 351, the conversion result, page/zoom/line operations),
// the own screen share, and the share messages of the other members.
//
// The record changes only here, on client thread 0. The window hears of
// shares and errors through the delegate; errors only by OnShareError.

#include <algorithm>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/logging.h"
#include "base/time/time.h"
#include "common/lumora_thread.h"
#include "logic/voiptalk/meeting/room/share_doc_position.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "logic/voiptalk/meeting/room/voip_member.h"

namespace meeting {

namespace rkv = ::meeting::voipsdk::cgi::pb;
namespace vpb = ::meeting::voipsdk::pb;

namespace {

constexpr char kShareTag[] = "SHARE_";
// Every share message goes to the room, not to a member.
constexpr uint32_t kRoomToUuid = 90001;
// The business id of the box whose buffer holds a serialized DocShareInfo; boxes with another id
// are passed over.
constexpr int32_t kExpressBoxDocShare = 1;
constexpr int32_t kMemberJoined = 10;
// A line is sent as start x, start y, end x, end y.
constexpr int32_t kShapePositions = 4;

// Room keys admit to the room: logs show only whether one is set.
const char* MaskedKey(int64_t key) {
  return key != 0 ? "***" : "0";
}

// Works for any message with a groupinfo field that holds the room key. The key is cleared on a
// copy because the original is still needed with it. The has_groupinfo() check matters:
// mutable_groupinfo() on a message without one would create an empty group and change the logged
// text.
template <typename Message>
std::string TextWithoutRoomKey(const Message& message) {
  Message copy(message);
  if (copy.has_groupinfo())
    copy.mutable_groupinfo()->clear_roomkey();
  return copy.ShortDebugString();
}

std::string OpsText(const rkv::MsgShareDocOps& ops) {
  return TextWithoutRoomKey(ops);
}

std::string StateText(const rkv::MsgShareDocState& state) {
  return TextWithoutRoomKey(state);
}

// The room key can sit in two places here, in the state message and in the operation message, so
// each is checked and cleared by itself.
std::string DocShareInfoText(const rkv::DocShareInfo& info) {
  rkv::DocShareInfo copy(info);
  if (copy.has_statemsg() && copy.statemsg().has_groupinfo())
    copy.mutable_statemsg()->mutable_groupinfo()->clear_roomkey();
  if (copy.has_opmsgs() && copy.opmsgs().has_groupinfo())
    copy.mutable_opmsgs()->mutable_groupinfo()->clear_roomkey();
  return copy.ShortDebugString();
}

// Gives null for an empty pointer and for a member of another type, so callers test the result.
// The returned pointer is borrowed and lives only as long as the shared pointer it came from.
VoipMember* AsVoipMember(const std::shared_ptr<MeetingMember>& member) {
  return dynamic_cast<VoipMember*>(member.get());
}

}  // namespace

// Share record -------------------------------------------------------------

std::string VoipLumoraImpl::ShareInfoText() const {
  return " state:" + std::to_string(share_info_.state) +
         " docShareIdentifier :" + std::to_string(share_info_.docShareIdentifier) +
         " shareOwner:" + std::to_string(share_info_.shareOwnerUuid);
}

// Wall clock time. Besides message times it supplies docShareIdentifier, the id by which later
// answers are matched to a share.
uint64_t VoipLumoraImpl::NowMilliseconds() const {
  return static_cast<uint64_t>(base::Time::Now().ToDoubleT() * 1000);
}

// Without an own member this is 0, the value that also means "no owner" in the share record.
uint32_t VoipLumoraImpl::SelfUuid() {
  std::shared_ptr<MeetingMember> self = GetSelfMember();
  return self ? self->Uuid() : 0;
}

// 0 covers two cases: nobody shares, or the owner's uuid is known but its member is not in the
// list yet.
uint64_t VoipLumoraImpl::CurrentSharerClientVid() {
  if (share_info_.shareOwnerUuid == 0)
    return 0;
  std::shared_ptr<MeetingMember> sharer = GetMemberWithUuid(share_info_.shareOwnerUuid);
  return sharer ? sharer->Vid() : 0;
}

// Ends the share locally without telling anybody. Whatever still needs the owner, the id, the
// title or the pages has to run before this call, above all ShareDocGrouInfo(), which reads the
// record. handled_convert_ids_ is kept on purpose of later lookups, so a late conversion result of
// an ended share is still recognised.
void VoipLumoraImpl::ResetShareState() {
  share_info_ = ShareInfo();
  share_pics_.Clear();
  share_name_.clear();
  pending_share_info_.clear();
  accept_express_box_ = true;
}

// All three values must match, and only in kRoomJoined. A room entered again under the same group
// and room id but with another key counts as another room; the log then says "(other key)" without
// showing either key.
bool VoipLumoraImpl::IsCurrentRoom(const std::string& group_id, int room_id, int64_t room_key) {
  if (room_status_ != kRoomJoined) {
    LOG(WARNING) << kShareTag << " room not joined :" << room_status_;
    return false;
  }
  if (group_id == sdk_buff_.servergroupid() && room_id == sdk_buff_.roomid() &&
      room_key == sdk_buff_.roomkey()) {
    return true;
  }
  LOG(WARNING) << kShareTag << "not same room, current = [" << sdk_buff_.servergroupid() << ","
               << sdk_buff_.roomid() << "," << MaskedKey(sdk_buff_.roomkey()) << "]"
               << " checked =[" << group_id << "," << room_id << "," << MaskedKey(room_key)
               << (room_key != sdk_buff_.roomkey() ? " (other key)" : "") << "]";
  return false;
}

// Takes the owner and the conversion id from the current record, so it has to be called while the
// share it describes is still recorded. After ResetShareState() the message would no longer name
// that share.
rkv::ShareDocGroupInfo VoipLumoraImpl::ShareDocGrouInfo() {
  rkv::ShareDocGroupInfo info;
  info.set_groupid(sdk_buff_.servergroupid());
  info.set_roomid(sdk_buff_.roomid());
  info.set_roomkey(sdk_buff_.roomkey());
  info.set_shareuuid(share_info_.shareOwnerUuid);
  info.set_convertid(static_cast<int64_t>(share_info_.docShareIdentifier));
  info.set_from(1);
  return info;
}

void VoipLumoraImpl::SendShareMsg(const std::string& msg, int type) {
  // The message carries the room key: only its size is logged.
  LOG(WARNING) << "[share logic] SendShareMsg with type=" << type << " and msg=<" << msg.size()
               << " bytes>";
  rkv::ZhmMsgItem item;
  item.set_fromuuid(SelfUuid());
  item.set_touuid(kRoomToUuid);
  // The message time is in whole seconds: 1700000000123 ms becomes 1700000000, which fits the
  // 32-bit field.
  item.set_msgtime(static_cast<uint32_t>(NowMilliseconds() / 1000));
  item.set_msgtype(static_cast<uint32_t>(type));
  item.set_msgdata(msg);
  item.set_msgflags(rkv::EM_MSGF_OVERWRITE);
  item.mutable_group()->set_groupid(sdk_buff_.servergroupid());
  item.mutable_group()->set_roomid(sdk_buff_.roomid());
  // Without a delegate or a talk service the message is dropped. Callers get no result and carry
  // on with their local state.
  talk::TalkService* talk = delegate_ ? delegate_->GetTalkService() : nullptr;
  if (!talk)
    return;
  talk->SendMsg(std::vector<rkv::ZhmMsgItem>{item});
}

// Leaves the share record alone. It is meant for errors about an attempt that did not replace the
// running share; NotifyShareDocError() is the variant that also clears the record.
void VoipLumoraImpl::ReportShareError(int code, const std::string& msg) {
  LOG(WARNING) << kShareTag << " NotifyShareDocError errorCode:" << code;
  if (delegate_)
    delegate_->OnShareError(code, msg);
}

void VoipLumoraImpl::NotifyShareDocError(int code, const std::string& msg) {
  // The record is cleared before the window hears of the error, so a share started from within
  // OnShareError is not wiped afterwards.
  ResetShareState();
  ReportShareError(code, msg);
}

bool VoipLumoraImpl::SharedByOtherMember() {
  // Owner 0 means nobody. With own uuid 88, owner 0 and owner 88 give false and owner 99 gives
  // true. The state is not looked at, so an owner remembered from a box whose sharer is still
  // unknown counts too.
  return share_info_.shareOwnerUuid != 0 && share_info_.shareOwnerUuid != SelfUuid();
}

void VoipLumoraImpl::CheckShareLogicWithGroupInfoChange(const vpb::VoiceGroupInfo& info) {
  if (info.box().empty())
    return;
  LOG(WARNING) << kShareTag << " CheckShareLogicWithGroupInfoChange share state:"
               << ShareInfoText();
  // A group can carry several boxes. Once one of them has started a share, HandleShareExpressBox()
  // ignores the others because the state is no longer kShareNone.
  for (const vpb::ExpressBox& box : info.box()) {
    if (box.businessid() == kExpressBoxDocShare && !box.buff().empty())
      HandleShareExpressBox(box);
  }
}

void VoipLumoraImpl::HandleShareExpressBox(const vpb::ExpressBox& box) {
  // The box is a stored copy of a share and only fills an empty record. The same box can come with
  // each group change, and a running share must not be started again by it.
  if (share_info_.state != kShareNone || !accept_express_box_)
    return;
  rkv::DocShareInfo info;
  if (!info.ParseFromString(box.buff())) {
    LOG(WARNING) << kShareTag << " parse docshareInfo failed";
    return;
  }
  LOG(WARNING) << kShareTag << " docShareInfo :" << DocShareInfoText(info);
  std::shared_ptr<MeetingMember> sharer = GetMemberWithUuid(info.shareuuid());
  if (!sharer) {
    LOG(WARNING) << kShareTag << " find share member failed, shareUuid:" << info.shareuuid();
    // The sharer's record can arrive after the box. The owner and the raw bytes are kept while the
    // state stays kShareNone, so the share is not shown before its member is known and a later box
    // can still start it.
    share_info_.shareOwnerUuid = info.shareuuid();
    pending_share_info_ = box.buff();
    return;
  }
  if (static_cast<int32_t>(sharer->Status()) != kMemberJoined) {
    LOG(WARNING) << kShareTag << " ignored for member not joined, status:";
    return;
  }
  // Only a start leads on from here. It takes the same path as a live share message, so both fill
  // the record and inform the window in the same way.
  const int32_t type = info.statemsg().type();
  if (type == rkv::SHARE_DOC_STATE_START || type == rkv::SHARE_DOC_STATE_SCREEN_START) {
    LOG(WARNING) << "[voip logic]"
                 << " HandleShareExpressBox will call HandleShareStateMsg()";
    HandleShareStateMsg(info.statemsg());
  }
}

// Own document share --------------------------------------------------------

bool VoipLumoraImpl::DocShareStart(const rkv::DSFileInfo& file) {
  LOG(WARNING) << "[share logic] DocShareStart" << ShareInfoText()
               << " fileInfo:" << file.ShortDebugString();
  if (room_status_ != kRoomJoined) {
    LOG(WARNING) << kShareTag << " room status not joined";
    NotifyShareDocError(kShareErrorRefused, std::string());
    return false;
  }
  if (SharedByOtherMember()) {
    // The other member's share still runs: its record stays.
    LOG(WARNING) << "VoipLumoraImpl::DocShareStart invalid state";
    ReportShareError(kShareErrorRefused, std::string());
    return false;
  }
  if (share_info_.state == kShareScreen) {
    LOG(WARNING) << "VoipLumoraImpl::DocShareStart invalid state";
    NotifyShareDocError(kShareErrorRefused, std::string());
    return false;
  }
  // The record is filled before the request is sent because the answer and the conversion result
  // are accepted only if the state and the id match it. Starting another document replaces the id,
  // and answers that carry the old one are then ignored.
  share_info_.state = kShareDocument;
  share_info_.shareOwnerUuid = SelfUuid();
  share_info_.docShareIdentifier = NowMilliseconds();
  share_name_ = file.name();

  rkv::DSShareReq request;
  *request.mutable_fileinfo() = file;
  request.mutable_groupinfo()->set_opengroupid(sdk_buff_.servergroupid());
  request.mutable_groupinfo()->set_roomid(sdk_buff_.roomid());
  request.mutable_groupinfo()->set_roomkey(sdk_buff_.roomkey());
  request.set_convertid(static_cast<int64_t>(share_info_.docShareIdentifier));
  request.set_extdata(std::to_string(share_info_.docShareIdentifier));

  talk::TalkService* talk = delegate_ ? delegate_->GetTalkService() : nullptr;
  if (!talk)
    return false;
  talk->SdkRequest<rkv::DSShareReq, rkv::DSShareRsp>(
      request, rkv::Cmd_CSDSShareReq,
      base::Bind(
          [](base::WeakPtr<VoipLumoraImpl> room, int error, const std::string& msg, int ret,
             int64_t, const rkv::DSShareRsp& rsp) {
            // The answer may arrive after the room object is gone, hence the weak pointer. The
            // transport error takes precedence over the head's code: error 7 with ret 5 reports 7,
            // error 0 with ret 5 reports 5.
            if (room)
              room->HandleShareDocStartResponse(error != 0 ? error : ret, msg, rsp);
          },
          weak_factory_.GetWeakPtr()),
      sdk_cmd_config_, true);
  return true;
}

void VoipLumoraImpl::HandleShareDocStartResponse(int code,
                                                 const std::string& msg,
                                                 const rkv::DSShareRsp& rsp) {
  LOG(INFO) << kShareTag << " HandleDocShareResponse, erroCode:" << code << msg
            << " rsp:" << rsp.ShortDebugString();
  // An answer with the id of an earlier share is dropped. An answer without an id, 0, is taken as
  // belonging to the current share.
  if (rsp.convertid() > 0 &&
      static_cast<uint64_t>(rsp.convertid()) != share_info_.docShareIdentifier) {
    return;
  }
  if (code != 0 && share_info_.state == kShareDocument && share_info_.docShareIdentifier != 0)
    NotifyShareDocError(code, msg);
  // When both codes are set the error is still reported once: the call above has reset the record,
  // so this condition no longer finds a document share.
  if (rsp.retinfo().retcode() != 0 && share_info_.state == kShareDocument &&
      share_info_.docShareIdentifier != 0) {
    NotifyShareDocError(rsp.retinfo().retcode(), rsp.retinfo().errmsg());
  }
}

void VoipLumoraImpl::HandleShareDocConvertResultMsg(const rkv::DSConvertFinishedNotify& notify) {
  LOG(WARNING) << kShareTag << " convert result msg :" << notify.ShortDebugString();
  // The result comes as a separate message and can outlive its share. It counts only for the
  // document share whose id it carries, so a stopped or replaced share is not revived.
  if (share_info_.state != kShareDocument || share_info_.docShareIdentifier == 0 ||
      share_info_.docShareIdentifier != static_cast<uint64_t>(notify.convertid())) {
    LOG(WARNING) << kShareTag << " doc convert result ignored for wrong state :"
                 << ShareInfoText();
    return;
  }
  if (handled_convert_ids_.count(share_info_.docShareIdentifier) != 0) {
    LOG(WARNING) << kShareTag << " convert has notified";
    return;
  }
  // Marked before the result is examined, so a failed conversion counts as handled too and a
  // repeated message does not report it twice.
  handled_convert_ids_.insert(share_info_.docShareIdentifier);
  if (notify.retinfo().retcode() != 0) {
    NotifyShareDocError(notify.retinfo().retcode(), notify.retinfo().errmsg());
    return;
  }
  // The pages must be stored first: the start message copies them, page 1 is checked against their
  // number, and the window gets its addresses from them.
  share_pics_ = notify.picsinfo();
  SendDocShareStartMsg();
  NotifyShareDocStart();
}

void VoipLumoraImpl::SendDocShareStartMsg() {
  rkv::MsgShareDocState state;
  *state.mutable_groupinfo() = ShareDocGrouInfo();
  std::shared_ptr<MeetingMember> self = GetSelfMember();
  state.set_memberid(self ? static_cast<uint32_t>(self->MemberId()) : 0);
  state.set_type(rkv::SHARE_DOC_STATE_START);
  state.set_topic(share_name_);
  *state.mutable_picsinfo() = share_pics_;
  SendShareMsg(state.SerializeAsString(), rkv::EM_MSG_ShareDocState);
  // The page operation has to follow the start message, since receivers ignore operations while no
  // document share is recorded. With an empty page list the call is refused and only the start
  // message goes out.
  DocShareOperatePage(1);
}

// Has to run before ResetShareState(), because receivers compare the owner in the message with
// their own record before they end the share.
void VoipLumoraImpl::SendDocShareEndMsg() {
  rkv::MsgShareDocState state;
  *state.mutable_groupinfo() = ShareDocGrouInfo();
  std::shared_ptr<MeetingMember> self = GetSelfMember();
  state.set_memberid(self ? static_cast<uint32_t>(self->MemberId()) : 0);
  state.set_type(rkv::SHARE_DOC_STATE_END);
  SendShareMsg(state.SerializeAsString(), rkv::EM_MSG_ShareDocState);
}

// The list keeps one entry for each page so that positions still match page numbers. A refused
// address becomes an empty string: if the second of three pages is refused, the result is first,
// empty, third.
std::vector<std::string> VoipLumoraImpl::SharePageUrls() const {
  std::vector<std::string> urls;
  urls.reserve(static_cast<size_t>(share_pics_.picurllist_size()));
  for (const rkv::DSPageUrl& page : share_pics_.picurllist()) {
    std::string url = share_pics_.urlprefix() + page.url();
    // The joined address is checked, since the scheme may come from the prefix or from the page's
    // own part.
    if (!IsWebPageUrl(url)) {
      // A page from the network must never name a local file.
      LOG(ERROR) << kShareTag << " page url refused, not http(s), page:" << urls.size() + 1;
      url.clear();
    }
    urls.push_back(std::move(url));
  }
  return urls;
}

void VoipLumoraImpl::NotifyShareDocStart() {
  LOG(WARNING) << kShareTag << " NotifyShareDocStart picCount:" << share_pics_.picurllist_size();
  std::shared_ptr<MeetingMember> sharer = GetMemberWithUuid(share_info_.shareOwnerUuid);
  // The record stays in place when the sharer is unknown; only the window is not told, because
  // there is no vid to name.
  if (!sharer) {
    LOG(WARNING) << kShareTag << " HandleShareStateMsgDocShareStart find member failed ";
    return;
  }
  if (delegate_)
    delegate_->OnDocShareStart(sharer->Vid(), share_name_, SharePageUrls());
}

// The condition for turning pages, zooming and stopping. Drawing is open to the other members as
// well and checks only the state.
bool VoipLumoraImpl::OwnsDocumentShare() {
  return share_info_.state == kShareDocument && share_info_.shareOwnerUuid == SelfUuid();
}

void VoipLumoraImpl::SendShareOperation(int type, int page, const std::string& data) {
  rkv::MsgShareDocOps ops;
  *ops.mutable_groupinfo() = ShareDocGrouInfo();
  // Receivers look the sender up by this member id, so without an own member the 0 sent here would
  // have to match somebody to have an effect.
  std::shared_ptr<MeetingMember> self = GetSelfMember();
  ops.set_memberid(self ? static_cast<uint32_t>(self->MemberId()) : 0);
  rkv::ShareDocOperation* op = ops.add_opslist();
  op->set_type(static_cast<rkv::EmShareDocOperationType>(type));
  op->set_pageindex(page);
  op->set_opdata(data);
  SendShareMsg(ops.SerializeAsString(), rkv::EM_MSG_ShareDocOps);
}

bool VoipLumoraImpl::DocShareOperatePage(int page) {
  LOG(INFO) << kShareTag << " DocShareOperatePage" << ShareInfoText() << " locate index:" << page;
  if (!OwnsDocumentShare()) {
    LOG(WARNING) << "invalid state";
    return false;
  }
  // Pages count from 1. With three pages 1 to 3 are accepted, and before any pages have arrived
  // every number is refused.
  if (page < 1 || page > share_pics_.picurllist_size()) {
    LOG(WARNING) << "invalid page index";
    return false;
  }
  rkv::ShareDocOperation_Page payload;
  // The page travels twice, as the operation's page index and inside the payload. The receiver
  // checks both and shows the one from the payload.
  payload.set_index(static_cast<uint32_t>(page));
  SendShareOperation(rkv::SHARE_DOC_OP_PAGE, page, payload.SerializeAsString());
  return true;
}

bool VoipLumoraImpl::DocShareOperatePageScale(int page, int x, int y, int scale) {
  LOG(INFO) << kShareTag << " DocShareOperatePageScale" << ShareInfoText() << " index:" << page
            << " xPos:" << x << " yPos:" << y << " scale:" << scale;
  if (!OwnsDocumentShare()) {
    LOG(WARNING) << "invalid state ";
    return false;
  }
  rkv::ShareDocOperation_Zoom payload;
  payload.set_zoom(scale);
  // The vertical position travels as bound_height and the horizontal one as panhorizontal.
  // HandleShareOperationMsgOperateZoom() reads them back the same way, so the two must change
  // together.
  payload.set_bound_height(y);
  payload.set_panhorizontal(x);
  SendShareOperation(rkv::SHARE_DOC_OP_ZOOM, page, payload.SerializeAsString());
  return true;
}

bool VoipLumoraImpl::DocShareOperatePageDrawLine(int page,
                                                 int start_x,
                                                 int start_y,
                                                 int end_x,
                                                 int end_y,
                                                 bool completed) {
  LOG(INFO) << kShareTag << " DocShareOperatePageDrawLine" << ShareInfoText()
            << " pageIndex:" << page << " startX\xEF\xBC\x9A" << start_x << " startY:" << start_y
            << " endX:" << end_x << " endY:" << end_y << " completed:" << (completed ? 1 : 0);
  // There is no owner check here: any member may draw on the shared document, and the receiving
  // side accepts lines from others too.
  if (share_info_.state != kShareDocument) {
    LOG(WARNING) << "invalid state";
    return false;
  }
  rkv::ShareDocOperation_Shape payload;
  payload.set_shape(rkv::SHARE_DOC_SHAPE_LINE);
  // The order is fixed by the receiver, which reads the four positions by index. Each is clamped
  // before it is sent.
  for (int value : {start_x, start_y, end_x, end_y})
    payload.add_positions(ClampDocPosition(value));
  payload.set_complete(completed ? 1 : 0);
  SendShareOperation(rkv::SHARE_DOC_OP_SHAPE, page, payload.SerializeAsString());
  return true;
}

bool VoipLumoraImpl::DocShareStop() {
  LOG(INFO) << kShareTag << " DocShareStop" << ShareInfoText();
  if (!OwnsDocumentShare()) {
    LOG(WARNING) << kShareTag << " invalid call";
    return false;
  }
  // Marking the id keeps a conversion result that arrives after the stop from being handled. It
  // needs the id, and the end message needs the owner, so both steps come before the reset.
  handled_convert_ids_.insert(share_info_.docShareIdentifier);
  SendDocShareEndMsg();
  ResetShareState();
  if (delegate_) {
    std::shared_ptr<MeetingMember> self = GetSelfMember();
    delegate_->OnDocShareEnd(self ? self->Vid() : 0);
  }
  return true;
}

// Own screen share ------------------------------------------------------------

bool VoipLumoraImpl::ScreenShareStart(const std::string& title) {
  LOG(WARNING) << "[share logic] ScreenShareStart " << ShareInfoText();
  // Both conditions are needed: an owner remembered from a box whose sharer is unknown has no
  // running state, and it does not block the own screen.
  if (share_info_.state != kShareNone && SharedByOtherMember()) {
    // The other member's share still runs: its record stays.
    LOG(WARNING) << "[share logic] ScreenShareStart invalid state";
    ReportShareError(kShareErrorScreenConflict, std::to_string(share_info_.shareOwnerUuid));
    return false;
  }
  std::shared_ptr<MeetingMember> self = GetSelfMember();
  if (!self) {
    // The text is built before the call, so it still holds the old owner although
    // NotifyShareDocError() clears the record before reporting.
    NotifyShareDocError(kShareErrorRefused, std::to_string(share_info_.shareOwnerUuid));
    return false;
  }
  share_info_.shareOwnerUuid = self->Uuid();
  share_name_ = title;
  // Sent as the conversion id and compared with the answer, in the same way as for a document. A
  // newer start changes it and makes an earlier answer stale.
  share_info_.docShareIdentifier = NowMilliseconds();
  share_info_.state = kShareScreen;

  rkv::DSShareReq request;
  request.mutable_groupinfo()->set_opengroupid(sdk_buff_.servergroupid());
  request.mutable_groupinfo()->set_roomid(sdk_buff_.roomid());
  request.mutable_groupinfo()->set_roomkey(sdk_buff_.roomkey());
  request.set_convertid(static_cast<int64_t>(share_info_.docShareIdentifier));
  request.set_sharetype(rkv::ShareType_Screen);
  request.set_extdata(std::to_string(share_info_.docShareIdentifier));

  talk::TalkService* talk = delegate_ ? delegate_->GetTalkService() : nullptr;
  if (!talk)
    return false;
  talk->SdkRequest<rkv::DSShareReq, rkv::DSShareRsp>(
      request, rkv::Cmd_CSDSShareReq,
      base::Bind(
          [](base::WeakPtr<VoipLumoraImpl> room, const std::string& title, int error,
             const std::string& msg, int ret, int64_t, const rkv::DSShareRsp& rsp) {
            // The room may be gone by the time the answer arrives. Otherwise the head's code comes
            // first here: error 7 with ret 5 passes on 5, where the document share would pass on
            // 7.
            if (!room)
              return;
            LOG(WARNING) << "[share logic] ScreenShareStart callback " << room->ShareInfoText()
                         << " errorcode=" << error << " svrErr=" << ret;
            // A failed transport is a failure even when the head says 0.
            room->HandleShareScreenStartResponse(ret != 0 ? ret : error, msg, rsp, title);
          },
          weak_factory_.GetWeakPtr(), title),
      sdk_cmd_config_, true);
  return true;
}

// A screen needs no conversion, so a good answer starts the share right away: the room is told
// first, then the engine and the window, and two delayed syncs follow. A failed answer never
// reaches the start message.
void VoipLumoraImpl::HandleShareScreenStartResponse(int code,
                                                    const std::string& msg,
                                                    const rkv::DSShareRsp& rsp,
                                                    const std::string& title) {
  LOG(WARNING) << "[share logic] HandleShareScreenStartResponse, erroCode:" << code << msg
               << " rsp:" << rsp.ShortDebugString();
  if (rsp.convertid() >= 1 &&
      static_cast<uint64_t>(rsp.convertid()) != share_info_.docShareIdentifier) {
    LOG(ERROR) << "[share logic] HandleShareScreenStartResponse not the current screen";
    return;
  }
  // The id is set for shares of the own account only, so together with the document state it means
  // that an own document has taken the record since the screen was requested.
  const bool own_document = share_info_.docShareIdentifier != 0 &&
                            share_info_.state == kShareDocument;
  if (code != 0 && own_document) {
    LOG(ERROR) << "[share logic] HandleShareScreenStartResponse not the current screen";
    NotifyShareDocError(code, msg);
    return;
  }
  if (rsp.retinfo().retcode() != 0 && own_document) {
    LOG(ERROR) << "[share logic] HandleShareScreenStartResponse response has error info";
    NotifyShareDocError(rsp.retinfo().retcode(), rsp.retinfo().errmsg());
    return;
  }
  if (code == 0 && rsp.retinfo().retcode() != 0) {
    // A refusal in the reply's result is a refusal, not a start.
    code = rsp.retinfo().retcode();
  }
  if (code != 0) {
    LOG(ERROR) << "[share logic] HandleShareScreenStartResponse response has common error";
    std::shared_ptr<MeetingMember> owner = GetMemberWithUuid(share_info_.shareOwnerUuid);
    // The vid of the recorded owner, its uuid if the member is not in the list, or 0 if nobody is
    // recorded.
    const uint64_t h = owner ? owner->Vid() : share_info_.shareOwnerUuid;
    // This start value also covers the case that no branch below takes: somebody is recorded as
    // owner and the running share is a document.
    int reported = kShareErrorDocConflict;
    std::string text = std::to_string(h);
    if (code == kServerShareConflict) {
      reported = kShareErrorDocConflict;
    } else if (h != 0 && share_info_.state == kShareScreen) {
      // Nothing in the record explains the failure, so the code goes out as it came. With an empty
      // record h is 0, and code 5 is reported as 5 with the server's text instead of a vid.
      reported = kShareErrorScreenConflict;
    } else if (h == 0 || share_info_.state != kShareDocument) {
      reported = code;
      text = rsp.retinfo().errmsg();
    }
    if (SharedByOtherMember()) {
      // Another member's share took the slot meanwhile: it still runs.
      ReportShareError(reported, text);
    } else {
      NotifyShareDocError(reported, text);
    }
    return;
  }
  rkv::MsgShareDocState state;
  *state.mutable_groupinfo() = ShareDocGrouInfo();
  std::shared_ptr<MeetingMember> self = GetSelfMember();
  state.set_memberid(self ? static_cast<uint32_t>(self->MemberId()) : 0);
  state.set_type(rkv::SHARE_DOC_STATE_SCREEN_START);
  state.set_topic(share_name_);
  LOG(WARNING) << "[share logic] HandleShareScreenStartResponse will SendShareMsg";
  SendShareMsg(state.SerializeAsString(), rkv::EM_MSG_ShareDocState);
  if (delegate_) {
    if (self && channel_)
      channel_->OnVideoStatusChange(self->EngineId(static_cast<EngineType>(engine_type_)), true,
                                    true);
    LOG(WARNING) << "[share logic] HandleShareScreenStartResponse will OnScreenShareStart";
    delegate_->OnScreenShareStart(self ? self->Vid() : 0, title);
  }
  // Both syncs are posted as delayed tasks through a weak pointer, so they do nothing if the room
  // is destroyed before they run.
  for (int64_t delay : {kScreenFirstSyncDelayMs, kScreenSecondSyncDelayMs}) {
    LumoraThread::PostDelayedTask(LumoraThread::UI, FROM_HERE,
                                  base::Bind(&VoipLumoraImpl::DoSync, weak_factory_.GetWeakPtr()),
                                  base::TimeDelta::FromMilliseconds(delay));
  }
}

bool VoipLumoraImpl::ScreenShareStop() {
  LOG(INFO) << "[share logic] ScreenShareStop" << ShareInfoText();
  std::shared_ptr<MeetingMember> self = GetSelfMember();
  const uint32_t self_uuid = self ? self->Uuid() : 0;
  // Without an own member self_uuid is 0, which does not match the owner of a running screen
  // share.
  if (share_info_.state != kShareScreen || share_info_.shareOwnerUuid != self_uuid) {
    LOG(WARNING) << "[share logic] ScreenShareStop invalid state";
    return false;
  }
  // The message is built and sent before the reset because its group information and title come
  // from the share record.
  rkv::MsgShareDocState state;
  *state.mutable_groupinfo() = ShareDocGrouInfo();
  state.set_memberid(self ? static_cast<uint32_t>(self->MemberId()) : 0);
  state.set_type(rkv::SHARE_DOC_STATE_SCREEN_END);
  state.set_topic(share_name_);
  LOG(WARNING) << "[share logic] ScreenShareStop will SendShareMsg";
  SendShareMsg(state.SerializeAsString(), rkv::EM_MSG_ShareDocState);
  ResetShareState();
  if (delegate_) {
    if (self && channel_)
      channel_->OnVideoStatusChange(self->EngineId(static_cast<EngineType>(engine_type_)), false,
                                    true);
    LOG(WARNING) << "[share logic] ScreenShareStop will OnScreenShareEnd";
    delegate_->OnScreenShareEnd(self ? self->Vid() : 0);
    // The vid is cleared before the update, so that the new subscription no longer asks for the
    // shared screen.
    requested_screen_vid_ = 0;
    UpdateRequestVideosForLumoraEngine();
  }
  return true;
}

// Share messages of the members ------------------------------------------------

void VoipLumoraImpl::HandleShareStateMsg(const rkv::MsgShareDocState& msg) {
  LOG(WARNING) << kShareTag << " HandleShareStateMsg: " << StateText(msg);
  switch (msg.type()) {
    case rkv::SHARE_DOC_STATE_START:
      HandleShareStateMsgDocShareStart(msg);
      break;
    case rkv::SHARE_DOC_STATE_END:
      HandleShareStateMsgDocShareEnd(msg);
      break;
    case rkv::SHARE_DOC_STATE_SCREEN_START:
      HandleShareStateMsgScreenShareStart(msg);
      break;
    case rkv::SHARE_DOC_STATE_SCREEN_END:
      HandleShareStateMsgScreenShareEnd(msg);
      break;
    default:
      break;
  }
}

// Tells the window that the running share ended and who took over. The kind of the error follows
// the old share, not the new one: a document replaced by a screen gives kShareErrorDocConflict. It
// reads the old record and does not change it, so callers run it before they reset. Nothing is
// told if either member is unknown.
void VoipLumoraImpl::SettleShareConflict(uint32_t new_sharer_uuid) {
  if (!delegate_)
    return;
  std::shared_ptr<MeetingMember> old_sharer = GetMemberWithUuid(share_info_.shareOwnerUuid);
  std::shared_ptr<MeetingMember> new_sharer = GetMemberWithUuid(new_sharer_uuid);
  if (!old_sharer || !new_sharer)
    return;
  if (share_info_.state == kShareDocument) {
    delegate_->OnDocShareEnd(old_sharer->Vid());
    delegate_->OnShareError(kShareErrorDocConflict, std::to_string(new_sharer->Vid()));
  } else if (share_info_.state == kShareScreen) {
    delegate_->OnScreenShareEnd(old_sharer->Vid());
    delegate_->OnShareError(kShareErrorScreenConflict, std::to_string(new_sharer->Vid()));
  }
}

void VoipLumoraImpl::HandleShareStateMsgDocShareStart(const rkv::MsgShareDocState& msg) {
  LOG(WARNING) << "[share logic] HandleShareStateMsgDocShareStart at first" << ShareInfoText()
               << " docState is " << TextWithoutRoomKey(msg);
  const uint32_t new_owner = msg.groupinfo().shareuuid();
  // A start from somebody else does not wait for the old share's end: the latest start wins, and
  // the window first hears that the old one is over. A repeated start by the same owner skips this
  // step and just refreshes the record.
  if (share_info_.shareOwnerUuid != 0 && share_info_.shareOwnerUuid != new_owner) {
    LOG(WARNING) << kShareTag << " ignore share stare with wrong state :" << ShareInfoText();
    SettleShareConflict(new_owner);
  }
  ResetShareState();
  share_info_.state = kShareDocument;
  share_info_.shareOwnerUuid = new_owner;
  share_pics_ = msg.picsinfo();
  share_name_ = msg.topic();
  // Only a share of the own account takes over the id. For other members it stays unset, so a
  // conversion result cannot match their share.
  if (new_owner == GetAccountUuid())
    share_info_.docShareIdentifier = static_cast<uint64_t>(msg.groupinfo().convertid());
  LOG(WARNING) << "[share logic] HandleShareStateMsgDocShareStart at last" << ShareInfoText();
  NotifyShareDocStart();
}

void VoipLumoraImpl::HandleShareStateMsgDocShareEnd(const rkv::MsgShareDocState& msg) {
  // Noted even if the end does not fit the current record, so a conversion result that arrives
  // later for this id is not handled.
  handled_convert_ids_.insert(static_cast<uint64_t>(msg.groupinfo().convertid()));
  // Owner and kind must both match. A late end from the previous sharer, or a document end during
  // a screen share, leaves the current share running.
  if (share_info_.shareOwnerUuid == msg.groupinfo().shareuuid() &&
      share_info_.state == kShareDocument) {
    if (delegate_) {
      std::shared_ptr<MeetingMember> sharer = GetMemberWithUuid(share_info_.shareOwnerUuid);
      delegate_->OnDocShareEnd(sharer ? sharer->Vid() : 0);
    }
    ResetShareState();
    return;
  }
  LOG(WARNING) << kShareTag << " ignore for invalid share state :" << ShareInfoText();
}

void VoipLumoraImpl::HandleShareStateMsgScreenShareStart(const rkv::MsgShareDocState& msg) {
  LOG(WARNING) << "[VoipLumoraImpl::HandleShareStateMsgScreenShareStart] "
                  "share_info_.shareOwnerUuid:"
               << share_info_.shareOwnerUuid << " docState:" << StateText(msg);
  const uint32_t new_owner = msg.groupinfo().shareuuid();
  bool delay_announcement = false;
  if (share_info_.shareOwnerUuid != 0 && share_info_.shareOwnerUuid != new_owner) {
    LOG(WARNING) << kShareTag << " ignore screen share start with wrong state :"
                 << ShareInfoText();
    if (delegate_) {
      std::shared_ptr<MeetingMember> new_sharer = GetMemberWithUuid(new_owner);
      std::shared_ptr<MeetingMember> old_sharer = GetMemberWithUuid(share_info_.shareOwnerUuid);
      // The new sharer's video is reported as off first; AnnounceScreenShareStart() reports it as
      // on again once the old share has been cleared away.
      if (new_sharer && channel_)
        channel_->OnVideoStatusChange(new_sharer->EngineId(static_cast<EngineType>(engine_type_)),
                                      false, true);
      LOG(WARNING) << "[VoipLumoraImpl::HandleShareStateMsgScreenShareStart] lastSharer:"
                   << (old_sharer ? old_sharer->Vid() : 0)
                   << " currentSharer:" << (new_sharer ? new_sharer->Vid() : 0);
      // Needs the old owner and state, so it runs before the reset below. After it the old screen
      // is unsubscribed, and the new start is announced with a delay so that the window gets the
      // end and the start apart.
      SettleShareConflict(new_owner);
      requested_screen_vid_ = 0;
      UpdateRequestVideosForLumoraEngine();
      delay_announcement = true;
    }
  }
  ResetShareState();
  share_info_.state = kShareScreen;
  share_info_.shareOwnerUuid = new_owner;
  share_name_ = msg.topic();
  if (new_owner == GetAccountUuid())
    share_info_.docShareIdentifier = static_cast<uint64_t>(msg.groupinfo().convertid());
  std::shared_ptr<MeetingMember> sharer = GetMemberWithUuid(new_owner);
  // The record already holds the new share at this point. Only the announcement is left out, as
  // there is no member to name.
  if (!sharer) {
    LOG(WARNING) << kShareTag
                 << "[VoipLumoraImpl::HandleShareStateMsgScreenShareStart] ignore screen start "
                    "for member find failed";
    return;
  }
  if (VoipMember* record = AsVoipMember(sharer))
    record->screen_video_received = true;
  // The closure holds the member by shared pointer, so it stays alive through the delay even if it
  // leaves the list. The room is held weakly, and the call is dropped if it is gone.
  base::Closure announce =
      base::Bind(&VoipLumoraImpl::AnnounceScreenShareStart, weak_factory_.GetWeakPtr(), sharer);
  if (delay_announcement) {
    LumoraThread::PostDelayedTask(LumoraThread::UI, FROM_HERE, announce,
                                  base::TimeDelta::FromMilliseconds(kScreenAnnounceDelayMs));
  } else {
    announce.Run();
  }
}

void VoipLumoraImpl::AnnounceScreenShareStart(const std::shared_ptr<MeetingMember>& sharer) {
  if (!delegate_ || !sharer)
    return;
  if (channel_)
    channel_->OnVideoStatusChange(sharer->EngineId(static_cast<EngineType>(engine_type_)), true,
                                  true);
  // The title is read when the announcement runs, not when it was scheduled, so after the delay it
  // is the one then in the record.
  delegate_->OnScreenShareStart(sharer->Vid(), share_name_);
  // The stream can be known before the share is announced. The window is then told of the data
  // right after the start, in the order it would otherwise see.
  if (!sharer->ScreenStreamId().empty())
    delegate_->OnScreenShareDataReceived(sharer->Vid());
}

void VoipLumoraImpl::HandleShareStateMsgScreenShareEnd(const rkv::MsgShareDocState& msg) {
  const size_t members = meeting_info_ ? meeting_info_->members.size() : 0;
  LOG(WARNING) << "[voip logic] HandleShareStateMsgScreenShareEnd at first member size="
               << members;
  if (share_info_.state != kShareScreen ||
      share_info_.shareOwnerUuid != msg.groupinfo().shareuuid()) {
    // Only the sharer ends a screen share; anybody else's end is stale.
    LOG(WARNING) << kShareTag << " ignore screen share end with wrong state :" << ShareInfoText();
    return;
  }
  if (delegate_) {
    std::shared_ptr<MeetingMember> sharer = GetMemberWithUuid(share_info_.shareOwnerUuid);
    if (VoipMember* record = AsVoipMember(sharer)) {
      record->screen_video_received = false;
      // Emptied so that the next screen share of this member does not announce data for the stream
      // that has just ended.
      record->screen_stream_id.clear();
    }
    if (sharer && channel_)
      channel_->OnVideoStatusChange(sharer->EngineId(static_cast<EngineType>(engine_type_)),
                                    false, true);
    delegate_->OnScreenShareEnd(sharer ? sharer->Vid() : 0);
    requested_screen_vid_ = 0;
    UpdateRequestVideosForLumoraEngine();
  }
  // Comes last because the steps above look the sharer up through the record.
  ResetShareState();
  LOG(WARNING) << "[voip logic] HandleShareStateMsgScreenShareEnd at last member size="
               << (meeting_info_ ? meeting_info_->members.size() : 0);
}

bool VoipLumoraImpl::IsSharedPage(int page) const {
  // With three pages 1 to 3 are valid; with an empty list none is. The length of the list counts
  // here, not the separate picture count in the message.
  return page >= 1 && page <= share_pics_.picurllist_size();
}

void VoipLumoraImpl::HandleShareOperationMsg(const rkv::MsgShareDocOps& ops) {
  const rkv::ShareDocGroupInfo& group = ops.groupinfo();
  // The group, room id and key are checked once for the whole message, before its content is
  // logged or applied.
  if (!IsCurrentRoom(group.groupid(), group.roomid(), group.roomkey())) {
    LOG(WARNING) << kShareTag << " ignore invalid MsgShareDocOps ";
    return;
  }
  LOG(INFO) << kShareTag << " HandleShareOperationMsg " << OpsText(ops);
  for (const rkv::ShareDocOperation& op : ops.opslist()) {
    // Pages are those of the page list the window shows: 1 to its length.
    if (!IsSharedPage(op.pageindex()) || share_info_.state != kShareDocument) {
      LOG(WARNING) << kShareTag << " invalid ShareDocOperation, pageIndex:" << op.pageindex()
                   << " shae pic count:" << share_pics_.piccnt();
      continue;
    }
    switch (op.type()) {
      case rkv::SHARE_DOC_OP_ZOOM:
        HandleShareOperationMsgOperateZoom(op, ops.memberid());
        break;
      case rkv::SHARE_DOC_OP_SHAPE:
        HandleShareOperationMsgOperateShape(op, ops.memberid());
        break;
      case rkv::SHARE_DOC_OP_PAGE:
        HandleShareOperationMsgOperatePage(op, ops.memberid());
        break;
      default:
        break;
    }
  }
}

void VoipLumoraImpl::HandleShareOperationMsgOperatePage(const rkv::ShareDocOperation& op,
                                                        uint32_t member_id) {
  rkv::ShareDocOperation_Page page;
  if (!page.ParseFromString(op.opdata())) {
    LOG(WARNING) << kShareTag << " parse ShareDocOperation_Page falied";
    return;
  }
  std::shared_ptr<MeetingMember> member = GetMemberWithMemberId(member_id);
  if (!member) {
    LOG(WARNING) << kShareTag << " ignore for share member not find";
    return;
  }
  // Only the sharer turns the page for everybody. The sender is found by member id and compared by
  // uuid, because the record stores the owner's uuid.
  if (member->Uuid() != share_info_.shareOwnerUuid) {
    LOG(WARNING) << kShareTag << " ignore operate page, share owner:" << share_info_.shareOwnerUuid
                 << " msg sharer :" << member->Uuid();
    return;
  }
  // The caller has checked the operation's page index, but the page shown comes from the payload
  // and needs its own check. It is unsigned, so the length is cast, and the check comes before the
  // value is turned into an int.
  if (page.index() < 1 || page.index() > static_cast<uint32_t>(share_pics_.picurllist_size())) {
    LOG(WARNING) << kShareTag << " invalid ShareDocOperation, page:" << page.index()
                 << " shae pic count:" << share_pics_.picurllist_size();
    return;
  }
  if (delegate_)
    delegate_->OnDocShareOperatePage(static_cast<int>(page.index()));
}

void VoipLumoraImpl::HandleShareOperationMsgOperateZoom(const rkv::ShareDocOperation& op,
                                                        uint32_t member_id) {
  rkv::ShareDocOperation_Zoom zoom;
  if (!zoom.ParseFromString(op.opdata())) {
    LOG(WARNING) << kShareTag << " parse ShareDocOperation_Zoom falied";
    return;
  }
  std::shared_ptr<MeetingMember> member = GetMemberWithMemberId(member_id);
  if (!member) {
    LOG(WARNING) << kShareTag << " ignore share member not find";
    return;
  }
  if (member->Uuid() != share_info_.shareOwnerUuid) {
    LOG(WARNING) << kShareTag << " ignore operate zoom, share owner:" << share_info_.shareOwnerUuid
                 << " msg sharer :" << member->Uuid();
    return;
  }
  if (!delegate_)
    return;
  // The page is shown before it is moved, so that position and zoom apply to the page the sharer
  // meant.
  delegate_->OnDocShareOperatePage(op.pageindex());
  delegate_->OnDocShareOperateMove(zoom.panhorizontal(), zoom.bound_height(), zoom.zoom());
}

void VoipLumoraImpl::HandleShareOperationMsgOperateShape(const rkv::ShareDocOperation& op,
                                                         uint32_t member_id) {
  rkv::ShareDocOperation_Shape shape;
  if (!shape.ParseFromString(op.opdata())) {
    LOG(WARNING) << kShareTag << " parse ShareDocOperation_Shape falied";
    return;
  }
  std::shared_ptr<MeetingMember> member = GetMemberWithMemberId(member_id);
  if (!member) {
    LOG(WARNING) << kShareTag << " ignore share member not find";
    return;
  }
  // Checked before the positions are read by index: with fewer than four, positions(3) would be
  // out of range.
  if (shape.positions_size() != kShapePositions) {
    LOG(WARNING) << kShareTag << " ignore shape msg for position size error:"
                 << shape.positions_size();
    return;
  }
  if (!delegate_)
    return;
  // A line from the sharer brings its page to the front. Lines from other members are passed on
  // for their page without turning it, and the vid at the end tells the window who drew.
  if (member->Uuid() == share_info_.shareOwnerUuid)
    delegate_->OnDocShareOperatePage(op.pageindex());
  // Positions are in ten-thousandths of the page picture; nothing outside it.
  delegate_->OnDocShareOperateDrawLineOnPage(
      op.pageindex(), ClampDocPosition(shape.positions(0)), ClampDocPosition(shape.positions(1)),
      ClampDocPosition(shape.positions(2)), ClampDocPosition(shape.positions(3)),
      shape.complete() == 1, std::to_string(member->Vid()));
}

}  // namespace meeting
