/*
 * Tests the fetcher on two levels: with a scripted sender in virtual time, where an answer arrives
 * inside the Send call, and through CommonProtocolAllConfigSender against a CGI server. Both
 * fixtures use the same fake host, which journals what it is asked in order, and a recorder that
 * notes notifications as they are delivered. A test prepares answers or server faults, calls the
 * fetcher and compares journal, notifications and requests. Posted notifications appear only after
 * the loop has run, so it must be pumped before they are counted.
 */
#include "profile/profile_config_fetcher.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/strings/string_number_conversions.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_types.h"
#include "common/service/service_notifier.h"
#include "common/test/log_capture_test_util.h"
#include "common/utility/message_base64.h"
#include "gtest/gtest.h"
#include "login/session/key_session_test_util.h"
#include "model/proto/qdx_message.pb.h"
#include "network/typed_key_value_storage.h"
#include "profile/profile_fixture_test_util.h"
#include "protocol/common/io_context.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace lumora {
namespace profile_config_fetcher_unittest {
namespace {

constexpr char kHkey[] = "0123456789abcdef";
constexpr char kSk2[] = "fedcba9876543210";
// The tests spell this number out in "kSystemSettingLastFetchTime5150"; both have to change
// together.
constexpr uint64_t kUin = 5150;
// Corporations of the stand-in's table (tools/cgi_server/handlers/all_config.py).
constexpr uint64_t kKnownCorp = 4242;
// The server answers this id without a corporation extension, which gives a reply with good codes
// but nothing to store.
constexpr uint64_t kUnknownCorp = 9999;

// Every notification of this thread's bus: type and details pointer kind.
class NotificationRecorder final : public content::NotificationObserver {
 public:
  // Registers for all types and sources, so unexpected notifications show up in the comparisons as
  // well.
  explicit NotificationRecorder(content::NotificationServiceImpl* bus) : bus_(bus) {
    bus_->AddObserver(this, NOTIFICATION_ALL, content::NotificationService::AllSources());
  }
  // Uses the bus once more, so the bus has to outlive the recorder; the fixtures order their
  // members and resets accordingly.
  ~NotificationRecorder() override {
    bus_->RemoveObserver(this, NOTIFICATION_ALL, content::NotificationService::AllSources());
  }
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override {
    types.push_back(type);
    // A zero key is a null source, as used for the system-wide notices.
    if (source.map_key() != 0)
      with_source.push_back(type);
    // Copies the configuration, because the details pointer is good only while the notification is
    // being delivered.
    if (type == NOTIFICATION_CORP_CONFIG_UPDATED)
      corp_configs.push_back(*content::Details<const CPlx_Jvk::CorpConfig>(details).ptr());
    if (type == NOTIFICATION_SYSTEM_CONFIG_UPDATED)
      system_configs.push_back(*content::Details<const allconfig::systemconfig>(details).ptr());
  }
  int Count(int type) const {
    int count = 0;
    for (int seen : types)
      count += seen == type ? 1 : 0;
    return count;
  }

  std::vector<int> types;
  // The tests clear |types| between cases but not this list, so a count of 0 here covers the whole
  // test so far.
  std::vector<int> with_source;
  std::vector<CPlx_Jvk::CorpConfig> corp_configs;
  std::vector<allconfig::systemconfig> system_configs;

 private:
  content::NotificationServiceImpl* bus_;
};

// The account profile as the fetcher sees it; journals what it is asked.
class FakeHost final : public ProfileConfigFetcher::Host {
 public:
  const CPlx_Jvk::UserInfo& GetUserInfo() override { return user; }
  // Returns the live member, so a later SaveCorpConfig changes what an earlier reference shows.
  // OnFetchCorpConfig is thus tested against a host for which its own copy of the old
  // configuration matters.
  const CPlx_Jvk::CorpConfig& GetCorpConfig() override { return corp; }
  const allconfig::systemconfig& GetSystemConfig() override { return system; }
  void SaveCorpConfig(const CPlx_Jvk::CorpConfig& config) override {
    corp = config;
    journal.push_back("save corp");
  }
  void SaveSystemConfig(const allconfig::systemconfig& config) override {
    system = config;
    journal.push_back("save system");
  }
  void GetGlobalConfig(const base::Callback<void(bool)>& done) override {
    // Keeps the time of each call, from which the throttling test reads when the runs took place.
    global_fetch_times.push_back(base::Time::Now());
    journal.push_back("get_global");
    // RefreshGlobalItems passes a null callback, while Load passes a real one; both paths come
    // through here.
    if (!done.is_null())
      done.Run(global_result);
  }
  void MigrateSettingsVersion() override { journal.push_back("migrate"); }
  void SetStringValue(const std::string& key, const std::string& value) override {
    journal.push_back("set " + key + "=" + value);
  }

