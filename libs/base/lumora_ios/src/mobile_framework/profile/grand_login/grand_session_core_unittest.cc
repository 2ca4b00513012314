#include "profile/grand_login/grand_session_core.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/single_thread_task_runner.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service_impl.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/grand_login_test_util.h"
#include "setting/proto/allconfig.pb.h"

namespace grand_session_core_unittest {
namespace {

using grand_test::GrandServerTest;

class RecordingDelegate final : public GrandSessionDelegate {
 public:
  void OnGetLoginKeysCompleted(const lumora::GrandLoginKeys& k) override {
    events.push_back("keys");
    keys = k;
  }
  void OnLoginKeysUpdated(const lumora::GrandLoginKeys& k) override {
    events.push_back("keys-updated");
    keys = k;
  }
  void OnLoginCompleted(const lumora::GrandLoginKeys&, const CPlx_Jvk::HcvInfo&) override {
    events.push_back("login");
  }
  void OnTgtLoginCompleted(const CPlx_Jvk::HcvInfo&, const lumora::GrandLoginKeys&) override {}
  void OnGetCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& c) override {
    events.push_back("corps");
    corps = c;
  }
  void OnAddCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>&) override {}
  void OnGetMobileCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& c) override {
    events.push_back("mobile-list");
    mobile_corps = c;
  }
  void OnKickout() override { events.push_back("kickout"); }
  void OnBindHcvCompleted(bool, const CPlx_Jvk::HcvInfo&) override {}
  void OnGotCanCreateCorpFlag(bool) override { events.push_back("can-create"); }
  void OnGetRoomRecommendCorp(const CPlx_Jvk::VirtualRecommCorpVidInfo&) override {
    events.push_back("recommended");
  }
  void OnSaveQRScanData(const CPlx_Jvk::CheckQrcodeData&) override { events.push_back("qr"); }
  void OnUpdateHcvState(bool, bool) override {}
  void OnNeedGetMobileCorpList(const CPlx_Jvk::PhoneItem&) override {
    events.push_back("need-mobile-list");
  }
  void OnGetToBeConfirmedCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& c) override {
    events.push_back("to-confirm");
    to_confirm = c;
  }
  void OnGetCountryCodeList(const std::vector<std::string>&) override {}
  void OnGetAgreedContracts(const std::vector<CPlx_Jvk::ContractInfo>&) override {}

  std::vector<std::string> events;
  lumora::GrandLoginKeys keys;
  std::vector<CPlx_Jvk::CorpBriefInfo> corps;
  std::vector<CPlx_Jvk::CorpBriefInfo> mobile_corps;
  std::vector<CPlx_Jvk::CorpBriefInfo> to_confirm;
  base::WeakPtrFactory<GrandSessionDelegate> weak{this};
};

struct KeyAnswers {
  std::vector<LoginError> errors;
  std::vector<lumora::LoginKeys> keys;
  size_t size() const { return errors.size(); }
};

void RecordKeys(KeyAnswers* answers, const LoginError& error, const lumora::LoginKeys& keys,
                const CPlx_Jvk::UserInfo&) {
  answers->errors.push_back(error);
  answers->keys.push_back(keys);
}

void RecordEncryptKeys(KeyAnswers* answers, const LoginError& error,
                       const lumora::LoginKeys& keys) {
  RecordKeys(answers, error, keys, CPlx_Jvk::UserInfo());
}

struct SoloAnswer {
  int calls = 0;
  AuthError error;
  uint64_t vid = 0;
};

void RecordSolo(SoloAnswer* answer, const AuthError& error, uint64_t vid) {
  ++answer->calls;
  answer->error = error;
  answer->vid = vid;
}

class TgtInvalidObserver final : public content::NotificationObserver {
 public:
  void Observe(int type, const content::NotificationSource&,
               const content::NotificationDetails&) override {
    types.push_back(type);
  }
  std::vector<int> types;
};

