// The push service on one thread in virtual time: client threads 0 and 7
// both run on the test's mock runner, the push CGIs are held by a
// dispatcher the test answers, and records come in through the service's
// record entry, framed and enciphered under test keys. The long connection
// itself is not started here (the account has no uin).

#include "push/push_service.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/files/scoped_temp_dir.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/test/own_file_damage.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_test_util.h"
#include "common/test/log_capture_test_util.h"
#include "common/utility/message_base64.h"
#include "conversation/protocol/conv_proto.pb.h"
#include "gtest/gtest.h"
#include "network/typed_key_value_storage.h"
#include "protocol/protobuf_src/common.pb.h"
#include "push/login_keys_sealer.h"
#include "push/protobuf/gap.pb.h"
#include "push/protobuf/gap_cgi.pb.h"
#include "push/push_test_util.h"

namespace push {
namespace {

using base::TimeDelta;

const char kPushServiceHkey[] = "0123456789abcdef";
const char kPushServiceSk2[] = "fedcba9876543210";
constexpr uint64_t kPushServiceVid = 4321;

lumora::LoginKeys TestKeys() {
  lumora::LoginKeys keys;
  keys.set_vid(kPushServiceVid);
  keys.set_hkey(kPushServiceHkey);
  keys.set_sk2(kPushServiceSk2);
  return keys;
}

// Every notification of this thread: its type and, for notify messages,
// the command.
class NotificationJournal final : public content::NotificationObserver {
 public:
  void Observe(int type, const content::NotificationSource&, const content::NotificationDetails& details) override {
    types.push_back(type);
    if (type == 1)
      status = *content::Details<const OnlineStatusDetails>(details).ptr();
  }
  std::vector<int> types;
  OnlineStatusDetails status;
};

class PushServiceTest : public testing::Test {
 protected:
  PushServiceTest() {
    logging::SetMinLogLevel(logging::LOG_INFO);
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, mock_.task_runner());
    notifications_.AddObserver(&journal_, 0, content::NotificationService::AllSources());
    EXPECT_TRUE(profile_.CreateUniqueTempDir());
    context_.set_io_context(&io_);
    context_.set_profile_path(profile_.GetPath());
    io_.dispatcher = http_;
  }
  ~PushServiceTest() override {
    service_.reset();
    storage_.reset();
    // The backend and the session are deleted on client thread 7, which is
    // this loop only until the end of the test.
    http_->DropTasks();
    io_.dispatcher = nullptr;
    http_ = nullptr;
    io_.session = nullptr;
    mock_->RunUntilIdle();
    notifications_.RemoveObserver(&journal_, 0, content::NotificationService::AllSources());
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    logging::SetMinLogLevel(saved_level_);
  }

  void MakeStorage() {
    storage_.reset(new TypedKeyValueStorage(profile_.GetPath().Append("profile.json")));
    context_.set_storage(storage_.get());
  }

  void MakeService() {
    service_.reset(new PushService(&context_));
    mock_->RunUntilIdle();
  }

  void Push(uint64_t vid, const std::string& record) {
    service_->VaskelReceivedPackage(vid, record);
    mock_->RunUntilIdle();
  }

  std::string RecordOf(uint32_t cmd, const std::string& body, int32_t rsp_code = 0) {
    return push_test::Record(kPushServiceHkey, kPushServiceSk2, cmd, ++seq_, rsp_code, body);
  }