  CPlx_Jvk::UserInfo user;
  CPlx_Jvk::CorpConfig corp;
  allconfig::systemconfig system;
  // Fails by default, so the tests that load also show that migration does not depend on success.
  bool global_result = false;
  std::vector<std::string> journal;
  std::vector<base::Time> global_fetch_times;
};

// A sender that answers at once from a script and journals the requests.
class ScriptedSender final : public AllConfigSender {
 public:
  // An untouched Answer is a delivered reply with result 0 and no extension. A corporation fetch
  // treats that as a failure, a system fetch as an empty configuration.
  struct Answer {
    int error_code = 0;
    int result_code = 0;
    CPlx_Jvk::GetAllConfigRsp reply;
  };
  // The lists belong to the fixture, because the fetcher takes ownership of the sender and the
  // test could not reach them otherwise. They must outlive the sender.
  explicit ScriptedSender(std::vector<CPlx_Jvk::GetAllConfigReq>* sent, std::deque<Answer>* answers)
      : sent_(sent), answers_(answers) {}
  void Send(const CPlx_Jvk::GetAllConfigReq& request, bool, const Callback& done) override {
    sent_->push_back(request);
    // The answer is copied and removed before |done| runs, so a callback that sends again gets the
    // next one. An exhausted script answers with the default Answer.
    Answer answer;
    if (!answers_->empty()) {
      answer = answers_->front();
      answers_->pop_front();
    }
    // Answers inside Send, so in these tests a fetch is finished when the fetch method returns;
    // only posted and throttled work needs the loop.
    done.Run(answer.error_code, answer.result_code, answer.reply);
  }

 private:
  std::vector<CPlx_Jvk::GetAllConfigReq>* sent_;
  std::deque<Answer>* answers_;
};

ScriptedSender::Answer SystemAnswer(const allconfig::systemconfig& config) {
  ScriptedSender::Answer answer;
  answer.reply.set_cmd(1001);
  *answer.reply.MutableExtension(CPlx_Jvk::CMD_SYS_CONFIG) = config;
  return answer;
}

pb::Message AppCommand(uint32_t content_type, const std::string& content = std::string()) {
  pb::Message message;
  message.set_content_type(content_type);
  message.set_content(content);
  return message;
}

// Threads 0 and 7 are this thread in virtual time; the fetcher's storage
// is a real "setting.json" in a temporary folder.
class ProfileConfigFetcherTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    // Both client threads must be redirected before the fetcher is used, since its broadcasts post
    // to them by id.
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, mock_.task_runner());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, mock_.task_runner());
    storage_.reset(new TypedKeyValueStorage(dir_.GetPath().Append("setting.json")));
    host_.user.set_uin(kUin);
    host_.user.set_corpid(kKnownCorp);
    fetcher_.reset(new ProfileConfigFetcher(
        &host_, storage_.get(),
        std::unique_ptr<AllConfigSender>(new ScriptedSender(&sent_, &answers_))));
  }
  void TearDown() override {
    // The fetcher goes first because it holds a raw pointer to the storage. The loop then runs
    // what is still posted, while the thread ids are still redirected.
    fetcher_.reset();
    storage_.reset();
    mock_->RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  }

  base::TimeDelta Elapsed() const { return mock_->NowTicks() - start_; }
  // Takes an absolute time since the start of the test, not a step, so successive calls must not
  // go backwards.
  void RunUntil(base::TimeDelta at) { mock_->FastForwardBy(at - Elapsed()); }

  // Order matters here: the mock runner takes over the loop declared before it, and |start_| is
  // read from the mock clock.
  base::MessageLoop loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  const base::TimeTicks start_ = mock_->NowTicks();
  content::NotificationServiceImpl bus_;
  // Declared after the bus, hence destroyed before it, as the recorder's destructor needs.
  NotificationRecorder recorder_{&bus_};
  base::ScopedTempDir dir_;
  std::unique_ptr<TypedKeyValueStorage> storage_;
  FakeHost host_;
  std::vector<CPlx_Jvk::GetAllConfigReq> sent_;
  std::deque<ScriptedSender::Answer> answers_;
  // Last, so that it is destroyed before the host, storage and lists it points to, even without
  // TearDown.
  std::unique_ptr<ProfileConfigFetcher> fetcher_;
};

