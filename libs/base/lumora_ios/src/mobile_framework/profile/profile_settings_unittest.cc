// The profile settings over real files in a temporary profile folder, and
// their global settings CGIs against the stand-in CGI server over TLS on
// loopback (tools/cgi_server/handlers/global_settings_cgis.py). The test
// thread is client threads 0 and 7.

#include "profile/profile_settings.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/time/time_override.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service_impl.h"
#include "common/test/log_capture_test_util.h"
#include "common/utility/message_base64.h"
#include "gtest/gtest.h"
#include "login/session/key_session_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/typed_key_value_storage.h"
#include "profile/profile_fixture_test_util.h"
#include "profile/proto/profile_cgi.pb.h"
#include "protocol/common/common_protocol.h"
#include "protocol/common/io_context.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/gap/gap_server_test_util.h"
#include "protocol/gap/gap_settings.h"
#include "protocol/protobuf_src/corpinfo.pb.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/simple_protocol_task2.h"

namespace lumora {
namespace profile_settings_unittest {
namespace {

using login_test::KeySession;
using login_test::ServerIo;
using protocol::test::CgiServerLoopTest;
using protocol::test::CgiServerPeer;

const char kHkey[] = "0123456789abcdef";
const char kSk2[] = "fedcba9876543210";
constexpr uint64_t kVid = 6060;
constexpr int64_t kRequestTime = 1700000000;

class FakeProfile final : public ProfileSettings::Context {
 public:
  const CPlx_Jvk::UserInfo& GetUserInfo() override { return user; }
  const CPlx_Jvk::CorpConfig& GetCorpConfig() override { return corp; }
  protocol::IOContext* GetIOContext() override { return &io; }
  base::FilePath GetProfilePath() override { return path; }

  CPlx_Jvk::UserInfo user;
  CPlx_Jvk::CorpConfig corp;
  ServerIo io;
  base::FilePath path;
};

class NotificationLog final : public content::NotificationObserver {
 public:
  NotificationLog() {
    for (int type : {NOTIFICATION_PROFILE_SETTING_CHANGED, NOTIFICATION_HIDDEN_APPS_CHANGED})
      registrations_.Add(this, type, content::NotificationService::AllSources());
  }
  void Observe(int type, const content::NotificationSource& source,
               const content::NotificationDetails&) override {
    types.push_back(type);
    sources.push_back(source);
  }
  int Count(int type) const { return static_cast<int>(std::count(types.begin(), types.end(), type)); }
  void Clear() {
    types.clear();
    sources.clear();
  }
  std::vector<int> types;
  std::vector<content::NotificationSource> sources;

 private:
  NotificationRegistrationList registrations_;
};

struct Answers {
  std::vector<bool> results;
};

void Record(Answers* answers, bool ok) {
  answers->results.push_back(ok);
}

CPlx_Jvk::GlobalBool Bool(bool value) {
  CPlx_Jvk::GlobalBool flag;
  flag.set_value(value);
  return flag;
}

std::string DecodeItem(const std::string& base64) {
  return profile_test::ProtocDecode(base64, "CPlx_Jvk.GlobalItem", "protocol/protobuf_src/common.proto");
}

// INFO lines reach the log (and a capture) while it lives.
class ScopedInfoLog final {
 public:
  ScopedInfoLog() { logging::SetMinLogLevel(logging::LOG_INFO); }
  ~ScopedInfoLog() { logging::SetMinLogLevel(previous_); }

 private:
  const logging::LogSeverity previous_ = logging::GetMinLogLevel();
};

base::Time FixedNow() {
  return base::Time::FromTimeT(kRequestTime);
}

// A profile folder in a temporary directory with the settings over it, and
// the notification bus of the test thread. Both fixtures below hold one.
class SettingsFolder {
 public:
  void SetUp() {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    profile_.path = dir_.GetPath();
    bus_.reset(new content::NotificationServiceImpl());
    log_.reset(new NotificationLog());
  }
  // Before the loop stops: the settings write what is pending.
  void TearDown() {
    settings_.reset();
    base::RunLoop().RunUntilIdle();
    log_.reset();
    bus_.reset();
  }

  base::FilePath file() const { return dir_.GetPath().Append("setting.json"); }
  ProfileSettings* Open() {
    settings_.reset(new ProfileSettings(&profile_));
    return settings_.get();
  }
  // What the file holds once the pending write landed.
  std::string FileText(const std::string& key) {
    base::RunLoop().RunUntilIdle();
    TypedKeyValueStorage reread(file());
    return reread.GetValue(TypedStorageKey<std::string>(key, "(absent)"));
  }
  int FileInt(const std::string& key) {
    base::RunLoop().RunUntilIdle();
    TypedKeyValueStorage reread(file());
    return reread.GetIntValue(TypedStorageKey<int>(key, -1));
  }

