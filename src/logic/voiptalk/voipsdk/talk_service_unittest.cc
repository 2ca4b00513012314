// The talk service: route rules of SdkRequest, typed replies (code 1 for a
// failed task or a body that does not parse, delivery on thread 0), the
// session record's load rules with a fixed clock, notification 1001 stored
// per open id and reloaded by the next service.

#include "logic/voiptalk/voipsdk/talk_service.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_types.h"
#include "common/service/service_test_util.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/voipsdk/talk_session_store.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"
#include "logic/voiptalk/voipsdk/protoctask/signalling_peer_test_util.h"
#include "login/login_util.h"
#include "profile/app_common.h"
#include "network/loopback_peers_test_util.h"

namespace talk {
namespace {

namespace vpb = meeting::voipsdk::cgi::pb;
using TalkSessionInfo = meeting::voipsdk::pb::TalkSessionInfo;
using SDKCMDConfig = meeting::voipsdk::pb::SDKCMDConfig;

// The records these tests store carry this number in decimal as their open id ("1688850001").
// Change one without the other and the service sees its own record as another account's.
constexpr uint64_t kUin = 1688850001ULL;
constexpr int64_t kNow = 1700000123;  // 123 modulo 5000

// Keeps the tasks instead of sending them; a fixed clock.
class RecordingTalkService final : public TalkService {
 public:
  RecordingTalkService(service::ServiceContext* context, const TalkProtocolSettings& settings)
      : TalkService(context, settings) {}

  // SdkRequest lets go of its own reference when it returns, so the scoped_refptr kept here is
  // what holds the task alive until a test answers or clears it. The flag is ignored.
  void ScheduleTask(VoipProtocolTask* task, bool) override { tasks.push_back(task); }
  int64_t NowSeconds() const override { return now; }
  uint64_t NowMilliseconds() const override { return now_ms; }
  uint32_t RandomBelowMillion() override { return random; }

  // The sync requests handed over so far.
  std::vector<vpb::CSSyncReq> SyncRequests() const {
    // Copies, so a result stays valid after tasks is cleared. The command is checked before the
    // cast because static_cast does not verify the message's real type.
    std::vector<vpb::CSSyncReq> out;
    for (const auto& task : tasks) {
      if (task->cmd() == vpb::Cmd_CSSyncReq)
        out.push_back(static_cast<const vpb::CSSyncReq&>(*task->request()));
    }
    return out;
  }

