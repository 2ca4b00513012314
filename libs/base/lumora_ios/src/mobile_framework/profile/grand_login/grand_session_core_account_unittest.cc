// The grand session core's QR-code logins and the requests of a logged-in
// grand account against the stand-in CGI server
// (tools/cgi_server/grand_login_account_cgis.py names the answers each
// request picks).

#include "profile/grand_login/grand_session_core.h"

#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/path_service.h"
#include "common/notification/notification_service_impl.h"
#include "common/test/log_capture_test_util.h"
#include "conversation/protocol/conv_proto.pb.h"
#include "login/auth/qrcode_login.pb.h"
#include "openapi/model/qdx_openapi.pb.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/grand_login_test_util.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/gap/gap_server_test_util.h"
#include "protocol/gap/gap_settings.h"

namespace grand_session_core_account_unittest {
namespace {

using grand_test::GrandServerTest;

constexpr uint64_t kQrCorpId = 4747;
constexpr uint64_t kFoundCorpId = 4545;
constexpr uint64_t kCreatedCorpId = 4646;

class RecordingDelegate final : public GrandSessionDelegate {
 public:
  void OnGetLoginKeysCompleted(const lumora::GrandLoginKeys&) override { events.push_back("keys"); }
  void OnLoginKeysUpdated(const lumora::GrandLoginKeys&) override {}
  void OnLoginCompleted(const lumora::GrandLoginKeys&, const CPlx_Jvk::HcvInfo&) override {
    events.push_back("login");
  }
  void OnTgtLoginCompleted(const CPlx_Jvk::HcvInfo&, const lumora::GrandLoginKeys&) override {
    events.push_back("tgt-login");
  }
  void OnGetCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& c) override {
    events.push_back("corps");
    corps = c;
  }
  void OnAddCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& c) override {
    events.push_back("add-corps");
    added = c;
  }
  void OnGetMobileCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>&) override {}
  void OnKickout() override {}
  void OnBindHcvCompleted(bool, const CPlx_Jvk::HcvInfo&) override {}
  void OnGotCanCreateCorpFlag(bool) override { events.push_back("can-create"); }
  void OnGetRoomRecommendCorp(const CPlx_Jvk::VirtualRecommCorpVidInfo&) override {}
  void OnSaveQRScanData(const CPlx_Jvk::CheckQrcodeData&) override {}
  void OnUpdateHcvState(bool, bool) override {}
  void OnNeedGetMobileCorpList(const CPlx_Jvk::PhoneItem&) override {}
  void OnGetToBeConfirmedCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>&) override {}
  void OnGetCountryCodeList(const std::vector<std::string>&) override {}
  void OnGetAgreedContracts(const std::vector<CPlx_Jvk::ContractInfo>& c) override {
    events.push_back("contracts");
    contracts = c;
  }

  std::vector<std::string> events;
  std::vector<CPlx_Jvk::CorpBriefInfo> corps;
  std::vector<CPlx_Jvk::CorpBriefInfo> added;
  std::vector<CPlx_Jvk::ContractInfo> contracts;
  base::WeakPtrFactory<GrandSessionDelegate> weak{this};
};

// One answer of any operation: how often, and what it carried.
struct Answer {
  int calls = 0;
  AuthError error;
  int32_t code = 0;
  std::string text;
  bool flag = false;
  CPlx_Jvk::CheckQrcodeData qr;
  std::vector<CPlx_Jvk::CorpBriefInfo> corps;
  CPlx_Jvk::CorpBriefInfo corp;
  std::vector<CPlx_Jvk::RecommCorpVidInfo> recommended;
  std::vector<CPlx_Jvk::ContractInfo> contracts;
  CPlx_Jvk::CheckOAuthRsp oauth;
  CPlx_Jvk::CheckRecommendCorpStaffInfoRsp staff;
};

void OnError(Answer* a, const AuthError& e) {
  ++a->calls;
  a->error = e;
}
void OnText(Answer* a, const AuthError& e, const std::string& text) {
  OnError(a, e);
  a->text = text;
}
void OnQr(Answer* a, const AuthError& e, const CPlx_Jvk::CheckQrcodeData& qr) {
  OnError(a, e);
  a->qr = qr;
}
void OnCode(Answer* a, int32_t code, const std::string& text) {
  ++a->calls;
  a->code = code;
  a->text = text;
}
void OnCorps(Answer* a, const AuthError& e, const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) {
  OnError(a, e);
  a->corps = corps;
}
void OnCreated(Answer* a,
               const AuthError& e,
               const CPlx_Jvk::CorpBriefInfo& corp,
               const std::vector<CPlx_Jvk::RecommCorpVidInfo>& recommended) {
  OnError(a, e);
  a->corp = corp;
  a->recommended = recommended;
}
void OnCorp(Answer* a, const AuthError& e, const CPlx_Jvk::CorpBriefInfo& corp) {
  OnError(a, e);
  a->corp = corp;
}
void OnFlag(Answer* a, const AuthError& e, bool flag) {
  OnError(a, e);
  a->flag = flag;
}
void OnOAuth(Answer* a, int32_t code, const CPlx_Jvk::CheckOAuthRsp& reply) {
  ++a->calls;
  a->code = code;
  a->oauth = reply;
}
void OnContracts(Answer* a, const AuthError& e, const std::vector<CPlx_Jvk::ContractInfo>& c) {
  OnError(a, e);
  a->contracts = c;
}
void OnStaff(Answer* a, const AuthError& e, const CPlx_Jvk::CheckRecommendCorpStaffInfoRsp& r) {
  OnError(a, e);
  a->staff = r;
}