  base::ScopedTempDir dir_;
  FakeProfile profile_;
  std::unique_ptr<content::NotificationServiceImpl> bus_;
  std::unique_ptr<NotificationLog> log_;
  std::unique_ptr<ProfileSettings> settings_;
};

// Without a server; client thread 7 runs on the test's loop.
class ProfileSettingsTest : public testing::Test, public SettingsFolder {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    SettingsFolder::SetUp();
  }
  void TearDown() override {
    SettingsFolder::TearDown();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  base::MessageLoopForIO loop_;
};

TEST_F(ProfileSettingsTest, AbsentSwitchesFollowTheDefaultRules) {
  constexpr uint64_t kRecommendAccount = 77;
  // -1: 1032 absent; 0/1: 1032 stored with that value.
  struct Case {
    uint32_t cmd;
    int stored_1032;
    const char* alias;
    const char* job;
    const char* extension;
    uint64_t uin;
    bool expected;
  } cases[] = {
      {1001, -1, "", "", "", 1, true},
      {1116, -1, "", "", "", 1, true},
      {1002, -1, "", "", "", 1, false},
      {9999, -1, "", "", "", 1, false},
      {1032, -1, "", "", "", 1, true},
      // 1032 absent reads true, so its followers do too.
      {1045, -1, "", "", "", 1, true},
      {1046, -1, "", "", "", 1, true},
      {1028, -1, "", "", "", 1, true},
      {1045, 0, "", "", "", 1, false},
      {1046, 0, "", "", "", 1, false},
      {1046, 0, "", "", "", kRecommendAccount, false},
      {1045, 0, "", "", "", kRecommendAccount, true},
      {1045, 1, "", "", "", 1, true},
      // Each rule tries its own field, then the next rule down.
      {1028, 0, "", "", "", 1, false},
      {1028, 0, "al", "", "", 1, true},
      {1028, 0, "", "engineer", "", 1, true},
      {1028, 0, "", "", "8001", 1, true},
      {1028, 0, "", "", "", kRecommendAccount, true},
      {1031, 0, "al", "", "", 1, false},
      {1031, 0, "", "engineer", "", 1, true},
      {1031, 0, "", "", "8001", 1, true},
      {1041, 0, "", "engineer", "", 1, false},
      {1041, 0, "", "", "8001", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cmd << " stored 1032 " << c.stored_1032 << " uin " << c.uin);
    base::DeleteFile(file(), false);
    profile_.user.set_alias(c.alias);
    profile_.user.set_job(c.job);
    profile_.user.set_pstn_extension_number_new(c.extension);
    profile_.user.set_uin(c.uin);
    ProfileSettings* settings = Open();
    settings->set_recommend_account_id(kRecommendAccount);
    if (c.stored_1032 >= 0)
      settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_ACCEPT_RECOMMEND, Bool(c.stored_1032 == 1));
    EXPECT_EQ(c.expected, settings->DefaultGlobalBool(c.cmd));
  }
}

TEST_F(ProfileSettingsTest, StoredSwitchesWinOverDefaultsAndBadTextReadsEmpty) {
  ASSERT_TRUE(profile_test::CopyFixture("settings_v1", "setting.json", dir_.GetPath()));
  ScopedLogCapture log;
  ProfileSettings* settings = Open();
  // Stored values, whatever the defaults say.
  EXPECT_TRUE(settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());
  EXPECT_FALSE(settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_ACCEPT_RECOMMEND).value());
  // 1046 is absent and follows the stored 1032.
  EXPECT_FALSE(settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_ACCEPT_RECOMMEND_PHONE).value());
  // 1001 and 1005 default to true, but their keys are present: text that
  // is no Base64 and an empty text both read as an empty item.
  EXPECT_FALSE(settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_SHOW_MESSAGE).value());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "failed to base64 decode"));
  EXPECT_FALSE(settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_USE_VOICE).value());

  const CPlx_Jvk::GlobalAppHideId hidden = settings->GetGlobalAppHideId(CPlx_Jvk::CMD_HIDE_APPID);
  ASSERT_EQ(2, hidden.item_size());
  EXPECT_EQ(11u, hidden.item(0).appid());
  EXPECT_TRUE(hidden.item(0).ishide());
  EXPECT_EQ(1, hidden.item(0).sub_id());
  // Absent messages are empty.
  EXPECT_EQ(0, settings->GetGlobalStarContacts(CPlx_Jvk::CMD_STAR_CONTACTS).vids_size());
  // Reading writes nothing.
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(log_->types.empty());
}

