// The meeting message service: how a synced record becomes a message and
// which notification it goes out under, how the stored key is read and the
// timer's period chosen, and the syncs themselves against the stand-in CGI
// server (tools/cgi_server/handlers/meeting_message_sync.py) over TLS on
// loopback: the session list first, then the messages above the key,
// strictly one request at a time, and failures that keep the key. In the
// server tests the test thread is client threads 0 and 7.

#include "meeting_message/meeting_message_service.h"

#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/threading/platform_thread.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_types.h"
#include "common/service/service_notifier.h"
#include "common/service/service_test_util.h"
#include "common/test/log_capture_test_util.h"
#include "conversation/protocol/conv_proto.pb.h"
#include "gtest/gtest.h"
#include "login/session/key_session_test_util.h"
#include "meeting_message/meeting_message_record.h"
#include "network/loopback_peers_test_util.h"
#include "network/typed_key_value_storage.h"
#include "protocol/common/io_context.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace meeting {
namespace {

using protocol::test::CgiServerLoopTest;
using protocol::test::CgiServerPeer;

const char kHkey[] = "0123456789abcdef";
const char kSk2[] = "fedcba9876543210";
constexpr uint64_t kUin = 1688850001ULL;

std::string StorageKeyName() {
  return std::string(typeid(MeetingMessageService).name()) + ":kMeetingMessageSyncKey";
}

conv_proto::msgdata2 Record(uint32_t messagetype, uint64_t sender, uint64_t receiver, uint64_t roomid) {
  conv_proto::msgdata2 record;
  record.set_messagetype(messagetype);
  record.set_sender(sender);
  record.set_receiver(receiver);
  record.set_roomid(roomid);
  return record;
}

// ---- the record, without a server -----------------------------------------

TEST(MeetingMessageRecordTest, ConversationIsThePeerTheAnnouncerOrTheRoom) {
  const uint64_t me = kUin;
  struct Case {
    uint32_t type;
    uint64_t sender, receiver, room;
    int64_t conversation;
  } const cases[] = {
      {0, 42, me, 0, 42},    {0, me, 43, 0, 43},    {0, 42, 43, 0, static_cast<int64_t>(me)},
      {6, 42, me, 9, 42},    {9, me, 43, 9, 43},    {10, 42, me, 9, 42},
      {102, 42, me, 9, 42},  {101, 42, me, 0, 42},  {101, 42, me, 9, 9},
      {2, 42, me, 9, 42},    {1, 42, me, 9, 9},     {3, 42, me, 9, 9},
      {55, 42, me, 9, 9},    {1, 42, me, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.conversation, ConversationIdOf(Record(c.type, c.sender, c.receiver, c.room), me))
        << "type " << c.type << " sender " << c.sender << " receiver " << c.receiver;
  }
  // A sender id above 2^63 keeps its bits.
  EXPECT_EQ(-1, ConversationIdOf(Record(0, std::numeric_limits<uint64_t>::max(), me, 0), me));
}

TEST(MeetingMessageRecordTest, NotificationTypeByConversationAndContent) {
  struct Case {
    uint32_t conv_type;
    uint32_t content_type;
    int notification;
  } const cases[] = {
      {3, 2210, 1001}, {3, 2101, 1001}, {3, 2498, 1001}, {3, 2100, 1002}, {3, 2499, 1002},
      {0, 2210, 1002}, {1, 2101, 1002}, {55, 2210, 1002}, {3, 2001, 1002}, {3, 2998, 1002},
      {3, 2000, 0},    {3, 2999, 0},    {0, 512, 1003},  {3, 111, 1003},  {1, 537, 1003},
      {0, 0, 0},       {0, 1500, 0},    {0, 77777, 0},   {0, 112, 0},
  };
  for (const Case& c : cases) {
    conv_proto::msgdata2 record;
    record.set_messagetype(c.conv_type);
    record.set_contenttype(c.content_type);
    EXPECT_EQ(c.notification, ServiceNotificationTypeOf(*MessageFromSyncedRecord(record, kUin)))
        << c.conv_type << "/" << c.content_type;
  }
}

TEST(MeetingMessageRecordTest, EveryReadFieldLandsInTheMessage) {
  pb::ExtraContent extra;
  extra.SetExtension(pb::not_add_unread_count, true);
  extra.MutableExtension(pb::QUOTE_MESSAGE);
  conv_proto::msgdata2 record = Record(3, 42, kUin, 0);
  record.set_id(std::numeric_limits<uint64_t>::max());
  record.set_seq(101);
  record.set_contenttype(2210);
  record.set_content(std::string("\0\x01ctl", 5));
  record.set_image_url("https://img.test/a");
  for (uint64_t uin : {3, 1, 2})
    record.add_readuins(uin);
  for (uint64_t uin : {9, 8})
    record.add_unreaduins(uin);
  record.set_unreaduinscount(2);
  record.set_sendtime(1700000000);
  record.set_flag((1 << 22) | 512);
  record.set_devinfo(6);
  record.set_appinfo("app");
  record.set_sendername("Ann");
  record.set_referid(77);
  record.set_custom_service("ignored");
  record.set_extra_datas(extra.SerializeAsString());
  record.set_as_id(5);
  record.set_innerkf_vid(66);

  scoped_refptr<model::Message> first = MessageFromSyncedRecord(record, kUin);
  scoped_refptr<model::Message> second = MessageFromSyncedRecord(record, kUin);
  const pb::Message& m = first->GetPbMessage();
  EXPECT_NE(0u, m.id());
  EXPECT_NE(m.id(), second->GetPbMessage().id()) << "each message gets its own local id";
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), m.remote_id());
  EXPECT_EQ(101u, m.seq());
  EXPECT_EQ(pb::CONVTYPE_APP, m.conv_type());
  EXPECT_EQ(0, m.conversation_id());
  EXPECT_EQ(2210u, m.content_type());
  EXPECT_EQ(42u, m.sender());
  EXPECT_EQ(kUin, m.extras().receiver());
  EXPECT_EQ((std::vector<uint64_t>{3, 1, 2}),
            std::vector<uint64_t>(m.extras().readuins().begin(), m.extras().readuins().end()));
  EXPECT_EQ((std::vector<uint64_t>{9, 8}),
            std::vector<uint64_t>(m.extras().unreaduins().begin(), m.extras().unreaduins().end()));
  EXPECT_EQ("Ann", m.extras().sendername());
  EXPECT_EQ("app", m.appinfo());
  EXPECT_EQ(6, m.devinfo());
  EXPECT_EQ(77u, m.referid());
  EXPECT_TRUE(m.extra_content().HasExtension(pb::QUOTE_MESSAGE));
  EXPECT_TRUE(first->IsQuoteMessage());
  EXPECT_TRUE(m.do_not_add_unread_cnt());
  EXPECT_EQ(5u, m.as_id());
  EXPECT_EQ(66u, m.innerkf_vid());
  EXPECT_EQ("https://img.test/a", m.url());
  EXPECT_EQ(1700000000u, m.send_time());
  EXPECT_EQ((1 << 22) | 512, m.flag());
  EXPECT_EQ(pb::kMsgState_SendFailed, m.state());
  EXPECT_EQ(std::string("\0\x01ctl", 5), m.content());

  // Without the optional parts nothing of them is set.
  conv_proto::msgdata2 bare = Record(0, 42, kUin, 0);
  bare.set_flag(1 << 21);
  scoped_refptr<model::Message> bare_message = MessageFromSyncedRecord(bare, kUin);
  const pb::Message& b = bare_message->GetPbMessage();
  EXPECT_FALSE(b.has_content());
  EXPECT_FALSE(b.has_extra_content());
  EXPECT_FALSE(b.has_do_not_add_unread_cnt());
  EXPECT_FALSE(b.has_state());
  EXPECT_EQ(42, b.conversation_id());
}

