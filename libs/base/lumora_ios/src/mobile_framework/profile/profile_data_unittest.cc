#include "profile/profile_data.h"

#include <memory>
#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service_impl.h"
#include "common/test/log_capture_test_util.h"
#include "common/utility/message_base64.h"
#include "gtest/gtest.h"
#include "login/login_util.h"
#include "login/im_login/login_session.h"
#include "profile/grand_login/grand_session.h"
#include "profile/io_data_manager.h"
#include "profile/profile_fixture_test_util.h"
#include "login/session/key_session_test_util.h"
#include "network/curl_connection.h"
#include "network/loopback_peers_test_util.h"
#include "profile/grand_login/grand_session_core.h"
#include "profile/grand_login/service/grand_protocol.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/gap/gap_server_test_util.h"
#include "protocol/gap/gap_settings.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/compound_cgi_task_dispatcher.h"
#include "protocol/task/http2_logic.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/simple_protocol_task2.h"

namespace lumora {
namespace profile_data_unittest {
namespace {

constexpr uint64_t kSpecialCorp = 900;

class RecordingProfile final : public ProfileData::Delegate {
 public:
  void OnLoginSuccess() override { calls.push_back("login_success"); }
  void OnSessionInvalid() override { calls.push_back("session_invalid"); }
  void OnClearData(int reason) override { calls.push_back("clear:" + std::to_string(reason)); }
  void OnVidChanged() override { calls.push_back("vid_changed"); }
  scoped_refptr<GrandSession> GetGrandSession() override { return nullptr; }
  uint64_t GetSpecialCorpId() override { return kSpecialCorp; }
  std::vector<std::string> calls;
};

class NotificationLog final : public content::NotificationObserver {
 public:
  NotificationLog() { registrations_.Add(this, 0, content::NotificationService::AllSources()); }
  void Observe(int type, const content::NotificationSource&,
               const content::NotificationDetails&) override {
    types.push_back(type);
  }
  std::vector<int> types;

 private:
  NotificationRegistrationList registrations_;
};

// The test thread is client threads 0 and 7; the device id lives in a
// temporary application-data folder.
class ProfileDataTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    ASSERT_TRUE(app_data_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(base::DIR_APP_DATA, app_data_.GetPath()));
    LoginUtil::ResetDeviceIdForTesting();
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    bus_.reset(new content::NotificationServiceImpl());
    log_.reset(new NotificationLog());
  }
  void TearDown() override {
    base::RunLoop().RunUntilIdle();
    log_.reset();
    bus_.reset();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    LoginUtil::ResetDeviceIdForTesting();
    base::PathService::RemoveOverride(base::DIR_APP_DATA);
  }
  base::FilePath io_file() const { return dir_.GetPath().Append("io_data.json"); }
  std::string StoredText(const char* key) {
    base::RunLoop().RunUntilIdle();
    IODataManager reopened(dir_.GetPath());
    return reopened.Get(key);
  }

  base::MessageLoopForIO loop_;
  base::ScopedTempDir dir_;
  base::ScopedTempDir app_data_;
  std::unique_ptr<content::NotificationServiceImpl> bus_;
  std::unique_ptr<NotificationLog> log_;
  RecordingProfile profile_;
};

TEST_F(ProfileDataTest, StoredKeysOfAnotherVersionAreClearedButTheVidStays) {
  ASSERT_TRUE(profile_test::CopyFixture("profile_v2", "io_data.json", dir_.GetPath()));
  ProfileData data(dir_.GetPath(), &profile_, nullptr);
  EXPECT_EQ(42u, data.login_keys().vid());
  EXPECT_EQ(3, data.login_keys().version());
  EXPECT_EQ("", data.login_keys().tgt());
  EXPECT_EQ(0u, data.login_keys().soc_version());
  EXPECT_FALSE(data.login_keys().device_id().empty());
  EXPECT_NE("old-device", data.login_keys().device_id());
  EXPECT_EQ(900u, data.corp_brief_info().corpid());
  EXPECT_EQ(900u, data.user_info().corpid());
  // Of two options with one key the later wins; the bad system record is empty.
  EXPECT_EQ("7", data.GetCorpConfigString("urgentsendmaxsize"));
  EXPECT_EQ(0, data.system_config_cache()->Get().options_size());
}

// The device id proves the device at an automatic login: the log gets its
// length only, also when it replaces a stored one.
TEST_F(ProfileDataTest, TheDeviceIdStaysOutOfTheLog) {
  const logging::LogSeverity level = logging::GetMinLogLevel();
  logging::SetMinLogLevel(logging::LOG_INFO);
  ScopedLogCapture log;
  ASSERT_TRUE(profile_test::CopyFixture("profile_v2", "io_data.json", dir_.GetPath()));
  std::string device_id;
  {
    ProfileData data(dir_.GetPath(), &profile_, nullptr);
    device_id = data.login_keys().device_id();
  }
  ProfileData::CorpData corp;
  corp.first.set_vid(55);
  ProfileData fresh(dir_.GetPath(), &profile_, &corp);
  ASSERT_FALSE(device_id.empty());
  logging::SetMinLogLevel(level);
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "DeviceId changed! origin size: "));
  for (const ScopedLogCapture::Line& line : log.lines()) {
    EXPECT_EQ(std::string::npos, line.message.find(device_id)) << line.message;
    EXPECT_EQ(std::string::npos, line.message.find("old-device")) << line.message;
  }
}

