#include "profile/grand_login/grand_session.h"

#include <functional>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/memory/weak_ptr.h"
#include "common/notification/notification_service_impl.h"
#include "common/test/log_capture_test_util.h"
#include "login/im_login/login_session.h"
#include "login/im_login/login_session_core.h"
#include "login/im_login/login_session_delegate.h"
#include "openapi/model/qdx_openapi.pb.h"
#include "login/auth/qrcode_login.pb.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/grand_login_test_util.h"
#include "protocol/protobuf_src/corpinfo.pb.h"
#include "setting/proto/allconfig.pb.h"

namespace grand_session_unittest {
namespace {

using grand_test::GrandServerTest;

class KickoutDelegate final : public GrandSessionDelegate {
 public:
  void OnGetLoginKeysCompleted(const lumora::GrandLoginKeys&) override {}
  void OnLoginKeysUpdated(const lumora::GrandLoginKeys&) override {}
  void OnLoginCompleted(const lumora::GrandLoginKeys&, const CPlx_Jvk::HcvInfo&) override {
    ++logins;
  }
  void OnTgtLoginCompleted(const CPlx_Jvk::HcvInfo&, const lumora::GrandLoginKeys&) override {}
  void OnGetCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& c) override { corps = c; }
  void OnAddCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>&) override {}
  void OnGetMobileCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>&) override {}
  void OnKickout() override { ++kickouts; }
  void OnBindHcvCompleted(bool, const CPlx_Jvk::HcvInfo&) override {}
  void OnGotCanCreateCorpFlag(bool) override {}
  void OnGetRoomRecommendCorp(const CPlx_Jvk::VirtualRecommCorpVidInfo&) override {}
  void OnSaveQRScanData(const CPlx_Jvk::CheckQrcodeData&) override {}
  void OnUpdateHcvState(bool, bool) override {}
  void OnNeedGetMobileCorpList(const CPlx_Jvk::PhoneItem&) override {}
  void OnGetToBeConfirmedCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>&) override {}
  void OnGetCountryCodeList(const std::vector<std::string>&) override {}
  void OnGetAgreedContracts(const std::vector<CPlx_Jvk::ContractInfo>&) override {}

  int kickouts = 0;
  int logins = 0;
  std::vector<CPlx_Jvk::CorpBriefInfo> corps;
  base::WeakPtrFactory<GrandSessionDelegate> weak{this};
};

class Records final : public LoginSessionDelegate {
 public:
  void SaveLoginKeys(const lumora::LoginKeys& k) override { keys = k; }
  void SaveUserInfo(const CPlx_Jvk::UserInfo& u) override { user = u; }
  void SaveCorpInfo(const CPlx_Jvk::CorpConfig&) override { ++corps; }
  void LoginSuccess(bool) override {}
  void OnCancel(int, bool, const std::string&, int) override {}
  void DeleteProfileData(int) override {}

  lumora::LoginKeys keys;
  CPlx_Jvk::UserInfo user;
  int corps = 0;
  base::WeakPtrFactory<LoginSessionDelegate> weak{this};
};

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

struct LoginAnswer {
  int calls = 0;
  AuthError error;
  lumora::LoginKeys keys;
};

void RecordLogin(LoginAnswer* answer, const AuthError& error, const lumora::LoginKeys& keys,
                 const CPlx_Jvk::UserInfo&) {
  ++answer->calls;
  answer->error = error;
  answer->keys = keys;
}

int key_answers = 0;
void CountKeys(const LoginError&, const lumora::LoginKeys&, const CPlx_Jvk::UserInfo&) {
  ++key_answers;
}

class GrandSessionTest : public GrandServerTest {
 protected:
  void SetUp() override {
    GrandServerTest::SetUp();
    if (started_)
      bus_.reset(new content::NotificationServiceImpl());
  }
  void TearDown() override {
    session_ = nullptr;
    GrandServerTest::TearDown();
    bus_.reset();
  }

  void InitSession(const lumora::GrandLoginKeys& keys) {
    session_ = new GrandSession();
    session_->Init(keys, CPlx_Jvk::HcvInfo(), CPlx_Jvk::CheckQrcodeData(),
                   CPlx_Jvk::CorpInfoList(), delegate_.weak.GetWeakPtr());
    session_->SetHttpDispatcher(dispatcher());
  }