TEST(MeetingMessageRecordTest, UnknownKindsAndBrokenExtraDataAreKept) {
  pb::ExtraContent extra;
  extra.SetExtension(pb::not_add_unread_count, true);
  const std::string bytes = extra.SerializeAsString() + std::string("\x0a\x05" "ab", 4);
  conv_proto::msgdata2 record = Record(4321, 42, kUin, 9);
  record.set_contenttype(65000);
  record.set_extra_datas(bytes);
  ScopedLogCapture log;
  scoped_refptr<model::Message> message = MessageFromSyncedRecord(record, kUin);
  const pb::Message& m = message->GetPbMessage();
  EXPECT_EQ(4321, model::ConvTypeNumber(m));
  EXPECT_EQ(65000u, m.content_type());
  EXPECT_EQ(9, m.conversation_id());
  EXPECT_TRUE(m.do_not_add_unread_cnt()) << "what parsed before the break is kept";
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "does not parse"));
  EXPECT_EQ(0, ServiceNotificationTypeOf(*message));
}

// ---- the service, without a server -----------------------------------------

TEST(MeetingMessageServiceTest, StoredKeyTextReadsItsLeadingDigits) {
  struct Case {
    const char* text;
    uint64_t key;
  } const cases[] = {
      {"", 0},          {"abc", 0},  {"12", 12}, {"12abc", 12}, {" 12", 0}, {"-5", 0}, {"+5", 0},
      {"18446744073709551615", std::numeric_limits<uint64_t>::max()}, {"18446744073709551616", 0},
      {"000042", 42},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.key, MeetingMessageService::ParseSyncKey(c.text)) << "\"" << c.text << "\"";
}

class MeetingMessageServiceLocalTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }
  base::FilePath file() const { return dir_.GetPath().Append("setting.json"); }

  base::MessageLoopForIO loop_;
  ScopedThreadZero thread_zero_;
  content::NotificationServiceImpl bus_;
  ScopedThreadSeven thread_seven_;
  base::ScopedTempDir dir_;
  FakeServiceContext context_;
};

TEST_F(MeetingMessageServiceLocalTest, SyncTimerWaitsTheConfiguredPeriodButAtLeastAMinute) {
  struct Case {
    bool set;
    int64_t configured;
    int64_t seconds;
  } const cases[] = {
      {false, 0, 60}, {true, 30, 60}, {true, 60, 60}, {true, 61, 61}, {true, 3600, 3600},
      {true, -5, 60}, {true, (int64_t{1} << 32) + 61, 61}, {true, int64_t{1} << 31, 60},
  };
  for (const Case& c : cases) {
    FakeServiceContext context;
    if (c.set)
      context.set_global_config(MeetingMessageService::kSyncPeriodConfig, c.configured);
    MeetingMessageService service(&context);
    EXPECT_FALSE(service.sync_timer_running_for_testing()) << "nothing arms it at construction";
    service.StartSyncTimer();
    EXPECT_TRUE(service.sync_timer_running_for_testing());
    EXPECT_EQ(c.seconds, service.sync_timer_delay_for_testing().InSeconds()) << c.configured;
  }
}

TEST_F(MeetingMessageServiceLocalTest, ConstructionReadsTheStoredKeyAndRequestsNothing) {
  {
    TypedKeyValueStorage storage(file());
    storage.SetValue(TypedStorageKey<std::string>(StorageKeyName(), ""), "12345678901234567890");
    storage.CommitPendingWrite();
  }
  base::RunLoop().RunUntilIdle();
  TypedKeyValueStorage storage(file());
  context_.set_storage(&storage);
  ScopedLogCapture log;
  MeetingMessageService service(&context_);
  EXPECT_EQ(12345678901234567890ULL, service.sync_key());
  for (const auto& line : log.lines())
    EXPECT_EQ(std::string::npos, line.message.find("start!")) << line.message;
}

// ---- against the stand-in ---------------------------------------------------

// What the profile's other services heard.
struct Heard {
  int type;
  pb::Message message;
};

void Listen(std::vector<Heard>* heard,
            int type,
            const std::shared_ptr<service::ServiceNotifier::Record>& /*record*/,
            const void* details) {
  heard->push_back({type, *static_cast<const pb::Message*>(details)});
}

void KeepResult(std::vector<int>* results, int result) {
  results->push_back(result);
}

class MeetingMessageServiceCgiTest : public CgiServerLoopTest {
 protected:
  MeetingMessageServiceCgiTest() : CgiServerLoopTest(kHkey, kSk2, /*ui_on_loop=*/true) {}

