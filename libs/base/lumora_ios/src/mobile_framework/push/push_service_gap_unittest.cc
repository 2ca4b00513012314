// The push service over its own long connection to the stand-in GAP server
// (tools/gap_server): the server hands out a hub token, the service binds
// it, and records the server pushes, enciphered under the test keys,
// become notifications on thread 0. Client thread 7 is a real thread; the
// test thread is thread 0. The bind CGI goes to a held dispatcher.

#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/synchronization/waitable_event.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_service_impl.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "common/service/service_test_util.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/loopback_peers_test_util.h"
#include "protocol/gap/gap_server_test_util.h"
#include "protocol/gap/gap_settings.h"
#include "push/protobuf/gap.pb.h"
#include "push/protobuf/gap_cgi.pb.h"
#include "push/push_service.h"
#include "push/push_test_util.h"

namespace push {
namespace {

// Runs one PushService against a local server process, with three parties working together: the
// test thread pumping its loop, client thread 7, and the server, steered by JSON commands through
// Control(). A token from the server leads to a bind request, which stays in the held dispatcher,
// and pushed records and typing reports end up in the journal. The fixture builds server,
// settings, threads and keys before the service, since the service uses them all, and takes the
// service down first. Tests wait with PumpUntil on a visible result, never on a fixed delay.
const char kHkey[] = "0123456789abcdef";
const char kSk2[] = "fedcba9876543210";
constexpr uint64_t kVid = 4321;
constexpr uint64_t kServerToken = 5555;

// Gives two lowercase digits per byte, so byte 10 becomes "0a" and an empty string stays empty.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // The loop variable must be unsigned: as a signed char, byte 0xff would be -1 and c >> 4 would
  // index before the table.
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// Keeps notification types in order of arrival, duplicates included. Only the latest typing report
// is kept, so a test has to see the list grow before it reads typing.
class TypeJournal final : public content::NotificationObserver {
 public:
  void Observe(int type, const content::NotificationSource&, const content::NotificationDetails& details) override {
    // Statistics records (the connection's cost) are not the service's
    // notifications.
    if (type == QdxOssUtil::kOfflineKVMacNotificationType)
      return;
    types.push_back(type);
    if (type == PushService::kTypingNotification)
      typing = *content::Details<const TypingDetails>(details).ptr();
  }
  std::vector<int> types;
  TypingDetails typing;
};

// The signal comes after the step has returned, so the waiting thread sees all its effects. The
// event lives on the waiter's stack and must not be touched after Signal().
void RunStep(const base::Closure& step, base::WaitableEvent* done) {
  step.Run();
  done->Signal();
}

class PushServiceGapTest : public testing::Test {
 protected:
  void SetUp() override {
    // The reconnect at the end of the test is recognised by an INFO log line, so INFO has to be
    // enabled whatever level the run began with.
    logging::SetMinLogLevel(logging::LOG_INFO);
    ASSERT_TRUE(gap_server_.Start()) << "the GAP server did not start: " << gap_server_.error();
    // The token has to equal kServerToken and be set before the service exists, so that the first
    // connection already receives it.
    ASSERT_TRUE(gap_server_.Control(R"({"cmd": "set", "hub_token": 5555, "hub_token_time": 77})"));
    ASSERT_TRUE(profile_.CreateUniqueTempDir());
    // The port is known only once the server has started, and the settings must be in place before
    // the service connects.
    InstallGapSettings(std::make_shared<GapSettings>(gap_test::TestGapSettings(gap_server_.port())));

    ui_.reset(new LumoraThreadImpl(LumoraThread::UI, &loop_));
    io_thread_.reset(new LumoraThreadImpl(LumoraThread::IO));
    ASSERT_TRUE(io_thread_->StartWithOptions(base::Thread::Options(base::MessageLoop::TYPE_IO, 0)));
    // The dispatcher's task list is used on client thread 7 here, in BoundTokens() and in
    // TearDown(), which is why it needs no lock.
    RunOnIo(base::Bind([](PushServiceGapTest* test) { test->http_ = new push_test::HeldDispatcher(); },
                       base::Unretained(this)));
    lumora::LoginKeys keys;
    keys.set_vid(kVid);
    keys.set_hkey(kHkey);
    keys.set_sk2(kSk2);
    io_.session->SetKeys(keys);
    io_.dispatcher = http_;
    context_.set_io_context(&io_);
    context_.set_profile_path(profile_.GetPath());
    // An account whose uin is 0 does not start the long connection.
    context_.mutable_user_info()->set_uin(kVid);
    notifications_.AddObserver(&journal_, 0, content::NotificationService::AllSources());
    service_.reset(new PushService(&context_));
    // Set last: a failed ASSERT above returns early, and TearDown() then skips steps that would
    // use an io_thread_ still null.
    started_ = true;
  }