  const logging::LogSeverity saved_level_ = logging::GetMinLogLevel();
  base::MessageLoop loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  ScopedThreadZero thread_zero_;
  content::NotificationServiceImpl notifications_;
  NotificationJournal journal_;
  base::ScopedTempDir profile_;
  push_test::PushIOContext io_;
  scoped_refptr<push_test::HeldDispatcher> http_ = new push_test::HeldDispatcher();
  FakeServiceContext context_;
  std::unique_ptr<TypedKeyValueStorage> storage_;
  std::unique_ptr<PushService> service_;
  uint32_t seq_ = 0;
};

TEST_F(PushServiceTest, FailedBindsBackOffFromOneSecondToNineHundred) {
  MakeService();
  service_->OnLoginSuccess(false);
  mock_->RunUntilIdle();
  ASSERT_EQ(1u, http_->tasks.size());
  const int64_t kDelays[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 900, 900};
  for (int64_t delay : kDelays) {
    SCOPED_TRACE(delay);
    const size_t sent = http_->tasks.size();
    push_test::Refuse(http_->tasks.back().get(), "busy");
    mock_->RunUntilIdle();
    ASSERT_TRUE(service_->rebind_pending());
    mock_->FastForwardBy(TimeDelta::FromSeconds(delay) - TimeDelta::FromMilliseconds(1));
    EXPECT_EQ(sent, http_->tasks.size()) << "rebound too early";
    mock_->FastForwardBy(TimeDelta::FromMilliseconds(1));
    ASSERT_EQ(sent + 1, http_->tasks.size()) << "no rebind after " << delay << " s";
  }
  // Success resets the delay and stops rebinding.
  push_test::Answer(http_->tasks.back().get(), CPlx_Jvk::GapBindUserResp().SerializeAsString());
  mock_->RunUntilIdle();
  EXPECT_FALSE(service_->rebind_pending());
  EXPECT_EQ(TimeDelta::FromSeconds(1), service_->rebind_delay());
  // Once bound, a login success binds again; a bind in flight is not doubled.
  service_->OnSessionInvalid();
  service_->OnLoginSuccess(true);
  service_->OnLoginSuccess(true);
  mock_->RunUntilIdle();
  EXPECT_EQ(1u + 12u + 2u, http_->tasks.size());
}

TEST_F(PushServiceTest, StartWithoutAnAccountLeavesAPendingRebindAlone) {
  MakeService();
  service_->OnLoginSuccess(false);
  mock_->RunUntilIdle();
  ASSERT_EQ(1u, http_->tasks.size());
  ScopedLogCapture log;
  push_test::Refuse(http_->tasks.back().get(), "busy");
  mock_->RunUntilIdle();
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR, "PushService: bind user error: "));
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "PushService: will rebind after 1 secs."));
  service_->OnAppStateChanged(0);  // uin 0
  EXPECT_TRUE(service_->rebind_pending());
  EXPECT_FALSE(log.Contains(logging::LOG_INFO, "PushService Start"));
}

TEST_F(PushServiceTest, RecordCountIsLoggedAtMostEveryThirtySeconds) {
  io_.session->SetKeys(TestKeys());
  MakeService();
  ScopedLogCapture log;
  auto count_lines = [&log] {
    std::vector<std::string> found;
    for (const auto& line : log.lines()) {
      if (line.message.find("PushService: has interpreted ") == 0)
        found.push_back(line.message);
    }
    return found;
  };
  Push(kPushServiceVid, RecordOf(65540, ""));
  mock_->FastForwardBy(TimeDelta::FromSeconds(20));
  Push(kPushServiceVid, RecordOf(65540, ""));
  EXPECT_TRUE(count_lines().empty());
  mock_->FastForwardBy(TimeDelta::FromSeconds(11));
  Push(kPushServiceVid, RecordOf(65540, ""));
  Push(kPushServiceVid, RecordOf(65540, ""));
  EXPECT_EQ(std::vector<std::string>{"PushService: has interpreted 3 messages."}, count_lines());
}