  std::unique_ptr<content::NotificationServiceImpl> bus_;
  KickoutDelegate delegate_;
  scoped_refptr<GrandSession> session_;
};

TEST_F(GrandSessionTest, KickoutAndLogoutStartAnEmptyCoreOnTheSameDispatchers) {
  for (bool kickout : {true, false}) {
    SCOPED_TRACE(kickout ? "kickout" : "logout");
    delegate_.kickouts = 0;
    InitSession(grand_test::TicketKeys());
    GrandSessionCore* before = session_->core();
    EXPECT_EQ(grand_test::kGid, session_->GetGrandLoginKeys()->gid());
    if (kickout)
      session_->Kickout();
    else
      session_->Logout();
    GrandSessionCore* after = session_->core();
    ASSERT_NE(before, after);
    EXPECT_EQ(after, session_->GetCore());
    EXPECT_EQ(GrandSessionCore::LOGIN_NO_TICKET, after->login_state());
    EXPECT_EQ(0u, session_->GetGrandLoginKeys()->gid()) << "the keys of the current core";
    EXPECT_EQ(dispatcher().get(), after->dispatcher()->SuitableHttpDispatcher());
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(kickout ? 1 : 0, delegate_.kickouts);

    key_answers = 0;
    session_->RequestLoginKeys(false, grand_test::kVid, "lumora", base::Bind(&CountKeys));
    EXPECT_EQ(1u, after->pending_key_request_count()) << "waits for a new login";
    EXPECT_EQ(0, key_answers);
    session_ = nullptr;
    base::RunLoop().RunUntilIdle();
  }
  EXPECT_TRUE(server_.Requests().empty());
}

void Count(int* calls) {
  ++*calls;
}

void RecordCode(std::vector<int32_t>* codes, int32_t code, const std::string&) {
  codes->push_back(code);
}

void RecordOAuthCode(std::vector<int32_t>* codes, int32_t code, const CPlx_Jvk::CheckOAuthRsp&) {
  codes->push_back(code);
}

void RecordError(std::vector<AuthError>* errors, const AuthError& error) {
  errors->push_back(error);
}

void RecordCorps(std::vector<AuthError>* errors,
                 const AuthError& error,
                 const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) {
  EXPECT_TRUE(corps.empty());
  errors->push_back(error);
}

// Before Init there is no core: every forward fails with its own answer on
// the session's thread, and those without a callback only log.
TEST_F(GrandSessionTest, ForwardsBeforeInitFailInsteadOfCrashing) {
  ScopedLogCapture log;
  session_ = new GrandSession();
  ASSERT_EQ(nullptr, session_->core());
  SoloAnswer automatic;
  session_->AutoLogin(base::Bind(&RecordSolo, &automatic));
  std::vector<AuthError> errors;
  session_->LoginFromCorpList(base::Bind(&RecordError, &errors));
  session_->GetCaptcha(CPlx_Jvk::PhoneItem(), "a@b.c", base::Bind(&RecordError, &errors));
  session_->SearchCorpList(CPlx_Jvk::PhoneItem(), "", "", base::Bind(&RecordCorps, &errors));
  std::vector<int32_t> codes;
  session_->ReSendApplication(CPlx_Jvk::ReSendApplicationReq(), base::Bind(&RecordCode, &codes));
  session_->CheckOAuth2URL(1, "https://x", "", base::Bind(&RecordOAuthCode, &codes));
  int refreshed = 0;
  session_->RefreshCorpList(base::Bind(&Count, &refreshed));
  session_->UpdateCorpBriefInfo(CPlx_Jvk::CorpBriefInfo());
  session_->GetMobileCorpList(CPlx_Jvk::PhoneItem());
  session_->SetQuickLoginData(CPlx_Jvk::CheckQrcodeData());
  EXPECT_EQ(0, automatic.calls) << "answered on the session's thread, not inside the call";
  base::RunLoop().RunUntilIdle();

  EXPECT_EQ(1, automatic.calls);
  EXPECT_EQ(26, automatic.error.type);
  EXPECT_EQ(999, automatic.error.code);
  EXPECT_EQ(0u, automatic.vid);
  ASSERT_EQ(3u, errors.size());
  for (const AuthError& error : errors)
    EXPECT_EQ(26, error.type);
  EXPECT_EQ((std::vector<int32_t>{1, 1}), codes);
  EXPECT_EQ(1, refreshed);
  EXPECT_EQ("a@b.c", session_->GetCaptchaTarget());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "GrandSession AutoLogin before Init!"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "GrandSession GetMobileCorpList before Init!"));
  EXPECT_TRUE(server_.Requests().empty());
}