// Runs each task as it is posted: thread 0 running a core's notice before
// the core's creator holds it.
class InlineTaskRunner final : public base::SingleThreadTaskRunner {
 public:
  bool PostDelayedTask(const tracked_objects::Location&,
                       const base::Closure& task,
                       base::TimeDelta) override {
    task.Run();
    return true;
  }
  bool PostNonNestableDelayedTask(const tracked_objects::Location& from_here,
                                  const base::Closure& task,
                                  base::TimeDelta delay) override {
    return PostDelayedTask(from_here, task, delay);
  }
  bool RunsTasksOnCurrentThread() const override { return true; }

 private:
  ~InlineTaskRunner() override = default;
};

// A core without a ticket tells thread 0 so while it is built; however that
// notice fares, the core lives as long as its creator holds it. The test's
// thread is client thread 7.
class GrandSessionCoreBuildTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
  }
  void TearDown() override {
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  base::MessageLoopForIO loop_;
};

TEST_F(GrandSessionCoreBuildTest, ACoreWithoutATicketLivesWhateverBecomesOfItsNotice) {
  struct Case {
    const char* name;
    bool thread0_runs_at_once;
  };
  const Case cases[] = {
      {"thread 0 refuses the notice", false},
      {"thread 0 runs the notice at once", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.thread0_runs_at_once)
      LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, new InlineTaskRunner());
    const int64_t before = GrandSessionCore::LiveCountForTesting();
    GrandSessionCore* made =
        new GrandSessionCore(lumora::GrandLoginKeys(), CPlx_Jvk::HcvInfo(),
                             CPlx_Jvk::CheckQrcodeData(), CPlx_Jvk::CorpInfoList(),
                             base::WeakPtr<GrandSessionDelegate>());
    // Counted before anything holds the core: a core already gone is not
    // touched again.
    ASSERT_EQ(before + 1, GrandSessionCore::LiveCountForTesting())
        << "the core deleted itself while it was built";
    scoped_refptr<GrandSessionCore> core = made;
    EXPECT_TRUE(core->HasOneRef()) << "the notice holds the core";
    EXPECT_EQ(GrandSessionCore::LOGIN_NO_TICKET, core->login_state());
    core = nullptr;
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(before, GrandSessionCore::LiveCountForTesting());
  }
}

class GrandSessionCoreTest : public GrandServerTest {
 protected:
  void SetUp() override {
    GrandServerTest::SetUp();
    if (!started_)
      return;
    bus_.reset(new content::NotificationServiceImpl());
  }
  void TearDown() override {
    core_ = nullptr;
    GrandServerTest::TearDown();
    bus_.reset();
  }

  scoped_refptr<GrandSessionCore> NewCore(const lumora::GrandLoginKeys& keys,
                                          const CPlx_Jvk::CheckQrcodeData& qr =
                                              CPlx_Jvk::CheckQrcodeData()) {
    scoped_refptr<GrandSessionCore> core = new GrandSessionCore(
        keys, CPlx_Jvk::HcvInfo(), qr, CPlx_Jvk::CorpInfoList(), delegate_.weak.GetWeakPtr());
    core->dispatcher()->SetGlobalHttpDispatcher(dispatcher());
    return core;
  }

  // The solo-app login of a fresh core with |code|, until its caller or,
  // when the sequence stops waiting for a phone list, the delegate hears.
  void SoloLogin(const std::string& code, SoloAnswer* answer) {
    core_ = NewCore(lumora::GrandLoginKeys());
    core_->LoginBySoloAuthInfo(grand_test::kVcode, code, base::Bind(&RecordSolo, answer));
  }

  std::unique_ptr<content::NotificationServiceImpl> bus_;
  RecordingDelegate delegate_;
  scoped_refptr<GrandSessionCore> core_;
};

