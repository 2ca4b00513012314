#include "profile/message_model.h"

#include "base/logging.h"
#include "google/protobuf/unknown_field_set.h"
#include "model/proto/qdx_message_content.h"

namespace model {

namespace {

constexpr int kConvTypeField = pb::Message::kConvTypeFieldNumber;

}  // namespace

Message::Message() : record_(new pb::Message()) {}

Message::Message(const pb::Message& record) : record_(new pb::Message(record)) {}

Message::~Message() = default;

int32_t Message::GetState() const {
  return record_->state();
}

void Message::SetState(int32_t state) {
  if (!pb::MessageState_IsValid(state)) {
    LOG(ERROR) << "Message::SetState: unknown state " << state << " for " << *this;
    return;
  }
  record_->set_state(static_cast<pb::MessageState>(state));
  NotifyObservers(&MessageObserver::OnMessageStateChanged, *this, state);
}

bool Message::IsNormalMessage() const {
  return lumora::message_model::IsNormalContent(record_->content_type());
}

bool Message::IsControlMessage() const {
  return lumora::message_model::IsControlContent(record_->content_type());
}

bool Message::IsCmdMessage() const {
  return IsCmdContentType(record_->content_type());
}

bool Message::IsAppCmdMessage() const {
  return IsAppCmdContentType(record_->content_type());
}

bool Message::IsImage() const {
  return lumora::message_model::IsImageContent(record_->content_type());
}

bool Message::IsVoice() const {
  return lumora::message_model::IsVoiceContent(record_->content_type());
}

bool Message::IsMediaMessage() const {
  return lumora::message_model::IsMediaOrFileContent(record_->content_type());
}

// static
bool Message::IsCmdContentType(uint32_t content_type) {
  return lumora::message_model::IsCommandContent(content_type);
}

// static
bool Message::IsAppCmdContentType(uint32_t content_type) {
  return lumora::message_model::IsAppCommandContent(content_type);
}

bool Message::HasFlagBit(pb::MessageFlagField bit) const {
  return lumora::message_model::HasFlag(record_->flag(), bit);
}

void Message::SetFlagBit(pb::MessageFlagField bit, bool on) {
  const uint32_t flag = static_cast<uint32_t>(record_->flag());
  const uint32_t bits = static_cast<uint32_t>(bit);
  record_->set_flag(static_cast<int32_t>(on ? flag | bits : flag & ~bits));
}

bool Message::IsDeleted() const {
  return HasFlagBit(pb::kDel);
}

bool Message::IsAck() const {
  return HasFlagBit(pb::kAck);
}

bool Message::HasRead() const {
  return HasFlagBit(pb::kHasRead);
}

bool Message::HadAck() const {
  return HasFlagBit(pb::kHadAck);
}

bool Message::IsRevoked() const {
  return HasFlagBit(pb::kRevoke);
}

bool Message::IsRevokedByAck() const {
  return lumora::message_model::IsRevokedByAck(record_->flag());
}

bool Message::IsQuoteMessage() const {
  return lumora::message_model::IsQuoteMessage(*record_);
}

bool Message::IsAnonymous() const {
  return HasFlagBit(pb::kAnonymous);
}

bool Message::IsThirdPartyDecryptFailed() const {
  return HasFlagBit(pb::kThirdPartyEncrypt) && record_->extras().decrypt_ret() != 0;
}

bool Message::IsRoomNotice() const {
  return HasFlagBit(pb::kRoomNotice);
}

bool Message::IsReadReceipt() const {
  return HasFlagBit(pb::kReadReceipt);
}

void Message::SetAck() {
  SetFlagBit(pb::kAck, true);
}

void Message::SetHasRead() {
  SetFlagBit(pb::kHasRead, true);
}

void Message::SetHadAck(bool on) {
  SetFlagBit(pb::kHadAck, on);
}

void Message::SetRevoked(bool on) {
  SetFlagBit(pb::kRevoke, on);
}

void Message::SetQuoteMessage(bool on) {
  SetFlagBit(pb::kQuoteMessage, on);
}

void Message::SetAnonymous(bool on) {
  SetFlagBit(pb::kAnonymous, on);
}

int64_t ConvTypeNumber(const pb::Message& record) {
  if (record.has_conv_type())
    return record.conv_type();
  // A parsed number the enumeration does not name stays here; the last
  // occurrence wins, as it would for a known one.
  int64_t number = 0;
  const google::protobuf::UnknownFieldSet& unknown = record.unknown_fields();
  for (int i = 0; i < unknown.field_count(); ++i) {
    const google::protobuf::UnknownField& field = unknown.field(i);
    if (field.number() == kConvTypeField && field.type() == google::protobuf::UnknownField::TYPE_VARINT)
      number = static_cast<int32_t>(field.varint());
  }
  return number;
}

void SetConvTypeNumber(pb::Message* record, uint32_t conv_type) {
  record->mutable_unknown_fields()->DeleteByNumber(kConvTypeField);
  const int32_t number = static_cast<int32_t>(conv_type);
  if (pb::ConvType_IsValid(number)) {
    record->set_conv_type(static_cast<pb::ConvType>(number));
    return;
  }
  record->clear_conv_type();
  // As an int32 enum field encodes it: sign-extended to 64 bits.
  record->mutable_unknown_fields()->AddVarint(kConvTypeField,
                                              static_cast<uint64_t>(static_cast<int64_t>(number)));
}

std::ostream& operator<<(std::ostream& out, const Message& message) {
  const pb::Message& record = message.GetPbMessage();
  return out << "[r" << record.remote_id() << ", e" << record.referid() << ", s" << record.seq() << ", c"
             << record.conversation_id() << " " << ConvTypeNumber(record) << ", f" << record.flag()
             << ", t" << record.content_type() << ", as" << record.as_id() << "]";
}

}  // namespace model