TEST_F(ProfileSettingsTest, StagedChangesAreStoredAtOnceAndTheFileStaysReadable) {
  ASSERT_TRUE(profile_test::CopyFixture("settings_v0", "setting.json", dir_.GetPath()));
  ProfileSettings* settings = Open();
  EXPECT_TRUE(settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());
  const CPlx_Jvk::GlobalStarContacts stars = settings->GetGlobalStarContacts(CPlx_Jvk::CMD_STAR_CONTACTS);
  ASSERT_EQ(2, stars.vids_size());
  EXPECT_EQ(7u, stars.vids(0));

  settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH, Bool(false));
  CPlx_Jvk::GlobalAutoPush push;
  push.set_push_type(CPlx_Jvk::GlobalAutoPush::PUSH_DIRECT);
  settings->SetLocalGlobalAutoPush(CPlx_Jvk::CMD_GLOBAL_AUTO_PUSH, push);
  settings->SetStringValue("kAppCommentSettingKey", "new comment");
  settings->SetIntValue("kSystemSettingLastFetchTime6060", 1234);
  // Every write to the file is announced, with the settings as source.
  EXPECT_EQ(4, log_->Count(NOTIFICATION_PROFILE_SETTING_CHANGED));
  for (const content::NotificationSource& source : log_->sources)
    EXPECT_TRUE(source == content::Source<ProfileSettings>(settings));
  EXPECT_FALSE(settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());

  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(profile_test::JsonToolAccepts(file()));
  EXPECT_EQ(0600, profile_test::FileMode(file()));
  EXPECT_EQ("cmd: 1002\n[CPlx_Jvk.CMD_BOOL_STOP_APP_PUSH] {\n  value: false\n}\n",
            DecodeItem(FileText("1002")));
  EXPECT_EQ("cmd: 1012\n[CPlx_Jvk.CMD_GLOBAL_AUTO_PUSH] {\n  push_type: PUSH_DIRECT\n}\n",
            DecodeItem(FileText("1012")));
  EXPECT_EQ("new comment", FileText("kAppCommentSettingKey"));
  EXPECT_EQ(1234, FileInt("kSystemSettingLastFetchTime6060"));
  // Keys of others survive.
  EXPECT_EQ("CPcHuj8ECAcICA==", FileText("1015"));
  std::string text;
  ASSERT_TRUE(base::ReadFileToString(file(), &text));
  EXPECT_NE(std::string::npos, text.find("\"valid\":true")) << text;
}

TEST_F(ProfileSettingsTest, ObserversSeeStagedItemsBeforeTheyAreStoredUntilReset) {
  ProfileSettings* settings = Open();
  std::vector<uint32_t> seen;
  settings->observers()->Add(
      "flip", base::Bind(
                  [](std::vector<uint32_t>* seen, CPlx_Jvk::GlobalItem& item) {
                    seen->push_back(item.cmd());
                    item.MutableExtension(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH)->set_value(true);
                  },
                  &seen));
  settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH, Bool(false));
  EXPECT_EQ(std::vector<uint32_t>{1002}, seen);
  EXPECT_TRUE(settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());

  settings->ResetObserver();
  settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH, Bool(false));
  EXPECT_EQ(1u, seen.size());
  EXPECT_FALSE(settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());
}

TEST_F(ProfileSettingsTest, TheDestructorWritesWhatIsPending) {
  ProfileSettings* settings = Open();
  // Straight into the store, as the profile's services do, without a write.
  settings->storage()->SetValue(TypedStorageKey<std::string>("service_key"), "kept");
  settings_.reset();
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ("kept", FileText("service_key"));
}

// ---- against the stand-in -------------------------------------------------