TEST_F(PushServiceTest, RecordsBecomeTheirNotifications) {
  io_.session->SetKeys(TestKeys());
  MakeService();
  auto notify = [](uint32_t cmd) {
    jvkgapdef::NotifyMessage message;
    message.set_cmd(cmd);
    message.set_vid(kPushServiceVid);
    if (cmd == 1020)
      message.MutableExtension(jvkgapdef::CMD_MEETING_CHANGE_NOTIFY)->add_meetingids(8);
    return message.SerializeAsString();
  };
  auto status = [](int32_t stat) {
    CPlx_Jvk::OnlineStat message;
    message.set_vid(77);
    message.set_stat(stat);
    return message.SerializeAsString();
  };
  auto mobile = [](uint32_t channel) {
    jvkgapdef::MobileChatMsg message;
    message.set_pushmsg("hi");
    message.set_channel(channel);
    return message.SerializeAsString();
  };
  conv_proto::msgdata2 conversation;
  struct Case {
    uint32_t cmd;
    std::string body;
    int notification;  // 0: none
    size_t report_tasks;
  };
  const Case kCases[] = {
      {65537, conversation.SerializeAsString(), 3, 0},
      {65538, status(1), 1, 0},
      {65538, status(3), 1, 0},
      {65538, status(101), 1, 0},
      {65538, status(102), 1, 0},
      {65538, status(0), 0, 0},
      {65538, status(100), 0, 0},
      {65538, status(200), 0, 0},
      {65539, "", 0, 0},
      {65541, "", 0, 0},
      {65542, mobile(0), 2, 0},
      {65542, mobile(3), 2, 1},
      {65540, notify(1001), 4, 0},
      {65540, notify(1002), 4, 0},
      {65540, notify(1003), 4, 0},
      {65540, notify(1004), 4, 0},
      {65540, notify(1005), 5, 0},
      {65540, notify(1006), 0, 0},
      {65540, notify(1007), 7, 0},
      {65540, notify(1008), 8, 0},
      {65540, notify(1009), 6, 0},
      {65540, notify(1010), 9, 0},
      {65540, notify(1011), 10, 0},
      {65540, notify(1012), 20, 0},
      {65540, notify(1013), 30, 0},
      {65540, notify(1014), 76, 0},
      {65540, notify(1015), 51, 0},
      {65540, notify(1016), 52, 0},
      {65540, notify(1017), 57, 0},
      {65540, notify(1018), 70, 0},
      {65540, notify(1019), 0, 0},
      {65540, notify(1020), 121, 0},
      {65540, std::string("\xff\xff", 2), 0, 0},  // does not parse
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.cmd) + " -> " + std::to_string(c.notification));
    journal_.types.clear();
    http_->tasks.clear();
    Push(kPushServiceVid, RecordOf(c.cmd, c.body));
    EXPECT_EQ(c.notification ? std::vector<int>{c.notification} : std::vector<int>(), journal_.types);
    EXPECT_EQ(c.report_tasks, http_->tasks.size());
    EXPECT_EQ(0u, service_->pending_count());
  }
  // The status details carry the record's vid and state.
  journal_.types.clear();
  Push(kPushServiceVid, RecordOf(65538, status(2)));
  EXPECT_EQ(77u, journal_.status.vid);
  EXPECT_EQ(2, journal_.status.stat);
}

TEST_F(PushServiceTest, RecordForAnotherAccountIsDropped) {
  io_.session->SetKeys(TestKeys());
  MakeService();
  ScopedLogCapture log;
  jvkgapdef::NotifyMessage logout;
  logout.set_cmd(1007);
  Push(kPushServiceVid + 1, RecordOf(65540, logout.SerializeAsString()));
  EXPECT_TRUE(journal_.types.empty());
  EXPECT_EQ(0u, service_->pending_count());
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_WARNING, "PushService InterpretMessages vid"));
  Push(kPushServiceVid, RecordOf(65540, logout.SerializeAsString()));
  EXPECT_EQ(std::vector<int>{7}, journal_.types);
}