struct Expected {
  int32_t type;
  int32_t code;
  int32_t stage;
};

void ExpectError(const Expected& expected, const AuthError& error) {
  EXPECT_EQ(expected.type, error.type);
  EXPECT_EQ(expected.code, error.code);
  EXPECT_EQ(expected.stage, error.stage);
}

CPlx_Jvk::PhoneItem Phone(const std::string& number) {
  CPlx_Jvk::PhoneItem phone;
  phone.set_international_code("86");
  phone.set_phone_number(number);
  return phone;
}

lumora::GrandLoginKeys LoggedInKeys() {
  lumora::GrandLoginKeys keys = grand_test::TicketKeys();
  keys.set_sk2(grand_test::kSk2);
  keys.set_hkey(grand_test::kHkey);
  keys.set_vid_token("vt");
  return keys;
}

CPlx_Jvk::CorpBriefInfo Corp(uint64_t corpid, const std::string& name) {
  CPlx_Jvk::CorpBriefInfo corp;
  corp.set_corpid(corpid);
  corp.set_corp_name(name);
  return corp;
}

std::vector<uint64_t> CorpIds(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) {
  std::vector<uint64_t> ids;
  for (const CPlx_Jvk::CorpBriefInfo& corp : corps)
    ids.push_back(corp.corpid());
  return ids;
}

class GrandAccountTest : public GrandServerTest {
 protected:
  void SetUp() override {
    GrandServerTest::SetUp();
    if (!started_)
      return;
    bus_.reset(new content::NotificationServiceImpl());
    ASSERT_TRUE(app_data_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(base::DIR_APP_DATA, app_data_.GetPath()));
    overridden_ = true;
    LoginUtil::ResetDeviceIdForTesting();
  }
  void TearDown() override {
    core_ = nullptr;
    GrandServerTest::TearDown();
    bus_.reset();
    if (overridden_) {
      LoginUtil::ResetDeviceIdForTesting();
      base::PathService::RemoveOverride(base::DIR_APP_DATA);
    }
  }

  scoped_refptr<GrandSessionCore> NewCore(
      const lumora::GrandLoginKeys& keys,
      const CPlx_Jvk::CheckQrcodeData& qr = CPlx_Jvk::CheckQrcodeData(),
      const std::vector<CPlx_Jvk::CorpBriefInfo>& corps = {}) {
    CPlx_Jvk::CorpInfoList list;
    for (const CPlx_Jvk::CorpBriefInfo& corp : corps)
      *list.add_corps() = corp;
    scoped_refptr<GrandSessionCore> core = new GrandSessionCore(
        keys, CPlx_Jvk::HcvInfo(), qr, list, delegate_.weak.GetWeakPtr());
    core->dispatcher()->SetGlobalHttpDispatcher(dispatcher());
    return core;
  }

  bool Wait(const Answer& answer) {
    const bool answered = PumpUntil([&] { return answer.calls > 0; });
    base::RunLoop().RunUntilIdle();
    return answered;
  }

  // The request of command |cmd| last read by the stand-in.
  template <typename Message>
  Message Last(int cmd, protocol::test::CgiServerPeer::Seen* seen_out = nullptr) {
    Message message;
    for (const auto& seen : server_.Requests()) {
      auto found = seen.head.find("cmd");
      if (found != seen.head.end() && found->second == std::to_string(cmd)) {
        message.Clear();
        EXPECT_TRUE(message.ParseFromString(seen.plain));
        if (seen_out)
          *seen_out = seen;
      }
    }
    return message;
  }

  void SetQrStatus(int status) {
    ASSERT_TRUE(server_.ControlHandler(
        "unkey", R"({"cmd": 35, "status": )" + std::to_string(status) + "}"))
        << server_.last_error();
  }

  // A fetched login code; its key.
  std::string FetchLoginCode() {
    Answer answer;
    core_->GetLoginQrCode(77, base::Bind(&OnText, &answer));
    EXPECT_TRUE(Wait(answer));
    EXPECT_EQ(0, answer.error.type);
    return core_->qr_scan_data().qrkey();
  }

  std::unique_ptr<content::NotificationServiceImpl> bus_;
  base::ScopedTempDir app_data_;
  bool overridden_ = false;
  RecordingDelegate delegate_;
  scoped_refptr<GrandSessionCore> core_;
};

// ---- the login QR code -----------------------------------------------------------------

TEST_F(GrandAccountTest, LoginCodeIsFetchedForATabletWithTheQuickLoginData) {
  CPlx_Jvk::CheckQrcodeData quick;
  quick.set_vid(616);
  quick.set_easykey("easy");
  core_ = NewCore(lumora::GrandLoginKeys(), quick);
  Answer answer;
  core_->GetLoginQrCode(77, base::Bind(&OnText, &answer));
  ASSERT_TRUE(Wait(answer));
  ExpectError({0, 0, 2200}, answer.error);
  EXPECT_EQ("PNG:qr-1", answer.text);
  EXPECT_EQ("qr-1", core_->qr_scan_data().qrkey());
  EXPECT_EQ(616u, core_->qr_scan_data().vid()) << "only the key changes";

  protocol::test::CgiServerPeer::Seen seen;
  const auto sent = Last<jvkauth::GetQrcodeReq>(34, &seen);
  EXPECT_EQ("unkey", seen.cgi);
  EXPECT_EQ("6", sent.app_id());
  EXPECT_EQ(CPlx_Jvk::CliInfo::DEVTYPE_IPAD, sent.dev_type());
  EXPECT_EQ(core_->keys().deviceid(), sent.dev_id());
  EXPECT_EQ(77u, sent.gap_token());
  EXPECT_EQ(616u, sent.vid());
  EXPECT_EQ("easy", sent.easykey());
  EXPECT_FALSE(sent.has_businessid());
  EXPECT_FALSE(sent.has_sn());

  // Without quick-login data vid and easykey still go out, empty.
  core_ = NewCore(lumora::GrandLoginKeys());
  Answer second;
  core_->GetLoginQrCode(78, base::Bind(&OnText, &second));
  ASSERT_TRUE(Wait(second));
  const auto empty = Last<jvkauth::GetQrcodeReq>(34);
  EXPECT_TRUE(empty.has_vid());
  EXPECT_EQ(0u, empty.vid());
  EXPECT_TRUE(empty.has_easykey());
  EXPECT_EQ("", empty.easykey());
}