  std::vector<scoped_refptr<VoipProtocolTask>> tasks;
  int64_t now = kNow;
  uint64_t now_ms = 1700000000123ULL;
  // 999999 & 63 is 63, so the six random bits of an id are all ones by default. With clock and
  // draw both fixed, two ids in a row differ only because the service itself moves past the last
  // one.
  uint32_t random = 999999;
};

class MessageWatcher final : public TalkServiceObserver {
 public:
  void OnVOIPSDKNewMessage(const std::map<uint32_t, std::vector<vpb::ZhmMsgItem>>& messages) override {
    // Keeps a copy of the whole map for each notification, so a test can count the deliveries as
    // well as look into them after the call has returned.
    calls.push_back(messages);
  }
  void OnVOIPSDKRkvSync() override { ++rkv_syncs; }
  std::vector<std::map<uint32_t, std::vector<vpb::ZhmMsgItem>>> calls;
  int rkv_syncs = 0;
};

vpb::ZhmMsgItem Msg(uint64_t id, uint32_t type) {
  vpb::ZhmMsgItem msg;
  msg.set_msgid(id);
  msg.set_msgtype(type);
  return msg;
}

// Builds one page as the server would. The messages travel as a serialized ZhmMsgCmdList inside
// the cmdlist field, not as a repeated field of the reply. The key type is the 7 of
// kSyncKeyMessage, and a nonzero |cont| asks for another page. Even an empty |key| is set
// explicitly.
vpb::SCSyncResp SyncReply(const std::vector<vpb::ZhmMsgItem>& msgs, const std::string& key, int cont) {
  vpb::SCSyncResp resp;
  resp.set_sktype(7);
  resp.set_synckey(key);
  resp.set_continueflag(cont);
  vpb::ZhmMsgCmdList list;
  for (const auto& msg : msgs)
    *list.add_msglist() = msg;
  resp.set_cmdlist(list.SerializeAsString());
  return resp;
}

// Answers a probe's task with a good certificate refresh.
void SCRefreshCertRespAnswer(const scoped_refptr<VoipProtocolTask>& task) {
  vpb::SCRefreshCertResp reply;
  reply.set_cert("c");
  vpb::Head head;
  // Goes through SdkReplyHandler::Run, so the body is really parsed. The head is left at its
  // defaults, which makes ret 0. A reply that is posted needs a turn of the loop before its effect
  // shows.
  task->callback().Run(head, true, 0, 200, reply.SerializeAsString());
}

// Records the last reply and how many came. The start values are ones that a reply in these tests
// does not produce: the handler passes an empty text and code 0 or 1, so "unset" and -1 tell a
// reply that did not arrive from one full of zeros.
struct Delivery {
  int calls = 0;
  LogicErrorCode code = -1;
  std::string text = "unset";
  int ret = -1;
  int64_t checked = -1;
  vpb::SCRefreshCertResp reply;
  void On(LogicErrorCode c, const std::string& t, int r, int64_t when, const vpb::SCRefreshCertResp& resp) {
    ++calls;
    code = c;
    text = t;
    ret = r;
    checked = when;
    reply = resp;
  }
};

class TalkServiceTest : public testing::Test {
 protected:
  // Both client threads are mapped to the test's own loop, so whatever is posted to them waits
  // until a test runs it. The context and settings must be complete before NewService, because the
  // service's constructor takes them. A failed ASSERT here skips the test body, but TearDown still
  // runs.
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
    ASSERT_TRUE(profile_.CreateUniqueTempDir());
    ASSERT_TRUE(app_data_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(base::DIR_APP_DATA, app_data_.GetPath()));
    LoginUtil::ResetDeviceIdForTesting();
    context_.set_profile_path(profile_.GetPath());
    context_.mutable_user_info()->set_uin(kUin);
    // A closed loopback port: the link tries and waits, nothing leaves the host.
    settings_.long_link.host = "127.0.0.1";
    settings_.long_link.port = 9;
    settings_.short_link_host = "127.0.0.1";
    settings_.app_id = "0123456789abcdefghi";
  }
  // The service goes first, while the bus, the context and the loop it was built on still exist.
  // The loop is then drained for what the service left behind, and only after that do the thread
  // redirections end, so late posts still find a runner.
  void TearDown() override {
    service_.reset();
    for (int i = 0; i < 3; ++i)
      base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }
  // Destroys the old service before making the next; reset(new ...) alone would construct the
  // second while the first still lived on the same bus and profile. The loop runs in between so
  // that work left by the old one is finished, as a restart would find it. Pointers from earlier
  // calls dangle afterwards.
  RecordingTalkService* NewService() {
    service_.reset();
    base::RunLoop().RunUntilIdle();
    service_.reset(new RecordingTalkService(&context_, settings_));
    return service_.get();
  }
  // Puts a record into the profile as if an earlier run had left it. The loop is run afterwards so
  // that posted work is done before a service reads the profile. A failed ASSERT returns from this
  // helper only, not from the test that called it.
  void Store(const TalkSessionInfo& info) {
    TalkSessionStore store(profile_.GetPath());
    ASSERT_TRUE(store.Save(info.SerializeAsString()));
    base::RunLoop().RunUntilIdle();
  }
  // The details point at the shared_ptr itself, not at the message, so the receiver has to read
  // them as that type. Both live on this stack frame, which is enough because Notify calls its
  // observers before it returns. The copy keeps later edits of |info| away from the service.
  void SendAccountInfo(const TalkSessionInfo& info) {
    auto shared = std::make_shared<TalkSessionInfo>(info);
    bus_.Notify(NOTIFICATION_VOIP_ACCOUNTINFO_CHANGED, content::NotificationService::AllSources(),
                content::NotificationDetails(&shared));
  }