TEST_F(PushServiceTest, ExpiredSk2TwiceIsSkippedAndForcedRenewalsAreThrottled) {
  io_.session->SetKeys(TestKeys());
  MakeService();
  ScopedLogCapture log;
  Push(kPushServiceVid, RecordOf(65540, "", -11001));  // keys are fetched first
  // Kept, a forced renewal made; the renewed keys meet the same answer.
  EXPECT_EQ(1, io_.session->forced());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "PushService Push Error: sk2 expired -- retry"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "PushService Push Error: sk2 expired -- skip"));
  EXPECT_EQ(0u, service_->pending_count());

  // Another within the minute waits for it; further ones add nothing.
  Push(kPushServiceVid, RecordOf(65540, "", -11001));
  EXPECT_EQ(1u, service_->pending_count());
  EXPECT_EQ(1, io_.session->forced());
  Push(kPushServiceVid, RecordOf(65540, "", -11001));
  mock_->FastForwardBy(TimeDelta::FromSeconds(61));
  EXPECT_EQ(2, io_.session->forced());
  EXPECT_EQ(0u, service_->pending_count());
  EXPECT_EQ(1, io_.session->plain());
}

TEST_F(PushServiceTest, UndecipherableRecordIsRetriedOnceThenSkipped) {
  io_.session->SetKeys(TestKeys());
  MakeService();
  ScopedLogCapture log;
  // The keys are fetched once for the record, then once more because it
  // does not decipher; after that it is skipped.
  Push(kPushServiceVid, push_test::Record("aaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbb", 65540, 1, 0, "x"));
  EXPECT_EQ(2, io_.session->plain());
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR, "PushService Push Error: Decrypt fail -- retry"));
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR, "PushService Push Error: Decrypt fail -- skip"));
  EXPECT_EQ(0u, service_->pending_count());
  for (const auto& line : log.lines())
    EXPECT_EQ(std::string::npos, line.message.find(kPushServiceSk2)) << line.message;
}

TEST_F(PushServiceTest, RecordsWithoutKeysWaitAndAskAtMostOncePerMinute) {
  MakeService();
  for (int i = 0; i < 5; ++i)
    Push(kPushServiceVid, RecordOf(65540, ""));
  EXPECT_EQ(5u, service_->pending_count());
  EXPECT_EQ(1, io_.session->plain()) << "one request, not one per record";
  io_.session->SetKeys(TestKeys());
  mock_->FastForwardBy(TimeDelta::FromSeconds(61));
  EXPECT_EQ(2, io_.session->plain());
  EXPECT_EQ(0u, service_->pending_count());
  EXPECT_EQ(kPushServiceVid, service_->login_keys().vid());
}

TEST_F(PushServiceTest, WaitingRecordsAreReadAtOnceWhenALoginBringsKeys) {
  MakeService();
  ScopedLogCapture log;
  for (int i = 0; i < 3; ++i)
    Push(kPushServiceVid, RecordOf(65540, ""));
  ASSERT_EQ(1, io_.session->plain()) << "the first request found no keys";
  EXPECT_EQ(3u, service_->pending_count());
  // The login succeeds well within the throttle's minute.
  mock_->FastForwardBy(TimeDelta::FromSeconds(5));
  io_.session->SetKeys(TestKeys());
  service_->OnLoginSuccess(false);
  mock_->RunUntilIdle();
  EXPECT_EQ(2, io_.session->plain());
  EXPECT_EQ(0u, service_->pending_count());
  EXPECT_EQ(kPushServiceVid, service_->login_keys().vid());
  // The throttled request still comes once, and finds nothing waiting.
  mock_->FastForwardBy(TimeDelta::FromSeconds(60));
  EXPECT_EQ(0u, service_->pending_count());
  // A login with nothing waiting asks for nothing.
  const int asked = io_.session->plain();
  service_->OnLoginSuccess(false);
  mock_->RunUntilIdle();
  EXPECT_EQ(asked, io_.session->plain());
}