// Against the stand-in, over the account's session keys and a shared
// dispatcher like the profile data's; with the parameter true the
// corporation allows the long connection, which the GAP stand-in carries
// to the CGI stand-in.
class ProfileSettingsCgiTest : public CgiServerLoopTest,
                               public SettingsFolder,
                               public testing::WithParamInterface<bool> {
 protected:
  ProfileSettingsCgiTest() : CgiServerLoopTest(kHkey, kSk2, /*ui_on_loop=*/true) {}

  void SetUp() override {
    CgiServerLoopTest::SetUp();
    if (!started_)
      return;
    SettingsFolder::SetUp();
    profile_.user.set_uin(kVid);
    profile_.io.session = new KeySession(kVid, kHkey, kSk2);
    profile_.io.dispatcher = new network::HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20);
    if (GetParam())
      StartLongConnection();
  }
  void TearDown() override {
    if (started_) {
      settings_.reset();
      server_.Release();
      // A request still running keeps its dispatcher on this loop, which
      // can only go while the loop is thread 7: it ends first.
      EXPECT_TRUE(network::test::PumpUntil(
          [] { return network::HttpCgiTaskDispatcher::HeldByRequestsForTesting() == 0; }))
          << "a request outlived its test";
      if (profile_.io.hub) {
        profile_.io.hub->Stop(false);
        profile_.io.hub = nullptr;
        base::RunLoop().RunUntilIdle();
        InstallGapSettings(nullptr);
      }
      profile_.io.dispatcher = nullptr;
      profile_.io.session = nullptr;
      SettingsFolder::TearDown();
    }
    CgiServerLoopTest::TearDown();
  }

  void StartLongConnection() {
    ASSERT_TRUE(gap_.Start()) << "the GAP server did not start: " << gap_.error();
    const std::string ca_file = authority_.dir().Append("ca.pem").value();
    ASSERT_TRUE(gap_.Control(std::string(R"({"cmd": "set", "cgi": "route", "cgi_backend": "https://)") +
                             server_.host() + R"(/cgi-bin/", "cgi_hkey": ")" + kHkey +
                             R"(", "cgi_ca_file": ")" + ca_file +
                             R"(", "cgi_routes": {"39": "set_global", "40": "get_global"}})"));
    ASSERT_TRUE(hub_dir_.CreateUniqueTempDir());
    InstallGapSettings(std::make_shared<GapSettings>(gap_test::TestGapSettings(gap_.port())));
    profile_.io.hub = new GapHubLogicTCP(0, 0, GapHubLogicTCP::MessageCallback(),
                                         GapHubLogicTCP::ConnectedCallback(),
                                         GapHubLogicTCP::TypingCallback(), 6, 2);
    profile_.io.hub->SetDataPath(hub_dir_.GetPath());
    profile_.io.hub->Start();
    ASSERT_TRUE(network::test::PumpUntil([this] { return profile_.io.hub->IsAvailableForCgi(); }));
    profile_.corp.set_is_open_gap_up(true);
  }
  // The CGIs the GAP stand-in passed on, when the long connection is up.
  int Routed() {
    int routed = 0;
    for (const auto& event : gap_.Events()) {
      std::string dir;
      routed += event->GetString("dir", &dir) && dir == "route";
    }
    return routed;
  }

  gap_test::GapServerPeer gap_;
  base::ScopedTempDir hub_dir_;

  // The settings' done callback that records into |answers|.
  static ProfileSettings::DoneCallback Into(Answers* answers) { return base::Bind(&Record, answers); }

  // Stores |items| on the server with a set_global of the test's own, then
  // forgets that request.
  void Seed(const std::vector<CPlx_Jvk::GlobalItem>& items) {
    CPlx_Jvk::SetGlobalReq request;
    for (const auto& item : items)
      *request.add_items() = item;
    using Task = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsAsync>;
    scoped_refptr<Task> task = new Task(request, ProfileSettings::kCmdSetGlobal, "set_global");
    int error = -1;
    task->SetCompletionCallback(base::Bind([](int* error, Task*, int code) { *error = code; }, &error));
    CommonProtocol(&profile_.io, false, 1).DoTask(task.get(), false);
    ASSERT_TRUE(network::test::PumpUntil([&] { return error >= 0; }));
    ASSERT_EQ(0, error);
    ASSERT_TRUE(server_.Reset());
  }

  // The set_global requests the server read, in order.
  std::vector<CPlx_Jvk::SetGlobalReq> SetRequests() {
    std::vector<CPlx_Jvk::SetGlobalReq> requests;
    for (const auto& seen : server_.Requests()) {
      if (seen.cgi != "set_global" || seen.result == "received")
        continue;
      EXPECT_EQ("39", seen.head.at("cmd"));
      CPlx_Jvk::SetGlobalReq request;
      EXPECT_TRUE(request.ParseFromString(seen.plain));
      requests.push_back(request);
    }
    return requests;
  }
  int Arrived(const std::string& cgi) {
    int count = 0;
    for (const auto& seen : server_.Requests())
      count += seen.cgi == cgi;
    return count;
  }
  bool WaitFor(const Answers& answers, size_t count) {
    return network::test::PumpUntil([&] { return answers.results.size() >= count; });
  }
};

CPlx_Jvk::GlobalItem ShieldItem(int32_t remain) {
  CPlx_Jvk::GlobalItem item;
  item.set_cmd(1007);
  item.MutableExtension(CPlx_Jvk::CMD_GLOBAL_SHIELD)->set_shield_remain_time(remain);
  return item;
}