  void SetUp() override {
    CgiServerLoopTest::SetUp();
    if (!started_)
      return;
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    bus_.reset(new content::NotificationServiceImpl());
    io_.session = new login_test::KeySession(kUin, kHkey, kSk2);
    io_.dispatcher = new network::HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20);
    context_.set_io_context(&io_);
    context_.mutable_user_info()->set_uin(kUin);
    for (int type : {kAppCommandNotification, kCommandNotification, kNoticeNotification})
      context_.GetServiceNotifier()->Register(type, base::Bind(&Listen, &heard_, type));
    log_.reset(new ScopedLogCapture());
    StartService("");
  }

  void TearDown() override {
    if (started_) {
      service_.reset();
      server_.Release();
      base::RunLoop().RunUntilIdle();
      context_.set_storage(nullptr);
      storage_.reset();
      io_.dispatcher = nullptr;
      io_.session = nullptr;
      log_.reset();
      bus_.reset();
    }
    CgiServerLoopTest::TearDown();
  }

  base::FilePath file() const { return dir_.GetPath().Append("setting.json"); }

  // A new service over the profile's storage, whose key text is |stored|
  // (none when empty).
  void StartService(const std::string& stored) {
    ReopenStorage();
    const TypedStorageKey<std::string> key(StorageKeyName(), "");
    if (stored.empty())
      storage_->RemoveValue(key);
    else
      storage_->SetValue(key, stored);
    storage_->CommitPendingWrite();
    service_.reset(new MeetingMessageService(&context_));
  }
  // A new service over what the storage's file holds.
  void RestartService() {
    ReopenStorage();
    service_.reset(new MeetingMessageService(&context_));
  }
  void ReopenStorage() {
    service_.reset();
    context_.set_storage(nullptr);
    storage_.reset();
    base::RunLoop().RunUntilIdle();
    storage_.reset(new TypedKeyValueStorage(file()));
    context_.set_storage(storage_.get());
  }

  // The key text in the file once the pending write landed.
  std::string StoredKey() {
    base::RunLoop().RunUntilIdle();
    TypedKeyValueStorage reread(file());
    return reread.GetValue(TypedStorageKey<std::string>(StorageKeyName(), "(absent)"));
  }

  void Push(uint64_t seq) {
    conv_proto::msgdata2 pushed;
    pushed.set_seq(seq);
    pushed.set_contenttype(2210);
    content::NotificationService::current()->Notify(NOTIFICATION_PUSH_CONVERSATION_MESSAGE,
                                                    content::NotificationService::AllSources(),
                                                    content::Details<const conv_proto::msgdata2>(&pushed));
  }

  // Appends records (JSON objects, comma-separated) to the stand-in's
  // stream.
  void AddRecords(const std::string& records, bool clear = false) {
    ASSERT_TRUE(server_.ControlHandler(
        "MeetingSyncMessage",
        std::string("{\"clear\": ") + (clear ? "true" : "false") + ", \"records\": [" + records + "]}"))
        << server_.last_error();
  }
  // An app command of the stream at |seq|.
  static std::string Command(uint64_t seq) {
    return "{\"id\": " + std::to_string(seq * 100) + ", \"seq\": " + std::to_string(seq) +
           ", \"messagetype\": 3, \"sender\": 42, \"receiver\": " + std::to_string(kUin) +
           ", \"contenttype\": 2210, \"content\": \"control " + std::to_string(seq) + "\"}";
  }

  int LinesStartingWith(const std::string& text) const {
    int count = 0;
    for (const auto& line : log_->lines())
      count += line.message.compare(0, text.size(), text) == 0;
    return count;
  }
  int Started() const {
    return LinesStartingWith("SyncMessages start!") + LinesStartingWith("FetchSessionList start!");
  }
  int Finished() const {
    return LinesStartingWith("SyncMessages finish!") + LinesStartingWith("FetchSessionList finish!");
  }
  bool WaitFinished(int count) {
    const bool done = network::test::PumpUntil([&] { return Finished() >= count; });
    base::RunLoop().RunUntilIdle();
    return done;
  }

  // The conversation requests the stand-in read, in arrival order.
  std::vector<CgiServerPeer::Seen> ConvRequests() {
    std::vector<CgiServerPeer::Seen> out;
    for (auto& seen : server_.Requests()) {
      if (seen.cgi == "MeetingSyncMessage" || seen.cgi == "MeetingFetchSessionList")
        out.push_back(std::move(seen));
    }
    return out;
  }
  // The sync_key of each message sync the stand-in read.
  std::vector<uint64_t> SyncKeysSent() {
    std::vector<uint64_t> keys;
    for (const auto& seen : ConvRequests()) {
      if (seen.cgi != "MeetingSyncMessage")
        continue;
      conv_proto::SyncAllDataReq2 request;
      EXPECT_TRUE(request.ParseFromString(seen.plain));
      keys.push_back(request.sync_key());
    }
    return keys;
  }
  std::vector<uint64_t> HeardSeqs(int type) const {
    std::vector<uint64_t> seqs;
    for (const Heard& h : heard_) {
      if (h.type == type)
        seqs.push_back(h.message.seq());
    }
    return seqs;
  }

  base::ScopedTempDir dir_;
  std::unique_ptr<content::NotificationServiceImpl> bus_;
  login_test::ServerIo io_;
  FakeServiceContext context_;
  std::unique_ptr<TypedKeyValueStorage> storage_;
  std::unique_ptr<ScopedLogCapture> log_;
  std::vector<Heard> heard_;
  std::unique_ptr<MeetingMessageService> service_;
};