TEST_F(GrandSessionCoreTest, ConstructionFromKeysDecidesTheState) {
  TgtInvalidObserver observer;
  NotificationRegistrationList registrations;
  registrations.Add(&observer, NOTIFICATION_PROFILE_IO_DATA_TGTINVALID,
                    content::NotificationService::AllSources());

  scoped_refptr<GrandSessionCore> ticket = NewCore(grand_test::TicketKeys());
  EXPECT_EQ(GrandSessionCore::LOGIN_DONE, ticket->login_state());
  CPlx_Jvk::CheckQrcodeData qr;
  qr.set_vid(9);
  lumora::GrandLoginKeys qr_keys;
  qr_keys.set_tgt("t");
  qr_keys.set_sk1("s");
  EXPECT_EQ(GrandSessionCore::LOGIN_DONE, NewCore(qr_keys, qr)->login_state());
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(observer.types.empty());

  scoped_refptr<GrandSessionCore> empty = NewCore(lumora::GrandLoginKeys());
  EXPECT_EQ(GrandSessionCore::LOGIN_NO_TICKET, empty->login_state());
  EXPECT_FALSE(empty->keys().deviceid().empty()) << "the machine's device id";
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(std::vector<int>{NOTIFICATION_PROFILE_IO_DATA_TGTINVALID}, observer.types);
}

TEST_F(GrandSessionCoreTest, CompleteSessionKeysAnswerKeyTasksWithoutTraffic) {
  lumora::GrandLoginKeys keys;
  keys.set_tgt("t");
  keys.set_sk1("s");
  keys.set_sk2(grand_test::kSk2);
  keys.set_hkey(grand_test::kHkey);
  keys.set_vid_token("vt");
  CPlx_Jvk::CheckQrcodeData qr;
  qr.set_vid(9);
  qr.set_gid(77);
  scoped_refptr<GrandSessionCore> core = NewCore(keys, qr);
  KeyAnswers answers;
  core->GetEncryptKeys(false, base::Bind(&RecordEncryptKeys, &answers));
  ASSERT_EQ(1u, answers.size()) << "answered synchronously";
  EXPECT_EQ(0, answers.errors[0].pec);
  EXPECT_EQ(77u, answers.keys[0].vid()) << "the QR scan's gid when the keys have none";
  EXPECT_EQ(grand_test::kHkey, answers.keys[0].hkey());
  EXPECT_EQ("vt", answers.keys[0].vid_token());
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(GrandSessionCoreTest, KeyRequestsWithoutATicketWaitAndKeyTasksGiveUp) {
  scoped_refptr<GrandSessionCore> core = NewCore(lumora::GrandLoginKeys());
  core->set_key_request_timeout_for_testing(base::TimeDelta::FromMilliseconds(50));
  KeyAnswers from_session;
  KeyAnswers from_task;
  core->RequestLoginKeys(false, grand_test::kVid, "lumora", base::Bind(&RecordKeys, &from_session));
  core->GetEncryptKeys(false, base::Bind(&RecordEncryptKeys, &from_task));
  EXPECT_EQ(2u, core->pending_key_request_count());
  ASSERT_TRUE(PumpUntil([&] { return from_task.size() > 0; }));
  EXPECT_EQ(100, from_task.errors[0].pec);
  EXPECT_EQ(999, from_task.errors[0].error_code);
  EXPECT_EQ(0u, from_session.size()) << "the login session's request waits for a login";
  EXPECT_EQ(1u, core->pending_key_request_count());

  // A core that goes away answers what still waits.
  core = nullptr;
  ASSERT_EQ(1u, from_session.size());
  EXPECT_EQ(100, from_session.errors[0].pec);
  EXPECT_EQ(999, from_session.errors[0].error_code);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(GrandSessionCoreTest, SoloLoginRunsTheWholeSequenceAndServesWaitingRequests) {
  core_ = NewCore(lumora::GrandLoginKeys());
  KeyAnswers queued;
  core_->RequestLoginKeys(false, grand_test::kVid, "lumora_announce",
                          base::Bind(&RecordKeys, &queued));
  SoloAnswer answer;
  core_->LoginBySoloAuthInfo(grand_test::kVcode, "one-time", base::Bind(&RecordSolo, &answer));
  ASSERT_TRUE(PumpUntil([&] { return answer.calls > 0 && queued.size() > 0; }));
  EXPECT_EQ(0, answer.error.type);
  EXPECT_EQ(grand_test::kVid, answer.vid);
  EXPECT_EQ(GrandSessionCore::LOGIN_DONE, core_->login_state());
  EXPECT_EQ(grand_test::kGid, core_->keys().gid());
  EXPECT_EQ(grand_test::kHkey, core_->keys().hkey());
  EXPECT_TRUE(core_->keys().create_personal_corp_entry());
  EXPECT_EQ((std::vector<int>{3016, 3004, 87, 86, 3004}), Commands());

  // The waiting request: the vid's ST, fetched as "lumora".
  EXPECT_EQ(0, queued.errors[0].pec);
  EXPECT_EQ("st:lumora:5150", queued.keys[0].st());
  EXPECT_TRUE(queued.keys[0].ipad_login_self());
  EXPECT_EQ(0u, core_->session_count()) << "dropped under its own service name";

  base::RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"keys", "login", "corps"}), delegate_.events);
  ASSERT_EQ(2u, delegate_.corps.size());
  EXPECT_EQ(2u, core_->corp_list().size());

  // What the client sent, as the stand-in read it.
  std::vector<protocol::test::CgiServerPeer::Seen> seen = server_.Requests();
  CPlx_Jvk::SlaveAppLoginReq login;
  ASSERT_TRUE(login.ParseFromString(seen[0].plain));
  EXPECT_EQ("8", login.cli_info().app_id());
  EXPECT_EQ(65538, login.cli_info().dev_type());
  const uint32_t now = static_cast<uint32_t>(base::Time::Now().ToTimeT());
  EXPECT_LE(login.cli_time(), now) << "seconds, not milliseconds";
  EXPECT_GT(login.cli_time() + 600, now);
  EXPECT_EQ("key", seen[3].cgi);
  CPlx_Jvk::GetCorpListReq list;
  ASSERT_TRUE(list.ParseFromString(seen[3].plain));
  EXPECT_EQ(grand_test::kGid, list.gid());
  EXPECT_EQ(1u, list.virtual_version());
  EXPECT_TRUE(list.need_virtual_invite_corp());
}

