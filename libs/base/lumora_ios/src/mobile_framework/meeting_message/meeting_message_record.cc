#include "meeting_message/meeting_message_record.h"

#include <algorithm>
#include <iterator>

#include "base/logging.h"
#include "common/runtime/unique_id.h"
#include "model/proto/qdx_message.pb.h"

namespace meeting {

namespace {

// Flag bit 22: the server kept the message as not delivered.
constexpr uint32_t kSendFailedFlagBit = 1u << 22;

constexpr uint32_t kNoticeContentTypes[] = {111, 113, 115, 122, 134, 135, 512, 515, 518, 520, 537};

// Conversation kinds between two parties, named by the party.
bool IsOneToOne(uint32_t conv_type, uint64_t room_id) {
  switch (conv_type) {
    case pb::CONVTYPE_PERSON:
    case pb::CONVTYPE_OPENAPI_APP:
    case pb::CONVTYPE_HCV_PERSON:
    case pb::CONVTYPE_ZFP:
    case pb::E_MSGTYPE_TEAM_WORK_DOC:
      return true;
    case pb::CONVTYPE_BLACKBOARD_CHANNEL_TYPE:
      return room_id == 0;
    default:
      return false;
  }
}

}  // namespace

int64_t ConversationIdOf(const conv_proto::msgdata2& record, uint64_t own_uin) {
  const uint32_t conv_type = record.messagetype();
  if (IsOneToOne(conv_type, record.roomid())) {
    if (record.receiver() == own_uin)
      return static_cast<int64_t>(record.sender());
    if (record.sender() == own_uin)
      return static_cast<int64_t>(record.receiver());
    return static_cast<int64_t>(own_uin);
  }
  if (conv_type == pb::CONVTYPE_ANNOUNCE)
    return static_cast<int64_t>(record.sender());
  return static_cast<int64_t>(record.roomid());
}

scoped_refptr<model::Message> MessageFromSyncedRecord(const conv_proto::msgdata2& record,
                                                      uint64_t own_uin) {
  scoped_refptr<model::Message> message = new model::Message();
  pb::Message& out = message->GetPbMessage();
  out.set_id(GenerateUniqueId());
  out.set_remote_id(record.id());
  out.set_seq(record.seq());
  model::SetConvTypeNumber(&out, record.messagetype());
  out.set_content_type(record.contenttype());
  out.set_sender(record.sender());

  pb::MessageExtras* extras = out.mutable_extras();
  extras->set_receiver(record.receiver());
  extras->mutable_readuins()->CopyFrom(record.readuins());
  extras->mutable_unreaduins()->CopyFrom(record.unreaduins());
  extras->set_sendername(record.sendername());

  out.set_appinfo(record.appinfo());
  out.set_devinfo(static_cast<int64_t>(record.devinfo()));
  out.set_referid(record.referid());
  if (record.has_extra_datas()) {
    pb::ExtraContent* extra = out.mutable_extra_content();
    if (!extra->ParseFromString(record.extra_datas())) {
      LOG(ERROR) << "MeetingMessage: extra data of message " << record.id() << " seq " << record.seq()
                 << " does not parse (" << record.extra_datas().size() << " bytes); kept what parsed";
    }
    out.set_do_not_add_unread_cnt(extra->GetExtension(pb::not_add_unread_count));
  }
  out.set_as_id(record.as_id());
  out.set_innerkf_vid(record.innerkf_vid());
  out.set_conversation_id(ConversationIdOf(record, own_uin));
  out.set_url(record.image_url());
  out.set_send_time(record.sendtime());
  out.set_flag(record.flag());
  if (static_cast<uint32_t>(record.flag()) & kSendFailedFlagBit)
    out.set_state(pb::kMsgState_SendFailed);
  if (record.has_content())
    out.set_content(record.content());
  return message;
}

int ServiceNotificationTypeOf(const model::Message& message) {
  const pb::Message& record = message.GetPbMessage();
  if (model::ConvTypeNumber(record) == pb::CONVTYPE_APP && message.IsAppCmdMessage())
    return kAppCommandNotification;
  if (message.IsCmdMessage())
    return kCommandNotification;
  if (std::find(std::begin(kNoticeContentTypes), std::end(kNoticeContentTypes), record.content_type()) !=
      std::end(kNoticeContentTypes)) {
    return kNoticeNotification;
  }
  return 0;
}

}  // namespace meeting