  void TearDown() override {
    if (!started_)
      return;
    service_.reset();
    // The session is deleted on client thread 7, gone after the test.
    RunOnIo(base::Bind(
        [](PushServiceGapTest* test) {
          test->http_->DropTasks();
          test->io_.session = nullptr;
        },
        base::Unretained(this)));
    io_.hub = nullptr;
    io_.dispatcher = nullptr;
    http_ = nullptr;
    io_thread_.reset();
    ui_.reset();
    notifications_.RemoveObserver(&journal_, 0, content::NotificationService::AllSources());
    InstallGapSettings(nullptr);
    logging::SetMinLogLevel(saved_level_);
  }

  // Blocks thread 0 until the step has run on client thread 7, so steps may take raw pointers to
  // the caller's locals. A step that waits for thread 0, or a call made from client thread 7
  // itself, would deadlock.
  void RunOnIo(const base::Closure& step) {
    base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                             base::WaitableEvent::InitialState::NOT_SIGNALED);
    io_thread_->task_runner()->PostTask(FROM_HERE, base::Bind(&RunStep, step, &done));
    done.Wait();
  }

  // The hub tokens of the binds held so far.
  std::vector<uint64_t> BoundTokens() {
    // Nothing here answers or removes the held tasks, so the list is cumulative: a second bind of
    // the same token would give two entries.
    std::vector<uint64_t> tokens;
    RunOnIo(base::Bind(
        [](push_test::HeldDispatcher* http, std::vector<uint64_t>* tokens) {
          for (const auto& task : http->tasks) {
            // The name check is what makes the unchecked cast below valid.
            if (task->info()->name == "gap_bind_user")
              tokens->push_back(static_cast<const CPlx_Jvk::GapBindUserReq&>(*task->info()->request).hubtoken());
          }
        },
        base::Unretained(http_.get()), &tokens));
    return tokens;
  }

  static std::string PushItem(uint64_t vid, uint32_t notify_cmd, int32_t rsp_code = 0) {
    jvkgapdef::NotifyMessage notify;
    notify.set_cmd(notify_cmd);
    if (notify_cmd == 1020)
      notify.MutableExtension(jvkgapdef::CMD_MEETING_CHANGE_NOTIFY)->add_meetingids(31);
    const std::string body = notify.SerializeAsString();
    // The outer id names the account the record is for. The body goes in as hex because serialized
    // protobuf bytes may not be legal inside a JSON string.
    return "{\"id\": " + std::to_string(vid) + ", \"seq\": 1, \"record\": {\"cmd\": 65540, \"seq\": 9, " +
           "\"body\": \"" + Hex(body) + "\", \"hkey\": \"" + kHkey +
           "\", \"sk2\": \"" + kSk2 + "\", \"rsp_code\": " + std::to_string(rsp_code) + "}}";
  }