TEST_F(GrandAccountTest, CheckedLoginCodeTakesTheScannersTicketOnlyWhenConfirmed) {
  core_ = NewCore(lumora::GrandLoginKeys());
  const std::string key = FetchLoginCode();

  // Scanned, not yet confirmed: the scanner shows, the session stays.
  SetQrStatus(1);
  Answer scanned;
  core_->CheckQrCodeLogin(base::Bind(&OnQr, &scanned));
  ASSERT_TRUE(Wait(scanned));
  ExpectError({0, 0, 2300}, scanned.error);
  EXPECT_EQ(CPlx_Jvk::QRCODE_LOGIN_ING, scanned.qr.status());
  EXPECT_EQ("scanner", scanned.qr.nick_name());
  EXPECT_EQ("scanner", core_->qr_scan_data().nick_name());
  EXPECT_TRUE(core_->keys().tgt().empty());
  EXPECT_EQ(GrandSessionCore::LOGIN_NO_TICKET, core_->login_state());
  EXPECT_TRUE(delegate_.events.empty());
  const auto sent = Last<jvkauth::CheckQrcodeReq>(35);
  EXPECT_EQ(key, sent.qrcode_key());
  EXPECT_EQ("6", sent.cli_info().app_id());
  EXPECT_EQ(CPlx_Jvk::CliInfo::DEVTYPE_MAC, sent.cli_info().dev_type());
  EXPECT_FALSE(sent.cli_info().has_vid());

  SetQrStatus(2);
  Answer confirmed;
  core_->CheckQrCodeLogin(base::Bind(&OnQr, &confirmed));
  ASSERT_TRUE(Wait(confirmed));
  ExpectError({0, 0, 2300}, confirmed.error);
  EXPECT_EQ(grand_test::kTgt, core_->keys().tgt());
  EXPECT_EQ(grand_test::kSk1, core_->keys().sk1());
  EXPECT_EQ(0u, core_->keys().gid());
  EXPECT_TRUE(core_->keys().has_gid());
  EXPECT_EQ(lumora::LOGIN_VISITOR, core_->keys().login_type());
  EXPECT_TRUE(core_->keys().is_bind_hcv());
  EXPECT_EQ("scanner", core_->hcv_info().nickname());
  EXPECT_EQ(GrandSessionCore::LOGIN_TICKET, core_->login_state());
  EXPECT_EQ(std::vector<std::string>{"corps"}, delegate_.events);
  ASSERT_EQ(1u, delegate_.corps.size());
  EXPECT_EQ(grand_test::kVid, delegate_.corps[0].vid()) << "the scanner's vid fills in";
  EXPECT_EQ(0u, delegate_.corps[0].corpid()) << "the login code takes no corpid";
  EXPECT_EQ(1u, core_->corp_list().size());
  EXPECT_EQ(grand_test::kGid, confirmed.qr.gid());
}

TEST_F(GrandAccountTest, FailedChecksLeaveTheScanDataAndReportAGoneCodeAsType19) {
  CPlx_Jvk::CheckQrcodeData restored;
  restored.set_vid(616);
  restored.set_qrkey("stale-key");
  core_ = NewCore(lumora::GrandLoginKeys(), restored);
  Answer answer;
  core_->CheckQrCodeLogin(base::Bind(&OnQr, &answer));
  ASSERT_TRUE(Wait(answer));
  ExpectError({19, -12007, 2300}, answer.error);
  EXPECT_EQ(0, answer.qr.ByteSizeLong()) << "an empty record";
  EXPECT_EQ("stale-key", Last<jvkauth::CheckQrcodeReq>(35).qrcode_key())
      << "the restored key goes out";
  EXPECT_EQ(616u, core_->qr_scan_data().vid());
  EXPECT_EQ("stale-key", core_->qr_scan_data().qrkey());
  EXPECT_TRUE(delegate_.events.empty());
}