TEST_F(ProfileConfigFetcherTest, ChangedFieldsSendTheirNotificationsInOrderAfterTheStore) {
  // |change_old| shapes the stored configuration and |change_new| is applied to a copy of it, so
  // the two differ just in the fields a case names.
  struct Case {
    const char* name;
    void (*change_old)(CPlx_Jvk::CorpConfig*);
    void (*change_new)(CPlx_Jvk::CorpConfig*);
    std::vector<int> expected;  // before the two 24s
  } cases[] = {
      {"nothing changed", [](CPlx_Jvk::CorpConfig*) {}, [](CPlx_Jvk::CorpConfig*) {}, {}},
      {"workbench tab",
       [](CPlx_Jvk::CorpConfig*) {},
       [](CPlx_Jvk::CorpConfig* c) { c->set_is_workbencg_tab(true); },
       {NOTIFICATION_WORKBENCH_TAB_CHANGED}},
      {"workbench mode is a log line only",
       [](CPlx_Jvk::CorpConfig*) {},
       [](CPlx_Jvk::CorpConfig* c) { c->set_is_workbench_squared(true); },
       {}},
      {"custom home page",
       [](CPlx_Jvk::CorpConfig*) {},
       [](CPlx_Jvk::CorpConfig* c) { c->set_custom_home_url("https://h"); },
       {NOTIFICATION_CUSTOM_HOME_PAGE_CHANGED}},
      {"admin identity",
       [](CPlx_Jvk::CorpConfig* c) { c->set_id(CPlx_Jvk::MEMBER); },
       [](CPlx_Jvk::CorpConfig* c) { c->set_id(CPlx_Jvk::SUPER_ADMIN); },
       {NOTIFICATION_ADMIN_IDENTITY_CHANGED}},
      {"first board id",
       [](CPlx_Jvk::CorpConfig*) {},
       [](CPlx_Jvk::CorpConfig* c) { c->set_bbs_id(5); },
       {}},
      {"board id changed",
       [](CPlx_Jvk::CorpConfig* c) { c->set_bbs_id(5); },
       [](CPlx_Jvk::CorpConfig* c) { c->set_bbs_id(6); },
       {NOTIFICATION_CORP_BBS_CHANGED}},
      {"customer service off",
       [](CPlx_Jvk::CorpConfig*) {},
       [](CPlx_Jvk::CorpConfig* c) { c->set_b_open_customer_service(false); },
       {NOTIFICATION_CUSTOMER_SERVICE_SWITCH_CHANGED}},
      {"all of them, in table order",
       [](CPlx_Jvk::CorpConfig* c) {
         // Without a stored board id the change to 2 would count as a first id and send nothing.
         c->set_bbs_id(1);
         c->set_id(CPlx_Jvk::MEMBER);
       },
       [](CPlx_Jvk::CorpConfig* c) {
         // The fields are set in the reverse of the expected order, which shows that the order
         // comes from the comparisons and not from the setters.
         c->set_b_open_customer_service(false);
         c->set_bbs_id(2);
         c->set_id(CPlx_Jvk::SUB_ADMIN);
         c->set_custom_home_url("u");
         c->set_is_workbencg_tab(true);
       },
       {NOTIFICATION_WORKBENCH_TAB_CHANGED, NOTIFICATION_CUSTOM_HOME_PAGE_CHANGED,
        NOTIFICATION_ADMIN_IDENTITY_CHANGED, NOTIFICATION_CORP_BBS_CHANGED,
        NOTIFICATION_CUSTOMER_SERVICE_SWITCH_CHANGED}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case saved its configuration into the host; without the reset it would be the
    // old one here.
    host_.corp.Clear();
    c.change_old(&host_.corp);
    CPlx_Jvk::CorpConfig fresh = host_.corp;
    c.change_new(&fresh);
    recorder_.types.clear();
    recorder_.corp_configs.clear();
    host_.journal.clear();

    fetcher_->OnFetchCorpConfig(fresh);
    // The expected list is checked twice: first with the one update sent inside the call, then
    // with a second after the loop has delivered the posted task.
    std::vector<int> expected = c.expected;
    expected.push_back(NOTIFICATION_CORP_CONFIG_UPDATED);
    EXPECT_EQ(expected, recorder_.types) << "24 on the calling thread at once";
    EXPECT_EQ(std::vector<std::string>{"save corp"}, host_.journal);
    mock_->RunUntilIdle();
    expected.push_back(NOTIFICATION_CORP_CONFIG_UPDATED);
    EXPECT_EQ(expected, recorder_.types) << "and on client thread 7";
    ASSERT_EQ(2u, recorder_.corp_configs.size());
    // Both deliveries must carry the full new configuration; serialized bytes compare all fields
    // at once.
    for (const CPlx_Jvk::CorpConfig& seen : recorder_.corp_configs)
      EXPECT_EQ(fresh.SerializeAsString(), seen.SerializeAsString());
    EXPECT_EQ(fresh.SerializeAsString(), host_.corp.SerializeAsString());
  }
}

// The pushed "global items changed" at 0, 1, 2 and 12 s.
TEST_F(ProfileConfigFetcherTest, GlobalItemPushesAreThrottledToOneRunAndOneDeferredRunPer10s) {
  service::ServiceNotifier notifier;
  // Without a corporation Load sends no request for it, and the test is left with the global
  // settings.
  host_.user.set_corpid(0);
  fetcher_->Load(&notifier);
  mock_->RunUntilIdle();
  // Drops the call that Load itself made. That one goes to the host directly, so it does not take
  // up the throttle and the push at 0 still runs at once.
  host_.global_fetch_times.clear();
  const base::Time zero = base::Time::Now();

  const pb::Message push = AppCommand(2104);
  for (int second : {0, 1, 2, 12}) {
    RunUntil(base::TimeDelta::FromSeconds(second));
    // Goes through the notifier and not OnAppCommand, so the registration made by Load and the
    // cast of the details are covered too.
    notifier.Notify(ProfileConfigFetcher::kAppCommandRecordType, &push);
  }
  // Runs far beyond the last expected time of 22 seconds, so that a surplus deferred run would be
  // caught.
  RunUntil(base::TimeDelta::FromSeconds(60));
  std::vector<int64_t> at;
  for (base::Time time : host_.global_fetch_times)
    at.push_back((time - zero).InSeconds());
  // 1 s is deferred to 11 s, 2 s dropped; 12 s is 1 s after that run: 22 s.
  EXPECT_EQ((std::vector<int64_t>{0, 11, 22}), at);
}

TEST_F(ProfileConfigFetcherTest, CorpInfoAndCorpNamePushesShareOneThrottle) {
  CPlx_Jvk::CorpConfig config;
  config.set_bbs_id(3);
  ScriptedSender::Answer answer;
  answer.reply.set_cmd(1003);
  *answer.reply.MutableExtension(CPlx_Jvk::CMD_CORP_CONFIG) = config;
  // One answer for the immediate request and one for the deferred one.
  answers_ = {answer, answer};

  fetcher_->OnAppCommand(AppCommand(2105));
  EXPECT_EQ(1u, sent_.size());
  RunUntil(base::TimeDelta::FromSeconds(3));
  // Forgets the notifications of the first refetch, so that the name change stands alone.
  recorder_.types.clear();
  fetcher_->OnAppCommand(AppCommand(2136));
  EXPECT_EQ((std::vector<int>{NOTIFICATION_CORP_NAME_MODIFIED}), recorder_.types)
      << "the name change is told at once";
  EXPECT_EQ(1u, sent_.size()) << "the refetch waits";
  // The deferred run comes 10 seconds after the push at 3, so at 12 nothing more may have been
  // sent and at 13 the second request must be there.
  RunUntil(base::TimeDelta::FromSeconds(12));
  EXPECT_EQ(1u, sent_.size());
  RunUntil(base::TimeDelta::FromSeconds(13));
  ASSERT_EQ(2u, sent_.size());
  for (const CPlx_Jvk::GetAllConfigReq& request : sent_) {
    EXPECT_EQ(1003u, request.cmd());
    EXPECT_EQ(kKnownCorp, request.GetExtension(CPlx_Jvk::CMD_GET_CORP_CONFIG).corpid());
    // Checks presence, because the value 0 would read the same if the field had never been set.
    EXPECT_TRUE(request.GetExtension(CPlx_Jvk::CMD_GET_CORP_CONFIG).has_version());
  }
}

TEST_F(ProfileConfigFetcherTest, AppCommandTable) {
  // Lists what one command does within the call itself. 2105 and 2136 are left to the shared
  // throttle test, and 2104 appears once, so its run is immediate.
  struct Case {
    uint32_t content_type;
    std::vector<int> notifications;
    std::vector<std::string> host_calls;
    size_t requests;
  } cases[] = {
      {2109, {NOTIFICATION_CORP_DISMISSED}, {}, 0},
      {2111, {NOTIFICATION_ADMIN_FORBID_USER}, {}, 0},
      {2112, {NOTIFICATION_ADMIN_DELETE_USER}, {}, 0},
      {2119, {NOTIFICATION_SELF_HELP_CHANGED}, {}, 0},
      {2139, {NOTIFICATION_APP_COMMENT_CHANGED}, {"set kAppCommentSettingKey=comment"}, 0},
      {2142, {NOTIFICATION_VIRTUAL_INVITE}, {}, 0},
      {2145, {NOTIFICATION_HOLIDAY_CLICK_COUNT_CHANGED}, {}, 0},
      {2104, {}, {"get_global"}, 0},
      {2110, {}, {}, 1},
      {3, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content_type);
    recorder_.types.clear();
    host_.journal.clear();
    sent_.clear();
    answers_.push_back(ScriptedSender::Answer());  // a failed-looking empty reply for 2110
    // The failure keeps the 2110 case free of notifications, so that row shows the request alone.
    answers_.back().error_code = 5;
    // Each type gets the same content, yet only 2139 may pass it on to the host.
    fetcher_->OnAppCommand(AppCommand(c.content_type, "comment"));
    EXPECT_EQ(c.notifications, recorder_.types);
    EXPECT_EQ(c.host_calls, host_.journal);
    EXPECT_EQ(c.requests, sent_.size());
    // Cases that send nothing leave their answer behind; it must not build up for the next ones.
    answers_.clear();
  }
}

TEST_F(ProfileConfigFetcherTest, PushedSystemInfoRefetchesAndBroadcastsAgain) {
  allconfig::systemconfig config;
  // A value the host does not start with, so the broadcasts prove that they carry the fetched
  // configuration.
  config.set_gap_svrlist("127.0.0.2");
  answers_ = {SystemAnswer(config)};
  fetcher_->OnAppCommand(AppCommand(2110));
  mock_->RunUntilIdle();
  // One broadcast of the fetch itself, one of the push's callback; each on
  // threads 0 and 7.
  EXPECT_EQ(4, recorder_.Count(NOTIFICATION_SYSTEM_CONFIG_UPDATED));
  EXPECT_EQ(1, recorder_.Count(NOTIFICATION_SYSTEM_CONFIG_FETCHED));
  for (const allconfig::systemconfig& seen : recorder_.system_configs)
    EXPECT_EQ("127.0.0.2", seen.gap_svrlist());
}

TEST_F(ProfileConfigFetcherTest, SuggestedUpgradePromptsUpToItsTimesOncePerInterval) {
  allconfig::systemconfig suggest;
  suggest.set_upgradetype(allconfig::systemconfig::SUGGEST_UPGRADE);
  suggest.set_upgrade_times(3);
  suggest.set_upgrade_interval(86400);
  suggest.set_appversion_control(41);
  // Times count from the start of the test and must rise from step to step, since the clock only
  // moves forward.
  struct Step {
    int64_t at_seconds;
    int appversion_control;
    bool prompt;
  } steps[] = {
      {0, 41, true},               // a new record (1, now)
      {3600, 41, false},           // within the day
      {86400, 41, false},          // exactly a day: not more than the interval
      {86401, 41, true},           // 2
      {2 * 86401 + 1, 41, true},   // 3
      {10 * 86400, 41, false},     // the times are used up
      {10 * 86400 + 1, 42, true},  // another version starts its own record
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at_seconds);
    RunUntil(base::TimeDelta::FromSeconds(step.at_seconds));
    suggest.set_appversion_control(step.appversion_control);
    // A fresh answer for each step, as the sender takes one per request.
    answers_ = {SystemAnswer(suggest)};
    recorder_.types.clear();
    fetcher_->FetchSystemConfig(ProfileConfigFetcher::SystemConfigCallback());
    EXPECT_EQ(step.prompt ? 1 : 0, recorder_.Count(NOTIFICATION_NEW_VERSION_AVAILABLE));
    // The fetch is announced whether or not a prompt is due.
    EXPECT_EQ(1, recorder_.Count(NOTIFICATION_SYSTEM_CONFIG_FETCHED));
  }
  // Read after the prompt for 42: the record of 41 still says 3, so the two versions do not share
  // a count.
  const auto record = DeserializeMessageFromBase64<allconfig::updateAlertInfo>(
      storage_->GetValue(TypedStorageKey<std::string>("UpdateAlertKey41")));
  EXPECT_EQ(3u, record.show_alert_times());
  // A suggested upgrade does not record the last fetch time.
  EXPECT_EQ(0, storage_->GetIntValue(TypedStorageKey<int>("kSystemSettingLastFetchTime5150")));
}