  const logging::LogSeverity saved_level_ = logging::GetMinLogLevel();
  // Members are destroyed in reverse order, so this one outlives the loop, threads and service
  // declared below it.
  base::ShadowingAtExitManager exit_manager_;
  base::MessageLoopForIO loop_;
  gap_test::GapServerPeer gap_server_;
  base::ScopedTempDir profile_;
  std::unique_ptr<LumoraThreadImpl> ui_;
  std::unique_ptr<LumoraThreadImpl> io_thread_;
  content::NotificationServiceImpl notifications_;
  TypeJournal journal_;
  // context_ holds a raw pointer to this, so it is declared before context_ and service_.
  push_test::PushIOContext io_;
  scoped_refptr<push_test::HeldDispatcher> http_;
  FakeServiceContext context_;
  std::unique_ptr<PushService> service_;
  bool started_ = false;
};

// The steps share one connection and a journal that is never cleared, so the expected sizes build
// up: 2, then 3, then 4.
TEST_F(PushServiceGapTest, BindsTheServersTokenAndTurnsPushedRecordsIntoNotifications) {
  EXPECT_EQ(service_->hub(), io_.hub.get()) << "the protocol context carries the service's hub";
  ASSERT_TRUE(network::test::PumpUntil([this] { return !BoundTokens().empty(); }));
  EXPECT_EQ(std::vector<uint64_t>{kServerToken}, BoundTokens());
  EXPECT_EQ(kServerToken, service_->hub_token());

  std::vector<bool> connected;
  // The answer arrives through a callback, and a vector tells "no answer yet" from "answered
  // false".
  service_->IsConnected(base::Bind([](std::vector<bool>* out, bool up) { out->push_back(up); }, &connected));
  ASSERT_TRUE(network::test::PumpUntil([&] { return !connected.empty(); }));
  EXPECT_EQ(std::vector<bool>{true}, connected);

  // One record for this account, one for another, then a logout.
  ASSERT_TRUE(gap_server_.Control("{\"cmd\": \"push\", \"items\": [" + PushItem(kVid, 1020) + ", " +
                                  PushItem(kVid + 1, 1007) + ", " + PushItem(kVid, 1007) + "]}"));
  ASSERT_TRUE(network::test::PumpUntil([this] { return journal_.types.size() >= 2; }));
  // Command 1020 becomes 121 and 1007 becomes 7; the record for vid 4322 should add nothing, so
  // three items leave two entries.
  EXPECT_EQ((std::vector<int>{121, 7}), journal_.types);
  ASSERT_TRUE(network::test::PumpUntil([this] { return !gap_server_.Received(6).empty(); }))
      << "the hub acknowledges the push";

  // A typing report from the server becomes notification 69.
  ASSERT_TRUE(gap_server_.Control(R"({"cmd": "typing", "type": 3, "state": 2, "ids": [1, 2, 0, 0]})"));
  ASSERT_TRUE(network::test::PumpUntil([this] { return journal_.types.size() >= 3; }));
  EXPECT_EQ(69, journal_.types.back());
  EXPECT_EQ(3, journal_.typing.type);
  // State 2 is binary 10, so bit 1 is set; state 1 below is binary 01, so it is clear.
  EXPECT_TRUE(journal_.typing.flag);
  EXPECT_EQ(1u, journal_.typing.first);
  EXPECT_EQ(2u, journal_.typing.second);
  // Without the flag (bit 1 of the state), the second id is the first again.
  ASSERT_TRUE(gap_server_.Control(R"({"cmd": "typing", "type": 3, "state": 1, "ids": [1, 2, 0, 0]})"));
  // The count is awaited because the last type is already 69 from the previous report.
  ASSERT_TRUE(network::test::PumpUntil([this] { return journal_.types.size() >= 4; }));
  EXPECT_EQ(69, journal_.types.back());
  EXPECT_FALSE(journal_.typing.flag);
  EXPECT_EQ(1u, journal_.typing.first);
  EXPECT_EQ(1u, journal_.typing.second);

  // After a reconnect the server hands out the same token: no new bind.
  ScopedLogCapture log;
  ASSERT_TRUE(gap_server_.Control(R"({"cmd": "fault", "kind": "close"})"));
  ASSERT_TRUE(network::test::PumpUntil(
      [&] { return log.Contains(logging::LOG_INFO, "PushService: new token:5555, old_token:5555"); }));
  EXPECT_EQ(std::vector<uint64_t>{kServerToken}, BoundTokens());
}

}  // namespace
}  // namespace push
