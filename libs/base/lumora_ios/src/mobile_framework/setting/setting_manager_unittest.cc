#include "setting/setting_manager.h"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/base_paths_posix.h"
#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "base/values.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_types.h"
#include "common/utility/language.h"
#include "gtest/gtest.h"
#include "login/login_util.h"
#include "network/current_docker_id.h"
#include "network/loopback_peers_test_util.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/cgi_server_peer_test_util.h"

namespace setting_manager_unittest {
namespace {

using Counted = std::tuple<int32_t, std::string, int64_t>;

void Count(std::vector<Counted>* counted, int32_t key, const std::string& item, int64_t count) {
  counted->emplace_back(key, item, count);
}

// The file as the store wrote it, once thread 7 (this loop) has run.
std::unique_ptr<base::DictionaryValue> ReadBack(const base::FilePath& file) {
  base::RunLoop().RunUntilIdle();
  std::string text;
  if (!base::ReadFileToString(file, &text))
    return nullptr;
  return base::DictionaryValue::From(base::JSONReader::Read(text));
}

// The test thread is client threads 0 and 7 and has a notification bus;
// the settings file lives in a temporary folder. The process-wide docker
// id is put back afterwards.
class SettingManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, loop_.task_runner());
    bus_.reset(new content::NotificationServiceImpl());
    saved_docker_ = network::GetCurrentDockerId();
  }
  void TearDown() override {
    base::RunLoop().RunUntilIdle();
    bus_.reset();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    network::SetCurrentDockerId(saved_docker_);
  }
  base::FilePath file() const { return dir_.GetPath().Append("setting.json"); }
  std::unique_ptr<SettingManager> Make() {
    return std::unique_ptr<SettingManager>(
        new SettingManager(file(), base::Bind(&Count, &counted_)));
  }
  void WriteFile(const std::string& text) {
    ASSERT_EQ(static_cast<int>(text.size()), base::WriteFile(file(), text.data(), text.size()));
  }

  base::MessageLoopForIO loop_;
  base::ScopedTempDir dir_;
  std::unique_ptr<content::NotificationServiceImpl> bus_;
  std::vector<Counted> counted_;
  std::string saved_docker_;
};

TEST_F(SettingManagerTest, AFirstStartStoresTheVersionAndNoDocker) {
  network::SetCurrentDockerId("left-over");
  std::unique_ptr<SettingManager> settings = Make();
  EXPECT_EQ("", settings->GetDockerID());
  EXPECT_EQ("", network::GetCurrentDockerId());
  settings->CommitPendingWrite();
  std::unique_ptr<base::DictionaryValue> stored = ReadBack(file());
  ASSERT_TRUE(stored);
  std::string version;
  EXPECT_TRUE(stored->GetString("kAppVersion", &version));
  EXPECT_EQ(LoginUtil::GetAppVersion(), version);
  EXPECT_FALSE(stored->HasKey("kSettingCurrentDocker"));
  // The rest of the vocabulary reads as its defaults.
  EXPECT_EQ("quenlor", settings->GetValue(setting_keys::kSettingCurrentProfile));
  EXPECT_EQ("1", settings->GetValue(setting_keys::kSettingUpgradeOpenapiUSec));
  EXPECT_TRUE(settings->GetBoolValue(setting_keys::kSettingFirstCreateTodo));
  EXPECT_EQ(0, settings->GetIntValue(setting_keys::kSettingAppStartCount));
}

TEST_F(SettingManagerTest, TheStoredDockerIsCurrentUntilAnEmptySelectionClearsIt) {
  WriteFile(R"({"kSettingCurrentDocker": "qa-7", "kAppVersion": "0.0.1"})");
  std::unique_ptr<SettingManager> settings = Make();
  EXPECT_EQ("qa-7", settings->GetDockerID());
  EXPECT_EQ("qa-7", network::GetCurrentDockerId());

  settings->SelectDockerID("");
  EXPECT_EQ("", network::GetCurrentDockerId());
  std::unique_ptr<base::DictionaryValue> stored = ReadBack(file());
  ASSERT_TRUE(stored);
  std::string docker = "unset";
  EXPECT_TRUE(stored->GetString("kSettingCurrentDocker", &docker));
  EXPECT_EQ("", docker);
  std::string version;
  EXPECT_TRUE(stored->GetString("kAppVersion", &version));
  EXPECT_EQ(LoginUtil::GetAppVersion(), version);

  settings->SelectDockerID("launch-docker");
  settings.reset();
  std::unique_ptr<SettingManager> again = Make();
  EXPECT_EQ("launch-docker", again->GetDockerID());
}

TEST_F(SettingManagerTest, AnUnreadableFileReadsAsDefaultsAndIsWrittenAnew) {
  for (const char* text : {"{\"kSettingCurrentDocker\": ", "[1, 2]", "\xff\xfe", ""}) {
    SCOPED_TRACE(text);
    WriteFile(text);
    network::SetCurrentDockerId("left-over");
    std::unique_ptr<SettingManager> settings = Make();
    EXPECT_EQ("", settings->GetDockerID());
    settings->SelectDockerID("after-bad");
    std::unique_ptr<base::DictionaryValue> stored = ReadBack(file());
    ASSERT_TRUE(stored);
    std::string docker;
    EXPECT_TRUE(stored->GetString("kSettingCurrentDocker", &docker));
    EXPECT_EQ("after-bad", docker);
    settings.reset();
    base::RunLoop().RunUntilIdle();
  }
}