CPlx_Jvk::GlobalItem HiddenItem(const std::vector<std::pair<uint64_t, bool>>& apps) {
  CPlx_Jvk::GlobalItem item;
  item.set_cmd(1038);
  for (const auto& app : apps) {
    CPlx_Jvk::AppHideIdItem* entry = item.MutableExtension(CPlx_Jvk::CMD_HIDE_APPID)->add_item();
    entry->set_appid(app.first);
    entry->set_ishide(app.second);
    entry->set_sub_id(2);
  }
  return item;
}

TEST_P(ProfileSettingsCgiTest, GetGlobalStoresEveryItemAndStampsTheShieldWithTheRequestTime) {
  for (int32_t remain : {30, 0}) {
    SCOPED_TRACE(remain);
    CPlx_Jvk::GlobalItem stars;
    stars.set_cmd(1015);
    stars.MutableExtension(CPlx_Jvk::CMD_STAR_CONTACTS)->add_vids(31);
    Seed({ShieldItem(remain), stars});
    base::DeleteFile(file(), false);
    ProfileSettings* settings = Open();
    // A key the reply does not carry stays.
    settings->SetStringValue("1005", "untouched");
    log_->Clear();

    Answers answers;
    {
      base::subtle::ScopedTimeClockOverrides clock(&FixedNow, nullptr);
      settings->GetGlobalConfig(Into(&answers));
    }
    ASSERT_TRUE(WaitFor(answers, 1));
    EXPECT_EQ(std::vector<bool>{true}, answers.results);

    const auto seen = server_.Requests();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("get_global", seen[0].cgi);
    EXPECT_EQ("40", seen[0].head.at("cmd"));
    CPlx_Jvk::GetGlobalReq request;
    ASSERT_TRUE(request.ParseFromString(seen[0].plain));
    EXPECT_TRUE(request.b_get_all());
    EXPECT_EQ(0, request.cmds_size());

    EXPECT_EQ("cmd: 1007\n[CPlx_Jvk.CMD_GLOBAL_SHIELD] {\n  shield_remain_time: " + std::to_string(remain) +
                  "\n  update_time: " + (remain > 0 ? std::to_string(kRequestTime) : "0") + "\n}\n",
              DecodeItem(FileText("1007")));
    EXPECT_EQ(31u, settings->GetGlobalStarContacts(CPlx_Jvk::CMD_STAR_CONTACTS).vids(0));
    EXPECT_EQ("untouched", FileText("1005"));
    EXPECT_TRUE(profile_test::JsonToolAccepts(file()));
    EXPECT_EQ(std::vector<int>{NOTIFICATION_PROFILE_SETTING_CHANGED}, log_->types);
    ASSERT_TRUE(server_.Reset());
  }
}

TEST_P(ProfileSettingsCgiTest, HiddenApplicationsNotifyOnlyWhenTheHiddenSetChanges) {
  struct Step {
    const char* what;
    std::vector<std::pair<uint64_t, bool>> apps;
    bool notified;
  } steps[] = {
      {"first list", {{11, true}, {12, true}}, true},
      {"reordered", {{12, true}, {11, true}}, false},
      {"a shown app added", {{12, true}, {11, true}, {13, false}}, false},
      {"one no longer hidden", {{12, true}, {11, false}}, true},
      {"same size, another app", {{13, true}, {11, false}}, true},
  };
  ProfileSettings* settings = Open();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Seed({HiddenItem(step.apps)});
    log_->Clear();
    Answers answers;
    settings->GetGlobalConfig(Into(&answers));
    ASSERT_TRUE(WaitFor(answers, 1));
    EXPECT_EQ(step.notified ? 1 : 0, log_->Count(NOTIFICATION_HIDDEN_APPS_CHANGED));
    EXPECT_EQ(static_cast<int>(step.apps.size()),
              settings->GetGlobalAppHideId(CPlx_Jvk::CMD_HIDE_APPID).item_size());
  }
}

TEST_P(ProfileSettingsCgiTest, AFailedGetGlobalStoresAndAnnouncesNothing) {
  struct Case {
    const char* rule;
    // The GAP stand-in answers a backend's refused status as a failed
    // transfer, which the request retries and the second answer ends.
    bool http_only;
  } cases[] = {
      {R"([{"result": {"errCode": -5, "message": "no"}}])", false},
      {R"([{"rsp_code": -20}])", false},
      {R"([{"http_status": 500}])", true},
      // A tail that is no GetGlobalRsp under a good result.
      {R"([{"tail_hex": "0aff"}])", false},
  };
  Seed({ShieldItem(30)});
  for (const Case& c : cases) {
    if (c.http_only && GetParam())
      continue;
    SCOPED_TRACE(c.rule);
    base::DeleteFile(file(), false);
    ProfileSettings* settings = Open();
    ASSERT_TRUE(server_.AddFaults("get_global", c.rule));
    log_->Clear();
    Answers answers;
    settings->GetGlobalConfig(Into(&answers));
    ASSERT_TRUE(WaitFor(answers, 1));
    EXPECT_EQ(std::vector<bool>{false}, answers.results);
    EXPECT_TRUE(log_->types.empty());
    EXPECT_EQ("(absent)", FileText("1007"));
    ASSERT_TRUE(server_.Reset());
  }
}