TEST_F(GrandSessionCoreTest, CorporationListResults) {
  const struct {
    const char* code;
    int32_t state;
    int32_t type;
    int32_t error_code;
    bool login_completed;
    bool caller_answered;
  } cases[] = {
      {"res=0", GrandSessionCore::LOGIN_DONE, 0, 0, true, true},
      {"res=8", GrandSessionCore::LOGIN_DONE, 0, 8, true, true},
      {"res=1", GrandSessionCore::LOGIN_FAILED, 0, 0, false, false},
      {"res=7", GrandSessionCore::LOGIN_DONE, 116, 7, false, true},
      {"res=-2;status=2.9", GrandSessionCore::LOGIN_NEED_PHONE, 27, -2, false, true},
      {"res=-2;status=9.10", GrandSessionCore::LOGIN_NEED_PHONE, 27, -2, true, true},
      {"res=-1", GrandSessionCore::LOGIN_NEED_PHONE, 6, -1, false, true},
      {"res=5", GrandSessionCore::LOGIN_FAILED, 26, 5, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(server_.Reset());
    delegate_.events.clear();
    SoloAnswer answer;
    SoloLogin(c.code, &answer);
    // Without an answer to wait for, wait for the list's reply to be taken:
    // the stand-in lists the request before the client has read the reply.
    ASSERT_TRUE(PumpUntil([&] {
      return answer.calls > 0 ||
             (!c.caller_answered && Commands().size() >= 4 && core_->login_state() == c.state);
    }));
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(c.caller_answered ? 1 : 0, answer.calls);
    if (c.caller_answered) {
      EXPECT_EQ(0, answer.error.type) << "the exchange's result, whatever followed";
      EXPECT_EQ(grand_test::kVid, answer.vid);
    }
    EXPECT_EQ(!c.caller_answered, core_->has_login_callback());
    EXPECT_EQ(c.state, core_->login_state());
    EXPECT_EQ(c.type, core_->last_error().type);
    EXPECT_EQ(c.error_code, core_->last_error().code);
    const bool completed = std::find(delegate_.events.begin(), delegate_.events.end(), "login") !=
                           delegate_.events.end();
    EXPECT_EQ(c.login_completed, completed);
  }
}

TEST_F(GrandSessionCoreTest, GrandKeysAskingForSocConfirmationStopTheSequence) {
  SoloAnswer answer;
  SoloLogin("soc", &answer);
  ASSERT_TRUE(PumpUntil([&] { return answer.calls > 0; }));
  EXPECT_EQ(0, answer.error.type);
  EXPECT_EQ(GrandSessionCore::LOGIN_WAIT_SOC, core_->login_state());
  EXPECT_EQ(111, core_->last_error().type);
  EXPECT_TRUE(core_->keys().b_need_pop_soc());
  EXPECT_EQ((std::vector<int>{3016, 3004, 87}), Commands()) << "no corporation list";
}

TEST_F(GrandSessionCoreTest, NeedingAPhoneListAsksTheDelegate) {
  SoloAnswer answer;
  SoloLogin("res=1", &answer);
  ASSERT_TRUE(PumpUntil([&] {
    return std::find(delegate_.events.begin(), delegate_.events.end(), "need-mobile-list") !=
           delegate_.events.end();
  }));
  EXPECT_EQ(0, answer.calls);
}

TEST_F(GrandSessionCoreTest, FailedGrandKeysAnswerTheCallerAndEveryWaitingRequest) {
  core_ = NewCore(lumora::GrandLoginKeys());
  KeyAnswers queued;
  core_->RequestLoginKeys(false, grand_test::kVid, "lumora", base::Bind(&RecordKeys, &queued));
  SoloAnswer answer;
  core_->LoginBySoloAuthInfo(grand_test::kVcode, "revoked", base::Bind(&RecordSolo, &answer));
  ASSERT_TRUE(PumpUntil([&] { return answer.calls > 0; }));
  EXPECT_EQ(0, answer.error.type);
  EXPECT_EQ(grand_test::kVid, answer.vid);
  EXPECT_EQ(GrandSessionCore::LOGIN_FAILED, core_->login_state());
  EXPECT_EQ(300, core_->last_error().stage);
  EXPECT_NE(0, core_->last_error().type);
  ASSERT_EQ(1u, queued.size()) << "not left waiting for a login that failed";
  EXPECT_EQ(100, queued.errors[0].pec);
  EXPECT_EQ(0u, core_->pending_key_request_count());
  EXPECT_EQ((std::vector<int>{3016, 3004}), Commands());
}

TEST_F(GrandSessionCoreTest, ARefusedCodeAnswersAtOnceAndKeepsTheCore) {
  SoloAnswer answer;
  SoloLogin("refuse", &answer);
  ASSERT_TRUE(PumpUntil([&] { return answer.calls > 0; }));
  EXPECT_EQ(26, answer.error.type);
  EXPECT_EQ(-20001, answer.error.code);
  EXPECT_EQ(0u, answer.vid);
  EXPECT_EQ(GrandSessionCore::LOGIN_NO_TICKET, core_->login_state());
  EXPECT_EQ(0u, core_->keys().gid());
  EXPECT_EQ(std::vector<int>{3016}, Commands());
}

struct ConfigAnswer {
  int calls = 0;
  AuthError error;
  CPlx_Jvk::GetAllConfigRsp reply;
};

void RecordConfig(ConfigAnswer* answer, const AuthError& error,
                  const CPlx_Jvk::GetAllConfigRsp& reply) {
  ++answer->calls;
  answer->error = error;
  answer->reply = reply;
}

TEST_F(GrandSessionCoreTest, GidConfigurationNeedsAGidAndUsesTheGrandKeys) {
  core_ = NewCore(lumora::GrandLoginKeys());
  CPlx_Jvk::GetAllConfigReq request;
  request.set_cmd(1003);
  ConfigAnswer refused;
  core_->GetGidAllConfig(request, base::Bind(&RecordConfig, &refused));
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1, refused.calls);
  EXPECT_EQ(26, refused.error.type);
  EXPECT_EQ(0, refused.error.code);
  EXPECT_TRUE(server_.Requests().empty());

  SoloAnswer answer;
  core_->LoginBySoloAuthInfo(grand_test::kVcode, "one-time", base::Bind(&RecordSolo, &answer));
  ASSERT_TRUE(PumpUntil([&] { return answer.calls > 0; }));
  ConfigAnswer fetched;
  core_->GetGidAllConfig(request, base::Bind(&RecordConfig, &fetched));
  request.set_cmd(1);  // copied at the call
  ASSERT_TRUE(PumpUntil([&] { return fetched.calls > 0; }));
  EXPECT_EQ(0, fetched.error.type);
  EXPECT_EQ(1003u, fetched.reply.cmd());
  EXPECT_EQ(236, Commands().back());
  EXPECT_EQ("key", server_.Requests().back().cgi);
}