TEST_F(PushServiceTest, PendingRecordsAreBounded) {
  MakeService();
  const std::string record = RecordOf(65540, "");
  for (size_t i = 0; i < PushService::kMaxPendingRecords + 5; ++i)
    service_->VaskelReceivedPackage(kPushServiceVid, record);
  EXPECT_EQ(PushService::kMaxPendingRecords, service_->pending_count());
  // Large records are bounded by their bytes too.
  const std::string large(4 * 1024 * 1024, 'x');
  for (int i = 0; i < 6; ++i)
    service_->VaskelReceivedPackage(kPushServiceVid, large);
  EXPECT_LE(service_->pending_count(), PushService::kMaxPendingBytes / large.size());
  mock_->RunUntilIdle();
}

TEST_F(PushServiceTest, KeysAndTokenPersistSealedInOwnerOnlyFiles) {
  MakeStorage();
  io_.session->SetKeys(TestKeys());
  MakeService();
  Push(kPushServiceVid, RecordOf(65540, ""));  // fetches and stores the keys
  storage_->CommitPendingWrite();
  mock_->RunUntilIdle();

  const base::FilePath file = profile_.GetPath().Append("profile.json");
  std::string text;
  ASSERT_TRUE(base::ReadFileToString(file, &text));
  EXPECT_NE(std::string::npos, text.find("N4push11PushServiceE:gap_login_keys"));
  EXPECT_EQ(std::string::npos, text.find(SerializeMessageToBase64(TestKeys())));
  EXPECT_NE(std::string::npos, text.find("s1:"));
  struct stat info;
  ASSERT_EQ(0, stat(file.value().c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
  ASSERT_EQ(0, stat(profile_.GetPath().Append(LoginKeysSealer::kKeyFileName).value().c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);

  // A new service reads them back.
  service_.reset();
  storage_.reset();
  mock_->RunUntilIdle();
  MakeStorage();
  io_.session->SetKeys(lumora::LoginKeys());
  MakeService();
  EXPECT_EQ(kPushServiceVid, service_->login_keys().vid());
  EXPECT_EQ(kPushServiceSk2, service_->login_keys().sk2());
}

TEST_F(PushServiceTest, KeysStoredByAnOlderClientInTheClearAreRead) {
  MakeStorage();
  storage_->SetValue(TypedStorageKey<std::string>("N4push11PushServiceE:gap_login_keys"),
                     SerializeMessageToBase64(TestKeys()));
  storage_->SetValue(TypedStorageKey<std::string>("N4push11PushServiceE:gap_hub_token_data"), "12345x");
  MakeService();
  EXPECT_EQ(kPushServiceHkey, service_->login_keys().hkey());
  EXPECT_EQ(12345u, service_->hub_token());
}

// A key file that is a FIFO, a link to a device, a directory or longer
// than a key is made anew at once: sealing goes on, and a new sealer over
// the same folder opens what was sealed. What stood there is renamed aside
// ("push_keys.bad"), never removed.
TEST(LoginKeysSealerTest, ADamagedKeyFileIsMadeAnew) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath key = dir.GetPath().Append(LoginKeysSealer::kKeyFileName);
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (!base::test::PlaceOwnFileDamage(key.value(), damage, 32))  // a key's length
        return "cannot place the file";
      const std::string sealed = LoginKeysSealer(dir.GetPath()).Seal("keys");
      if (sealed.empty())
        return "nothing was sealed";
      if (LoginKeysSealer(dir.GetPath()).Open(sealed) != "keys")
        return "a new sealer did not open it";
      struct stat info;
      if (lstat(key.value().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
          info.st_size != 32 || (info.st_mode & 0777) != 0600)
        return "the key file was not made anew";
      if (lstat(key.ReplaceExtension("bad").value().c_str(), &info) != 0 ||
          S_ISREG(info.st_mode) != (damage == base::test::OwnFileDamage::kOversized))
        return "what stood there was not renamed aside";
      return "";
    }));
    for (const base::FilePath& left : {key, key.ReplaceExtension("bad")})
      ASSERT_TRUE(base::DeleteFile(left, true));
  }
}