TEST_F(ProfileDataTest, KeysWithoutAVersionKeepTheirSecrets) {
  ASSERT_TRUE(profile_test::CopyFixture("profile_v0", "io_data.json", dir_.GetPath()));
  ProfileData data(dir_.GetPath(), &profile_, nullptr);
  EXPECT_EQ("old-ticket", data.login_keys().tgt());
  EXPECT_EQ(3, data.login_keys().version());
  EXPECT_EQ(4u, data.login_keys().soc_version());
  // Nothing is written back by reading.
  std::string text;
  ASSERT_TRUE(base::ReadFileToString(io_file(), &text));
  EXPECT_NE(std::string::npos, text.find("not base64!"));
}

TEST_F(ProfileDataTest, AProfileForACorporationStoresVersionThreeKeys) {
  struct Case {
    uint64_t corpid;
    bool trust;
    bool check_token;
  } cases[] = {{kSpecialCorp, false, true}, {kSpecialCorp, true, false}, {901, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.corpid);
    ProfileData::CorpData corp;
    corp.first.set_vid(55);
    corp.second.set_corpid(c.corpid);
    corp.second.set_trust(c.trust);
    {
      ProfileData data(dir_.GetPath(), &profile_, &corp);
      EXPECT_EQ(c.check_token, data.login_keys().check_token());
      EXPECT_EQ(55u, data.user_info().uin());
    }
    base::RunLoop().RunUntilIdle();
    EXPECT_TRUE(profile_test::JsonToolAccepts(io_file()));
    EXPECT_EQ(0600, profile_test::FileMode(io_file()));
    const std::string decoded = profile_test::ProtocDecode(
        StoredText("login_keys"), "lumora.LoginKeys", "login/proto/login_keys.proto");
    EXPECT_NE(std::string::npos, decoded.find("vid: 55\n")) << decoded;
    EXPECT_NE(std::string::npos, decoded.find("version: 3\n")) << decoded;
    EXPECT_EQ(c.check_token, decoded.find("check_token: true") != std::string::npos);
    EXPECT_EQ(c.corpid,
              DeserializeMessageFromBase64<CPlx_Jvk::CorpBriefInfo>(StoredText("team_info"))
                  .corpid());
  }
}