TEST_F(GrandAccountTest, PushedScanResultsCountOnlyForTheFetchedCode) {
  core_ = NewCore(lumora::GrandLoginKeys());
  const std::string key = FetchLoginCode();
  jvkauth::CheckQrcodeRsp push;
  push.set_status(CPlx_Jvk::QRCODE_LOGIN_SUCC);
  push.set_vid(grand_test::kVid);
  push.set_tgt("pushed-tgt");
  push.set_sk1("pushed-sk1");
  push.mutable_corpbriefinfo()->set_corpid(99);
  push.mutable_corpbriefinfo()->set_vid(12);

  const struct {
    const char* name;
    std::string key;
    CPlx_Jvk::QrcodeStatus status;
    int32_t type;
    bool applied;
  } cases[] = {
      {"another code's key", "qr-forged", CPlx_Jvk::QRCODE_LOGIN_SUCC, 26, false},
      {"no key", "", CPlx_Jvk::QRCODE_LOGIN_SUCC, 26, false},
      {"refused", key, CPlx_Jvk::QRCODE_LOGIN_REFUSE, 0, false},
      {"confirmed", key, CPlx_Jvk::QRCODE_LOGIN_SUCC, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    push.set_qrcode_key(c.key);
    push.set_status(c.status);
    Answer answer;
    core_->OnGapPushCheckStatus(push, base::Bind(&OnError, &answer));
    ASSERT_TRUE(Wait(answer));
    EXPECT_EQ(c.type, answer.error.type);
    EXPECT_EQ(0, answer.error.stage);
    EXPECT_EQ(c.applied, core_->keys().tgt() == "pushed-tgt");
    EXPECT_EQ(c.applied ? GrandSessionCore::LOGIN_TICKET : GrandSessionCore::LOGIN_NO_TICKET,
              core_->login_state());
    EXPECT_EQ(c.applied, !delegate_.events.empty());
  }
  ASSERT_EQ(1u, delegate_.corps.size());
  EXPECT_EQ(12u, delegate_.corps[0].vid()) << "a vid of its own stays";
  EXPECT_EQ(key, core_->qr_scan_data().qrkey());
}

// The scan result pushed by the stand-in GAP server over the account's long
// connection; the test hands each pushed item to the core as the push
// service would.
class GrandQrPushTest : public GrandAccountTest {
 protected:
  void SetUp() override {
    GrandAccountTest::SetUp();
    if (!started_)
      return;
    ASSERT_TRUE(gap_.Start()) << "the GAP server did not start: " << gap_.error();
    ASSERT_TRUE(hub_dir_.CreateUniqueTempDir());
    InstallGapSettings(std::make_shared<GapSettings>(gap_test::TestGapSettings(gap_.port())));
    hub_ = new GapHubLogicTCP(0, 0, base::Bind(&GrandQrPushTest::OnPush, base::Unretained(this)),
                              base::Bind(&IgnoreConnected), base::Bind(&IgnoreTyping), 6, 2);
    hub_->SetDataPath(hub_dir_.GetPath());
    hub_->Start();
    ASSERT_TRUE(PumpUntil([this] { return hub_->IsAvailableForCgi(); }));
  }
  void TearDown() override {
    if (hub_)
      hub_->Stop(false);
    hub_ = nullptr;
    base::RunLoop().RunUntilIdle();
    InstallGapSettings(nullptr);
    GrandAccountTest::TearDown();
  }

  // Pushes a confirmed scan of |key| and waits for the core's answer.
  AuthError Push(const std::string& key) {
    answer_ = Answer();
    EXPECT_TRUE(gap_.Control(R"({"cmd": "qrcode_push", "id": 9, "seq": )" +
                             std::to_string(++seq_) +
                             R"(, "qrcode": {"status": 2, "vid": 5150, "tgt": "gap-tgt",)"
                             R"( "sk1": "gap-sk1", "qrcode_key": ")" + key + R"("}})"));
    EXPECT_TRUE(PumpUntil([this] { return answer_.calls > 0; }));
    base::RunLoop().RunUntilIdle();
    return answer_.error;
  }

  static void IgnoreConnected(uint64_t, uint32_t) {}
  static void IgnoreTyping(int, bool, uint64_t, uint64_t, uint64_t, uint64_t) {}
  void OnPush(uint64_t /*id*/, const std::string& payload) {
    jvkauth::CheckQrcodeRsp record;
    ASSERT_TRUE(record.ParseFromString(payload));
    core_->OnGapPushCheckStatus(record, base::Bind(&OnError, &answer_));
  }

  gap_test::GapServerPeer gap_;
  base::ScopedTempDir hub_dir_;
  scoped_refptr<GapHubLogicTCP> hub_;
  Answer answer_;
  int seq_ = 0;
};

TEST_F(GrandQrPushTest, APushOverTheLongConnectionLogsInOnlyWithTheFetchedCode) {
  core_ = NewCore(lumora::GrandLoginKeys());
  const std::string key = FetchLoginCode();
  ASSERT_EQ("qr-1", key);

  EXPECT_EQ(26, Push("qr-2").type) << "a push for another code";
  EXPECT_TRUE(core_->keys().tgt().empty());
  EXPECT_EQ(GrandSessionCore::LOGIN_NO_TICKET, core_->login_state());
  EXPECT_TRUE(delegate_.events.empty());

  EXPECT_EQ(0, Push(key).type);
  EXPECT_EQ("gap-tgt", core_->keys().tgt());
  EXPECT_EQ("gap-sk1", core_->keys().sk1());
  EXPECT_EQ(GrandSessionCore::LOGIN_TICKET, core_->login_state());
  EXPECT_EQ(std::vector<std::string>{"corps"}, delegate_.events);
  ASSERT_EQ(1u, delegate_.corps.size());
  EXPECT_EQ(grand_test::kVid, delegate_.corps[0].vid());
}

// ---- the meeting device's QR code ---------------------------------------------------

TEST_F(GrandAccountTest, DeviceCodeCarriesSerialAndSecretButNoQuickLoginData) {
  CPlx_Jvk::CheckQrcodeData quick;
  quick.set_vid(616);
  quick.set_easykey("easy");
  core_ = NewCore(lumora::GrandLoginKeys(), quick);
  const logging::LogSeverity level = logging::GetMinLogLevel();
  logging::SetMinLogLevel(logging::LOG_INFO);
  ScopedLogCapture log;
  Answer answer;
  core_->GetDeviceQRCode(5, "SN-0042", "secret-number-77", base::Bind(&OnText, &answer));
  ASSERT_TRUE(Wait(answer));
  logging::SetMinLogLevel(level);
  ExpectError({0, 0, 2200}, answer.error);
  EXPECT_EQ("PNG:qr-1", answer.text);
  const auto sent = Last<jvkauth::GetQrcodeReq>(34);
  EXPECT_EQ(2u, sent.businessid());
  EXPECT_EQ(CPlx_Jvk::CliInfo::DEVTYPE_MAC, sent.dev_type());
  EXPECT_EQ("SN-0042", sent.sn());
  EXPECT_EQ("secret-number-77", sent.secretno());
  EXPECT_FALSE(sent.has_vid());
  EXPECT_FALSE(sent.has_easykey());
  for (const ScopedLogCapture::Line& line : log.lines())
    EXPECT_EQ(std::string::npos, line.message.find("secret-number-77")) << line.message;

  // A refused device keeps the code it had.
  Answer refused;
  core_->GetDeviceQRCode(5, "refused", "secret", base::Bind(&OnText, &refused));
  ASSERT_TRUE(Wait(refused));
  ExpectError({26, -12003, 2200}, refused.error);
  EXPECT_EQ("", refused.text);
  EXPECT_EQ("qr-1", core_->qr_scan_data().qrkey());
}

TEST_F(GrandAccountTest, ConfirmedDeviceCodeFillsCorpidAndVidButLeavesTheMessengerProfile) {
  core_ = NewCore(lumora::GrandLoginKeys());
  Answer code;
  core_->GetDeviceQRCode(5, "SN-1", "s", base::Bind(&OnText, &code));
  ASSERT_TRUE(Wait(code));
  SetQrStatus(2);
  Answer answer;
  core_->CheckDeviceQRCodeStatus(base::Bind(&OnQr, &answer));
  ASSERT_TRUE(Wait(answer));
  ExpectError({0, 0, 2300}, answer.error);
  EXPECT_EQ(CPlx_Jvk::QRCODE_LOGIN_SUCC, answer.qr.status());
  EXPECT_EQ(grand_test::kTgt, core_->keys().tgt());
  EXPECT_EQ(GrandSessionCore::LOGIN_TICKET, core_->login_state());
  EXPECT_FALSE(core_->keys().has_is_bind_hcv()) << "the messenger binding is left alone";
  EXPECT_TRUE(core_->hcv_info().nickname().empty());
  ASSERT_EQ(1u, delegate_.corps.size());
  EXPECT_EQ(kQrCorpId, delegate_.corps[0].corpid());
  EXPECT_EQ(grand_test::kVid, delegate_.corps[0].vid());

  // A push for the device with status 1 changes nothing and answers zero.
  jvkauth::CheckQrcodeRsp push;
  push.set_status(CPlx_Jvk::QRCODE_LOGIN_ING);
  push.set_qrcode_key("qr-1");
  Answer pushed;
  core_->OnGapPushDeviceQRCodeStatus(push, base::Bind(&OnError, &pushed));
  ASSERT_TRUE(Wait(pushed));
  ExpectError({0, 0, 0}, pushed.error);
  EXPECT_EQ(1u, delegate_.events.size());
}

// ---- corporation search, application and creation -------------------------------------

TEST_F(GrandAccountTest, ApplicationResendAnswersAfterTheRefreshedList) {
  const struct {
    uint64_t corp_id;
    int32_t code;
    std::vector<int> cmds;
  } cases[] = {
      {7, 0, {94, 86}},
      {1, 13, {94}},
      {2, 1, {94}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.corp_id);
    ASSERT_TRUE(server_.Reset());
    core_ = NewCore(LoggedInKeys());
    CPlx_Jvk::ReSendApplicationReq request;
    request.set_corp_id(c.corp_id);
    request.set_gid(12345);
    Answer answer;
    core_->ReSendApplication(request, base::Bind(&OnCode, &answer));
    ASSERT_TRUE(Wait(answer));
    EXPECT_EQ(c.code, answer.code);
    EXPECT_EQ(c.code == 0, answer.text.empty());
    EXPECT_EQ(c.cmds, Commands());
    EXPECT_EQ(grand_test::kGid, Last<CPlx_Jvk::ReSendApplicationReq>(94).gid())
        << "the core's gid replaces the caller's";
  }
}

TEST_F(GrandAccountTest, SearchResults) {
  const std::vector<CPlx_Jvk::CorpBriefInfo> known = {Corp(4242, "a"), Corp(4343, "b")};
  const struct {
    bool with_captcha;
    const char* phone;
    const char* checkcode;
    Expected expected;
    std::vector<uint64_t> fresh;
  } cases[] = {
      {true, "13812345678", "", {0, 0, 1600}, {kFoundCorpId}},
      {true, "res=1", "", {0, 0, 1600}, {}},
      {true, "res=2", "", {38, 0, 1600}, {}},
      {true, "res=3", "", {43, 0, 1600}, {}},
      {true, "res=4", "", {40, 0, 1600}, {}},
      {true, "res=9", "", {0, 0, 1600}, {}},
      {false, "13812345678", "2468", {0, 0, 1700}, {kFoundCorpId}},
      {false, "13812345678", "1111", {7, 3, 1700}, {}},
      {false, "13812345678", "offline", {7, -800003, 1700}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.phone) + " " + c.checkcode);
    delegate_.events.clear();
    core_ = NewCore(LoggedInKeys(), CPlx_Jvk::CheckQrcodeData(), known);
    Answer answer;
    if (c.with_captcha)
      core_->SearchCorpGetCaptcha(Phone(c.phone), "", base::Bind(&OnCorps, &answer));
    else
      core_->SearchCorpList(Phone(c.phone), "", c.checkcode, base::Bind(&OnCorps, &answer));
    ASSERT_TRUE(Wait(answer));
    ExpectError(c.expected, answer.error);
    EXPECT_EQ(c.fresh, CorpIds(answer.corps)) << "only corporations new to the session";
    if (c.fresh.empty()) {
      EXPECT_TRUE(delegate_.events.empty());
      EXPECT_EQ(CorpIds(known), CorpIds(core_->corp_list())) << "a failed search keeps the list";
    } else {
      EXPECT_EQ(std::vector<std::string>{"corps"}, delegate_.events);
      EXPECT_EQ((std::vector<uint64_t>{4242, 4343, kFoundCorpId}), CorpIds(delegate_.corps));
      EXPECT_EQ(3u, core_->corp_list().size());
    }
    const auto sent = Last<CPlx_Jvk::SearchCorpListReq>(115);
    EXPECT_EQ(grand_test::kGid, sent.gid());
    EXPECT_EQ(c.with_captcha ? 1u : 0u, sent.icmd());
    EXPECT_EQ(!c.with_captcha, sent.has_checkcode());
  }
}