TEST_F(SettingManagerTest, TheDefaultFileIsInTheApplicationDataFolder) {
  ASSERT_TRUE(base::PathService::Override(base::DIR_APP_DATA, dir_.GetPath().Append("new")));
  {
    SettingManager settings;
    settings.CommitPendingWrite();
    base::RunLoop().RunUntilIdle();
  }
  base::PathService::RemoveOverride(base::DIR_APP_DATA);
  EXPECT_TRUE(base::PathExists(dir_.GetPath().Append("new").Append("setting.json")));
}

TEST_F(SettingManagerTest, NoticesWithoutAStoredOneAreEmptyAndCountNothing) {
  std::unique_ptr<SettingManager> settings = Make();
  EXPECT_FALSE(settings->GetDisasterNotice(1).has_content());
  EXPECT_FALSE(settings->GetDisasterNotice(2).has_content());
  EXPECT_TRUE(counted_.empty());
}

TEST_F(SettingManagerTest, AnEmptyNoticeGetsTheLanguagesTextAndCountsOncePerLoad) {
  const int saved_language = GetLanguageType();
  struct Case {
    int language;
    std::string text;
  } cases[] = {
      {0, "当前部分功能暂时无法使用，Lumora团队正在处理，请稍后再试。"},
      {1, "Some functions may not be available currently, Lumora team are urgently repairing, "
          "please try again later."},
      {2, "當前部分功能暫時無法使用，Lumora團隊正在處理，請稍後再試。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    SetLanguageType(c.language);
    counted_.clear();
    std::unique_ptr<SettingManager> settings = Make();
    allconfig::DisasterNoticeInfo notice;
    notice.set_position(1);
    notice.set_jump_url("https://notice.invalid/1");
    settings->SetDisasterNoticeForTesting(1, notice);

    allconfig::DisasterNoticeInfo shown = settings->GetDisasterNotice(1);
    EXPECT_EQ(c.text, shown.content());
    EXPECT_EQ("https://notice.invalid/1", shown.jump_url());
    settings->GetDisasterNotice(1);
    EXPECT_EQ(std::vector<Counted>({Counted(79503114, "breakdown_tips_login", 1)}), counted_);

    // A loaded profile starts a new round.
    uint64_t vid = 5150;
    content::NotificationService::current()->Notify(
        NOTIFICATION_PROFILE_LOADED, content::NotificationService::AllSources(),
        content::Details<uint64_t>(&vid));
    settings->GetDisasterNotice(1);
    EXPECT_EQ(2u, counted_.size());
  }
  SetLanguageType(saved_language);
}

TEST_F(SettingManagerTest, PositionsCountTheirOwnKeyOnlyWhileANoticeIsStored) {
  std::unique_ptr<SettingManager> settings = Make();
  allconfig::DisasterNoticeInfo notice;
  notice.set_content("server text");
  settings->SetDisasterNoticeForTesting(2, notice);

  EXPECT_EQ("server text", settings->GetDisasterNotice(2).content());
  // Position 1 has no notice but is counted; position 3 is never counted.
  EXPECT_FALSE(settings->GetDisasterNotice(1).has_content());
  EXPECT_FALSE(settings->GetDisasterNotice(3).has_content());
  EXPECT_EQ(std::vector<Counted>({Counted(79503114, "breakdown_tips_message", 1),
                                  Counted(79503114, "breakdown_tips_login", 1)}),
            counted_);

  // A login success and a reset start new rounds; other types do not.
  content::NotificationService::current()->Notify(
      99, content::NotificationService::AllSources(), content::NotificationService::NoDetails());
  settings->GetDisasterNotice(2);
  EXPECT_EQ(2u, counted_.size());
  content::NotificationService::current()->Notify(
      NOTIFICATION_PROFILE_LOGIN_SUCCESS, content::NotificationService::AllSources(),
      content::NotificationService::NoDetails());
  settings->GetDisasterNotice(2);
  EXPECT_EQ(3u, counted_.size());
  settings->ResetBreakdownTips();
  settings->GetDisasterNotice(2);
  EXPECT_EQ(4u, counted_.size());

  // A closed position shows nothing; clearing forgets notices and closes.
  settings->CloseDisasterNoticeByPostion(2);
  EXPECT_FALSE(settings->GetDisasterNotice(2).has_content());
  settings->ClearDisasterNotices();
  settings->SetDisasterNoticeForTesting(2, notice);
  EXPECT_EQ("server text", settings->GetDisasterNotice(2).content());
  EXPECT_EQ(5u, counted_.size());
}

// The docker list against the stand-in CGI server over TLS.
class DockerListTest : public protocol::test::CgiServerLoopTest {
 protected:
  using Answer = std::pair<int32_t, std::vector<allconfig::DockerData>>;

  DockerListTest() : CgiServerLoopTest("stand-in-hkey", "fedcba9876543210", /*ui_on_loop=*/true) {}

  void SetUp() override {
    CgiServerLoopTest::SetUp();
    if (!started_)
      return;
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    bus_.reset(new content::NotificationServiceImpl());
    saved_docker_ = network::GetCurrentDockerId();
    settings_.reset(new SettingManager(dir_.GetPath().Append("setting.json"),
                                       SettingManager::StatisticsSink()));
  }
  void TearDown() override {
    if (started_) {
      settings_.reset();
      // A request still running keeps its dispatcher on this loop, which
      // can only go while the loop is thread 7: it ends first.
      server_.Release();
      EXPECT_TRUE(network::test::PumpUntil(
          [] { return network::HttpCgiTaskDispatcher::HeldByRequestsForTesting() == 0; }))
          << "a request outlived its test";
      base::RunLoop().RunUntilIdle();
      bus_.reset();
      network::SetCurrentDockerId(saved_docker_);
    }
    CgiServerLoopTest::TearDown();
  }

  static void Keep(std::vector<Answer>* answers, int32_t result,
                   const std::vector<allconfig::DockerData>& list) {
    answers->emplace_back(result, list);
  }
  SettingManager::DockerListCallback Recorder() { return base::Bind(&Keep, &answers_); }

  base::ScopedTempDir dir_;
  std::unique_ptr<content::NotificationServiceImpl> bus_;
  std::unique_ptr<SettingManager> settings_;
  std::vector<Answer> answers_;
  std::string saved_docker_;
};

TEST_F(DockerListTest, TheListComesInTheServersOrderWithTheSelectedDockerInTheHead) {
  settings_->SelectDockerID("qa-docker");
  settings_->FetchDockerList(Recorder());
  ASSERT_TRUE(network::test::PumpUntil([&] { return !answers_.empty(); }));
  ASSERT_EQ(1u, answers_.size());
  EXPECT_EQ(0, answers_[0].first);
  ASSERT_EQ(2u, answers_[0].second.size());
  EXPECT_EQ("dev-1", answers_[0].second[0].id());
  EXPECT_EQ("develop one", answers_[0].second[0].docker_name());
  EXPECT_EQ("stand-in environment one", answers_[0].second[0].docker_describe());
  EXPECT_EQ(1u, answers_[0].second[0].role());
  EXPECT_EQ("test-2", answers_[0].second[1].id());
  EXPECT_EQ("测试", answers_[0].second[1].docker_describe());
  EXPECT_EQ(2u, answers_[0].second[1].role());

  std::vector<protocol::test::CgiServerPeer::Seen> seen = server_.Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("unkey", seen[0].cgi);
  EXPECT_EQ("192", seen[0].head["cmd"]);
  EXPECT_EQ(0, seen[0].unframe);
  EXPECT_EQ("", seen[0].plain);
}

TEST_F(DockerListTest, EveryFailureIsResultOneWithAnEmptyList) {
  // The stand-in refuses the docker "refuse"; a closed connection is a
  // network failure.
  struct Case {
    const char* docker;
    const char* rules;
  } cases[] = {
      {"refuse", nullptr},
      {"qa", R"([{"close": true, "count": -1}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.docker);
    ASSERT_TRUE(server_.Reset());
    if (c.rules) {
      ASSERT_TRUE(server_.AddFaults("unkey", c.rules)) << server_.last_error();
    }
    settings_->SelectDockerID(c.docker);
    answers_.clear();
    settings_->FetchDockerList(Recorder());
    ASSERT_TRUE(network::test::PumpUntil([&] { return !answers_.empty(); }));
    EXPECT_EQ(1, answers_[0].first);
    EXPECT_TRUE(answers_[0].second.empty());
  }
}

TEST_F(DockerListTest, ANullCallbackStillFetches) {
  settings_->FetchDockerList(SettingManager::DockerListCallback());
  ASSERT_TRUE(network::test::PumpUntil([&] { return !server_.Requests().empty(); }));
  base::RunLoop().RunUntilIdle();
}

TEST_F(DockerListTest, AnAnswerAfterTheManagerIsGoneIsDropped) {
  ASSERT_TRUE(server_.AddFaults("unkey", R"([{"hold": true}])"));
  settings_->FetchDockerList(Recorder());
  ASSERT_TRUE(network::test::PumpUntil([&] { return !server_.Requests().empty(); }));
  settings_.reset();
  ASSERT_TRUE(server_.Release());
  // The held reply arrives; nothing is answered.
  ASSERT_TRUE(network::test::PumpUntil([&] {
    std::vector<protocol::test::CgiServerPeer::Seen> seen = server_.Requests();
    return !seen.empty() && !seen[0].result.empty();
  }));
  for (int i = 0; i < 20; ++i)
    base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(answers_.empty());
}

}  // namespace
}  // namespace setting_manager_unittest