// A key file that cannot be read now (no descriptor left for its open) is
// kept: nothing is sealed meanwhile, and what was sealed before opens once
// it reads. A new key in its place would lose the sealed keys.
TEST(LoginKeysSealerTest, AKeyFileThatCannotBeReadNowIsKept) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath key = dir.GetPath().Append(LoginKeysSealer::kKeyFileName);
  const std::string sealed = LoginKeysSealer(dir.GetPath()).Seal("keys");
  ASSERT_FALSE(sealed.empty());
  std::string before;
  ASSERT_TRUE(base::ReadFileToString(key, &before));
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    {
      base::test::ScopedOwnFilesUnreadable unreadable;
      if (!LoginKeysSealer(dir.GetPath()).Seal("other").empty())
        return "sealed without the key";
    }
    std::string now;
    if (!base::ReadFileToString(key, &now) || now != before)
      return "the key file was replaced";
    if (LoginKeysSealer(dir.GetPath()).Open(sealed) != "keys")
      return "what was sealed does not open";
    return "";
  }));
}

// A key file the second user can never use: another user's (root's, as a
// run under sudo leaves it) that it may not read, another user's open to
// others, one shorter than a key, and a link to another user's key. A new
// private key takes its place, the old one renamed aside ("push_keys.bad":
// a link itself, never its target), sealing goes on, and a new sealer
// opens what was sealed. (Removed, it was lost.)
TEST(LoginKeysSealerTest, AKeyFileOfNoUseToTheUserIsMadeAnew) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  enum class Row { kAnotherUsers, kAnotherUsersOpenToOthers, kShort, kLinkToAnotherUsers };
  for (Row row : {Row::kAnotherUsers, Row::kAnotherUsersOpenToOthers, Row::kShort,
                  Row::kLinkToAnotherUsers}) {
    SCOPED_TRACE(static_cast<int>(row));
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const base::FilePath key = dir.GetPath().Append(LoginKeysSealer::kKeyFileName);
    const base::FilePath others = dir.GetPath().Append("root's key");
    const std::string text(row == Row::kShort ? 16 : 32, 'k');
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(row == Row::kLinkToAnotherUsers ? others : key, text.data(),
                              static_cast<int>(text.size())));
    ASSERT_EQ(0, chmod((row == Row::kLinkToAnotherUsers ? others : key).value().c_str(), 0600));
    if (row == Row::kLinkToAnotherUsers) {
      ASSERT_EQ(0, symlink(others.value().c_str(), key.value().c_str()));
    }
    ASSERT_TRUE(base::test::GiveToSecondUser(dir.GetPath().value()));
    if (row == Row::kAnotherUsers || row == Row::kLinkToAnotherUsers) {
      ASSERT_TRUE(base::test::MakeFileOfAnotherUser((row == Row::kAnotherUsers ? key : others).value()));
    } else if (row == Row::kAnotherUsersOpenToOthers) {
      ASSERT_TRUE(base::test::MakeFileOfAnotherUser(key.value(), 0644));
    }
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      const std::string sealed = LoginKeysSealer(dir.GetPath()).Seal("keys");
      if (sealed.empty())
        return "nothing was sealed";
      if (LoginKeysSealer(dir.GetPath()).Open(sealed) != "keys")
        return "a new sealer did not open it";
      struct stat info;
      if (lstat(key.value().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 32 ||
          info.st_uid != geteuid() || (info.st_mode & 0777) != 0600)
        return "no private key of the user's was made";
      return "";
    }));
    struct stat info;
    const base::FilePath aside = key.ReplaceExtension("bad");
    ASSERT_EQ(0, lstat(aside.value().c_str(), &info)) << "what stood there was removed";
    EXPECT_EQ(row == Row::kLinkToAnotherUsers, S_ISLNK(info.st_mode));
    std::string kept;
    ASSERT_TRUE(base::ReadFileToString(row == Row::kLinkToAnotherUsers ? others : aside, &kept));
    EXPECT_EQ(text, kept);
  }
}