TEST_F(MeetingMessageServiceCgiTest, FirstPushLearnsTheKeyThenOnlyNewerMessagesArrive) {
  AddRecords(Command(1) + ", " + Command(2) + ", " + Command(3));
  Push(3);
  ASSERT_TRUE(WaitFinished(1));
  std::vector<CgiServerPeer::Seen> requests = ConvRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("MeetingFetchSessionList", requests[0].cgi);
  EXPECT_EQ("1006", requests[0].head.at("cmd"));
  EXPECT_EQ("rsp_code 0", requests[0].result);
  conv_proto::GetSessionListReq2 list_request;
  ASSERT_TRUE(list_request.ParseFromString(requests[0].plain));
  EXPECT_EQ(10000u, list_request.limit());
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), list_request.beginseq());
  EXPECT_EQ(3u, service_->sync_key());
  EXPECT_EQ("3", StoredKey());
  EXPECT_TRUE(heard_.empty()) << "messages before the first key are never fetched";
  EXPECT_EQ(1, LinesStartingWith("FetchSessionList finish! pec: 0 session_size: 1 sync_key: 3"));

  // At or below the key: nothing starts.
  Push(3);
  Push(2);
  EXPECT_EQ(1, Started());

  AddRecords(Command(4) + ", " +
             "{\"seq\": 5, \"messagetype\": 0, \"sender\": 42, \"receiver\": " + std::to_string(kUin) +
             ", \"contenttype\": 2210}, " +
             "{\"seq\": 6, \"messagetype\": 1, \"roomid\": 9, \"contenttype\": 512}, " +
             "{\"seq\": 7, \"messagetype\": 1, \"roomid\": 9, \"contenttype\": 77777, \"content\": \"new kind\"}");
  Push(7);
  ASSERT_TRUE(WaitFinished(2));
  requests = ConvRequests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("MeetingSyncMessage", requests[1].cgi);
  EXPECT_EQ("1004", requests[1].head.at("cmd"));
  // Only the key and the limit travel.
  conv_proto::SyncAllDataReq2 expected;
  expected.set_sync_key(3);
  expected.set_limit(10000);
  EXPECT_EQ(expected.SerializeAsString(), requests[1].plain);

  ASSERT_EQ(3u, heard_.size());
  EXPECT_EQ(kAppCommandNotification, heard_[0].type);
  EXPECT_EQ(4u, heard_[0].message.seq());
  EXPECT_EQ("control 4", heard_[0].message.content());
  EXPECT_EQ(kCommandNotification, heard_[1].type);
  EXPECT_EQ(5u, heard_[1].message.seq());
  EXPECT_EQ(42, heard_[1].message.conversation_id());
  EXPECT_EQ(kNoticeNotification, heard_[2].type);
  EXPECT_EQ(6u, heard_[2].message.seq());
  // The new kind is not handed on, but it is counted and passed.
  EXPECT_EQ(1, LinesStartingWith("SyncMessages finish! pec: 0 message_size: 4 sync_key: 7 "));
  EXPECT_EQ(7u, service_->sync_key());
  EXPECT_EQ("7", StoredKey());

  RestartService();
  EXPECT_EQ(7u, service_->sync_key()) << "the key outlives the service";
}