TEST_F(GrandAccountTest, SearchSendsThePhoneBeforeTheMailAndNeitherWhenEmpty) {
  core_ = NewCore(LoggedInKeys());
  const struct {
    const char* phone;
    const char* mail;
  } cases[] = {{"13812345678", "a@b.test"}, {"", "a@b.test"}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.phone) + "|" + c.mail);
    Answer answer;
    core_->SearchCorpList(Phone(c.phone), c.mail, "2468", base::Bind(&OnCorps, &answer));
    ASSERT_TRUE(Wait(answer));
    const auto sent = Last<CPlx_Jvk::SearchCorpListReq>(115);
    EXPECT_EQ(*c.phone != 0, sent.has_phone());
    EXPECT_EQ(*c.phone != 0, sent.has_internation_code());
    EXPECT_EQ(*c.phone == 0 && *c.mail != 0, sent.has_email());
  }
}

TEST_F(GrandAccountTest, RoomImageUpload) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath image = dir.GetPath().Append("room.png");
  ASSERT_EQ(4, base::WriteFile(image, "\x89PNG", 4));
  const base::FilePath refused = dir.GetPath().Append("refused.png");
  ASSERT_EQ(6, base::WriteFile(refused, "refuse", 6));
  core_ = NewCore(LoggedInKeys());

  Answer uploaded;
  core_->UploadImage(image.value(), base::Bind(&OnText, &uploaded));
  ASSERT_TRUE(Wait(uploaded));
  ExpectError({0, 0, 1800}, uploaded.error);
  EXPECT_EQ(0u, uploaded.text.find("https://stand-in.test/img/")) << uploaded.text;
  const auto sent = Last<conv_proto::AddImageReq>(1);
  EXPECT_EQ("\x89PNG", sent.image_data());
  EXPECT_EQ(0u, sent.imagesize());
  EXPECT_FALSE(sent.is_icon());
  EXPECT_TRUE(sent.never_expire());
  EXPECT_EQ(2u, sent.check_spam_type());

  Answer server_refused;
  core_->UploadImage(refused.value(), base::Bind(&OnText, &server_refused));
  ASSERT_TRUE(Wait(server_refused));
  ExpectError({26, -30001, 1800}, server_refused.error);
  EXPECT_EQ("", server_refused.text);

  // A file that cannot be read fails here: no empty image goes out.
  const size_t sent_before = Commands().size();
  Answer unreadable;
  core_->UploadImage(dir.GetPath().Append("missing.png").value(),
                     base::Bind(&OnText, &unreadable));
  ASSERT_TRUE(Wait(unreadable));
  ExpectError({26, 0, 1800}, unreadable.error);
  EXPECT_EQ("", unreadable.text);
  EXPECT_EQ(sent_before, Commands().size());
}

