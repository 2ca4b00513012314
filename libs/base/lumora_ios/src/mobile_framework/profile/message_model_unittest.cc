// The message model: content kinds at the range markers, flag bits that
// need more than their bit, state observers that change the list while
// they are told, and the log form.

#include "profile/message_model.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"

namespace model {
namespace message_model_unittest {
namespace {

scoped_refptr<Message> WithContent(uint32_t content_type) {
  scoped_refptr<Message> message = new Message();
  message->GetPbMessage().set_content_type(content_type);
  return message;
}

scoped_refptr<Message> WithFlag(int32_t flag) {
  scoped_refptr<Message> message = new Message();
  message->GetPbMessage().set_flag(flag);
  return message;
}

TEST(MessageModelTest, ContentKindsAtTheRangeMarkers) {
  struct Case {
    uint32_t content_type;
    bool normal, control, command, app_command;
  } const cases[] = {
      {0, true, false, false, false},      {999, true, false, false, false},
      {1000, false, false, false, false},  {1001, false, true, false, false},
      {1998, false, true, false, false},   {1999, false, false, false, false},
      {2000, false, false, false, false},  {2001, false, false, true, false},
      {2100, false, false, true, false},   {2101, false, false, true, true},
      {2498, false, false, true, true},    {2499, false, false, true, false},
      {2998, false, false, true, false},   {2999, false, false, false, false},
      {4294967295u, false, false, false, false},
  };
  for (const Case& c : cases) {
    scoped_refptr<Message> message = WithContent(c.content_type);
    EXPECT_EQ(c.normal, message->IsNormalMessage()) << c.content_type;
    EXPECT_EQ(c.control, message->IsControlMessage()) << c.content_type;
    EXPECT_EQ(c.command, message->IsCmdMessage()) << c.content_type;
    EXPECT_EQ(c.app_command, message->IsAppCmdMessage()) << c.content_type;
    EXPECT_EQ(c.command, Message::IsCmdContentType(c.content_type)) << c.content_type;
    EXPECT_EQ(c.app_command, Message::IsAppCmdContentType(c.content_type)) << c.content_type;
  }
}

TEST(MessageModelTest, MediaKindsAreTheListedContentsOnly) {
  const std::vector<uint32_t> media = {5, 7, 8, 9, 14, 15, 16, 17, 19, 20, 21, 22, 23, 48, 49, 50, 51, 221};
  for (uint32_t type = 0; type < 300; ++type) {
    const bool listed = std::find(media.begin(), media.end(), type) != media.end();
    EXPECT_EQ(listed, WithContent(type)->IsMediaMessage()) << type;
  }
  for (uint32_t type : {7u, 14u, 19u, 48u})
    EXPECT_TRUE(WithContent(type)->IsImage()) << type;
  for (uint32_t type : {9u, 16u, 21u, 50u})
    EXPECT_TRUE(WithContent(type)->IsVoice()) << type;
  EXPECT_FALSE(WithContent(8)->IsImage());
  EXPECT_FALSE(WithContent(8)->IsVoice());
}

TEST(MessageModelTest, FlagTestsNeedEveryBitAndTheirCompanions) {
  EXPECT_TRUE(WithFlag(32)->IsRevoked());
  EXPECT_FALSE(WithFlag(32)->IsRevokedByAck());
  EXPECT_FALSE(WithFlag(4096)->IsRevokedByAck());
  EXPECT_TRUE(WithFlag(4128)->IsRevokedByAck());
  EXPECT_TRUE(WithFlag(4128)->IsRevoked());

  // The quote bit alone is no quote: the quoted message must be there.
  scoped_refptr<Message> quote = WithFlag(512);
  EXPECT_FALSE(quote->IsQuoteMessage());
  quote->GetPbMessage().mutable_extra_content()->MutableExtension(pb::QUOTE_MESSAGE);
  EXPECT_TRUE(quote->IsQuoteMessage());
  quote->SetQuoteMessage(false);
  EXPECT_FALSE(quote->IsQuoteMessage());

  // Not yet decrypted (-1, the default) counts as failed; 0 is decrypted.
  scoped_refptr<Message> encrypted = WithFlag(32768);
  EXPECT_TRUE(encrypted->IsThirdPartyDecryptFailed());
  encrypted->GetPbMessage().mutable_extras()->set_decrypt_ret(jvk_richmessage::OK);
  EXPECT_FALSE(encrypted->IsThirdPartyDecryptFailed());
  encrypted->GetPbMessage().mutable_extras()->set_decrypt_ret(jvk_richmessage::Failed);
  EXPECT_TRUE(encrypted->IsThirdPartyDecryptFailed());
  EXPECT_FALSE(WithFlag(0)->IsThirdPartyDecryptFailed());

  struct Bit {
    int32_t flag;
    bool (Message::*test)() const;
  } const bits[] = {{1, &Message::IsDeleted},        {2, &Message::IsAck},
                    {4, &Message::HasRead},          {16, &Message::HadAck},
                    {2048, &Message::IsAnonymous},   {65536, &Message::IsRoomNotice},
                    {131072, &Message::IsReadReceipt}};
  for (const Bit& bit : bits) {
    EXPECT_TRUE((WithFlag(bit.flag).get()->*bit.test)()) << bit.flag;
    EXPECT_FALSE((WithFlag(~bit.flag).get()->*bit.test)()) << bit.flag;
  }
}

TEST(MessageModelTest, SettersChangeOnlyTheirBitAndMarkTheFlagPresent) {
  scoped_refptr<Message> message = new Message();
  message->SetRevoked(false);
  EXPECT_TRUE(message->GetPbMessage().has_flag());
  EXPECT_EQ(0, message->GetPbMessage().flag());

  message->GetPbMessage().set_flag(static_cast<int32_t>(0x80000000u) | 8);
  message->SetAck();
  message->SetHasRead();
  message->SetHadAck(true);
  message->SetAnonymous(true);
  EXPECT_EQ(static_cast<int32_t>(0x80000000u) | 8 | 2 | 4 | 16 | 2048, message->GetPbMessage().flag());
  message->SetHadAck(false);
  message->SetAnonymous(false);
  message->SetRevoked(true);
  message->SetQuoteMessage(true);
  EXPECT_EQ(static_cast<int32_t>(0x80000000u) | 8 | 2 | 4 | 32 | 512, message->GetPbMessage().flag());
}

// Records every call; can remove itself, another observer, or add one.
class StateLog final : public MessageObserver {
 public:
  StateLog(std::vector<std::string>* journal, const char* name) : journal_(journal), name_(name) {}
  void OnMessageStateChanged(const Message& message, int32_t state) override {
    journal_->push_back(std::string(name_) + ":" + std::to_string(state) + ":" +
                        std::to_string(message.GetState()));
    if (remove_self)
      owner->RemoveObserver(this);
    if (remove_other)
      owner->RemoveObserver(remove_other);
    if (add_other) {
      owner->AddObserver(add_other);
      add_other = nullptr;
    }
  }