TEST_P(ProfileSettingsCgiTest, SetGlobalSendsTheLatestValueOfEachCommandNewestFirst) {
  ScopedInfoLog info;
  ScopedLogCapture log;
  ProfileSettings* settings = Open();
  settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH, Bool(true));
  settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_ENABLE_HCV_OPENIM, Bool(true));
  settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH, Bool(false));
  Answers answers;
  settings->SetGlobalConfig(Into(&answers));
  ASSERT_TRUE(WaitFor(answers, 1));
  EXPECT_EQ(std::vector<bool>{true}, answers.results);

  const auto requests = SetRequests();
  ASSERT_EQ(1u, requests.size());
  ASSERT_EQ(2, requests[0].items_size());
  EXPECT_EQ(1002u, requests[0].items(0).cmd());
  EXPECT_FALSE(requests[0].items(0).GetExtension(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());
  EXPECT_EQ(1070u, requests[0].items(1).cmd());
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, " Chirra外部联系人开关: set: 1"));
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "SetGlobalConfigTask result code 0"));

  // Acknowledged: the next request carries only what is staged after it,
  // and the server's copy is what get_global now answers.
  ASSERT_TRUE(server_.Reset());
  Answers fetched;
  settings->GetGlobalConfig(Into(&fetched));
  ASSERT_TRUE(WaitFor(fetched, 1));
  EXPECT_FALSE(settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());
  EXPECT_TRUE(settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_ENABLE_HCV_OPENIM).value());
}

TEST_P(ProfileSettingsCgiTest, ARefusedSetGlobalPutsBackTheTextFromBeforeTheFirstChange) {
  struct Case {
    const char* rule;
    const char* report;
  } cases[] = {
      {R"([{"result": {"errCode": -202002, "message": "too often"}}])",
       "SetGlobalConfigTask result code 217 message: too often"},
      {R"([{"result": {"errCode": -7, "message": "refused"}}])",
       "SetGlobalConfigTask result code 1 message: refused"},
      {R"([{"rsp_code": -20}])", "SetGlobalConfigTask result code 1 message: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    ASSERT_TRUE(profile_test::CopyFixture("settings_v0", "setting.json", dir_.GetPath()));
    ScopedLogCapture log;
    ProfileSettings* settings = Open();
    // 1002 is stored; 1070 is absent and defaults to false.
    settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH, Bool(false));
    settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH, Bool(true));
    settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH, Bool(false));
    settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_ENABLE_HCV_OPENIM, Bool(true));
    ASSERT_TRUE(server_.AddFaults("set_global", c.rule));
    log_->Clear();
    Answers answers;
    settings->SetGlobalConfig(Into(&answers));
    ASSERT_TRUE(WaitFor(answers, 1));
    EXPECT_EQ(std::vector<bool>{false}, answers.results);
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, c.report));
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "SetGlobalConfigTask error! recover the backups size = 4"));
    EXPECT_EQ(std::vector<int>{NOTIFICATION_PROFILE_SETTING_CHANGED}, log_->types);

    EXPECT_EQ("COoH0j4CCAE=", FileText("1002"));
    EXPECT_EQ("cmd: 1070\n[CPlx_Jvk.CMD_BOOL_ENABLE_HCV_OPENIM] {\n  value: false\n}\n",
              DecodeItem(FileText("1070")));
    EXPECT_TRUE(settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());

    // Nothing is left staged: the next request is empty and succeeds.
    ASSERT_TRUE(server_.Reset());
    Answers next;
    settings->SetGlobalConfig(Into(&next));
    ASSERT_TRUE(WaitFor(next, 1));
    EXPECT_EQ(std::vector<bool>{true}, next.results);
    const auto requests = SetRequests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(0, requests[0].items_size());
    ASSERT_TRUE(server_.Reset());
    settings_.reset();
    base::RunLoop().RunUntilIdle();
  }
}