TEST_F(GrandAccountTest, CreationResults) {
  const struct {
    const char* name;
    Expected expected;
    std::vector<std::string> events;
    size_t recommended;
  } cases[] = {
      {"New Corp", {0, 0, 2000}, {"login", "add-corps"}, 0},
      {"recomm", {0, 0, 2000}, {}, 2},
      {"-13000001", {53, -13000001, 2000}, {}, 0},
      {"-1800006", {110, -1800006, 2000}, {}, 0},
      {"-1000013", {110, -1000013, 2000}, {}, 0},
      {"-1", {26, -1, 2000}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_.events.clear();
    core_ = NewCore(LoggedInKeys(), CPlx_Jvk::CheckQrcodeData(), {Corp(4242, "a")});
    CPlx_Jvk::CreateRealCorpReq request;
    request.set_corp_name(c.name);
    request.set_personal_work_type(3);
    request.set_region("region");
    Answer answer;
    core_->CreateRealCorp(request, base::Bind(&OnCreated, &answer));
    ASSERT_TRUE(Wait(answer));
    ExpectError(c.expected, answer.error);
    EXPECT_EQ(c.events, delegate_.events);
    EXPECT_EQ(c.recommended, answer.recommended.size());
    const bool created = !c.events.empty();
    EXPECT_EQ(created ? 2u : 1u, core_->corp_list().size());
    EXPECT_EQ(c.expected.type == 0 ? kCreatedCorpId : 0u, answer.corp.corpid());
    const auto sent = Last<CPlx_Jvk::CreateRealCorpReq>(3006);
    EXPECT_EQ(grand_test::kGid, sent.gid());
    EXPECT_EQ("region", sent.region());
    EXPECT_EQ(3u, sent.personal_work_type());
  }
}

TEST_F(GrandAccountTest, InvitedCorporationReplacesItsEntryOrBecomesTheList) {
  core_ = NewCore(LoggedInKeys(), CPlx_Jvk::CheckQrcodeData(),
                  {Corp(4242, "a"), Corp(4343, "b"), Corp(4444, "c")});
  CPlx_Jvk::InitInviteCorpReq request;
  request.set_corpid(4343);
  request.set_name("renamed");
  request.set_mail("owner@corp.test");
  Answer answer;
  core_->InitInviteCorp(request, base::Bind(&OnCorp, &answer));
  ASSERT_TRUE(Wait(answer));
  ExpectError({0, 0, 2100}, answer.error);
  EXPECT_EQ((std::vector<std::string>{"login", "corps"}), delegate_.events);
  EXPECT_EQ((std::vector<uint64_t>{4242, 4343, 4444}), CorpIds(delegate_.corps));
  EXPECT_EQ("renamed", delegate_.corps[1].corp_name());
  EXPECT_EQ("a", delegate_.corps[0].corp_name());
  const auto sent = Last<CPlx_Jvk::InitInviteCorpReq>(3007);
  EXPECT_FALSE(sent.has_mail());
  EXPECT_EQ(static_cast<int64_t>(grand_test::kGid), sent.gid());

  delegate_.events.clear();
  request.set_corpid(5000);
  Answer other;
  core_->InitInviteCorp(request, base::Bind(&OnCorp, &other));
  ASSERT_TRUE(Wait(other));
  EXPECT_EQ((std::vector<uint64_t>{5000}), CorpIds(core_->corp_list()));

  delegate_.events.clear();
  request.set_name("refuse");
  Answer refused;
  core_->InitInviteCorp(request, base::Bind(&OnCorp, &refused));
  ASSERT_TRUE(Wait(refused));
  ExpectError({26, -1, 2100}, refused.error);
  EXPECT_TRUE(delegate_.events.empty());
}

TEST_F(GrandAccountTest, RecommendedColleaguesAndUserStatus) {
  core_ = NewCore(LoggedInKeys());
  CPlx_Jvk::CheckRecommendCorpStaffInfoReq staff_request;
  staff_request.set_corp_name("New Corp");
  Answer staff;
  core_->CheckRecommendCorpStaffInfo(staff_request, base::Bind(&OnStaff, &staff));
  ASSERT_TRUE(Wait(staff));
  ExpectError({0, 0, 0}, staff.error);
  ASSERT_EQ(1, staff.staff.recomm_vidinfo_list_size());
  EXPECT_EQ("New Corp", Last<CPlx_Jvk::CheckRecommendCorpStaffInfoReq>(3014).corp_name());

  const struct {
    bool quit;
    uint64_t vid;
    Expected expected;
    bool flag;
  } cases[] = {
      {false, 1, {0, 0, 0}, true},
      {false, 3, {0, 0, 0}, false},
      {false, 2, {26, -1, 0}, false},
      {true, 1, {0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.vid) + (c.quit ? " quit" : ""));
    Answer answer;
    if (c.quit)
      core_->ReportQuitCheckUserPass(c.vid, base::Bind(&OnFlag, &answer));
    else
      core_->CheckUserPassStatus(c.vid, base::Bind(&OnFlag, &answer));
    ASSERT_TRUE(Wait(answer));
    ExpectError(c.expected, answer.error);
    EXPECT_EQ(c.flag, answer.flag);
    const auto sent = Last<CPlx_Jvk::CheckUserPassReq>(3008);
    EXPECT_EQ(c.vid, sent.vid());
    EXPECT_EQ(c.quit, sent.has_cmd());
    EXPECT_EQ(c.quit ? 2u : 0u, sent.cmd());
    EXPECT_FALSE(sent.has_custom_check_status());
  }
}

TEST_F(GrandAccountTest, OAuth2AddressCheckCodes) {
  core_ = NewCore(LoggedInKeys());
  const struct {
    const char* url;
    const char* last_url;
    int32_t code;
    const char* redirect;
  } cases[] = {
      {"https://a.test/x", "", 0, "https://a.test/x?code=stand-in"},
      {"https://a.test/y", "https://a.test/prev", 0, "https://a.test/y?code=stand-in"},
      {"refused", "", 1100, ""},
      {"bad", "", 800, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Answer answer;
    core_->CheckOAuth2URL(42, c.url, c.last_url, base::Bind(&OnOAuth, &answer));
    ASSERT_TRUE(Wait(answer));
    EXPECT_EQ(c.code, answer.code);
    EXPECT_EQ(c.redirect, answer.oauth.redirecturl());
    const auto sent = Last<CPlx_Jvk::CheckOAuthReq>(196);
    EXPECT_EQ(c.url, sent.url());
    EXPECT_EQ(42u, sent.vid());
    EXPECT_EQ(*c.last_url != 0, sent.has_last_url()) << "an empty last address is left off";
    EXPECT_EQ(core_->keys().deviceid(), sent.deviceid());
    EXPECT_FALSE(sent.has_url_sender_vid());
  }
}

// ---- contracts and confirmations ---------------------------------------------------------

TEST_F(GrandAccountTest, AgreedContractsOfTheHomeCountryNeedNoRequest) {
  core_ = NewCore(LoggedInKeys());
  for (const char* code : {"86", ""}) {
    SCOPED_TRACE(code);
    Answer answer;
    core_->FetchAgreedContract(code, base::Bind(&OnContracts, &answer));
    ASSERT_TRUE(Wait(answer));
    ExpectError({0, 0, 0}, answer.error);
    EXPECT_TRUE(answer.contracts.empty());
  }
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(delegate_.events.empty());

  for (const char* code : {"086", "8", "852"}) {
    SCOPED_TRACE(code);
    delegate_.events.clear();
    Answer answer;
    core_->FetchAgreedContract(code, base::Bind(&OnContracts, &answer));
    ASSERT_TRUE(Wait(answer));
    ExpectError({0, 0, 0}, answer.error);
    EXPECT_EQ(2u, answer.contracts.size());
    EXPECT_EQ(std::vector<std::string>{"contracts"}, delegate_.events);
    protocol::test::CgiServerPeer::Seen seen;
    const auto sent = Last<CPlx_Jvk::OprateNationalContractReq>(609, &seen);
    EXPECT_EQ("unkey", seen.cgi);
    EXPECT_EQ(std::to_string(grand_test::kGid), seen.head["vid"]) << "the gid goes as vid";
    EXPECT_EQ(1u, sent.opr_type());
    EXPECT_EQ(code, sent.nation_code());
    EXPECT_FALSE(sent.has_b_agree());
  }

  delegate_.events.clear();
  Answer refused;
  core_->FetchAgreedContract("refuse", base::Bind(&OnContracts, &refused));
  ASSERT_TRUE(Wait(refused));
  ExpectError({26, -1, 0}, refused.error);
  EXPECT_TRUE(refused.contracts.empty());
  EXPECT_TRUE(delegate_.events.empty()) << "a failure never touches the stored contracts";
}

TEST_F(GrandAccountTest, AgreementStoresTheRequestsContractsAndGetStoresNothing) {
  core_ = NewCore(LoggedInKeys());
  CPlx_Jvk::OprateNationalContractReq request;
  request.set_opr_type(2);
  request.set_nation_code("852");
  request.set_b_agree(true);
  request.add_contract_info()->set_contract_name("what-the-user-saw");
  Answer agreed;
  core_->AgreeNationalContract(request, base::Bind(&OnError, &agreed));
  ASSERT_TRUE(Wait(agreed));
  ExpectError({0, 0, 0}, agreed.error);
  EXPECT_EQ(std::vector<std::string>{"contracts"}, delegate_.events);
  ASSERT_EQ(1u, delegate_.contracts.size());
  EXPECT_EQ("what-the-user-saw", delegate_.contracts[0].contract_name());

  delegate_.events.clear();
  request.set_opr_type(3);
  Answer got;
  core_->GetNationalContract(request, base::Bind(&OnContracts, &got));
  ASSERT_TRUE(Wait(got));
  EXPECT_EQ(2u, got.contracts.size());
  EXPECT_EQ(3u, Last<CPlx_Jvk::OprateNationalContractReq>(609).opr_type());
  EXPECT_TRUE(delegate_.events.empty());

  request.set_nation_code("refuse");
  Answer refused;
  core_->AgreeNationalContract(request, base::Bind(&OnError, &refused));
  ASSERT_TRUE(Wait(refused));
  ExpectError({26, -1, 0}, refused.error);
  EXPECT_TRUE(delegate_.events.empty());
}

TEST_F(GrandAccountTest, SocConfirmationClearsTheFlagAtOnce) {
  lumora::GrandLoginKeys keys = LoggedInKeys();
  keys.set_b_need_pop_soc(true);
  core_ = NewCore(keys);
  Answer answer;
  core_->ConfirmSoc(base::Bind(&OnError, &answer));
  EXPECT_FALSE(core_->keys().b_need_pop_soc()) << "before the answer";
  EXPECT_TRUE(core_->keys().has_b_need_pop_soc());
  ASSERT_TRUE(Wait(answer));
  ExpectError({0, 0, 2400}, answer.error);

  Answer changed;
  core_->CorvaneChangeCorpToOAHcv(base::Bind(&OnError, &changed));
  ASSERT_TRUE(Wait(changed));
  ExpectError({0, 0, 0}, changed.error);
  EXPECT_EQ((std::vector<int>{241, 3009}), Commands());
}

TEST_F(GrandAccountTest, PhoneNumbersStayMaskedInTheLog) {
  constexpr char kNumber[] = "13899887766";
  const logging::LogSeverity level = logging::GetMinLogLevel();
  logging::SetMinLogLevel(logging::LOG_INFO);
  ScopedLogCapture log;
  core_ = NewCore(LoggedInKeys());
  Answer captcha;
  core_->SearchCorpGetCaptcha(Phone(kNumber), "mail@corp.test", base::Bind(&OnCorps, &captcha));
  ASSERT_TRUE(Wait(captcha));
  Answer search;
  core_->SearchCorpList(Phone(kNumber), "mail@corp.test", "2468", base::Bind(&OnCorps, &search));
  ASSERT_TRUE(Wait(search));
  logging::SetMinLogLevel(level);
  for (const ScopedLogCapture::Line& line : log.lines()) {
    EXPECT_EQ(std::string::npos, line.message.find(kNumber)) << line.message;
    EXPECT_EQ(std::string::npos, line.message.find("mail@corp.test")) << line.message;
  }
  EXPECT_TRUE(log.Contains(logging::LOG_INFO,
                           "GrandSessionCore SearchCorpGetCaptcha start! phone: *****887766"));
}

}  // namespace
}  // namespace grand_session_core_account_unittest