  // Declared first and so destroyed last: members go in reverse order, and the bus, the context
  // and the service can still reach the loop while they are torn down.
  base::MessageLoopForIO loop_;
  content::NotificationServiceImpl bus_;
  base::ScopedTempDir profile_;
  base::ScopedTempDir app_data_;
  FakeServiceContext context_;
  TalkProtocolSettings settings_;
  std::unique_ptr<RecordingTalkService> service_;
};

TEST_F(TalkServiceTest, RouteTable) {
  RecordingTalkService* service = NewService();
  struct Case {
    uint32_t default_route;
    bool has_route;
    uint32_t config_route;
    uint32_t want;
  };
  const Case cases[] = {
      {12, false, 0, 12},   // nothing set: 12
      {12, true, 0, 12},    // an explicit 0 counts as none
      {345, false, 0, 345}, // the ticket's route
      {0, false, 0, 0},     // 0: the task falls back to the record's route
      {345, true, 7, 7},    // a named route wins
  };
  for (const Case& c : cases) {
    service->tasks.clear();
    service->defaultRouteId_ = c.default_route;
    SDKCMDConfig config;
    // A field unrelated to routing. Finding it again in the task's configuration shows that
    // RoutedConfig copies the rest and changes the route alone.
    config.set_force_tcp(1);
    if (c.has_route)
      config.set_route_id(c.config_route);
    service->SdkRequest<vpb::CSVoiceAckReq, vpb::SCVoiceAckResp>(
        vpb::CSVoiceAckReq(), vpb::Cmd_RKV_CSVoiceAckReq,
        SdkReplyHandler<vpb::SCVoiceAckResp>::Callback(), config, true);
    ASSERT_EQ(1u, service->tasks.size());
    ASSERT_TRUE(service->tasks[0]->config());
    EXPECT_EQ(c.want, service->tasks[0]->config()->route_id());
    // Holds in the row whose route is 0 as well: the route is written explicitly, so the field is
    // present even when its value is 0.
    EXPECT_TRUE(service->tasks[0]->config()->has_route_id());
    EXPECT_EQ(1u, service->tasks[0]->config()->force_tcp());
    EXPECT_EQ(vpb::Cmd_RKV_CSVoiceAckReq, service->tasks[0]->cmd());
  }
}

TEST_F(TalkServiceTest, RepliesCarryCodeRetAndTimeAndReachThreadZero) {
  vpb::SCRefreshCertResp good;
  good.set_cert("c");
  good.set_certversion(2);
  struct Case {
    const char* name;
    bool success;
    int ret;
    std::string body;
    LogicErrorCode want_code;
    bool want_cert;
  };
  // The code follows both the task and the body. A failed task gives 1 without a parse, and the
  // head's ret, such as 14001, still reaches the caller. In the last row the task succeeds, but
  // the body is cut to two bytes and does not parse, so the code turns from 0 to 1 and the caller
  // gets an empty reply.
  const Case cases[] = {
      {"success", true, 0, good.SerializeAsString(), 0, true},
      {"failure keeps the ret", false, 14001, "", 1, false},
      {"failure before a head", false, 0, "", 1, false},
      {"body that does not parse", true, 0, good.SerializeAsString().substr(0, 2), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Delivery delivery;
    // Unretained takes no ownership, so |delivery| has to outlive the posted reply; the loop is
    // run within the same pass for that reason. The handler itself need not survive: Deliver is
    // static and its callback and reply are bound by value.
    SdkReplyHandler<vpb::SCRefreshCertResp> handler(
        "Cmd_CSRefreshCertReq", base::Bind(&Delivery::On, base::Unretained(&delivery)), true);
    vpb::Head head;
    head.set_ret(c.ret);
    head.set_checkedtimems(1700000000000ULL);
    handler.Run(head, c.success, 0, 200, c.body);
    EXPECT_EQ(0, delivery.calls);  // posted, not run inline
    base::RunLoop().RunUntilIdle();
    ASSERT_EQ(1, delivery.calls);
    EXPECT_EQ(c.want_code, delivery.code);
    EXPECT_EQ("", delivery.text);
    EXPECT_EQ(c.ret, delivery.ret);
    EXPECT_EQ(1700000000000LL, delivery.checked);
    EXPECT_EQ(c.want_cert, delivery.reply.has_cert());
  }
  Delivery inline_delivery;
  // With post_to_main false the callback runs inside Run on the calling thread, so the call is
  // counted without turning the loop.
  SdkReplyHandler<vpb::SCRefreshCertResp> direct(
      "x", base::Bind(&Delivery::On, base::Unretained(&inline_delivery)), false);
  vpb::Head head;
  direct.Run(head, true, 0, 200, good.SerializeAsString());
  EXPECT_EQ(1, inline_delivery.calls);
}

TEST_F(TalkServiceTest, LoadRulesWithAFixedClock) {
  struct Case {
    const char* name;
    bool store;
    const char* openid;
    uint32_t stored_route;
    uint32_t want_uuin;
    uint32_t want_route;
  };
  // A record counts only when its open id is this account's. "99" therefore yields uuin 0 and a
  // drawn route, 1700000123 % 5000 = 123, although 4321 was stored. A stored 0 is kept, while 12,
  // the default route, is replaced by a draw. The first row has to stay first, since it needs an
  // empty profile.
  const Case cases[] = {
      {"nothing stored", false, "", 0, 0, 123},
      {"own record keeps its route", true, "1688850001", 4321, 9, 4321},
      {"own record keeps route 0", true, "1688850001", 0, 9, 0},
      {"route 12 is drawn anew", true, "1688850001", 12, 9, 123},
      {"another account's record", true, "99", 4321, 0, 123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.store) {
      TalkSessionInfo stored;
      stored.set_openid(c.openid);
      stored.set_uuin(9);
      stored.set_session_key("k");
      stored.set_route_id(c.stored_route);
      // Port, SSL flag and docker name are stored with values the load must not return. The checks
      // below expect 443, true and the current docker name even for the account's own record, so
      // these fields are set afresh on each load.
      stored.set_short_link_port(80);
      stored.set_server_enable_ssl(false);
      stored.set_docker_name("old");
      Store(stored);
    }
    RecordingTalkService* service = NewService();
    std::shared_ptr<TalkSessionInfo> info = service->LoadSessionInfo();
    EXPECT_EQ("1688850001", info->openid());
    EXPECT_EQ(c.want_uuin, info->uuin());
    EXPECT_EQ(c.want_route, info->route_id());
    EXPECT_EQ(443u, info->short_link_port());
    EXPECT_TRUE(info->server_enable_ssl());
    EXPECT_EQ("", info->docker_name());
    EXPECT_EQ("127.0.0.1", info->short_link_host());
    EXPECT_EQ(c.want_uuin, service->GetAccountInfo()->uuin());
  }
  // The draw that lands on 12 draws once more (same second: 12 again).
  RecordingTalkService* service = NewService();
  // 5012 % 5000 is 12, the value that triggers a second draw. The clock does not move between the
  // two, so both give 12, and the load has to settle for it instead of drawing forever.
  service->now = 5012;
  // Blanks the stored record after the service has started. Otherwise LoadSessionInfo could return
  // the route of a record already in the profile and no draw would be seen.
  TalkSessionStore(profile_.GetPath()).Save("");
  EXPECT_EQ(12u, service->LoadSessionInfo()->route_id());
}

TEST_F(TalkServiceTest, AccountInfoNotificationsAreStoredAndReloaded) {
  ScopedLogCapture log;
  RecordingTalkService* service = NewService();
  // Starting from the loaded record keeps its open id, which is what makes the notification count
  // as this account's. The same message with open id "99" later leaves the account info unchanged.
  TalkSessionInfo fresh = *service->LoadSessionInfo();
  fresh.set_uuin(700);
  fresh.set_session_key("0123456789abcdef");
  fresh.set_r_key("RKEY-SECRET");
  fresh.set_active_code("ACTIVE-SECRET");
  fresh.set_cert_n("CERT-SECRET");
  SendAccountInfo(fresh);
  EXPECT_EQ(700u, service->GetAccountInfo()->uuin());

  service = NewService();
  std::shared_ptr<TalkSessionInfo> reloaded = service->LoadSessionInfo();
  EXPECT_EQ(700u, reloaded->uuin());
  EXPECT_EQ("0123456789abcdef", reloaded->session_key());
  EXPECT_EQ("RKEY-SECRET", reloaded->r_key());
  // The record is logged on save and load, never with its secrets.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "TalkService::SaveSessionInfo: cur openid:"));
  for (const ScopedLogCapture::Line& line : log.lines()) {
    // The fixture's application id begins with the same sixteen characters as this session key, so
    // a log line that printed the application id would fail here too.
    for (const char* secret : {"0123456789abcdef", "RKEY-SECRET", "ACTIVE-SECRET", "CERT-SECRET"})
      EXPECT_EQ(std::string::npos, line.message.find(secret)) << line.message;
  }
  base::RunLoop().RunUntilIdle();
  // An authenticated record: no probe request at start.
  EXPECT_TRUE(service->tasks.empty());

  // Another open id: stored, account left alone.
  TalkSessionInfo other = fresh;
  other.set_openid("99");
  other.set_uuin(5);
  SendAccountInfo(other);
  EXPECT_EQ(700u, service->GetAccountInfo()->uuin());
}

TEST_F(TalkServiceTest, AnUnactivatedAccountProbesWithACertificateRefresh) {
  RecordingTalkService* service = NewService();
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1u, service->tasks.size());  // posted by the constructor
  EXPECT_EQ(vpb::Cmd_CSRefreshCertReq, service->tasks[0]->cmd());
  // The login while that probe is out sends no second one.
  service->OnLoginSuccess(false);
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1u, service->tasks.size());
  // Once it has answered (here: failed), a login sends one at once.
  vpb::Head head;
  // A failed answer is enough to end the probe; what holds back a second one is a request still
  // out, not an account still without a session. The loop then runs so that a posted reply reaches
  // the service before the next login.
  service->tasks[0]->callback().Run(head, false, 0, 0, std::string());
  base::RunLoop().RunUntilIdle();
  service->OnLoginSuccess(false);
  ASSERT_EQ(2u, service->tasks.size());
  EXPECT_EQ(vpb::Cmd_CSRefreshCertReq, service->tasks[1]->cmd());
  EXPECT_EQ(12u, service->tasks[1]->config()->route_id());
}