// The user's own key file whatever its mode (a restore that lost the
// modes, a umask, a hand's chmod): narrowed to 0600 and kept, as the talk
// session store does, and what was sealed opens. As the second user, in a
// child; root reads any file whatever its mode. (A key at 0000 or 0200 was
// replaced by a new key, one at 0640 or 0644 too: the keys sealed before
// never opened again.)
TEST(LoginKeysSealerTest, TheUsersOwnKeyIsNarrowedAndKeptWhateverItsMode) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  for (const mode_t mode : {0000, 0200, 0400, 0640, 0644}) {
    SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    ASSERT_TRUE(base::test::GiveToSecondUser(dir.GetPath().value()));
    const base::FilePath key = dir.GetPath().Append(LoginKeysSealer::kKeyFileName);
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      const std::string sealed = LoginKeysSealer(dir.GetPath()).Seal("keys");
      std::string before;
      if (sealed.empty() || !base::ReadFileToString(key, &before))
        return "nothing was sealed";
      if (chmod(key.value().c_str(), mode) != 0)
        return "cannot change the mode";
      if (LoginKeysSealer(dir.GetPath()).Open(sealed) != "keys")
        return "what was sealed does not open";
      struct stat info;
      std::string after;
      if (stat(key.value().c_str(), &info) != 0 || (info.st_mode & 0777) != 0600)
        return "the key is not narrowed";
      if (!base::ReadFileToString(key, &after) || after != before)
        return "a new key";
      if (base::PathExists(key.ReplaceExtension("bad")))
        return "the key was set aside";
      return "";
    }));
  }
}

// The user's private key met by a run as root that keeps the user's home
// (sudo -E): read as it is, never replaced or given to root, and the
// user's next start opens what was sealed, also where root's run sealed
// anew. The same for the user's key at 0644, which root narrows. (Judged
// by its owner first, it was replaced at root's run, and again at the
// user's next start: the sealed keys were lost both times.)
TEST(LoginKeysSealerTest, APrivateKeyOfAnotherOwnerIsReadAndKept) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  for (const mode_t mode : {0600, 0644}) {
    SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    ASSERT_TRUE(base::test::GiveToSecondUser(dir.GetPath().value()));
    const base::FilePath key = dir.GetPath().Append(LoginKeysSealer::kKeyFileName);
    std::string sealed;
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      return LoginKeysSealer(dir.GetPath()).Seal("keys").empty() ? "nothing was sealed" : "";
    }));
    {
      // The user's sealing, as the stored value holds it.
      LoginKeysSealer reader(dir.GetPath());
      ASSERT_EQ(0, chmod(key.value().c_str(), mode));
      std::string before;
      ASSERT_TRUE(base::ReadFileToString(key, &before));
      struct stat user_key;
      ASSERT_EQ(0, stat(key.value().c_str(), &user_key));
      ASSERT_NE(0u, user_key.st_uid);
      sealed = reader.Seal("root's run");
      ASSERT_FALSE(sealed.empty());
      EXPECT_EQ("root's run", LoginKeysSealer(dir.GetPath()).Open(sealed));
      std::string after;
      ASSERT_TRUE(base::ReadFileToString(key, &after));
      EXPECT_EQ(before, after) << "root's run made a new key";
      struct stat now;
      ASSERT_EQ(0, stat(key.value().c_str(), &now));
      EXPECT_EQ(user_key.st_uid, now.st_uid) << "the key is no longer the user's";
      EXPECT_EQ(0600u, now.st_mode & 0777);
      EXPECT_FALSE(base::PathExists(key.ReplaceExtension("bad")));
    }
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      const std::string opened = LoginKeysSealer(dir.GetPath()).Open(sealed);
      return opened == "root's run" ? "" : "the user's next start opens \"" + opened + "\"";
    }));
  }
}