TEST_F(GrandSessionCoreTest, RefreshingTheCorporationList) {
  core_ = NewCore(lumora::GrandLoginKeys());
  int refreshed = 0;
  base::Closure done = base::Bind([](int* count) { ++*count; }, &refreshed);
  core_->RefreshCorpList(done);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, refreshed) << "refused before a login, still answered";
  EXPECT_TRUE(server_.Requests().empty());

  SoloAnswer answer;
  core_->LoginBySoloAuthInfo(grand_test::kVcode, "one-time", base::Bind(&RecordSolo, &answer));
  ASSERT_TRUE(PumpUntil([&] { return answer.calls > 0; }));
  ASSERT_EQ(2u, core_->corp_list().size());
  core_->RefreshCorpList(done);
  ASSERT_TRUE(PumpUntil([&] { return refreshed == 2; }));
  ASSERT_EQ(3u, core_->corp_list().size());
  EXPECT_EQ(4444u, core_->corp_list()[2].corpid());
  EXPECT_TRUE(core_->corp_list()[2].new_virtual_invite()) << "an invitation new to the list";
  EXPECT_FALSE(core_->corp_list()[1].new_helpself_corp())
      << "a corporation to confirm that the list already held keeps its mark";

  core_->RefreshCorpList(done);
  ASSERT_TRUE(PumpUntil([&] { return refreshed == 3; }));
  EXPECT_TRUE(core_->corp_list()[2].new_virtual_invite()) << "kept from the previous list";
  CPlx_Jvk::GetCorpListReq sent;
  ASSERT_TRUE(sent.ParseFromString(server_.Requests().back().plain));
  EXPECT_TRUE(sent.need_virtual_corp());
}