  Message* owner = nullptr;
  bool remove_self = false;
  MessageObserver* remove_other = nullptr;
  MessageObserver* add_other = nullptr;

 private:
  std::vector<std::string>* journal_;
  const char* name_;
};

TEST(MessageModelTest, StateObserversHearTheNewStateAndMayChangeTheList) {
  std::vector<std::string> journal;
  scoped_refptr<Message> message = new Message();
  StateLog a(&journal, "a"), b(&journal, "b"), c(&journal, "c"), d(&journal, "d");
  for (StateLog* log : {&a, &b, &c, &d})
    log->owner = message.get();
  message->AddObserver(&a);
  message->AddObserver(&b);
  message->AddObserver(&c);
  message->AddObserver(&a);  // held once

  a.remove_self = true;
  b.remove_other = &c;  // c is not told in this pass
  b.add_other = &d;     // d is told in this pass, after b
  message->SetState(pb::kMsgState_SendFailed);
  EXPECT_EQ((std::vector<std::string>{"a:3:3", "b:3:3", "d:3:3"}), journal);
  EXPECT_EQ(2u, message->slot_count());

  journal.clear();
  b.remove_other = nullptr;
  message->SetState(pb::kMsgState_Sending);
  EXPECT_EQ((std::vector<std::string>{"b:1:1", "d:1:1"}), journal);
}

TEST(MessageModelTest, AStateTheSchemaDoesNotNameIsRefused) {
  std::vector<std::string> journal;
  scoped_refptr<Message> message = new Message();
  StateLog log(&journal, "log");
  message->AddObserver(&log);
  message->SetState(pb::kMsgState_Decrypting);
  ScopedLogCapture capture;
  message->SetState(77);
  EXPECT_EQ(pb::kMsgState_Decrypting, message->GetState());
  EXPECT_EQ((std::vector<std::string>{"log:4:4"}), journal);
  EXPECT_TRUE(capture.Contains(logging::LOG_ERROR, "unknown state 77"));
  message->RemoveObserver(&log);
}

TEST(MessageModelTest, ConversationTypesOutsideTheSchemaSurvive) {
  pb::Message record;
  SetConvTypeNumber(&record, pb::CONVTYPE_APP);
  EXPECT_EQ(pb::CONVTYPE_APP, ConvTypeNumber(record));
  SetConvTypeNumber(&record, 55);
  EXPECT_FALSE(record.has_conv_type());
  EXPECT_EQ(55, ConvTypeNumber(record));

  // Through the wire and back, as another client would see it.
  pb::Message copy;
  ASSERT_TRUE(copy.ParseFromString(record.SerializeAsString()));
  EXPECT_EQ(55, ConvTypeNumber(copy));
  SetConvTypeNumber(&copy, pb::CONVTYPE_ROOM);
  EXPECT_EQ(pb::CONVTYPE_ROOM, ConvTypeNumber(copy));
  EXPECT_EQ(0, copy.unknown_fields().field_count());
}

TEST(MessageModelTest, LogFormNamesTheIdsInDecimal) {
  pb::Message record;
  record.set_remote_id(18446744073709551615ULL);
  record.set_referid(4);
  record.set_seq(12);
  record.set_conversation_id(-42);
  record.set_conv_type(pb::CONVTYPE_APP);
  record.set_flag(-1);
  record.set_content_type(2210);
  record.set_as_id(9);
  record.set_content("never logged");
  scoped_refptr<Message> message = new Message(record);
  std::ostringstream out;
  out << *message;
  EXPECT_EQ("[r18446744073709551615, e4, s12, c-42 3, f-1, t2210, as9]", out.str());

  SetConvTypeNumber(&message->GetPbMessage(), 12345);
  std::ostringstream unknown;
  unknown << *message;
  EXPECT_EQ("[r18446744073709551615, e4, s12, c-42 12345, f-1, t2210, as9]", unknown.str());
}

TEST(MessageModelTest, ConstructedFromARecordItOwnsACopy) {
  pb::Message record;
  record.set_seq(3);
  scoped_refptr<Message> message = new Message(record);
  record.set_seq(4);
  EXPECT_EQ(3u, message->GetPbMessage().seq());
  scoped_refptr<Message> empty = new Message();
  EXPECT_EQ(0u, empty->GetPbMessage().ByteSizeLong());
}

}  // namespace
}  // namespace message_model_unittest
}  // namespace model