// A set_global call while another is in flight: its changes ride a
// follow-up request once the first succeeds, and its callback is answered
// with that request's result.
TEST_P(ProfileSettingsCgiTest, ACallDuringAFlightIsAnsweredWithTheFollowUp) {
  struct Case {
    const char* what;
    const char* rules;
    std::vector<bool> first;
    std::vector<bool> second;
    size_t requests;
    bool stop_push_after;  // 1002: staged true before the flight
    bool open_im_after;    // 1070: staged true during it
  } cases[] = {
      {"both succeed", R"([{"hold": true}])", {true}, {true}, 2, true, true},
      // The server holds 1002 = true from the first request: only the
      // follow-up's change goes back.
      {"the follow-up is refused", R"([{"hold": true}, {"result": {"errCode": -7}}])", {true}, {false}, 2,
       true, false},
      {"the first is refused", R"([{"hold": true, "result": {"errCode": -7}}])", {false}, {false}, 1, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    base::DeleteFile(file(), false);
    ProfileSettings* settings = Open();
    ASSERT_TRUE(server_.AddFaults("set_global", c.rules));
    settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH, Bool(true));
    Answers first;
    settings->SetGlobalConfig(Into(&first));
    ASSERT_TRUE(network::test::PumpUntil([&] { return Arrived("set_global") == 1; }));

    settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_ENABLE_HCV_OPENIM, Bool(true));
    Answers second;
    settings->SetGlobalConfig(Into(&second));
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(1, Arrived("set_global"));
    EXPECT_TRUE(second.results.empty());

    ASSERT_TRUE(server_.Release());
    ASSERT_TRUE(WaitFor(second, 1));
    EXPECT_EQ(c.first, first.results);
    EXPECT_EQ(c.second, second.results);
    const auto requests = SetRequests();
    ASSERT_EQ(c.requests, requests.size());
    if (c.requests == 2) {
      ASSERT_EQ(1, requests[1].items_size());
      EXPECT_EQ(1070u, requests[1].items(0).cmd());
    }
    EXPECT_EQ(c.stop_push_after, settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());
    EXPECT_EQ(c.open_im_after, settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_ENABLE_HCV_OPENIM).value());
    ASSERT_TRUE(server_.Reset());
    settings_.reset();
    base::RunLoop().RunUntilIdle();
  }
}

TEST_P(ProfileSettingsCgiTest, ACallDuringAFlightWithNothingNewIsAnsweredWithTheFirst) {
  ProfileSettings* settings = Open();
  ASSERT_TRUE(server_.AddFaults("set_global", R"([{"hold": true}])"));
  settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH, Bool(true));
  Answers first;
  Answers second;
  settings->SetGlobalConfig(Into(&first));
  ASSERT_TRUE(network::test::PumpUntil([&] { return Arrived("set_global") == 1; }));
  settings->SetGlobalConfig(Into(&second));
  ASSERT_TRUE(server_.Release());
  ASSERT_TRUE(WaitFor(second, 1));
  EXPECT_EQ(std::vector<bool>{true}, first.results);
  EXPECT_EQ(std::vector<bool>{true}, second.results);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, Arrived("set_global"));
}

TEST_P(ProfileSettingsCgiTest, AnAnswerAfterTheSettingsAreGoneIsDropped) {
  ProfileSettings* settings = Open();
  ASSERT_TRUE(server_.AddFaults("*", R"([{"hold": true, "count": 2}])"));
  Answers set;
  Answers get;
  settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH, Bool(true));
  settings->SetGlobalConfig(Into(&set));
  settings->GetGlobalConfig(Into(&get));
  ASSERT_TRUE(network::test::PumpUntil([&] { return server_.Requests().size() == 2; }));
  settings_.reset();
  ASSERT_TRUE(server_.Release());
  ASSERT_TRUE(network::test::PumpUntil([&] {
    int answered = 0;
    for (const auto& seen : server_.Requests())
      answered += seen.result != "received";
    return answered == 2;
  }));
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(set.results.empty());
  EXPECT_TRUE(get.results.empty());
}