TEST_F(GrandSessionCoreTest, RequestsForOneVidAndServiceShareAFetch) {
  core_ = NewCore(grand_test::TicketKeys());
  KeyAnswers answers;
  core_->RequestLoginKeys(false, grand_test::kVid, "lumora", base::Bind(&RecordKeys, &answers));
  core_->RequestLoginKeys(false, grand_test::kVid, "lumora", base::Bind(&RecordKeys, &answers));
  EXPECT_EQ(1u, core_->session_count());
  ASSERT_TRUE(PumpUntil([&] { return answers.size() == 2; }));
  EXPECT_EQ(std::vector<int>{3004}, Commands());
  EXPECT_EQ(0u, core_->session_count());
  core_->RequestLoginKeys(false, grand_test::kVid, "lumora", base::Bind(&RecordKeys, &answers));
  ASSERT_TRUE(PumpUntil([&] { return answers.size() == 3; }));
  EXPECT_EQ((std::vector<int>{3004, 3004}), Commands()) << "a new fetch after the answer";
}

struct CaptchaAnswer {
  int calls = 0;
  AuthError error;
};

void RecordCaptcha(CaptchaAnswer* answer, const AuthError& error) {
  ++answer->calls;
  answer->error = error;
}

CPlx_Jvk::PhoneItem Phone(const std::string& number) {
  CPlx_Jvk::PhoneItem phone;
  phone.set_international_code("86");
  phone.set_phone_number(number);
  return phone;
}