// One call of the key's reader (the open, the reopen, a read, the look)
// meets an error that passes, once, as a network folder's while it
// reconnects: no new key is made, the file is kept as it is, the same
// sealer's next use reads it, and the next start opens the keys sealed
// before. (Taken for lasting, a new key was made and the sealed keys never
// opened again.)
TEST(LoginKeysSealerTest, AnErrorThatPassesNeverMakesANewKey) {
  for (const int error : base::test::kPassingOwnFileErrors) {
    for (const base::OwnFileCall call : base::test::kOwnFileCalls) {
      SCOPED_TRACE(std::string(base::test::OwnFileCallName(call)) + " fails with " +
                   strerror(error));
      base::ScopedTempDir dir;
      ASSERT_TRUE(dir.CreateUniqueTempDir());
      const base::FilePath key = dir.GetPath().Append(LoginKeysSealer::kKeyFileName);
      const std::string sealed = LoginKeysSealer(dir.GetPath()).Seal("keys");
      ASSERT_FALSE(sealed.empty());
      std::string before;
      ASSERT_TRUE(base::ReadFileToString(key, &before));
      base::FailOwnFileCallOnceForTesting(call, LoginKeysSealer::kKeyFileName, error);
      LoginKeysSealer sealer(dir.GetPath());
      EXPECT_EQ("", sealer.Open(sealed));
      ASSERT_TRUE(base::OwnFileCallFailureMetForTesting());
      std::string now;
      EXPECT_TRUE(base::ReadFileToString(key, &now));
      EXPECT_EQ(before, now) << "a new key";
      EXPECT_FALSE(base::PathExists(key.ReplaceExtension("bad")));
      EXPECT_EQ("keys", sealer.Open(sealed)) << "the next use does not read the key";
      EXPECT_EQ("keys", LoginKeysSealer(dir.GetPath()).Open(sealed))
          << "the next start does not open the sealed keys";
    }
  }
}

// Two starts in a row that each meet a lasting refusal at the key's open
// (EACCES): each key is set aside under a name of its own ("push_keys.bad",
// "push_keys-2.bad"), so the key the stored keys were sealed with is still
// there to open them. (The second aside replaced the first with a key that
// sealed nothing.) With nothing at the key's name, an aside stays as it is.
TEST(LoginKeysSealerTest, KeysRefusedTwiceInARowAreEachKeptAside) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath key = dir.GetPath().Append(LoginKeysSealer::kKeyFileName);
  const std::string sealed = LoginKeysSealer(dir.GetPath()).Seal("keys");
  ASSERT_FALSE(sealed.empty());
  std::string keys[2];
  for (std::string& before : keys) {
    ASSERT_TRUE(base::ReadFileToString(key, &before));
    base::FailOwnFileCallOnceForTesting(base::OwnFileCall::kOpen, LoginKeysSealer::kKeyFileName,
                                        EACCES);
    EXPECT_EQ("", LoginKeysSealer(dir.GetPath()).Open(sealed));
    ASSERT_TRUE(base::OwnFileCallFailureMetForTesting());
  }
  ASSERT_NE(keys[0], keys[1]);
  const char* const asides[] = {"push_keys.bad", "push_keys-2.bad"};
  for (int i = 0; i < 2; ++i) {
    std::string now;
    ASSERT_TRUE(base::ReadFileToString(dir.GetPath().Append(asides[i]), &now)) << asides[i];
    EXPECT_EQ(keys[i], now) << asides[i];
  }
  // The first key put back opens what it sealed; a first use without a key
  // file leaves the asides as they are.
  ASSERT_TRUE(base::DeleteFile(key, false));
  ASSERT_TRUE(base::CopyFile(dir.GetPath().Append(asides[0]), key));
  EXPECT_EQ("keys", LoginKeysSealer(dir.GetPath()).Open(sealed));
  ASSERT_TRUE(base::DeleteFile(key, false));
  EXPECT_FALSE(LoginKeysSealer(dir.GetPath()).Seal("other").empty());
  std::string now;
  ASSERT_TRUE(base::ReadFileToString(dir.GetPath().Append(asides[0]), &now));
  EXPECT_EQ(keys[0], now);
}

}  // namespace
}  // namespace push