TEST_P(ProfileSettingsCgiTest, MigrationTurnsAStoredStopPushIntoTheAutoPushSetting) {
  ASSERT_TRUE(profile_test::CopyFixture("settings_v0", "setting.json", dir_.GetPath()));
  ProfileSettings* settings = Open();
  log_->Clear();
  settings->MigrateSettingsVersion();
  EXPECT_EQ(1, FileInt(ProfileSettings::kVersionKey));
  // Two staged changes and the version.
  EXPECT_EQ(3, log_->Count(NOTIFICATION_PROFILE_SETTING_CHANGED));
  ASSERT_TRUE(network::test::PumpUntil([&] { return SetRequests().size() == 1; }));
  const CPlx_Jvk::SetGlobalReq request = SetRequests()[0];
  ASSERT_EQ(2, request.items_size());
  EXPECT_EQ(1012u, request.items(0).cmd());
  const CPlx_Jvk::GlobalAutoPush& push = request.items(0).GetExtension(CPlx_Jvk::CMD_GLOBAL_AUTO_PUSH);
  EXPECT_EQ(CPlx_Jvk::GlobalAutoPush::STOP_PUSH, push.push_type());
  EXPECT_TRUE(push.has_time());
  EXPECT_EQ(0u, push.time());
  EXPECT_EQ(1002u, request.items(1).cmd());
  EXPECT_FALSE(request.items(1).GetExtension(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());

  EXPECT_TRUE(profile_test::JsonToolAccepts(file()));
  EXPECT_EQ("cmd: 1012\n[CPlx_Jvk.CMD_GLOBAL_AUTO_PUSH] {\n  push_type: STOP_PUSH\n  time: 0\n}\n",
            DecodeItem(FileText("1012")));
  EXPECT_EQ("comment", FileText("kAppCommentSettingKey"));

  // Migrated: the next load changes nothing but writes the version again.
  settings_.reset();
  ASSERT_TRUE(server_.Reset());
  settings = Open();
  log_->Clear();
  settings->MigrateSettingsVersion();
  EXPECT_EQ(std::vector<int>{NOTIFICATION_PROFILE_SETTING_CHANGED}, log_->types);
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_P(ProfileSettingsCgiTest, MigrationWithNothingToMoveOnlyWritesTheVersion) {
  struct Case {
    const char* what;
    const char* fixture;  // null: no file
    int version_before;   // -1: as the fixture has it
    int version_after;
  } cases[] = {
      {"no file", nullptr, -1, 1},
      // Both hold a stop-push of true, but are past the migration.
      {"version 1", "settings_v1", -1, 1},
      {"a later version", "settings_v0", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    base::DeleteFile(file(), false);
    if (c.fixture) {
      ASSERT_TRUE(profile_test::CopyFixture(c.fixture, "setting.json", dir_.GetPath()));
    }
    ProfileSettings* settings = Open();
    if (c.version_before >= 0)
      settings->storage()->SetIntValue(TypedStorageKey<int>(ProfileSettings::kVersionKey), c.version_before);
    const std::string stop_push = FileText("1002");
    log_->Clear();
    settings->MigrateSettingsVersion();
    EXPECT_EQ(std::vector<int>{NOTIFICATION_PROFILE_SETTING_CHANGED}, log_->types);
    settings_.reset();
    EXPECT_EQ(c.version_after, FileInt(ProfileSettings::kVersionKey));
    EXPECT_EQ(stop_push, FileText("1002"));
    EXPECT_TRUE(server_.Requests().empty());
  }
}

// An expired login on the first answer: the request refreshes its keys
// and is sent again, although the front end that sent it is gone, and
// the change is saved and announced once, not rolled back.
TEST_P(ProfileSettingsCgiTest, AChangeAnsweredAfterAKeyRefreshIsSavedAndAnnouncedOnce) {
  ProfileSettings* settings = Open();
  log_->Clear();
  settings->SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH, Bool(true));
  ASSERT_TRUE(server_.AddFaults("set_global", R"([{"rsp_code": -401}])"));
  Answers answers;
  settings->SetGlobalConfig(Into(&answers));
  ASSERT_TRUE(WaitFor(answers, 1));
  EXPECT_EQ(std::vector<bool>{true}, answers.results);
  EXPECT_EQ(2, Arrived("set_global")) << "the refreshed request reached the server";
  if (GetParam()) {
    EXPECT_EQ(2, Routed()) << "both went over the long connection";
  }
  base::RunLoop().RunUntilIdle();
  // The change itself, and no putting back.
  EXPECT_EQ(std::vector<int>{NOTIFICATION_PROFILE_SETTING_CHANGED}, log_->types);
  EXPECT_TRUE(settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());
  EXPECT_EQ("cmd: 1002\n[CPlx_Jvk.CMD_BOOL_STOP_APP_PUSH] {\n  value: true\n}\n", DecodeItem(FileText("1002")));

  // The server holds it too.
  ASSERT_TRUE(server_.Reset());
  Answers fetched;
  settings->GetGlobalConfig(Into(&fetched));
  ASSERT_TRUE(WaitFor(fetched, 1));
  EXPECT_EQ(std::vector<bool>{true}, fetched.results);
  EXPECT_TRUE(settings->GetGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());
}

INSTANTIATE_TEST_SUITE_P(Roads,
                         ProfileSettingsCgiTest,
                         testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "LongConnection" : "Http";
                         });

}  // namespace
}  // namespace profile_settings_unittest
}  // namespace lumora