class CaptchaTest : public GrandSessionCoreTest {
 protected:
  // A core whose login stopped for a phone number: keys, no corporation.
  bool LoginNeedingAPhone() {
    SoloAnswer answer;
    SoloLogin("res=-1", &answer);
    if (!PumpUntil([&] { return answer.calls > 0; }))
      return false;
    base::RunLoop().RunUntilIdle();
    return core_->login_state() == GrandSessionCore::LOGIN_NEED_PHONE;
  }
  AuthError Run(const std::function<void(const GrandSessionCore::LoginCallback&)>& start) {
    CaptchaAnswer answer;
    start(base::Bind(&RecordCaptcha, &answer));
    EXPECT_TRUE(PumpUntil([&] { return answer.calls > 0; }));
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(1, answer.calls);
    return answer.error;
  }
  CPlx_Jvk::GetCorpListReq LastCorpListRequest() {
    CPlx_Jvk::GetCorpListReq request;
    for (const auto& seen : server_.Requests()) {
      if (seen.head.count("cmd") && seen.head.at("cmd") == "86")
        request.ParseFromString(seen.plain);
    }
    return request;
  }
};

TEST_F(CaptchaTest, CaptchaRequests) {
  ASSERT_TRUE(LoginNeedingAPhone());
  const struct {
    const char* phone;
    const char* email;
    int32_t type;
    int32_t code;
    std::vector<std::string> events;
  } cases[] = {
      {"13800", "", 46, 38, {}},
      {"13800", "biz@stand-in.test", 47, 38, {}},
      {"", "someone@stand-in.test", 39, 2, {}},
      {"", "recomm@stand-in.test", 52, 2, {"recommended"}},
      {"refused", "", 26, 9, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.phone) + "/" + c.email);
    delegate_.events.clear();
    const AuthError error = Run([&](const GrandSessionCore::LoginCallback& callback) {
      core_->GetCaptcha(Phone(c.phone), c.email, callback);
    });
    EXPECT_EQ(c.type, error.type);
    EXPECT_EQ(c.code, error.code);
    EXPECT_EQ(1500, error.stage);
    EXPECT_EQ(c.events, delegate_.events);
  }
  EXPECT_EQ(GrandSessionCore::LOGIN_CAPTCHA_SENT, core_->login_state());
  const CPlx_Jvk::GetCorpListReq sent = LastCorpListRequest();
  EXPECT_EQ(8u, sent.icmd());
  EXPECT_EQ(grand_test::kGid, sent.gid());

  // A phone and an e-mail address: both go with the request.
  Run([&](const GrandSessionCore::LoginCallback& callback) {
    core_->GetCaptcha(Phone("13800"), "biz@stand-in.test", callback);
  });
  const CPlx_Jvk::GetCorpListReq both = LastCorpListRequest();
  EXPECT_EQ("13800", both.phone());
  EXPECT_EQ("biz@stand-in.test", both.email());
}