TEST_F(ProfileDataTest, NewKeysKeepTheNewestSocVersionAndItsFlag) {
  struct Case {
    uint32_t soc_version;
    bool pop;
    uint32_t kept_version;
    bool kept_pop;
  } cases[] = {{3, false, 4, true}, {4, false, 4, true}, {5, false, 5, false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(profile_test::CopyFixture("profile_v0", "io_data.json", dir_.GetPath()));
    ProfileData data(dir_.GetPath(), &profile_, nullptr);
    LoginKeys keys;
    keys.set_vid(42);
    keys.set_soc_version(c.soc_version);
    keys.set_b_need_pop_soc(c.pop);
    data.SaveLoginKeys(keys);
    EXPECT_EQ(c.kept_version, data.login_keys().soc_version()) << c.soc_version;
    EXPECT_EQ(c.kept_pop, data.login_keys().b_need_pop_soc()) << c.soc_version;
    EXPECT_EQ(3, data.login_keys().version());
  }
}

TEST_F(ProfileDataTest, UsableKeysAnnounceTheLoginAndClearingKeepsTheVid) {
  ProfileData data(dir_.GetPath(), &profile_, nullptr);
  LoginKeys keys;
  keys.set_vid(9);
  keys.set_sk2("sk2");
  keys.set_hkey("hkey");
  keys.set_st("st");
  keys.set_corp_name("corp");
  data.SaveLoginKeys(keys);
  data.ClearLoginKeys();
  EXPECT_EQ((std::vector<int>{NOTIFICATION_PROFILE_LOGINED,
                              NOTIFICATION_PROFILE_LOGIN_KEYS_CLEARED}),
            log_->types);
  auto stored = DeserializeMessageFromBase64<LoginKeys>(StoredText("login_keys"));
  EXPECT_EQ(9u, stored.vid());
  EXPECT_EQ("", stored.sk2());
  EXPECT_EQ("", stored.st());
  EXPECT_EQ("corp", stored.corp_name());
}

TEST_F(ProfileDataTest, OnlyAChangedUinReportsAVidSwitch) {
  ASSERT_TRUE(profile_test::CopyFixture("profile_v0", "io_data.json", dir_.GetPath()));
  ProfileData data(dir_.GetPath(), &profile_, nullptr);
  CPlx_Jvk::UserInfo same;
  same.set_uin(42);
  data.SaveUserInfo(same);
  EXPECT_TRUE(profile_.calls.empty());
  CPlx_Jvk::UserInfo other;
  other.set_uin(43);
  data.SaveUserInfo(other);
  EXPECT_EQ(std::vector<std::string>{"vid_changed"}, profile_.calls);
  EXPECT_EQ((std::vector<int>{NOTIFICATION_PROFILE_USER_INFO_SAVED,
                              NOTIFICATION_PROFILE_USER_INFO_SAVED}),
            log_->types);
  EXPECT_EQ(43u, DeserializeMessageFromBase64<CPlx_Jvk::UserInfo>(StoredText("user_info")).uin());
}

TEST_F(ProfileDataTest, UpdateCorpDataStoresTheBriefInfoEitherWay) {
  ProfileData data(dir_.GetPath(), &profile_, nullptr);
  ProfileData::CorpData corp;
  corp.second.set_corpid(kSpecialCorp);
  data.UpdateCorpData(corp);
  EXPECT_TRUE(data.login_keys().check_token());
  corp.second.set_corpid(901);
  corp.second.set_personal_work_type(2);
  data.UpdateCorpData(corp);
  EXPECT_FALSE(data.login_keys().check_token());
  data.UpdateCorpData(corp);
  EXPECT_EQ(901u,
            DeserializeMessageFromBase64<CPlx_Jvk::CorpBriefInfo>(StoredText("team_info")).corpid());
}

// What a key request of the session received; it holds the session, as a
// task waiting for its keys does.
struct HeldAnswer {
  int calls = 0;
  AuthError error;
};

void RecordHolding(scoped_refptr<LoginSession> /*held*/, HeldAnswer* answer, const AuthError& error,
                   const lumora::LoginKeys& /*keys*/, const CPlx_Jvk::UserInfo& /*user*/) {
  ++answer->calls;
  answer->error = error;
}

// Without keys a session keeps its key requests until a first login. When
// the profile lets the session go (a new session, or the profile itself
// goes), those requests fail, and the session goes with the last of them.
TEST_F(ProfileDataTest, ASessionLetGoFailsTheKeyRequestsWaitingOnIt) {
  for (bool replaced : {true, false}) {
    SCOPED_TRACE(replaced);
    base::ScopedTempDir folder;
    ASSERT_TRUE(folder.CreateUniqueTempDir());
    std::unique_ptr<ProfileData> data(new ProfileData(folder.GetPath(), &profile_, nullptr));
    data->StartGlobalHttpDispatcher();
    data->CreateLoginSession();
    base::RunLoop().RunUntilIdle();
    scoped_refptr<LoginSession> session = data->GetLoginSession();
    HeldAnswer answer;
    session->RequestLoginKeys(false, base::Bind(&RecordHolding, session, &answer));
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(0, answer.calls) << "waits for a login";

    if (replaced)
      data->CreateLoginSession();
    else
      data.reset();
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(1, answer.calls);
    EXPECT_NE(0, answer.error.type);
    EXPECT_TRUE(session->HasOneRef()) << "the request let the session go";
    session = nullptr;
    data.reset();
    base::RunLoop().RunUntilIdle();
  }
}

TEST_F(ProfileDataTest, ACorporationThatNowChecksItsTokenCancelsTheSession) {
  ASSERT_TRUE(profile_test::CopyFixture("profile_v0", "io_data.json", dir_.GetPath()));
  ProfileData data(dir_.GetPath(), &profile_, nullptr);
  data.StartGlobalHttpDispatcher();
  data.CreateLoginSession();
  scoped_refptr<LoginSession> first = data.GetLoginSession();
  ASSERT_NE(nullptr, first);
  data.CreateLoginSession();
  EXPECT_NE(first, data.GetLoginSession());
  first = nullptr;
  base::RunLoop().RunUntilIdle();

  ProfileData::CorpData same;
  same.second.set_corpid(901);
  data.UpdateCorpData(same);
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(profile_.calls.empty());
  EXPECT_EQ("old-ticket", data.login_keys().tgt());

  ProfileData::CorpData special;
  special.second.set_corpid(kSpecialCorp);
  data.UpdateCorpData(special);
  base::RunLoop().RunUntilIdle();
  // The session ends with its keys; the profile hears of it.
  EXPECT_EQ(std::vector<std::string>{"session_invalid"}, profile_.calls);
  EXPECT_EQ("", data.login_keys().tgt());
  EXPECT_TRUE(data.login_keys().check_token());
}

TEST_F(ProfileDataTest, SessionEventsAreIgnoredWhileUnloaded) {
  profile_test::ScopedNetworkSwitches restore;
  ProfileData data(dir_.GetPath(), &profile_, nullptr);
  data.SetUnloaded(true);
  data.LoginSuccess(true);
  data.OnCancel(17, true, "gone", 0);
  data.DeleteProfileData(8);
  EXPECT_EQ(std::vector<std::string>{"clear:8"}, profile_.calls);
  data.SetUnloaded(false);
  data.LoginSuccess(true);
  data.OnCancel(17, true, "gone", 0);
  EXPECT_EQ((std::vector<std::string>{"clear:8", "login_success", "session_invalid"}),
            profile_.calls);
  EXPECT_EQ((std::vector<int>{NOTIFICATION_PROFILE_LOGIN_SUCCESS,
                              NOTIFICATION_PROFILE_LOGIN_KEYS_CLEARED, 17}),
            log_->types);
}

TEST_F(ProfileDataTest, TheGlobalDispatcherIsMadeOnce) {
  ProfileData data(dir_.GetPath(), &profile_, nullptr);
  EXPECT_EQ(nullptr, data.GetCgiDispatcher());
  data.StartGlobalHttpDispatcher();
  scoped_refptr<network::HttpCgiTaskDispatcher> first = data.GetCgiDispatcher();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ("global_http_dispatcher", first->name());
  data.StartGlobalHttpDispatcher();
  EXPECT_EQ(first, data.GetCgiDispatcher());
  base::RunLoop().RunUntilIdle();
}


// ---- the account's requests at its close, against the stand-in CGI server ----

using EchoTask = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsDefault>;

const char kHkey[] = "0123456789abcdef";
const char kSk2[] = "fedcba9876543210";
const char kEcho[] = "lumora_echo";
constexpr int32_t kEchoCmd = 31;
constexpr uint64_t kVid = 4321;

class GrandHolder final : public ProfileData::Delegate {
 public:
  void OnLoginSuccess() override {}
  void OnSessionInvalid() override {}
  void OnClearData(int) override {}
  void OnVidChanged() override {}
  scoped_refptr<GrandSession> GetGrandSession() override { return grand; }
  uint64_t GetSpecialCorpId() override { return 0; }
  scoped_refptr<GrandSession> grand;
};

// Who ends the request in flight, and how.
enum class Closer {
  kProfile,            // the profile goes; no grand session sends on its dispatcher
  kGrandLogout,        // the grand session's logout replaces its core
  kGrandService,       // a grand service's protocol closes
  // The grand session shares the profile's dispatcher, as in the product:
  kProfileService,     // a profile's service front end closes, then the profile goes
  kGrandLogoutOnProfileRoad,  // the grand session logs out
  // A front end let go, never closed (as the profile's settings send),
  // then the profile goes:
  kProfileBesideTheGrandSession,   // the grand session's road still
  kProfileAfterTheGrandSessionLeft,  // the grand session took another road
};

// The grand session and the profile's services send on one dispatcher.
bool SharesTheProfilesRoad(Closer closer) {
  return closer == Closer::kProfileService || closer == Closer::kGrandLogoutOnProfileRoad ||
         closer == Closer::kProfileBesideTheGrandSession || closer == Closer::kProfileAfterTheGrandSessionLeft;
}

const char* CloserName(Closer closer) {
  switch (closer) {
    case Closer::kProfile:
      return "the profile closes";
    case Closer::kGrandLogout:
      return "the grand session logs out";
    case Closer::kGrandService:
      return "a grand service's protocol closes";
    case Closer::kProfileService:
      return "a profile's service closes, then the profile, its road shared";
    case Closer::kGrandLogoutOnProfileRoad:
      return "the grand session logs out on the profile's road";
    case Closer::kProfileBesideTheGrandSession:
      return "the profile closes, still the grand session's road";
    case Closer::kProfileAfterTheGrandSessionLeft:
      return "the profile closes after the grand session took another road";
  }
  return "";
}

struct HeldFault {
  const char* what;
  // The first request's fault rule, held until released.
  const char* rule;
};

const HeldFault kHeldFaults[] = {
    {"answer held", R"("hold": true)"},
    {"-401 held", R"("rsp_code": -401, "hold": true)"},
    {"network error held", R"("close": true, "hold": true)"},
    {"500 held", R"("http_status": 500, "hold": true)"},
};

enum class Road { kHandMadeHttp, kCurl, kHttp2, kLongConnection };

const char* RoadName(Road road) {
  switch (road) {
    case Road::kHandMadeHttp:
      return "hand-made HTTP";
    case Road::kCurl:
      return "libcurl";
    case Road::kHttp2:
      return "HTTP/2";
    case Road::kLongConnection:
      return "long connection";
  }
  return "";
}

// The roads each owner's dispatcher carries: the profile's also HTTP/2 (its
// logic is attached there), the grand core's compound also the long
// connection; a grand service's dispatcher is libcurl only.
std::vector<Road> RoadsOf(Closer closer) {
  switch (closer) {
    case Closer::kProfile:
      return {Road::kHandMadeHttp, Road::kCurl, Road::kHttp2};
    case Closer::kGrandLogout:
      return {Road::kHandMadeHttp, Road::kCurl, Road::kLongConnection};
    case Closer::kGrandService:
      return {Road::kCurl};
    case Closer::kProfileService:
    case Closer::kGrandLogoutOnProfileRoad:
    case Closer::kProfileBesideTheGrandSession:
    case Closer::kProfileAfterTheGrandSessionLeft:
      return {Road::kHandMadeHttp, Road::kCurl, Road::kHttp2};
  }
  return {};
}

struct EchoOutcome {
  int calls = 0;
  int error = -1;
};

void RecordEcho(EchoOutcome* outcome, EchoTask*, int error) {
  outcome->error = error;
  ++outcome->calls;
}

// The answer of a task handed over with a result callback, which the task
// itself then never hears.
int RecordAnswer(EchoOutcome* outcome, network::ProtocolErrorCode code, const ProtocolTask::HeaderList&,
                 const std::string&) {
  outcome->error = code;
  ++outcome->calls;
  return 0;
}

// Client threads 0 and 7 run on the test's loop; the device id lives in a
// temporary application-data folder.
class ProfileCloseCgiTest : public protocol::test::CgiServerLoopTest {
 protected:
  ProfileCloseCgiTest() : CgiServerLoopTest(kHkey, kSk2, /*ui_on_loop=*/true) {}

  void SetUp() override {
    CgiServerLoopTest::SetUp();
    if (!started_)
      return;
    ASSERT_TRUE(app_data_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(base::DIR_APP_DATA, app_data_.GetPath()));
    LoginUtil::ResetDeviceIdForTesting();
    bus_.reset(new content::NotificationServiceImpl());
    session_ = new login_test::KeySession(kVid, kHkey, kSk2);
    session_->keys().clear_device_id();
  }
  void TearDown() override {
    if (started_) {
      server_.Release();
      base::RunLoop().RunUntilIdle();
      if (hub_) {
        hub_->Stop(false);
        hub_ = nullptr;
        base::RunLoop().RunUntilIdle();
        InstallGapSettings(nullptr);
      }
      // The session goes on thread 7, which is this loop only until the
      // base's tear-down.
      session_ = nullptr;
      base::RunLoop().RunUntilIdle();
      bus_.reset();
      LoginUtil::ResetDeviceIdForTesting();
      base::PathService::RemoveOverride(base::DIR_APP_DATA);
    }
    CgiServerLoopTest::TearDown();
  }

  scoped_refptr<EchoTask> NewEcho(const char* message, int transport_option, EchoOutcome* outcome) {
    qdxcgi::QdxResponseHead request;
    request.set_message(message);
    scoped_refptr<EchoTask> task = new EchoTask(request, kEchoCmd, kEcho);
    task->set_transport_option(transport_option);
    task->SetLoginSession(session_);
    task->SetCompletionCallback(base::Bind(&RecordEcho, outcome));
    return task;
  }

  // One echo on a dispatcher of its own, to its answer.
  int SendProbe() {
    scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher =
        new network::HttpCgiTaskDispatcher(true, "probe", false, 1);
    EchoOutcome outcome;
    dispatcher->ScheduleTask(NewEcho("probe", 0, &outcome), network::CgiResultCallback());
    EXPECT_TRUE(network::test::PumpUntil([&] { return outcome.calls > 0; }));
    dispatcher->Close();
    return outcome.error;
  }

  static int RoadChannel(Road road) {
    switch (road) {
      case Road::kHandMadeHttp:
        return ProtocolTask::CHANNEL_HTTP_MOCK;
      case Road::kCurl:
        return ProtocolTask::CHANNEL_CURL;
      case Road::kHttp2:
        return ProtocolTask::CHANNEL_HTTP2;
      case Road::kLongConnection:
        return ProtocolTask::CHANNEL_LONG_CONNECTION;
    }
    return ProtocolTask::CHANNEL_NONE;
  }

  // The GAP stand-in routing the echo to the CGI stand-in, and a hub on
  // it; started once, for the first row that needs it.
  void StartLongConnection() {
    if (hub_)
      return;
    ASSERT_TRUE(gap_.Start()) << "the GAP server did not start: " << gap_.error();
    const std::string ca_file = authority_.dir().Append("ca.pem").value();
    ASSERT_TRUE(gap_.Control(std::string(R"({"cmd": "set", "cgi": "route", "cgi_backend": "https://)") +
                             server_.host() + R"(/cgi-bin/", "cgi_hkey": ")" + kHkey +
                             R"(", "cgi_ca_file": ")" + ca_file + R"(", "cgi_routes": {")" +
                             std::to_string(kEchoCmd) + R"(": ")" + kEcho + "\"}}"));
    ASSERT_TRUE(hub_dir_.CreateUniqueTempDir());
    InstallGapSettings(std::make_shared<GapSettings>(gap_test::TestGapSettings(gap_.port())));
    hub_ = new GapHubLogicTCP(0, 0, GapHubLogicTCP::MessageCallback(),
                              GapHubLogicTCP::ConnectedCallback(), GapHubLogicTCP::TypingCallback(),
                              6, 2);
    hub_->SetDataPath(hub_dir_.GetPath());
    hub_->Start();
    long_connection_ready_ = true;
  }

  // A held reply the GAP stand-in has passed on to the client.
  bool GapPassedOnAReply() {
    for (const auto& event : gap_.Events()) {
      std::string dir;
      if (event->GetString("dir", &dir) && (dir == "route" || dir == "error"))
        return true;
    }
    return false;
  }

  // One row of the table below; a failed step ends only its row. With
  // |with_callback| the request is handed over with a result callback,
  // as the login tasks are.
  void RunCloseRow(Closer closer, Road road, const HeldFault& fault, bool with_callback = false) {
    // A row that stops early leaves no switch on for the next.
    profile_test::ScopedNetworkSwitches restore;
    const int64_t live_tasks = ProtocolTask::LiveCountForTesting();
    const int64_t live_connections = network::CurlConnection::LiveCountForTesting();
    const int64_t live_cores = GrandSessionCore::LiveCountForTesting();
    ASSERT_TRUE(server_.Reset()) << server_.last_error();
    const bool shared = SharesTheProfilesRoad(closer);
    // On a shared road, another sender's request is held beside it.
    ASSERT_TRUE(server_.AddFaults(kEcho, std::string("[{") + fault.rule + "}" +
                                             (shared ? R"(, {"hold": true}])" : "]")))
        << server_.last_error();
    if (road == Road::kLongConnection) {
      StartLongConnection();
      ASSERT_TRUE(long_connection_ready_) << "the long connection did not start";
      ASSERT_TRUE(gap_.Control(R"({"cmd": "clear"})") != nullptr);
      ASSERT_TRUE(network::test::PumpUntil([this] { return hub_->IsAvailableForCgi(); }));
    }
    base::ScopedTempDir folder;
    ASSERT_TRUE(folder.CreateUniqueTempDir());
    GrandHolder holder;
    scoped_refptr<GrandSession> grand;
    if (closer == Closer::kGrandLogout || shared) {
      grand = new GrandSession();
      grand->Init(lumora::GrandLoginKeys(), CPlx_Jvk::HcvInfo(), CPlx_Jvk::CheckQrcodeData(),
                  CPlx_Jvk::CorpInfoList(), base::WeakPtr<GrandSessionDelegate>());
    }
    // For kGrandLogout the grand session has no profile's dispatcher here.
    if (shared)
      holder.grand = grand;
    std::unique_ptr<ProfileData> data(new ProfileData(folder.GetPath(), &holder, nullptr));
    std::unique_ptr<GrandProtocol> grand_protocol;
    data->StartGlobalHttpDispatcher();
    if (closer == Closer::kGrandService)
      grand_protocol.reset(new GrandProtocol(nullptr, 1));
    base::RunLoop().RunUntilIdle();
    // A service's front end on the profile's dispatcher, as its protocol
    // back end makes it.
    scoped_refptr<network::CompoundCgiTaskDispatcher> service;
    if (shared) {
      service = new network::CompoundCgiTaskDispatcher(true, "lumora_common_protocol_handler", nullptr,
                                                       data->GetCgiDispatcher(), false, 1);
      ASSERT_EQ(data->GetCgiDispatcher(), service->SuitableHttpDispatcher());
      ASSERT_EQ(data->GetCgiDispatcher(), grand->core()->dispatcher()->SuitableHttpDispatcher());
    }
    if (road == Road::kLongConnection)
      grand->SetGapHubLogic(hub_);
    scoped_refptr<http2::Http2Logic> logic;
    if (road == Road::kHttp2) {
      network::HttpCgiTaskDispatcher::SetAccountHttp2Switch(1);
      logic = new http2::Http2Logic();
      logic->Start();
      data->GetCgiDispatcher()->SetHttp2Logic(logic);
    }

    EchoOutcome outcome;
    scoped_refptr<EchoTask> task = NewEcho("in flight", road == Road::kCurl ? 1 : 0, &outcome);
    const network::CgiResultCallback callback =
        with_callback ? base::Bind(&RecordAnswer, &outcome) : network::CgiResultCallback();
    switch (closer) {
      case Closer::kProfile:
        data->GetCgiDispatcher()->ScheduleTask(task, callback);
        break;
      case Closer::kGrandLogout:
        // Without a profile's dispatcher, the core's own HTTP one.
        ASSERT_NE(data->GetCgiDispatcher(), grand->core()->dispatcher()->SuitableHttpDispatcher());
        grand->core()->dispatcher()->ScheduleTask(task, callback);
        break;
      case Closer::kGrandService:
        ASSERT_NE(nullptr, grand_protocol->backend()->dispatcher());
        grand_protocol->backend()->dispatcher()->ScheduleTask(task, callback);
        break;
      case Closer::kProfileService:
        service->ScheduleTask(task, callback);
        break;
      case Closer::kGrandLogoutOnProfileRoad:
        grand->core()->dispatcher()->ScheduleTask(task, callback);
        break;
      case Closer::kProfileBesideTheGrandSession:
      case Closer::kProfileAfterTheGrandSessionLeft:
        service->ScheduleTask(task, callback);
        service = nullptr;
        break;
    }
    ASSERT_TRUE(network::test::PumpUntil([this] { return server_.Requests().size() == 1; }));
    // The other sender: the grand session beside a closing service, a
    // service beside the grand session's logout.
    EchoOutcome bystander_outcome;
    scoped_refptr<EchoTask> bystander;
    if (shared) {
      bystander = NewEcho("bystander", road == Road::kCurl ? 1 : 0, &bystander_outcome);
      if (closer == Closer::kGrandLogoutOnProfileRoad)
        service->ScheduleTask(bystander, network::CgiResultCallback());
      else
        grand->core()->dispatcher()->ScheduleTask(bystander, network::CgiResultCallback());
      ASSERT_TRUE(network::test::PumpUntil([this] { return server_.Requests().size() == 2; }));
    }

    switch (closer) {
      case Closer::kProfile:
        data.reset();
        break;
      case Closer::kGrandLogout:
        grand->Logout();
        break;
      case Closer::kGrandService:
        grand_protocol->Close();
        grand_protocol.reset();
        break;
      case Closer::kProfileService:
        service->Close();
        service = nullptr;
        data.reset();
        break;
      case Closer::kGrandLogoutOnProfileRoad:
        grand->Logout();
        break;
      case Closer::kProfileBesideTheGrandSession:
        data.reset();
        break;
      case Closer::kProfileAfterTheGrandSessionLeft:
        // Another profile's dispatcher, as a new profile loading gives it.
        grand->SetHttpDispatcher(new network::HttpCgiTaskDispatcher(true, "next_profile", false, 1));
        data.reset();
        break;
    }
    ASSERT_TRUE(network::test::PumpUntil([&] { return outcome.calls > 0; }));
    EXPECT_EQ(network::PROTOCOL_ERROR_CANCELLED, outcome.error);
    EXPECT_EQ(0, bystander_outcome.calls) << "the other sender's request ended too";
    if (road == Road::kLongConnection) {
      EXPECT_FALSE(GapPassedOnAReply()) << "ended only by the server's late answer";
    }

    // The late answer reaches the client, which sends nothing for it.
    ASSERT_TRUE(server_.Release()) << server_.last_error();
    if (road == Road::kLongConnection) {
      ASSERT_TRUE(network::test::PumpUntil([this] { return GapPassedOnAReply(); }));
    }
    if (bystander) {
      ASSERT_TRUE(network::test::PumpUntil([&] { return bystander_outcome.calls > 0; }));
      EXPECT_EQ(0, bystander_outcome.error) << "the other sender's request";
      EXPECT_EQ(RoadChannel(road), bystander->channel_type()) << "the other sender's road";
      bystander = nullptr;
    }

    EXPECT_EQ(RoadChannel(road), task->channel_type()) << "the road taken";
    task = nullptr;
    service = nullptr;
    if (logic) {
      if (data)
        data->GetCgiDispatcher()->SetHttp2Logic(nullptr);
      logic->Stop();
      logic = nullptr;
      network::HttpCgiTaskDispatcher::SetAccountHttp2Switch(0);
    }
    data.reset();
    grand_protocol.reset();
    holder.grand = nullptr;
    grand = nullptr;
    EXPECT_TRUE(network::test::PumpUntil([&] {
      return ProtocolTask::LiveCountForTesting() == live_tasks &&
             network::CurlConnection::LiveCountForTesting() == live_connections &&
             GrandSessionCore::LiveCountForTesting() == live_cores &&
             network::HttpCgiTaskDispatcher::HeldByRequestsForTesting() == 0;
    })) << "tasks " << ProtocolTask::LiveCountForTesting() - live_tasks << ", connections "
        << network::CurlConnection::LiveCountForTesting() - live_connections << ", cores "
        << GrandSessionCore::LiveCountForTesting() - live_cores << ", kept dispatchers "
        << network::HttpCgiTaskDispatcher::HeldByRequestsForTesting();

    // A key refresh or a retry still to come would have kept its task, so
    // by now it has reached the server: the probe comes second.
    EXPECT_EQ(0, SendProbe());
    const std::vector<protocol::test::CgiServerPeer::Seen> seen = server_.Requests();
    ASSERT_EQ(shared ? 3u : 2u, seen.size()) << "sent after the close";
    EXPECT_NE(std::string::npos, seen.back().plain.find("probe")) << "the probe came last";
    EXPECT_EQ(1, outcome.calls);
    EXPECT_EQ(shared ? 1 : 0, bystander_outcome.calls);
  }

  base::ScopedTempDir app_data_;
  std::unique_ptr<content::NotificationServiceImpl> bus_;
  scoped_refptr<login_test::KeySession> session_;
  gap_test::GapServerPeer gap_;
  base::ScopedTempDir hub_dir_;
  scoped_refptr<GapHubLogicTCP> hub_;
  bool long_connection_ready_ = false;
};

// A request in flight when its owner closes is answered 12 at the close,
// not once the held answer comes, and nothing more of it is sent: no key
// refresh after the late -401, no retry after the dropped link or the
// 500. The owner is the profile for its dispatcher when no grand session
// shares it (see the next test for one that does). The grand session's own
// dispatchers close at its logout and with its services. Where the grand
// session shares the profile's dispatcher, as in the product, the closing
// sender is a profile's service or the grand session's logout, and only
// its request ends: the other sender's, held beside it, is answered. So
// does the profile's own close end a request sent through a front end let
// go (as the profile's settings send) while the grand session's request
// beside it goes on, whether the grand session still takes that road or
// has moved to another profile's. After
// each row the live tasks, connections, cores and kept dispatchers are
// back where they were.
TEST_F(ProfileCloseCgiTest, ARequestInFlightEndsWithItsOwnersClose) {
  if (!started_)
    return;
  for (const Closer closer : {Closer::kProfile, Closer::kGrandLogout, Closer::kGrandService,
                              Closer::kProfileService, Closer::kGrandLogoutOnProfileRoad,
                              Closer::kProfileBesideTheGrandSession,
                              Closer::kProfileAfterTheGrandSessionLeft}) {
    for (const Road road : RoadsOf(closer)) {
      for (const HeldFault& fault : kHeldFaults) {
        SCOPED_TRACE(std::string(CloserName(closer)) + ", " + RoadName(road) + ", " + fault.what);
        RunCloseRow(closer, road, fault);
      }
    }
  }
  // A request with a result callback (a login task's) waiting for the
  // long connection's answer hears 12 once: the late answer that still
  // reaches the client after the close is dropped.
  for (const HeldFault& fault : kHeldFaults) {
    SCOPED_TRACE(std::string(CloserName(Closer::kGrandLogout)) + ", " + RoadName(Road::kLongConnection) +
                 ", with a result callback, " + fault.what);
    RunCloseRow(Closer::kGrandLogout, Road::kLongConnection, fault, /*with_callback=*/true);
  }
}

// What works today and must go on working: a closed profile's dispatcher
// that the grand session shares is not closed under it, whether it is
// still the grand session's road or the grand session has moved on to a
// new profile's. A request in flight at the profile's close, and one
// sent after it, run to their end, key refresh and retry included. A
// profile made again in the same folder (a new login) gets a dispatcher of
// its own that carries its requests.
TEST_F(ProfileCloseCgiTest, TheGrandSessionsRoadStaysOpenPastItsProfile) {
  if (!started_)
    return;
  const int64_t live_tasks = ProtocolTask::LiveCountForTesting();
  const int64_t live_connections = network::CurlConnection::LiveCountForTesting();
  const char* const kRules[] = {R"("hold": true)", R"("rsp_code": -401, "hold": true)",
                                R"("close": true, "hold": true)"};
  for (const bool moves_on : {false, true}) {
  for (const char* rule : kRules) {
    SCOPED_TRACE(std::string(rule) + (moves_on ? ", then the grand session takes another road" : ""));
    ASSERT_TRUE(server_.Reset()) << server_.last_error();
    ASSERT_TRUE(server_.AddFaults(kEcho, std::string("[{") + rule + "}]")) << server_.last_error();
    base::ScopedTempDir folder;
    ASSERT_TRUE(folder.CreateUniqueTempDir());
    GrandHolder holder;
    holder.grand = new GrandSession();
    holder.grand->Init(lumora::GrandLoginKeys(), CPlx_Jvk::HcvInfo(), CPlx_Jvk::CheckQrcodeData(),
                       CPlx_Jvk::CorpInfoList(), base::WeakPtr<GrandSessionDelegate>());
    std::unique_ptr<ProfileData> data(new ProfileData(folder.GetPath(), &holder, nullptr));
    data->StartGlobalHttpDispatcher();
    base::RunLoop().RunUntilIdle();
    network::CompoundCgiTaskDispatcher* grand_road = holder.grand->core()->dispatcher();
    ASSERT_EQ(data->GetCgiDispatcher(), grand_road->SuitableHttpDispatcher());

    EchoOutcome in_flight;
    grand_road->ScheduleTask(NewEcho("in flight", 0, &in_flight), network::CgiResultCallback());
    ASSERT_TRUE(network::test::PumpUntil([this] { return server_.Requests().size() == 1; }));
    data.reset();
    base::RunLoop().RunUntilIdle();
    // A new profile's road, as at the first login after the start's
    // temporary profile: what is in flight on the old one still ends well.
    scoped_refptr<network::HttpCgiTaskDispatcher> next_road;
    if (moves_on) {
      next_road = new network::HttpCgiTaskDispatcher(true, "next_profile", false, 1);
      holder.grand->SetHttpDispatcher(next_road);
    }
    EchoOutcome after;
    grand_road->ScheduleTask(NewEcho("after", 0, &after), network::CgiResultCallback());
    ASSERT_TRUE(server_.Release()) << server_.last_error();
    ASSERT_TRUE(network::test::PumpUntil([&] { return in_flight.calls > 0 && after.calls > 0; }));
    EXPECT_EQ(0, in_flight.error);
    EXPECT_EQ(0, after.error);
    EXPECT_EQ(rule == kRules[0] ? 2u : 3u, server_.Requests().size());

    if (next_road)
      next_road->Close();
    next_road = nullptr;

    // The same account again: its own dispatcher, open.
    data.reset(new ProfileData(folder.GetPath(), &holder, nullptr));
    data->StartGlobalHttpDispatcher();
    base::RunLoop().RunUntilIdle();
    ASSERT_EQ(data->GetCgiDispatcher(), grand_road->SuitableHttpDispatcher());
    EchoOutcome again;
    data->GetCgiDispatcher()->ScheduleTask(NewEcho("again", 0, &again), network::CgiResultCallback());
    ASSERT_TRUE(network::test::PumpUntil([&] { return again.calls > 0; }));
    EXPECT_EQ(0, again.error);

    data.reset();
    holder.grand = nullptr;
    EXPECT_TRUE(network::test::PumpUntil([&] {
      return ProtocolTask::LiveCountForTesting() == live_tasks &&
             network::CurlConnection::LiveCountForTesting() == live_connections &&
             network::HttpCgiTaskDispatcher::HeldByRequestsForTesting() == 0;
    }));
  }
  }
}
}  // namespace
}  // namespace profile_data_unittest
}  // namespace lumora