// What a forward refused before Init answered.
struct Refusal {
  int calls = 0;
  int32_t type = -1;  // the error's type, or the bare code
  int32_t code = -1;
};

void NoteFirst(Refusal* refusal, const AuthError& error) {
  refusal->type = error.type;
  refusal->code = error.code;
}
void NoteFirst(Refusal* refusal, const LoginError& error) {
  refusal->type = error.pec;
  refusal->code = error.error_code;
}
void NoteFirst(Refusal* refusal, int32_t code) {
  refusal->type = code;
}
void Note(Refusal*) {}
template <typename First, typename... Rest>
void Note(Refusal* refusal, const First& first, const Rest&...) {
  NoteFirst(refusal, first);
}

// A callback of any of the facade's kinds that records into a Refusal.
template <typename Callback>
struct RecorderFor;
template <typename... Args>
struct RecorderFor<base::Callback<void(Args...)>> {
  static void Run(Refusal* refusal, Args... args) {
    ++refusal->calls;
    Note(refusal, args...);
  }
};
template <typename Callback>
Callback Into(Refusal* refusal) {
  return base::Bind(&RecorderFor<Callback>::Run, refusal);
}

// Every forward of the facade before Init, each with its own refusal: a
// logged line, and for those with a callback one answer on the session's
// thread (the key request's at once).
TEST_F(GrandSessionTest, EveryForwardIsRefusedBeforeInit) {
  using Core = GrandSessionCore;
  enum Expect {
    kAuthError,  // type 26, code 999
    kBareCode,   // code 1
    kDone,       // the closure runs
    kLogOnly,    // no callback
    kKeys,       // pec 100, code 999, at once
  };
  const CPlx_Jvk::PhoneItem phone;
  const jvkauth::CheckQrcodeRsp record;
  const struct {
    const char* name;
    Expect expect;
    std::function<void(GrandSession*, Refusal*)> call;
  } cases[] = {
      {"RequestLoginKeys", kKeys,
       [](GrandSession* s, Refusal* r) {
         s->RequestLoginKeys(false, 1, "lumora", Into<LoginKeysProvider::KeysCallback>(r));
       }},
      {"LoginBySoloAuthInfo", kAuthError,
       [](GrandSession* s, Refusal* r) { s->LoginBySoloAuthInfo("v", "c", Into<Core::SoloLoginCallback>(r)); }},
      {"GetSoloAppAuthInfo", kAuthError,
       [](GrandSession* s, Refusal* r) { s->GetSoloAppAuthInfo(1, Into<Core::AuthInfoCallback>(r)); }},
      {"RefreshCorpList", kDone, [](GrandSession* s, Refusal* r) { s->RefreshCorpList(Into<base::Closure>(r)); }},
      {"LoginFromCorpList", kAuthError,
       [](GrandSession* s, Refusal* r) { s->LoginFromCorpList(Into<Core::LoginCallback>(r)); }},
      {"LoginWithGrandTicket", kAuthError,
       [](GrandSession* s, Refusal* r) { s->LoginWithGrandTicket(Into<Core::LoginCallback>(r)); }},
      {"GetGidAllConfig", kAuthError,
       [](GrandSession* s, Refusal* r) {
         s->GetGidAllConfig(CPlx_Jvk::GetAllConfigReq(), Into<Core::AllConfigCallback>(r));
       }},
      {"SetQuickLoginData", kLogOnly,
       [](GrandSession* s, Refusal*) { s->SetQuickLoginData(CPlx_Jvk::CheckQrcodeData()); }},
      {"GetCaptcha", kAuthError,
       [&](GrandSession* s, Refusal* r) { s->GetCaptcha(phone, "a@b.c", Into<Core::LoginCallback>(r)); }},
      {"CheckCaptcha", kAuthError,
       [&](GrandSession* s, Refusal* r) { s->CheckCaptcha(phone, "a@b.c", "1234", Into<Core::LoginCallback>(r)); }},
      {"GetMobileCorpList", kLogOnly, [&](GrandSession* s, Refusal*) { s->GetMobileCorpList(phone); }},
      {"GetCaptchaForVisitor", kAuthError,
       [&](GrandSession* s, Refusal* r) { s->GetCaptchaForVisitor(phone, Into<Core::LoginCallback>(r)); }},
      {"LoginByCheckCaptcha", kAuthError,
       [&](GrandSession* s, Refusal* r) { s->LoginByCheckCaptcha(phone, "1234", false, Into<Core::LoginCallback>(r)); }},
      {"AutoLogin", kAuthError, [](GrandSession* s, Refusal* r) { s->AutoLogin(Into<Core::AutoLoginCallback>(r)); }},
      {"RequestTgt", kAuthError,
       [](GrandSession* s, Refusal* r) { s->RequestTgt("app", "code", false, Into<Core::LoginCallback>(r)); }},
      {"BindHcv", kAuthError,
       [](GrandSession* s, Refusal* r) { s->BindHcv("app", "code", Into<Core::LoginCallback>(r)); }},
      {"ReBindHcv", kAuthError,
       [](GrandSession* s, Refusal* r) { s->ReBindHcv(CPlx_Jvk::BindHcvReq(), Into<Core::ReBindCallback>(r)); }},
      {"FreshUserLogin", kAuthError,
       [&](GrandSession* s, Refusal* r) { s->FreshUserLogin(1, phone, Into<Core::LoginCallback>(r)); }},
      {"VerifyCorpInfo", kAuthError,
       [&](GrandSession* s, Refusal* r) { s->VerifyCorpInfo(phone, 1, phone, Into<Core::LoginCallback>(r)); }},
      {"GetCaptchaForToBeConfirmedCorp", kAuthError,
       [&](GrandSession* s, Refusal* r) {
         s->GetCaptchaForToBeConfirmedCorp(1, phone, "", Into<Core::LoginCallback>(r));
       }},
      {"VerifyToBeConfirmedCorpByCheckCaptcha", kAuthError,
       [&](GrandSession* s, Refusal* r) {
         s->VerifyToBeConfirmedCorpByCheckCaptcha(1, phone, "", "1234", Into<Core::LoginCallback>(r));
       }},
      {"UpdateCorpBriefInfo", kLogOnly,
       [](GrandSession* s, Refusal*) { s->UpdateCorpBriefInfo(CPlx_Jvk::CorpBriefInfo()); }},
      {"GetLoginQrCode", kAuthError,
       [](GrandSession* s, Refusal* r) { s->GetLoginQrCode(1, Into<Core::QrCodeCallback>(r)); }},
      {"CheckQrCodeLogin", kAuthError,
       [](GrandSession* s, Refusal* r) { s->CheckQrCodeLogin(Into<Core::QrCheckCallback>(r)); }},
      {"OnGapPushCheckStatus", kAuthError,
       [&](GrandSession* s, Refusal* r) { s->OnGapPushCheckStatus(record, Into<Core::LoginCallback>(r)); }},
      {"GetDeviceQRCode", kAuthError,
       [](GrandSession* s, Refusal* r) { s->GetDeviceQRCode(1, "sn", "no", Into<Core::QrCodeCallback>(r)); }},
      {"CheckDeviceQRCodeStatus", kAuthError,
       [](GrandSession* s, Refusal* r) { s->CheckDeviceQRCodeStatus(Into<Core::QrCheckCallback>(r)); }},
      {"OnGapPushDeviceQRCodeStatus", kAuthError,
       [&](GrandSession* s, Refusal* r) { s->OnGapPushDeviceQRCodeStatus(record, Into<Core::LoginCallback>(r)); }},
      {"ReSendApplication", kBareCode,
       [](GrandSession* s, Refusal* r) {
         s->ReSendApplication(CPlx_Jvk::ReSendApplicationReq(), Into<Core::CodeCallback>(r));
       }},
      {"SearchCorpGetCaptcha", kAuthError,
       [&](GrandSession* s, Refusal* r) { s->SearchCorpGetCaptcha(phone, "", Into<Core::CorpListCallback>(r)); }},
      {"SearchCorpList", kAuthError,
       [&](GrandSession* s, Refusal* r) { s->SearchCorpList(phone, "", "", Into<Core::CorpListCallback>(r)); }},
      {"UploadImage", kAuthError,
       [](GrandSession* s, Refusal* r) { s->UploadImage("/nonexistent.png", Into<Core::TextCallback>(r)); }},
      {"CreateRealCorp", kAuthError,
       [](GrandSession* s, Refusal* r) {
         s->CreateRealCorp(CPlx_Jvk::CreateRealCorpReq(), Into<Core::CreateCorpCallback>(r));
       }},
      {"InitInviteCorp", kAuthError,
       [](GrandSession* s, Refusal* r) {
         s->InitInviteCorp(CPlx_Jvk::InitInviteCorpReq(), Into<Core::CorpCallback>(r));
       }},
      {"CheckRecommendCorpStaffInfo", kAuthError,
       [](GrandSession* s, Refusal* r) {
         s->CheckRecommendCorpStaffInfo(CPlx_Jvk::CheckRecommendCorpStaffInfoReq(),
                                        Into<Core::RecommendStaffCallback>(r));
       }},
      {"CheckUserPassStatus", kAuthError,
       [](GrandSession* s, Refusal* r) { s->CheckUserPassStatus(1, Into<Core::PassStatusCallback>(r)); }},
      {"ReportQuitCheckUserPass", kAuthError,
       [](GrandSession* s, Refusal* r) { s->ReportQuitCheckUserPass(1, Into<Core::PassStatusCallback>(r)); }},
      {"CheckOAuth2URL", kBareCode,
       [](GrandSession* s, Refusal* r) { s->CheckOAuth2URL(1, "https://x", "", Into<Core::OAuthCallback>(r)); }},
      {"FetchAgreedContract", kAuthError,
       [](GrandSession* s, Refusal* r) { s->FetchAgreedContract("86", Into<Core::ContractsCallback>(r)); }},
      {"GetNationalContract", kAuthError,
       [](GrandSession* s, Refusal* r) {
         s->GetNationalContract(CPlx_Jvk::OprateNationalContractReq(), Into<Core::ContractsCallback>(r));
       }},
      {"AgreeNationalContract", kAuthError,
       [](GrandSession* s, Refusal* r) {
         s->AgreeNationalContract(CPlx_Jvk::OprateNationalContractReq(), Into<Core::LoginCallback>(r));
       }},
      {"ConfirmSoc", kAuthError, [](GrandSession* s, Refusal* r) { s->ConfirmSoc(Into<Core::LoginCallback>(r)); }},
      {"CorvaneChangeCorpToOAHcv", kAuthError,
       [](GrandSession* s, Refusal* r) { s->CorvaneChangeCorpToOAHcv(Into<Core::LoginCallback>(r)); }},
  };
  EXPECT_EQ(43u, sizeof(cases) / sizeof(cases[0])) << "one row per forward";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session_ = new GrandSession();
    ASSERT_EQ(nullptr, session_->core());
    ScopedLogCapture log;
    Refusal refusal;
    c.call(session_.get(), &refusal);
    EXPECT_EQ(c.expect == kKeys ? 1 : 0, refusal.calls) << "answered on the session's thread";
    base::RunLoop().RunUntilIdle();
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, std::string("GrandSession ") + c.name + " before Init!"));
    switch (c.expect) {
      case kAuthError:
        EXPECT_EQ(1, refusal.calls);
        EXPECT_EQ(26, refusal.type);
        EXPECT_EQ(999, refusal.code);
        break;
      case kBareCode:
        EXPECT_EQ(1, refusal.calls);
        EXPECT_EQ(1, refusal.type);
        break;
      case kDone:
        EXPECT_EQ(1, refusal.calls);
        break;
      case kLogOnly:
        EXPECT_EQ(0, refusal.calls);
        break;
      case kKeys:
        EXPECT_EQ(1, refusal.calls);
        EXPECT_EQ(100, refusal.type);
        EXPECT_EQ(999, refusal.code);
        break;
    }
    session_ = nullptr;
  }
  EXPECT_TRUE(server_.Requests().empty());
}