TEST_F(MeetingMessageServiceCgiTest, EveryFieldSurvivesTheWireInBothDirections) {
  StartService("100");
  pb::ExtraContent extra;
  extra.SetExtension(pb::not_add_unread_count, true);
  const std::string extra_bytes = extra.SerializeAsString();
  std::string extra_hex;
  for (unsigned char c : extra_bytes) {
    static const char kDigits[] = "0123456789abcdef";
    extra_hex += kDigits[c >> 4];
    extra_hex += kDigits[c & 15];
  }
  AddRecords(
      "{\"id\": 18446744073709551615, \"seq\": 101, \"messagetype\": 3, \"sender\": 42, \"receiver\": " +
      std::to_string(kUin) +
      ", \"roomid\": 0, \"contenttype\": 2210, \"content_hex\": \"00016374\","
      " \"image_url\": \"https://img.test/a\", \"readuins\": [3, 1, 2], \"unreaduins\": [9, 8],"
      " \"sendtime\": 1700000000, \"flag\": 4194816, \"devinfo\": 6, \"appinfo\": \"app\","
      " \"sendername\": \"Ann\", \"referid\": 77, \"extra_datas_hex\": \"" +
      extra_hex + "\", \"as_id\": 5, \"innerkf_vid\": 66}");
  Push(101);
  ASSERT_TRUE(WaitFinished(1));
  ASSERT_EQ(1u, heard_.size());
  const pb::Message& m = heard_[0].message;
  EXPECT_EQ(kAppCommandNotification, heard_[0].type);
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), m.remote_id());
  EXPECT_EQ(101u, m.seq());
  EXPECT_EQ(pb::CONVTYPE_APP, m.conv_type());
  EXPECT_EQ(std::string("\0\x01" "ct", 4), m.content());
  EXPECT_EQ("https://img.test/a", m.url());
  EXPECT_EQ((std::vector<uint64_t>{3, 1, 2}),
            std::vector<uint64_t>(m.extras().readuins().begin(), m.extras().readuins().end()));
  EXPECT_EQ((std::vector<uint64_t>{9, 8}),
            std::vector<uint64_t>(m.extras().unreaduins().begin(), m.extras().unreaduins().end()));
  EXPECT_EQ(1700000000u, m.send_time());
  EXPECT_EQ(4194816, m.flag());
  EXPECT_EQ(pb::kMsgState_SendFailed, m.state());
  EXPECT_EQ("Ann", m.extras().sendername());
  EXPECT_EQ(kUin, m.extras().receiver());
  EXPECT_EQ(77u, m.referid());
  EXPECT_TRUE(m.do_not_add_unread_cnt());
  EXPECT_EQ(5u, m.as_id());
  EXPECT_EQ(66u, m.innerkf_vid());
  EXPECT_EQ(6, m.devinfo());
  EXPECT_EQ("app", m.appinfo());
}

TEST_F(MeetingMessageServiceCgiTest, PushesDuringASyncQueueBehindItAndRunInOrder) {
  StartService("10");
  AddRecords(Command(11) + ", " + Command(12) + ", " + Command(13));
  ASSERT_TRUE(server_.AddFaults("MeetingSyncMessage", R"([{"hold": true}])"));
  Push(11);
  ASSERT_TRUE(network::test::PumpUntil([&] { return ConvRequests().size() == 1; }));
  Push(12);
  Push(13);
  EXPECT_EQ(1, Started()) << "the later pushes wait for the first sync";
  // Give a wrongly sent second request time to arrive.
  for (int i = 0; i < 20; ++i) {
    base::RunLoop().RunUntilIdle();
    base::PlatformThread::Sleep(base::TimeDelta::FromMilliseconds(10));
  }
  EXPECT_EQ(1u, ConvRequests().size());
  EXPECT_TRUE(heard_.empty());

  ASSERT_TRUE(server_.Release());
  ASSERT_TRUE(WaitFinished(3));
  // Each later request carries the key the one before it stored: it left
  // only after that reply was taken in.
  EXPECT_EQ((std::vector<uint64_t>{10, 13, 13}), SyncKeysSent());
  EXPECT_EQ((std::vector<uint64_t>{11, 12, 13}), HeardSeqs(kAppCommandNotification));
  EXPECT_EQ(13u, service_->sync_key());
  Push(13);
  EXPECT_EQ(3, Started());
}

TEST_F(MeetingMessageServiceCgiTest, TheHighestSeqOfAReplyBecomesTheKeyWhateverItsPlace) {
  StartService("6");
  AddRecords(Command(5) + ", " + Command(9) + ", " + Command(7));
  Push(9);
  ASSERT_TRUE(WaitFinished(1));
  EXPECT_EQ((std::vector<uint64_t>{9, 7}), HeardSeqs(kAppCommandNotification));
  EXPECT_EQ(9u, service_->sync_key());
  EXPECT_EQ("9", StoredKey());
}