TEST_F(ProfileConfigFetcherTest, UpgradeTypeDecidesPromptAndLastFetchTime) {
  struct Case {
    int upgrade_type;
    int prompts;
    bool stores_fetch_time;
  } cases[] = {{0, 0, true}, {1, 1, false}, {2, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upgrade_type);
    // Otherwise the time stored by the case without an upgrade would still be there for the next
    // cases, which expect 0.
    storage_->RemoveValue(TypedStorageKey<int>("kSystemSettingLastFetchTime5150"));
    allconfig::systemconfig config;
    // Gives each case its own alert record. The suggested upgrade is then a first prompt, which
    // appears although no upgrade_times is set.
    config.set_appversion_control(100 + c.upgrade_type);
    config.set_upgradetype(static_cast<allconfig::systemconfig::UPGRADE_TYPE>(c.upgrade_type));
    ScriptedSender::Answer answer = SystemAnswer(config);
    answers_ = {answer};
    recorder_.types.clear();
    bool done = false;
    // A lambda without captures, with the flag's address bound as first argument, because
    // base::Bind of this kind does not take capturing lambdas.
    fetcher_->FetchSystemConfig(base::Bind(
        [](bool* done, bool success, const allconfig::systemconfig&) { *done = success; }, &done));
    // Holds without running the loop, since the scripted sender answers within the call.
    EXPECT_TRUE(done);
    EXPECT_EQ(c.prompts, recorder_.Count(NOTIFICATION_NEW_VERSION_AVAILABLE));
    // The upgrade and the fetch are the system's news, sent without source.
    EXPECT_EQ(0, std::count(recorder_.with_source.begin(), recorder_.with_source.end(),
                            NOTIFICATION_NEW_VERSION_AVAILABLE));
    EXPECT_EQ(0, std::count(recorder_.with_source.begin(), recorder_.with_source.end(),
                            NOTIFICATION_SYSTEM_CONFIG_FETCHED));
    const int stored =
        storage_->GetIntValue(TypedStorageKey<int>("kSystemSettingLastFetchTime5150"));
    // An exact comparison works because virtual time stands still between the store and this line.
    EXPECT_EQ(c.stores_fetch_time ? base::Time::Now().ToTimeT() : 0, stored);
  }
}