// The road of the program: the main client's code pair, the grand login,
// then the account's login session for the vid the exchange named.
// A key task waiting on the core holds it as its key provider.
void RecordHoldingCore(scoped_refptr<GrandSessionCore> /*held*/, std::vector<LoginError>* answers,
                       const LoginError& result, const lumora::LoginKeys& /*keys*/) {
  answers->push_back(result);
}

// Key tasks that wait for a login on a core its session lets go (kickout,
// logout, or the session itself goes) fail, and the core goes with them.
TEST_F(GrandSessionTest, ACoreLetGoFailsTheKeyTasksWaitingOnIt) {
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    InitSession(lumora::GrandLoginKeys());
    scoped_refptr<GrandSessionCore> core = session_->core();
    std::vector<LoginError> answers;
    core->GetEncryptKeys(false, base::Bind(&RecordHoldingCore, core, &answers));
    ASSERT_EQ(1u, core->pending_key_request_count());
    if (how == 0)
      session_->Kickout();
    else if (how == 1)
      session_->Logout();
    else
      session_ = nullptr;
    base::RunLoop().RunUntilIdle();
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(100, answers[0].pec);
    EXPECT_TRUE(core->HasOneRef()) << "the task let the core go";
    core = nullptr;
    session_ = nullptr;
    base::RunLoop().RunUntilIdle();
  }
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(GrandSessionTest, CodePairToALoggedInAccountSession) {
  InitSession(lumora::GrandLoginKeys());
  SoloAnswer solo;
  session_->LoginBySoloAuthInfo(grand_test::kVcode, "code-from-main-client",
                                base::Bind(&RecordSolo, &solo));
  ASSERT_TRUE(PumpUntil([&] { return solo.calls > 0; }));
  ASSERT_EQ(0, solo.error.type);
  ASSERT_EQ(grand_test::kVid, solo.vid);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, delegate_.logins);
  EXPECT_EQ(2u, delegate_.corps.size());

  Records records;
  scoped_refptr<LoginSession> login =
      new LoginSession(session_, lumora::LoginKeys(), CPlx_Jvk::UserInfo(),
                       CPlx_Jvk::CorpConfig(), records.weak.GetWeakPtr(), dispatcher());
  base::RunLoop().RunUntilIdle();
  LoginAnswer answer;
  login->LoginForSoloApp(solo.vid, base::Bind(&RecordLogin, &answer));
  ASSERT_TRUE(PumpUntil([&] { return records.corps > 0; }));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(0, answer.error.type);
  EXPECT_EQ(grand_test::kHkey, answer.keys.hkey());
  EXPECT_EQ("st:lumora:5150", answer.keys.st());
  EXPECT_EQ(grand_test::kVid, records.user.uin());
  EXPECT_EQ(LoginSessionCore::STATE_LOGGED_IN, login->core()->state());

  std::vector<std::string> cgis;
  for (const auto& seen : server_.Requests())
    cgis.push_back(seen.cgi);
  EXPECT_EQ((std::vector<std::string>{"unkey", "unkey", "unkey", "key", "unkey", "get_hkey",
                                      "GET_SELFINFO", "GET_CORP_INFO"}),
            cgis);
  std::vector<int> cmds = Commands();
  ASSERT_LE(5u, cmds.size());
  cmds.resize(5);
  EXPECT_EQ((std::vector<int>{3016, 3004, 87, 86, 3004}), cmds);
  login->Cancel(LoginSession::CANCEL_LOGOUT, std::string(), 0, 0, false);
  EXPECT_TRUE(PumpUntilTransfersEnd("LOGOUT")) << "the logout request ends";
}

}  // namespace
}  // namespace grand_session_unittest