TEST_F(CaptchaTest, NoCaptchaNeededChecksAtOnce) {
  ASSERT_TRUE(LoginNeedingAPhone());
  const AuthError error = Run([&](const GrandSessionCore::LoginCallback& callback) {
    core_->GetCaptcha(Phone("no-captcha"), "", callback);
  });
  EXPECT_EQ(0, error.type) << "answered by the check only";
  EXPECT_EQ(GrandSessionCore::LOGIN_DONE, core_->login_state());
  const CPlx_Jvk::GetCorpListReq check = LastCorpListRequest();
  EXPECT_EQ(4u, check.icmd());
  EXPECT_TRUE(check.no_need_checkcode());
  EXPECT_FALSE(check.has_checkcode());
  EXPECT_EQ(2u, core_->corp_list().size());
}

TEST_F(CaptchaTest, CaptchaChecks) {
  const struct {
    const char* phone;
    const char* captcha;
    int32_t type;
    int32_t code;
    int32_t stage;
    int32_t state;
    const char* delegate_event;
  } cases[] = {
      {"13800", "1111", 7, 3, 1500, GrandSessionCore::LOGIN_CAPTCHA_FAILED, ""},
      {"13800", "empty", 39, 0, 1500, GrandSessionCore::LOGIN_DONE, ""},
      {"13800", "2468", 0, 0, 0, GrandSessionCore::LOGIN_DONE, "corps"},
      {"13800", "unusual", 33, 33, 900, GrandSessionCore::LOGIN_DONE, "mobile-list"},
      {"hcv", "unusual", 35, 35, 900, GrandSessionCore::LOGIN_DONE, "mobile-list"},
      {"none", "unusual", 0, 0, 900, GrandSessionCore::LOGIN_DONE, "corps"},
      {"refused", "unusual", 26, 4, 900, GrandSessionCore::LOGIN_FAILED, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.phone) + "/" + c.captcha);
    ASSERT_TRUE(LoginNeedingAPhone());
    delegate_.events.clear();
    const AuthError error = Run([&](const GrandSessionCore::LoginCallback& callback) {
      core_->CheckCaptcha(Phone(c.phone), "also@stand-in.test", c.captcha, callback);
    });
    EXPECT_EQ(c.type, error.type);
    EXPECT_EQ(c.code, error.code);
    EXPECT_EQ(c.stage, error.stage);
    EXPECT_EQ(c.state, core_->login_state());
    EXPECT_FALSE(core_->has_login_callback());
    if (*c.delegate_event) {
      EXPECT_NE(delegate_.events.end(),
                std::find(delegate_.events.begin(), delegate_.events.end(), c.delegate_event));
    }
    const CPlx_Jvk::GetCorpListReq check = LastCorpListRequest();
    EXPECT_EQ(4u, check.icmd());
    EXPECT_FALSE(check.has_email()) << "the phone number only";
  }
}

TEST_F(CaptchaTest, ASuccessfulCheckOffersTheCorporationsNotYetJoined) {
  SoloAnswer answer;
  SoloLogin("res=0;status=2.9", &answer);  // 4242 joined, 4343 waiting
  ASSERT_TRUE(PumpUntil([&] { return answer.calls > 0; }));
  const AuthError error = Run([&](const GrandSessionCore::LoginCallback& callback) {
    core_->CheckCaptcha(Phone("13800"), "", "2468", callback);
  });
  EXPECT_EQ(0, error.type);
  ASSERT_EQ(1u, delegate_.to_confirm.size());
  EXPECT_EQ(4343u, delegate_.to_confirm[0].corpid());
}

TEST(GrandSessionCoreMaskTest, HalfOfTheCharactersAreMasked) {
  const struct {
    const char* text;
    const char* masked;
  } cases[] = {
      {"", ""},
      {"a", "a"},
      {"ab", "*b"},
      {"abcde", "**cde"},
      {"\xE5\xBC\xA0\xE4\xB8\x89", "*\xE4\xB8\x89"},
      {"\xE5\xBC\xA0\xE4\xB8\x89\xE4\xB8\xB0", "*\xE4\xB8\x89\xE4\xB8\xB0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.masked, GrandSessionCore::MaskForLog(c.text)) << c.text;
}

}  // namespace
}  // namespace grand_session_core_unittest