TEST_F(MeetingMessageServiceCgiTest, FailedRepliesKeepTheKeyAndTheNextPushAsksAgain) {
  struct Case {
    const char* cgi;
    const char* rule;
    const char* stored;
    bool partly_parsed;
  } const cases[] = {
      {"MeetingSyncMessage", R"({"rsp_code": -1})", "20", false},
      {"MeetingSyncMessage", R"({"headers": {"Error-Code": "-5"}})", "20", false},
      {"MeetingSyncMessage", R"({"garbage": true})", "20", false},
      {"MeetingSyncMessage", R"({"bad_compress": true})", "20", false},
      // Ends inside the last record: the records before it parse, but are
      // not taken either.
      {"MeetingSyncMessage", R"({"cut_body": -12})", "20", true},
      {"MeetingFetchSessionList", R"({"rsp_code": -1})", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cgi) + " " + c.rule);
    heard_.clear();
    ASSERT_TRUE(server_.Reset());
    log_.reset();  // one capture at a time
    log_.reset(new ScopedLogCapture());
    StartService(c.stored);
    const uint64_t key = service_->sync_key();
    AddRecords(Command(21) + ", " + Command(22) + ", " + Command(23), /*clear=*/true);
    ASSERT_TRUE(server_.AddFaults(c.cgi, std::string("[") + c.rule + "]"));

    std::vector<int> results;
    service_->ScheduleSync(base::Bind(&KeepResult, &results));
    ASSERT_TRUE(WaitFinished(1));
    EXPECT_EQ((std::vector<int>{1}), results);
    EXPECT_EQ(key, service_->sync_key());
    EXPECT_EQ(c.stored[0] ? std::string(c.stored) : std::string("(absent)"), StoredKey());
    EXPECT_TRUE(heard_.empty());
    EXPECT_EQ(c.partly_parsed, log_->Contains(logging::LOG_ERROR, "records of a failed reply dropped"));

    Push(23);
    ASSERT_TRUE(WaitFinished(2));
    EXPECT_EQ(2u, ConvRequests().size());
    EXPECT_EQ(std::string(c.cgi), ConvRequests().back().cgi) << "the same request again";
    EXPECT_EQ(23u, service_->sync_key());
    EXPECT_EQ("23", StoredKey());
    if (key != 0) {
      EXPECT_EQ((std::vector<uint64_t>{21, 22, 23}), HeardSeqs(kAppCommandNotification));
    }
  }
}

TEST_F(MeetingMessageServiceCgiTest, ASessionListWithoutAKeyLeavesZeroAndIsAskedAgain) {
  AddRecords(Command(1));
  ASSERT_TRUE(server_.ControlHandler("MeetingSyncMessage", R"({"omit_sync_key": true})"));
  Push(1);
  ASSERT_TRUE(WaitFinished(1));
  EXPECT_EQ(0u, service_->sync_key());
  EXPECT_EQ("0", StoredKey());
  ASSERT_TRUE(server_.ControlHandler("MeetingSyncMessage", R"({"omit_sync_key": false})"));
  Push(1);
  ASSERT_TRUE(WaitFinished(2));
  std::vector<CgiServerPeer::Seen> requests = ConvRequests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("MeetingFetchSessionList", requests[1].cgi);
  EXPECT_EQ(1u, service_->sync_key());
}

TEST_F(MeetingMessageServiceCgiTest, AServiceDestroyedMidSyncDropsTheReplyAndTheQueue) {
  StartService("10");
  AddRecords(Command(11));
  ASSERT_TRUE(server_.AddFaults("MeetingSyncMessage", R"([{"hold": true}])"));
  std::vector<int> results;
  service_->ScheduleSync(base::Bind(&KeepResult, &results));
  service_->ScheduleSync(base::Bind(&KeepResult, &results));
  ASSERT_TRUE(network::test::PumpUntil([&] { return ConvRequests().size() == 1; }));
  service_.reset();
  ASSERT_TRUE(server_.Release());
  ASSERT_TRUE(network::test::PumpUntil([&] { return ConvRequests()[0].result != "received"; }));
  for (int i = 0; i < 20; ++i) {
    base::RunLoop().RunUntilIdle();
    base::PlatformThread::Sleep(base::TimeDelta::FromMilliseconds(10));
  }
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(heard_.empty());
  EXPECT_EQ(1u, ConvRequests().size());
  EXPECT_EQ("10", StoredKey());
}

}  // namespace
}  // namespace meeting