// A login's own order: the service is made, the login succeeds; one probe
// goes out, and one "Test Callback" line comes back.
TEST_F(TalkServiceTest, ConstructionAndLoginSendOneProbe) {
  ScopedLogCapture log;
  RecordingTalkService* service = NewService();
  // Called before the loop has run, so the probe posted by the constructor is still waiting when
  // the login asks for its own. Two triggers must end in one task.
  service->OnLoginSuccess(false);
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1u, service->tasks.size());
  SCRefreshCertRespAnswer(service->tasks[0]);
  base::RunLoop().RunUntilIdle();
  int callbacks = 0;
  for (const ScopedLogCapture::Line& line : log.lines())
    callbacks += line.message.find("TalkService::Test Callback") != std::string::npos;
  EXPECT_EQ(1, callbacks);
}

// The profile without an account (vid 0) opens no talk session before the
// grand login; its login then does.
TEST_F(TalkServiceTest, AProfileWithoutAnAccountProbesOnlyAtItsLogin) {
  // Has to come before NewService: whether a probe is posted at start depends on the account the
  // service finds when it is made.
  context_.mutable_user_info()->set_uin(0);
  RecordingTalkService* service = NewService();
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(service->tasks.empty());
  service->OnLoginSuccess(false);
  ASSERT_EQ(1u, service->tasks.size());
  EXPECT_EQ(vpb::Cmd_CSRefreshCertReq, service->tasks[0]->cmd());
}