TEST_F(ProfileConfigFetcherTest, SystemConfigurationIsFetchedWhenItsIntervalHasPassed) {
  // The interval comes from the stored configuration, so it is set in the host and not in an
  // answer.
  host_.system.set_getsystemconfig_interval(3600);
  const int64_t now = base::Time::Now().ToTimeT();
  struct Case {
    const char* name;
    int64_t last_fetch;  // 0: never
    bool fetches;
  } cases[] = {
      {"never fetched", 0, true},
      {"fetched a minute ago", now - 60, false},
      {"exactly the interval ago", now - 3600, false},
      {"longer ago", now - 3601, true},
      {"in the future", now + 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storage_->SetIntValue(TypedStorageKey<int>("kSystemSettingLastFetchTime5150"),
                          static_cast<int>(c.last_fetch));
    sent_.clear();
    answers_ = {ScriptedSender::Answer()};
    // The failure also protects the interval: a successful empty reply would be saved over the
    // host's 3600 and change the later cases.
    answers_.back().error_code = 5;  // failed: nothing stored
    fetcher_->FetchSystemConfigIfDue();
    EXPECT_EQ(c.fetches ? 1u : 0u, sent_.size());
  }
}

TEST_F(ProfileConfigFetcherTest, LoadWithoutCorporationWarnsBroadcastsTheStoredOneAndMigrates) {
  ScopedLogCapture log;
  service::ServiceNotifier notifier;
  host_.user.set_corpid(0);
  host_.global_result = false;
  answers_ = {ScriptedSender::Answer()};
  // Delivered but refused by the server, so nothing is saved and the broadcasts counted below come
  // from Load alone.
  answers_.back().result_code = -1;
  fetcher_->Load(&notifier);
  mock_->RunUntilIdle();

  ASSERT_EQ(1u, sent_.size()) << "no corporation: only the system configuration is asked";
  EXPECT_EQ(1001u, sent_[0].cmd());
  EXPECT_TRUE(
      log.Contains(logging::LOG_WARNING, "首次拉取CorpConfig失败! 无法通知SecurityService! "));
  // The notification for a saved corporation configuration must not appear when none was fetched.
  EXPECT_EQ(0, recorder_.Count(NOTIFICATION_PROFILE_CORP_CONFIG_SAVED));
  // The stored (empty) configuration, on threads 0 and 7.
  EXPECT_EQ(2, recorder_.Count(NOTIFICATION_SYSTEM_CONFIG_UPDATED));
  EXPECT_EQ((std::vector<std::string>{"get_global", "migrate"}), host_.journal)
      << "migration follows the global fetch even when it failed";
  // Load registered exactly one listener for the app commands.
  EXPECT_EQ(1u, notifier.record_count());

  fetcher_.reset();
  // 2109 notifies at once and without a fetch or throttle, so a delivery to the destroyed
  // fetcher's listener would be visible immediately.
  const pb::Message push = AppCommand(2109);
  recorder_.types.clear();
  notifier.Notify(ProfileConfigFetcher::kAppCommandRecordType, &push);
  EXPECT_TRUE(recorder_.types.empty()) << "gone with the fetcher";
}

TEST_F(ProfileConfigFetcherTest, LoadWithACorporationToldOfTheSavedConfiguration) {
  service::ServiceNotifier notifier;
  ScriptedSender::Answer corp;
  corp.reply.set_cmd(1003);
  corp.reply.MutableExtension(CPlx_Jvk::CMD_CORP_CONFIG)->set_bbs_id(9);
  // In the order in which Load asks: corporation first, then system. Swapped, the first reply
  // would lack the corporation extension and be refused.
  answers_ = {corp, SystemAnswer(allconfig::systemconfig())};
  fetcher_->Load(&notifier);
  mock_->RunUntilIdle();
  EXPECT_EQ(1, recorder_.Count(NOTIFICATION_PROFILE_CORP_CONFIG_SAVED));
  EXPECT_EQ(9u, host_.corp.bbs_id());
  // Both saves come before the global settings only because the scripted sender answers at once;
  // the order shows the sequence of calls in Load.
  EXPECT_EQ((std::vector<std::string>{"save corp", "save system", "get_global", "migrate"}),
            host_.journal);
}

// ---- against the stand-in CGI server ---------------------------------------

template <typename Config>
struct Answer {
  // Counts calls so that a test can wait for the answer, and can tell a missing answer from one
  // that reports failure.
  int calls = 0;
  bool success = false;
  Config config;
};

template <typename Config>
void Record(Answer<Config>* answer, bool success, const Config& config) {
  // |answer| is bound as a raw pointer, so it has to live as long as the callback may run.
  ++answer->calls;
  answer->success = success;
  answer->config = config;
}

class AllConfigServerTest : public protocol::test::CgiServerLoopTest {
 protected:
  AllConfigServerTest() : CgiServerLoopTest(kHkey, kSk2, /*ui_on_loop=*/true) {
    // The session gets the same uin and keys that the server side of the fixture was given.
    context_.session = new login_test::KeySession(kUin, kHkey, kSk2);
  }

  void SetUp() override {
    CgiServerLoopTest::SetUp();
    // Without a running server nothing below is built; TearDown tests the same flag before taking
    // it apart.
    if (!started_)
      return;
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    bus_.reset(new content::NotificationServiceImpl());
    recorder_.reset(new NotificationRecorder(bus_.get()));
    context_.dispatcher =
        new network::HttpCgiTaskDispatcher(false, "global_http_dispatcher", false, 1);
    storage_.reset(new TypedKeyValueStorage(dir_.GetPath().Append("setting.json")));
    host_.user.set_uin(kUin);
    host_.user.set_corpid(kKnownCorp);
    fetcher_.reset(new ProfileConfigFetcher(
        &host_, storage_.get(),
        std::unique_ptr<AllConfigSender>(new CommonProtocolAllConfigSender(&context_))));
  }
  void TearDown() override {
    if (started_) {
      // Taken down in order of use: the fetcher, its storage, and then the loop, so that tasks
      // still holding references finish before dispatcher and session are released.
      fetcher_.reset();
      storage_.reset();
      base::RunLoop().RunUntilIdle();
      context_.dispatcher = nullptr;
      // Deleted on client thread 7, which is this loop only until the
      // base's TearDown.
      context_.session = nullptr;
      recorder_.reset();
    }
    CgiServerLoopTest::TearDown();
    // The bus goes last, after the base has taken the loop down and after the recorder has removed
    // itself.
    bus_.reset();
  }

  // The request messages the server read, in order.
  std::vector<CPlx_Jvk::GetAllConfigReq> Requests() {
    std::vector<CPlx_Jvk::GetAllConfigReq> requests;
    for (const auto& seen : server_.Requests()) {
      EXPECT_EQ("get_all_config", seen.cgi);
      // The lookup is guarded, so a missing header fails the comparison instead of throwing from
      // at().
      EXPECT_EQ("99", seen.head.count("cmd") ? seen.head.at("cmd") : "");
      CPlx_Jvk::GetAllConfigReq request;
      EXPECT_TRUE(request.ParseFromString(seen.plain));
      requests.push_back(request);
    }
    return requests;
  }

  base::ScopedTempDir dir_;
  std::unique_ptr<content::NotificationServiceImpl> bus_;
  std::unique_ptr<NotificationRecorder> recorder_;
  login_test::ServerIo context_;
  std::unique_ptr<TypedKeyValueStorage> storage_;
  FakeHost host_;
  std::unique_ptr<ProfileConfigFetcher> fetcher_;
};

TEST_F(AllConfigServerTest, CorporationConfigurationIsStoredThenAnnounced) {
  Answer<CPlx_Jvk::CorpConfig> answer;
  fetcher_->FetchCorpConfig(base::Bind(&Record<CPlx_Jvk::CorpConfig>, &answer));
  ASSERT_TRUE(network::test::PumpUntil([&] { return answer.calls > 0; }));
  // |done| runs right after the copy for client thread 7 was posted, so the second update arrives
  // only in this extra run.
  base::RunLoop().RunUntilIdle();
  ASSERT_TRUE(answer.success);
  // The host had no board id before, so 5 is a first one and the list below has no
  // NOTIFICATION_CORP_BBS_CHANGED.
  EXPECT_EQ(5u, answer.config.bbs_id());
  EXPECT_EQ(CPlx_Jvk::SUPER_ADMIN, answer.config.id());
  EXPECT_EQ(answer.config.SerializeAsString(), host_.corp.SerializeAsString());
  // The options come along: the meeting member sync period among them.
  ASSERT_EQ(1, answer.config.options_size());
  EXPECT_EQ("sync_meeting_member_freq", answer.config.options(0).key());
  EXPECT_EQ("3", answer.config.options(0).value());
  // The stored one had none of the stand-in's values.
  EXPECT_EQ((std::vector<int>{
                NOTIFICATION_WORKBENCH_TAB_CHANGED, NOTIFICATION_CUSTOM_HOME_PAGE_CHANGED,
                NOTIFICATION_ADMIN_IDENTITY_CHANGED, NOTIFICATION_CUSTOMER_SERVICE_SWITCH_CHANGED,
                NOTIFICATION_CORP_CONFIG_UPDATED, NOTIFICATION_CORP_CONFIG_UPDATED}),
            recorder_->types);

  std::vector<CPlx_Jvk::GetAllConfigReq> requests = Requests();
  ASSERT_EQ(1u, requests.size());
  // One fetch makes one request, and its version is present on the wire although it is 0.
  EXPECT_EQ(1003u, requests[0].cmd());
  const allconfig::getcorpconfig& ask = requests[0].GetExtension(CPlx_Jvk::CMD_GET_CORP_CONFIG);
  EXPECT_EQ(kKnownCorp, ask.corpid());
  EXPECT_TRUE(ask.has_version());
  EXPECT_EQ(0u, ask.version());
}

TEST_F(AllConfigServerTest, FailedCorporationFetchesStoreNothingAndTellNobody) {
  // The first three cases fail through the error or result code; the last has good codes and fails
  // only for want of the extension.
  struct Case {
    const char* name;
    uint64_t corp_id;
    const char* rules;  // null: no fault
  } cases[] = {
      {"server result code", kKnownCorp, R"([{"rsp_code": -1}])"},
      {"error headers", kKnownCorp, R"([{"headers": {"Error-Code": "-5", "Error-Msg": "no"}}])"},
      {"a reply that is no packet", kKnownCorp, R"([{"garbage": true}])"},
      {"reply without the extension", kUnknownCorp, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.Reset());
    if (c.rules) {
      ASSERT_TRUE(server_.AddFaults("get_all_config", c.rules)) << server_.last_error();
    }
    host_.user.set_corpid(c.corp_id);
    host_.corp.Clear();
    host_.journal.clear();
    recorder_->types.clear();
    Answer<CPlx_Jvk::CorpConfig> answer;
    // Starts as true, so the false below can only come from the callback.
    answer.success = true;
    fetcher_->FetchCorpConfig(base::Bind(&Record<CPlx_Jvk::CorpConfig>, &answer));
    ASSERT_TRUE(network::test::PumpUntil([&] { return answer.calls > 0; }));
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(1, answer.calls);
    EXPECT_FALSE(answer.success);
    // A size of 0 means that no field is set: a failed fetch hands out an empty configuration, not
    // a partial one.
    EXPECT_EQ(0u, answer.config.ByteSizeLong());
    EXPECT_TRUE(host_.journal.empty());
    EXPECT_TRUE(recorder_->types.empty());
  }
}

TEST_F(AllConfigServerTest, WithoutCorporationNothingIsSent) {
  host_.user.set_corpid(0);
  Answer<CPlx_Jvk::CorpConfig> answer;
  answer.success = true;
  fetcher_->FetchCorpConfig(base::Bind(&Record<CPlx_Jvk::CorpConfig>, &answer));
  // Checked before the loop runs, so the answer must have come from within FetchCorpConfig.
  EXPECT_EQ(1, answer.calls) << "answered at once";
  EXPECT_FALSE(answer.success);
  base::RunLoop().RunUntilIdle();
  // The loop has run once by now, so a request that was merely posted would have had its chance to
  // leave.
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(AllConfigServerTest, SystemConfigurationIsStoredBroadcastAndTimed) {
  Answer<allconfig::systemconfig> answer;
  fetcher_->FetchSystemConfig(base::Bind(&Record<allconfig::systemconfig>, &answer));
  ASSERT_TRUE(network::test::PumpUntil([&] { return answer.calls > 0; }));
  base::RunLoop().RunUntilIdle();
  ASSERT_TRUE(answer.success);
  EXPECT_EQ("127.0.0.2;127.0.0.3", answer.config.gap_svrlist());
  EXPECT_EQ(3600u, host_.system.getsystemconfig_interval());
  EXPECT_EQ(1, recorder_->Count(NOTIFICATION_SYSTEM_CONFIG_FETCHED));
  // One broadcast makes two deliveries, one for each client thread.
  ASSERT_EQ(2, recorder_->Count(NOTIFICATION_SYSTEM_CONFIG_UPDATED));
  EXPECT_EQ("127.0.0.2;127.0.0.3", recorder_->system_configs[0].gap_svrlist());
  // No upgrade: the fetch time is kept, and the file is what the tools read.
  const int fetched =
      storage_->GetIntValue(TypedStorageKey<int>("kSystemSettingLastFetchTime5150"));
  // This fixture runs on the real clock, so the stored time can only be matched within a
  // tolerance.
  EXPECT_NEAR(base::Time::Now().ToTimeT(), fetched, 60);
  // The write is requested and the loop run before the file is read from disk.
  storage_->CommitPendingWrite();
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(profile_test::JsonToolAccepts(dir_.GetPath().Append("setting.json")));
  std::vector<CPlx_Jvk::GetAllConfigReq> requests = Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(1001u, requests[0].cmd());

  // Failed: the stored one stays.
  ASSERT_TRUE(server_.AddFaults("get_all_config", R"([{"rsp_code": -11002}])"));
  // The successful fetch above filled both lists; they must be empty for the failure to prove that
  // it adds nothing.
  host_.journal.clear();
  recorder_->types.clear();
  Answer<allconfig::systemconfig> failed;
  failed.success = true;
  fetcher_->FetchSystemConfig(base::Bind(&Record<allconfig::systemconfig>, &failed));
  ASSERT_TRUE(network::test::PumpUntil([&] { return failed.calls > 0; }));
  base::RunLoop().RunUntilIdle();
  EXPECT_FALSE(failed.success);
  EXPECT_TRUE(host_.journal.empty());
  EXPECT_TRUE(recorder_->types.empty());
  // The interval from the first fetch is still there, so the failed reply did not overwrite it.
  EXPECT_EQ(3600u, host_.system.getsystemconfig_interval());
}

TEST_F(AllConfigServerTest, IndustryListAndItsFailure) {
  struct Result {
    int calls = 0;
    // Neither 0 nor 1, the two codes the fetcher reports, so an unset result cannot pass for
    // either.
    int code = -1;
    allconfig::IndustryInfoList list;
  } ok, failed;
  auto record = [](Result* result, int code, const allconfig::IndustryInfoList& list) {
    ++result->calls;
    result->code = code;
    result->list = list;
  };
  fetcher_->FetchIndustyInfo(base::Bind(record, &ok));
  ASSERT_TRUE(network::test::PumpUntil([&] { return ok.calls > 0; }));
  EXPECT_EQ(0, ok.code);
  ASSERT_EQ(2, ok.list.info_list_size());
  EXPECT_EQ("Education", ok.list.info_list(1).name());
  EXPECT_EQ(2, ok.list.scale_list_size());

  ASSERT_TRUE(server_.AddFaults("get_all_config", R"([{"garbage": true}])"));
  fetcher_->FetchIndustyInfo(base::Bind(record, &failed));
  ASSERT_TRUE(network::test::PumpUntil([&] { return failed.calls > 0; }));
  // The caller sees the plain code 1, whatever error the unreadable reply caused underneath.
  EXPECT_EQ(1, failed.code);
  EXPECT_EQ(0, failed.list.info_list_size());
}

TEST_F(AllConfigServerTest, AReplyAfterTheFetcherIsGoneIsDropped) {
  // Holds the reply back long enough for the fetcher to be destroyed while its request is under
  // way.
  ASSERT_TRUE(server_.AddFaults("get_all_config", R"([{"hold_ms": 300}])"));
  Answer<CPlx_Jvk::CorpConfig> answer;
  fetcher_->FetchCorpConfig(base::Bind(&Record<CPlx_Jvk::CorpConfig>, &answer));
  // Waits until the server has read the request; otherwise the test might destroy the fetcher
  // before anything was sent.
  ASSERT_TRUE(network::test::PumpUntil([&] { return !server_.Requests().empty(); }));
  fetcher_.reset();
  // One connection: a later fetch is answered after the held one.
  FakeHost other_host;
  ProfileConfigFetcher other(
      &other_host, storage_.get(),
      std::unique_ptr<AllConfigSender>(new CommonProtocolAllConfigSender(&context_)));
  // Serves as a marker: once this later answer is in, the held reply has come through as well, so
  // a count of 0 means dropped and not merely late.
  Answer<allconfig::systemconfig> later;
  other.FetchSystemConfig(base::Bind(&Record<allconfig::systemconfig>, &later));
  ASSERT_TRUE(network::test::PumpUntil([&] { return later.calls > 0; }));
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(later.success);
  // The callback was bound behind the fetcher's weak pointer, so neither it nor the first host is
  // touched. The second fetcher has its own host, which keeps |host_|'s journal free of its save.
  EXPECT_EQ(0, answer.calls);
  EXPECT_TRUE(host_.journal.empty());
}

}  // namespace
}  // namespace profile_config_fetcher_unittest
}  // namespace lumora