TEST_F(TalkServiceTest, CorporationSettingsReadAsWholeNumbers) {
  RecordingTalkService* service = NewService();
  struct Case {
    const char* value;  // null: no entry
    int64_t want;
  };
  // The whole value must be a number: blanks on either side, trailing letters and a hex prefix all
  // give 0. The largest int64 is accepted, and one more gives 0 rather than being clamped to the
  // maximum. A null value leaves the entry out, while "" adds an entry with an empty value.
  const Case cases[] = {{nullptr, 0}, {"", 0},   {"7", 7},       {"-12", -12}, {" 7", 0},
                        {"7 ", 0},    {"7x", 0}, {"0x10", 0},    {"9223372036854775807", INT64_MAX},
                        {"9223372036854775808", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    context_.mutable_corp_config()->clear_options();
    // An unrelated entry stands first in every case. A lookup that took the first option instead
    // of comparing keys would return 99.
    auto* other = context_.mutable_corp_config()->add_options();
    other->set_key("another_key");
    other->set_value("99");
    if (c.value) {
      auto* option = context_.mutable_corp_config()->add_options();
      option->set_key("sync_meeting_member_freq");
      option->set_value(c.value);
    }
    EXPECT_EQ(c.want, service->GetCorpConfigInt64ValueByKey("sync_meeting_member_freq"));
  }
}

// From the top an id is a zero bit, 16 bits of uuin, 41 bits of milliseconds and 6 random bits.
// Each part is cut to its width: uuin 0x12345 leaves 0x2345, the time 2^41 + 5 leaves 5, and a
// draw of 64 leaves 0.
TEST_F(TalkServiceTest, MessageIdBitLayout) {
  RecordingTalkService* service = NewService();
  TalkSessionInfo info = *service->LoadSessionInfo();
  info.set_uuin(0x12345);
  SendAccountInfo(info);
  struct Case {
    uint64_t ms;
    uint32_t random;
  };
  // Ids only grow, so the clock goes forward from case to case.
  const Case cases[] = {{0, 0}, {(1ULL << 41) + 5, 64}, {1700000000123ULL, 999999}, {~0ULL >> 6, 63}};
  for (const Case& c : cases) {
    service->now_ms = c.ms;
    service->random = c.random;
    const uint64_t id = service->GenerateUniqueMsgId();
    EXPECT_EQ(0u, id >> 63);
    EXPECT_EQ(0x2345u, (id >> 47) & 0xFFFF);
    EXPECT_EQ(c.ms & ((1ULL << 41) - 1), (id >> 6) & ((1ULL << 41) - 1));
    EXPECT_EQ(c.random & 63u, id & 63);
  }
}

TEST_F(TalkServiceTest, TenThousandIdsInOneMillisecondAreAllDifferent) {
  RecordingTalkService* service = NewService();
  TalkSessionInfo info = *service->LoadSessionInfo();
  info.set_uuin(0x12345);
  SendAccountInfo(info);
  service->now_ms = 1700000000123ULL;
  std::set<uint64_t> ids;
  for (int i = 0; i < 10000; ++i) {
    // Six random bits give only 64 values per millisecond, so 10000 distinct ids cannot come from
    // the draw. They must run on into the time bits, over at least 157 milliseconds' worth of
    // values, without carrying into the uuin bits checked below.
    service->random = static_cast<uint32_t>((i * 7919) % 1000000);
    const uint64_t id = service->GenerateUniqueMsgId();
    EXPECT_EQ(0u, id >> 63);
    EXPECT_EQ(0x2345u, (id >> 47) & 0xFFFF);
    ids.insert(id);
  }
  EXPECT_EQ(10000u, ids.size());
  // A clock that goes back hands out no old id either.
  service->now_ms -= 1000;
  EXPECT_EQ(0u, ids.count(service->GenerateUniqueMsgId()));
}

TEST_F(TalkServiceTest, SyncLogsShowNoMessageData) {
  RecordingTalkService* service = NewService();
  ScopedLogCapture log;
  vpb::ZhmMsgItem item = Msg(42, 8);
  item.set_msgdata("ROOM-KEY-SECRET");
  // The same message twice, so the path that drops a duplicate is covered by the log scan as well
  // as the one that delivers.
  service->MergeAndNotifyNewMsgs({item, item});
  service->SendMsg({item});
  service->OnSyncReslt(0, "", 0, 0, SyncReply({item}, "k", 0));
  // Proves that the messages were logged at all; without this the search for the secret could pass
  // on an empty log.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "MergeAndNotifyNewMsgs pbMsg is msgId: 42"));
  for (const ScopedLogCapture::Line& line : log.lines())
    EXPECT_EQ(std::string::npos, line.message.find("ROOM-KEY-SECRET")) << line.message;
}

TEST_F(TalkServiceTest, TwoDoSyncsSendOneRequestThenOneMore) {
  RecordingTalkService* service = NewService();
  base::RunLoop().RunUntilIdle();
  // Clears the start probe that the loop has just delivered, so that what follows is only what the
  // test itself causes.
  service->tasks.clear();
  service->DoSync();
  service->DoSync();
  ASSERT_EQ(1u, service->SyncRequests().size());
  const vpb::CSSyncReq first = service->SyncRequests()[0];
  EXPECT_EQ(7, first.sktype());
  EXPECT_TRUE(first.has_synckey());
  EXPECT_EQ("", first.synckey());
  EXPECT_EQ(1, first.packseq());
  EXPECT_TRUE(first.has_packnum());
  EXPECT_TRUE(first.has_oplog());
  EXPECT_TRUE(service->is_need_sync());
  // The answer is handed straight to the service instead of through the held task. Since a second
  // DoSync was waiting, finishing this sync starts the next one at once, and that request already
  // carries the new key.
  service->OnSyncReslt(0, "", 0, 0, SyncReply({}, "key-1", 0));
  ASSERT_EQ(2u, service->SyncRequests().size());
  EXPECT_EQ("key-1", service->SyncRequests()[1].synckey());
  service->OnSyncReslt(0, "", 0, 0, SyncReply({}, "key-2", 0));
  EXPECT_EQ(2u, service->SyncRequests().size());
  EXPECT_FALSE(service->is_syncing());
  // A continue flag asks for the next page at once.
  service->DoSync();
  // DoSync made the third request; the flag together with a changed key makes the fourth without
  // another DoSync.
  service->OnSyncReslt(0, "", 0, 0, SyncReply({}, "key-3", 1));
  EXPECT_EQ(4u, service->SyncRequests().size());
  // A failure ends the sync and keeps the key.
  service->OnSyncReslt(1, "", 0, 0, vpb::SCSyncResp());
  EXPECT_FALSE(service->is_syncing());
  EXPECT_EQ("key-3", service->GetSyncKey(7));
  // Other key types are neither stored nor read; the key survives a restart
  // and ClearSyncKey.
  service->SetSyncKey(3, "other");
  EXPECT_EQ("", service->GetSyncKey(3));
  service->ClearSyncKey();
  service = NewService();
  EXPECT_EQ("key-3", service->GetSyncKey(7));
}

TEST_F(TalkServiceTest, AContinueFlagWithoutProgressOrPastTheLimitEndsTheSync) {
  RecordingTalkService* service = NewService();
  base::RunLoop().RunUntilIdle();
  service->tasks.clear();
  // The key stays as sent: no further page.
  service->DoSync();
  // A fresh service sends an empty key and gets an empty key back. The flag asks for more, but the
  // same request would only fetch the same page, so the chain stops.
  service->OnSyncReslt(0, "", 0, 0, SyncReply({}, "", 1));
  EXPECT_EQ(1u, service->SyncRequests().size());
  EXPECT_FALSE(service->is_syncing());
  // Moving keys: pages follow, up to the limit, then the sync ends.
  service->tasks.clear();
  service->DoSync();
  // The bound of 48 passes keeps the test finite even if the service's own limit did not hold.
  // Each page has a different key, so the limit of 16, not the lack of progress, is what ends the
  // chain.
  for (int page = 0; page < 3 * TalkService::kMaxContinuedSyncs && service->is_syncing(); ++page)
    service->OnSyncReslt(0, "", 0, 0, SyncReply({}, "key-" + std::to_string(page), 1));
  EXPECT_FALSE(service->is_syncing());
  // One request from DoSync plus 16 continued ones make 17. The answer to the 17th still has its
  // flag set but starts nothing.
  EXPECT_EQ(static_cast<size_t>(TalkService::kMaxContinuedSyncs + 1), service->SyncRequests().size());
  // The next DoSync starts a new chain.
  service->DoSync();
  service->OnSyncReslt(0, "", 0, 0, SyncReply({}, "next", 1));
  // 17 + 1 for the new DoSync + 1 for its continued page = 19, which shows that the count of
  // continued pages starts again with each chain.
  EXPECT_EQ(static_cast<size_t>(TalkService::kMaxContinuedSyncs + 3), service->SyncRequests().size());
}

TEST_F(TalkServiceTest, SentMessagesLeaveTheQueueOnlyOnSuccess) {
  RecordingTalkService* service = NewService();
  base::RunLoop().RunUntilIdle();
  service->tasks.clear();
  service->SendMsg({});
  EXPECT_TRUE(service->tasks.empty());
  // The ids passed in are 0; the ones found in the request below were assigned by the service.
  service->SendMsg({Msg(0, 31), Msg(0, 32)});
  ASSERT_EQ(1u, service->SyncRequests().size());
  vpb::ZhmMsgOpLog op_log;
  ASSERT_TRUE(op_log.ParseFromString(service->SyncRequests()[0].oplog()));
  ASSERT_EQ(2, op_log.msglist_size());
  EXPECT_EQ(vpb::OP_SET, op_log.msglist(0).optype());
  // Ids by GenerateUniqueMsgId's rule: the clock's milliseconds above six
  // random bits, never the same twice.
  EXPECT_EQ(service->now_ms & ((1ULL << 41) - 1), (op_log.msglist(0).msgid() >> 6) & ((1ULL << 41) - 1));
  EXPECT_NE(op_log.msglist(0).msgid(), op_log.msglist(1).msgid());
  EXPECT_LT(op_log.msglist(1).msgid(), service->GenerateUniqueMsgId());
  service->SendMsg({Msg(0, 33)});  // queued meanwhile
  // The two messages already sent still count, because they stay queued until the server confirms
  // them: 2 in flight + 1 waiting. A failed answer leaves all three for the next sync, whose
  // success empties the queue.
  EXPECT_EQ(3u, service->pending_count());
  service->OnSyncReslt(1, "", 0, 0, vpb::SCSyncResp());
  EXPECT_EQ(3u, service->pending_count());
  service->DoSync();
  service->OnSyncReslt(0, "", 0, 0, SyncReply({}, "k", 0));
  EXPECT_EQ(0u, service->pending_count());
}

TEST_F(TalkServiceTest, DuplicateWindowAndGrouping) {
  RecordingTalkService* service = NewService();
  MessageWatcher watcher;
  service->AddObserver(&watcher);
  // An urgent push and the same message in a sync reply: delivered once.
  vpb::UrgentMsgNotify urgent;
  *urgent.mutable_msg() = Msg(77, 8);
  vpb::NotifyInfo notify;
  notify.set_type(7);
  notify.set_data(urgent.SerializeAsString());
  bus_.Notify(NOTIFICATION_VOIP_NEW_MSG, content::NotificationService::AllSources(),
              content::NotificationDetails(&notify));
  ASSERT_EQ(1u, watcher.calls.size());
  EXPECT_EQ(1, watcher.rkv_syncs);
  // 77 came with the push and is dropped. The rest is grouped by type, and the map puts type 31
  // before 32 although a 32 was sent first; within type 32, message 2 still precedes 3.
  service->MergeAndNotifyNewMsgs({Msg(77, 8), Msg(2, 32), Msg(1, 31), Msg(3, 32)});
  ASSERT_EQ(2u, watcher.calls.size());
  const auto& grouped = watcher.calls[1];
  ASSERT_EQ(2u, grouped.size());
  EXPECT_EQ(31u, grouped.begin()->first);
  ASSERT_EQ(2u, grouped.at(32).size());
  EXPECT_EQ(2u, grouped.at(32)[0].msgid());
  EXPECT_EQ(3u, grouped.at(32)[1].msgid());
  // All duplicates: nobody is told.
  service->MergeAndNotifyNewMsgs({Msg(1, 31)});
  EXPECT_EQ(2u, watcher.calls.size());

  // Up to 5000 ids are remembered; the 5001st drops the oldest 1000.
  std::vector<vpb::ZhmMsgItem> many;
  // Four ids are known already (77, 2, 1, 3), so the loop adds 4996 to reach exactly 5000, one
  // short of kReceivedIdLimit. Their ids start at 1000 and end at 5995, clear of the others used
  // here.
  for (uint64_t id = 1000; many.size() + 4 < TalkService::kReceivedIdLimit - 1; ++id)
    many.push_back(Msg(id, 8));
  service->MergeAndNotifyNewMsgs(many);
  EXPECT_EQ(5000u, service->received_id_count());
  // Still inside the window: taken once.
  service->MergeAndNotifyNewMsgs({Msg(77, 8)});
  EXPECT_EQ(3u, watcher.calls.size());
  service->MergeAndNotifyNewMsgs({Msg(999999, 8)});
  // The new id makes 5001, which reaches the limit, and 5001 - 1000 = 4001 remain. The four early
  // ids are among those dropped, 77 first of all.
  EXPECT_EQ(4001u, service->received_id_count());
  // 77 was among the oldest 1000: delivered again.
  service->MergeAndNotifyNewMsgs({Msg(77, 8)});
  EXPECT_EQ(5u, watcher.calls.size());
  // The watcher lives on this stack frame but the service lives until TearDown, so it must be
  // taken off the list before the test returns.
  service->RemoveObserver(&watcher);
}

// The whole road: a service over a real back end and long link to the
// stand-in signalling server, with an activated record in the profile.
class TalkServiceLoopbackTest : public TalkServiceTest {
 protected:
  void SetUp() override {
    // Must run first: it creates the profile that Store writes to and sets the closed port that
    // the peer's real one then replaces. The peer has to be started before its port can be read.
    TalkServiceTest::SetUp();
    lumora::voip_protocol::VoipKeyMaterial keys;
    std::string error;
    ASSERT_TRUE(lumora::voip_protocol::LoadVoipKeyMaterial(base::FilePath(LUMORA_VOIP_TEST_KEYS), &keys, &error));
    lumora::voip_protocol::InstallVoipKeyMaterial(
        std::make_shared<const lumora::voip_protocol::VoipKeyMaterial>(std::move(keys)));
    ASSERT_TRUE(peer_.Start(false)) << peer_.error();
    ASSERT_TRUE(peer_.SetSessionKey(kKey));
    settings_.long_link.port = peer_.link_port();
    TalkSessionInfo record;
    record.set_openid("1688850001");
    record.set_uuin(5);
    // The same key as the peer was given, so both ends share one session. With it in the record
    // the service starts as an activated account.
    record.set_session_key(kKey);
    record.set_device_id("device-1");
    // Differs from the default 12 on purpose, so that the route seen in a request's head tells
    // which of the two was used.
    record.set_route_id(44);
    Store(record);
  }
  void TearDown() override {
    // The base class knows only service_, so this service must be destroyed here, before the base
    // drains the loop and ends the redirections. The key material is installed globally and is
    // removed last, once nothing is left running that could use it.
    plain_.reset();
    TalkServiceTest::TearDown();
    lumora::voip_protocol::InstallVoipKeyMaterial(nullptr);
  }
  // Real sockets are involved, so running the loop until idle could return before an answer has
  // arrived. The tests wait for a condition instead.
  bool Pump(const std::function<bool()>& done) { return network::test::PumpUntil(done); }

  static constexpr char kKey[] = "0123456789abcdef";
  test::SignallingPeer peer_;
  std::unique_ptr<TalkService> plain_;
};

// Before C++17 a static constexpr array member that is used by address, as when it is turned into
// a string, needs this definition outside the class or the link fails.
constexpr char TalkServiceLoopbackTest::kKey[];

TEST_F(TalkServiceLoopbackTest, ASyncBringsMessagesAndTheKeyAndCarriesSentOnes) {
  ASSERT_TRUE(peer_.ControlOk(
      R"({"op": "sync", "sync_key": "6b6579", "messages": [)"
      R"({"msgId": 11, "msgType": 32, "data": "01"}, {"msgId": 10, "msgType": 31}]})"));
  // The plain class, not the recording one: its own ScheduleTask runs, so requests really travel
  // over the link to the peer.
  plain_.reset(new TalkService(&context_, settings_));
  MessageWatcher watcher;
  plain_->AddObserver(&watcher);
  ASSERT_TRUE(Pump([this] { return peer_.Clients() == 1; }));
  plain_->SendMsg({Msg(0, 31)});
  ASSERT_TRUE(Pump([&] { return !watcher.calls.empty() && !plain_->is_syncing(); }));
  ASSERT_EQ(1u, watcher.calls.size());
  ASSERT_EQ(2u, watcher.calls[0].size());
  EXPECT_EQ(10u, watcher.calls[0].at(31)[0].msgid());
  EXPECT_EQ(11u, watcher.calls[0].at(32)[0].msgid());
  EXPECT_EQ("key", plain_->GetSyncKey(7));
  EXPECT_EQ(0u, plain_->pending_count());

  std::vector<test::FrameRecord> requests;
  for (const test::FrameRecord& frame : peer_.Frames(1000)) {
    // The head is a map and at() throws for an absent name, so presence is tested first. Command 5
    // is the message sync; other traffic on the link is left out of the count.
    if (frame.head.count("cmd") && frame.head.at("cmd") == "5")
      requests.push_back(frame);
  }
  ASSERT_EQ(1u, requests.size());
  // SdkRequest's default route, not the record's.
  EXPECT_EQ("12", requests[0].head.at("routeId"));
  vpb::CSSyncReq request;
  ASSERT_TRUE(request.ParseFromString(requests[0].request));
  vpb::ZhmMsgOpLog op_log;
  ASSERT_TRUE(op_log.ParseFromString(request.oplog()));
  ASSERT_EQ(1, op_log.msglist_size());
  EXPECT_EQ(vpb::OP_SET, op_log.msglist(0).optype());
  plain_->RemoveObserver(&watcher);
}

// The stand-in echoes a sync request it has no script for: read as a reply,
// its key type lands in the continue flag and the key stays as sent. The
// sync ends there instead of asking again and again.
TEST_F(TalkServiceLoopbackTest, AnEchoedSyncAnswerEndsTheSync) {
  plain_.reset(new TalkService(&context_, settings_));
  ASSERT_TRUE(Pump([this] { return peer_.Clients() == 1; }));
  auto sync_frames = [this] {
    size_t count = 0;
    for (const test::FrameRecord& frame : peer_.Frames(1000))
      count += frame.head.count("cmd") && frame.head.at("cmd") == "5";
    return count;
  };
  plain_->DoSync();
  // Waits for both the peer's record of the frame and the end of the sync, so the second DoSync
  // starts a sync of its own instead of being noted as a follow-up to the first.
  ASSERT_TRUE(Pump([&] { return sync_frames() >= 1 && !plain_->is_syncing(); }));
  plain_->DoSync();
  ASSERT_TRUE(Pump([&] { return sync_frames() >= 2 && !plain_->is_syncing(); }));
  EXPECT_EQ(2u, sync_frames());
}

// The launch command's docker name reaches the head of every request.
TEST_F(TalkServiceLoopbackTest, RequestsCarryTheDockerNameOfTheApplicationData) {
  ASSERT_TRUE(peer_.ControlOk(R"({"op": "sync", "sync_key": "6b6579", "messages": []})"));
  // The name sits in a process-wide singleton, so it is set before the service is made and emptied
  // again below; the record tests expect an empty docker name.
  app_common::AppCommon::GetInstance()->SetDockerName("docker-7");
  plain_.reset(new TalkService(&context_, settings_));
  ASSERT_TRUE(Pump([this] { return peer_.Clients() == 1; }));
  plain_->UpdateSessionInfo();
  plain_->DoSync();
  // The stored key changes only when the answer has been handled, so by then the peer has received
  // the request whose head is examined.
  ASSERT_TRUE(Pump([&] { return plain_->GetSyncKey(7) == "key"; }));
  app_common::AppCommon::GetInstance()->SetDockerName(std::string());
  std::vector<test::FrameRecord> requests;
  for (const test::FrameRecord& frame : peer_.Frames(1000)) {
    if (frame.head.count("cmd") && frame.head.at("cmd") == "5")
      requests.push_back(frame);
  }
  ASSERT_EQ(1u, requests.size());
  ASSERT_TRUE(requests[0].head.count("dockerinfo"));
  EXPECT_EQ("docker-7", requests[0].head.at("dockerinfo"));
}

}  // namespace
}  // namespace talk
