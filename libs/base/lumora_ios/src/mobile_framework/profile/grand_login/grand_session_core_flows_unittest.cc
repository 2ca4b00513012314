// The grand session core's phone, automatic, consumer-messenger,
// fresh-user and corporation-verification flows against the stand-in CGI
// server (tools/cgi_server/grand_login_periphery_cgis.py names the answers
// each request picks).

#include "profile/grand_login/grand_session_core.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/md5.h"
#include "base/path_service.h"
#include "common/notification/notification_service_impl.h"
#include "common/test/log_capture_test_util.h"
#include "login/im_login/login_session.h"
#include "login/im_login/login_session_core.h"
#include "login/im_login/login_session_delegate.h"
#include "login/login_util.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/grand_login_test_util.h"
#include "profile/grand_login/grand_session.h"
#include "protocol/protobuf_src/corpinfo.pb.h"
#include "setting/proto/allconfig.pb.h"

namespace grand_session_core_flows_unittest {
namespace {

using grand_test::GrandServerTest;

constexpr char kCaptcha[] = "2468";
constexpr uint64_t kOtherGid = 9001;

// Every delegate call, in order, with what the flows look at.
class EventDelegate final : public GrandSessionDelegate {
 public:
  // Tests compare these tags as ordered lists, for example {"tgt-login", "keys", "login",
  // "corps"}, so a missing, extra or swapped delegate call shows up as a mismatch.
  void OnGetLoginKeysCompleted(const lumora::GrandLoginKeys&) override { events.push_back("keys"); }
  void OnLoginKeysUpdated(const lumora::GrandLoginKeys&) override {
    events.push_back("keys-updated");
  }
  void OnLoginCompleted(const lumora::GrandLoginKeys&, const CPlx_Jvk::HcvInfo&) override {
    events.push_back("login");
  }
  // Copies the keys and profile as they were at this event, so a test can look at the ticket's
  // flags whatever the later login steps do to the core's own keys.
  void OnTgtLoginCompleted(const CPlx_Jvk::HcvInfo& hcv,
                           const lumora::GrandLoginKeys& keys) override {
    events.push_back("tgt-login");
    tgt_keys = keys;
    tgt_hcv = hcv;
  }
  // Replaces the last list instead of appending to it. A test can therefore fill corps with dummy
  // entries first and tell an empty list that was delivered from one that never came.
  void OnGetCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& c) override {
    events.push_back("corps");
    corps = c;
  }
  // Stored apart from corps, so that an addition is not mistaken for a full list.
  void OnAddCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& c) override {
    events.push_back("add-corps");
    added = c;
  }
  void OnGetMobileCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>&) override {
    events.push_back("mobile-list");
  }
  void OnKickout() override { events.push_back("kickout"); }
  // One call reports both outcomes: the flag only picks the tag, and the profile is stored either
  // way.
  void OnBindHcvCompleted(bool is_bind, const CPlx_Jvk::HcvInfo& hcv) override {
    events.push_back(is_bind ? "bound" : "unbound");
    bound_hcv = hcv;
  }
  void OnGotCanCreateCorpFlag(bool can) override {
    events.push_back(can ? "can-create" : "cannot-create");
  }
  void OnGetRoomRecommendCorp(const CPlx_Jvk::VirtualRecommCorpVidInfo&) override {
    events.push_back("recommended");
  }
  void OnSaveQRScanData(const CPlx_Jvk::CheckQrcodeData&) override { events.push_back("qr"); }
  // Writes the two flags as digits, expired first. With both false the event reads "hcv-state:00",
  // which is what the messenger and binding tables expect.
  void OnUpdateHcvState(bool expired, bool refresh) override {
    events.push_back(std::string("hcv-state:") + (expired ? "1" : "0") + (refresh ? "1" : "0"));
  }
  void OnNeedGetMobileCorpList(const CPlx_Jvk::PhoneItem&) override {
    events.push_back("need-mobile-list");
  }
  void OnGetToBeConfirmedCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>&) override {
    events.push_back("to-confirm");
  }
  // Keeps the codes as well as the tag, because the "region" login checks the list itself.
  void OnGetCountryCodeList(const std::vector<std::string>& codes) override {
    events.push_back("country-codes");
    country_codes = codes;
  }
  void OnGetAgreedContracts(const std::vector<CPlx_Jvk::ContractInfo>&) override {
    events.push_back("contracts");
  }

  // Grows until a test clears it. The delegate outlives the cores a test makes, so events of one
  // table row would otherwise be compared with the next row's list.
  std::vector<std::string> events;
  lumora::GrandLoginKeys tgt_keys;
  CPlx_Jvk::HcvInfo tgt_hcv;
  CPlx_Jvk::HcvInfo bound_hcv;
  std::vector<CPlx_Jvk::CorpBriefInfo> corps;
  std::vector<CPlx_Jvk::CorpBriefInfo> added;
  std::vector<std::string> country_codes;
  // Declared last and so destroyed first: cores are given weak pointers to the delegate, and these
  // turn null before the recorded fields go.
  base::WeakPtrFactory<GrandSessionDelegate> weak{this};
};

// What a completion callback delivered. The count of calls doubles as the "has answered" flag for
// Wait and as the check that an answer came exactly once. Tests keep it on the stack and bind its
// raw address, so it has to stay in scope until the answer came or can no longer come.
struct Answer {
  int calls = 0;
  AuthError error;
  // Set through RecordVid; the failing automatic logins report 0 here.
  uint64_t vid = 0;
  // Set through RecordReBind only, as the rebinding callback is the one that carries the reply.
  CPlx_Jvk::BindHcvRsp reply;
};

// Counts instead of setting a flag, so a callback run twice shows as 2. In base::Bind(&Record,
// &answer) the pointer is bound up front, and the core supplies the error when it runs the
// callback.
void Record(Answer* answer, const AuthError& error) {
  ++answer->calls;
  answer->error = error;
}

// For AutoLogin, whose callback carries a vid beside the error.
void RecordVid(Answer* answer, const AuthError& error, uint64_t vid) {
  ++answer->calls;
  answer->error = error;
  answer->vid = vid;
}

// For ReBindHcv, which passes the server's reply on to its caller. The copy lets the test read it
// after the callback has returned.
void RecordReBind(Answer* answer, const AuthError& error, const CPlx_Jvk::BindHcvRsp& reply) {
  ++answer->calls;
  answer->error = error;
  answer->reply = reply;
}

CPlx_Jvk::PhoneItem Phone(const std::string& number, const std::string& code = "86") {
  CPlx_Jvk::PhoneItem phone;
  phone.set_international_code(code);
  phone.set_phone_number(number);
  return phone;
}

// A grand account logged in with its session keys: "key" tasks go at once.
lumora::GrandLoginKeys LoggedInKeys(uint64_t gid = grand_test::kGid) {
  lumora::GrandLoginKeys keys = grand_test::TicketKeys();
  // Passing 0 keeps the session keys but leaves the account without a gid, which the QR-code case
  // of the binding test needs.
  keys.set_gid(gid);
  keys.set_sk2(grand_test::kSk2);
  keys.set_hkey(grand_test::kHkey);
  keys.set_vid_token("vt");
  return keys;
}

// Lower-case hex, two digits a byte, high half first: the byte 0xAF becomes "af". Reading each
// byte as unsigned char matters, since a signed char of 0x80 or more would give a negative index
// into kDigits. Tests need this because the request head carries the device id in hex while the
// keys and the request bodies carry it as it is.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// The parts of an AuthError that a table row pins down, in the order {type, code, stage}: {26,
// -20010, 200} expects type 26, code -20010 and stage 200. It stays a plain aggregate so that rows
// can write it inline.
struct Expected {
  int32_t type;
  int32_t code;
  int32_t stage;
};

// Compares part by part, so a failure names the one that differs, and does not stop the test, so
// the rest of the row is still checked.
void ExpectError(const Expected& expected, const AuthError& error) {
  EXPECT_EQ(expected.type, error.type);
  EXPECT_EQ(expected.code, error.code);
  EXPECT_EQ(expected.stage, error.stage);
}

// Gives each test its own notification service, device id folder and automatic login plan, and
// holds the delegate and core that the helpers work on. The order of setup and teardown matters,
// because a core uses the dispatcher, the service and the device id.
class GrandFlowsTest : public GrandServerTest {
 protected:
  void SetUp() override {
    GrandServerTest::SetUp();
    // Nothing below makes sense if the base fixture did not start. overridden_ then stays false,
    // and TearDown undoes only what was done.
    if (!started_)
      return;
    // In place before the first core is made and removed only after the last one is gone.
    bus_.reset(new content::NotificationServiceImpl());
    // The device id lives in a folder of the test.
    ASSERT_TRUE(app_data_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(base::DIR_APP_DATA, app_data_.GetPath()));
    // Set only once the override exists. The ASSERTs above leave SetUp early on failure, and
    // TearDown must not remove an override that was never made.
    overridden_ = true;
    LoginUtil::ResetDeviceIdForTesting();
    // Gives tests the same starting plan; AutomaticLoginResults switches to others on its way.
    SetAutoLoginPlan("ok");
  }
  void TearDown() override {
    // The core goes first, while the server, the dispatcher and the notification service are still
    // there. The service goes only after the base class has taken down its part.
    core_ = nullptr;
    GrandServerTest::TearDown();
    bus_.reset();
    if (overridden_) {
      // Drops the device id of the temporary folder along with the override, so that it is not
      // carried into the next test.
      LoginUtil::ResetDeviceIdForTesting();
      base::PathService::RemoveOverride(base::DIR_APP_DATA);
    }
  }

  // Builds a small JSON command for the "unkey" handler: the plan "vid0" is sent as {"cmd": 3012,
  // "plan": "vid0"}. The text is pasted in without escaping, so a plan must contain no quotes or
  // backslashes. The ASSERT returns from this helper only; the calling test goes on.
  void SetAutoLoginPlan(const std::string& plan) {
    ASSERT_TRUE(server_.ControlHandler("unkey", R"({"cmd": 3012, "plan": ")" + plan + "\"}"))
        << server_.last_error();
  }

  // The core starts with an empty profile and an empty corporation list, so whatever appears there
  // later came from the flow under test. The caller has to keep the returned reference: letting go
  // of the last one deletes the core at once, even with a request in flight, and the waiting
  // callback is then not run.
  scoped_refptr<GrandSessionCore> NewCore(
      const lumora::GrandLoginKeys& keys,
      const CPlx_Jvk::CheckQrcodeData& qr = CPlx_Jvk::CheckQrcodeData()) {
    scoped_refptr<GrandSessionCore> core = new GrandSessionCore(
        keys, CPlx_Jvk::HcvInfo(), qr, CPlx_Jvk::CorpInfoList(), delegate_.weak.GetWeakPtr());
    // Done before any flow starts, so that the first request already goes through the fixture's
    // dispatcher.
    core->dispatcher()->SetGlobalHttpDispatcher(dispatcher());
    return core;
  }

  // Until |answer| is called, then whatever was posted with it.
  bool Wait(const Answer& answer) {
    const bool answered = PumpUntil([&] { return answer.calls > 0; });
    // Delegate events and follow-up tasks may be posted along with the answer. Without this idle
    // run a test could compare its event list before they have arrived.
    base::RunLoop().RunUntilIdle();
    return answered;
  }

  // The request of command |cmd| last read by the stand-in.
  template <typename Message>
  Message Last(int cmd, protocol::test::CgiServerPeer::Seen* seen_out = nullptr) {
    // Walks through all the requests and overwrites the result on each match, so the last one
    // wins. If none has the command, an empty message comes back and seen_out is left alone
    // without any failure here; the caller's field checks have to notice it.
    Message message;
    for (const auto& seen : server_.Requests()) {
      auto found = seen.head.find("cmd");
      // The command is text in the request head, 86 being "86", and a request without one is
      // passed over.
      if (found != seen.head.end() && found->second == std::to_string(cmd)) {
        message.Clear();
        EXPECT_TRUE(message.ParseFromString(seen.plain));
        if (seen_out)
          *seen_out = seen;
      }
    }
    return message;
  }

  // A phone login of a fresh core: the stand-in learns this device.
  void PhoneLogin() {
    core_ = NewCore(lumora::GrandLoginKeys());
    Answer answer;
    core_->LoginByCheckCaptcha(Phone("13812345678"), kCaptcha, false,
                               base::Bind(&Record, &answer));
    ASSERT_TRUE(Wait(answer));
    ASSERT_EQ(0, answer.error.type);
  }

  std::unique_ptr<content::NotificationServiceImpl> bus_;
  // Deletes the folder when the fixture is destroyed, which is after TearDown has removed the
  // override pointing to it.
  base::ScopedTempDir app_data_;
  bool overridden_ = false;
  EventDelegate delegate_;
  // Assigning the next row's core lets go of the previous one, so an answer still on its way to
  // the old core cannot disturb the new row.
  scoped_refptr<GrandSessionCore> core_;
};

// ---- phone login with a captcha ----------------------------------------------

TEST_F(GrandFlowsTest, CaptchaRequestForAVisitor) {
  // Even the ordinary number ends in a nonzero type, {38, 38, 200}, so a caller cannot wait for
  // type 0 here. A refusal keeps the server's code, -20010, under type 26.
  const struct {
    const char* phone;
    Expected expected;
  } cases[] = {
      {"13812345678", {38, 38, 200}},
      {"refused", {26, -20010, 200}},
  };
  // One core serves both rows: a captcha request leaves the login state alone, so the second row
  // starts where the first did.
  core_ = NewCore(lumora::GrandLoginKeys());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phone);
    Answer answer;
    core_->GetCaptchaForVisitor(Phone(c.phone, "852"), base::Bind(&Record, &answer));
    ASSERT_TRUE(Wait(answer));
    EXPECT_EQ(1, answer.calls);
    ExpectError(c.expected, answer.error);
    EXPECT_EQ(GrandSessionCore::LOGIN_NO_TICKET, core_->login_state()) << "no state change";
    protocol::test::CgiServerPeer::Seen seen;
    const auto sent = Last<CPlx_Jvk::CheckMobileReq>(107, &seen);
    EXPECT_EQ(c.phone, sent.mobile());
    EXPECT_EQ("852", sent.internation_code());
    EXPECT_TRUE(sent.needsendcode());
    // A visitor has no session keys yet, so the request goes by "unkey" and not by "key".
    EXPECT_EQ("unkey", seen.cgi);
    EXPECT_EQ(Hex(core_->keys().deviceid()), seen.head["deviceid"]) << "the device's own id";
    // Both ways of saying "no account" pass: no vid entry in the head, or a vid of "0".
    EXPECT_TRUE(seen.head.count("vid") == 0 || seen.head["vid"] == "0") << "no account yet";
  }
  EXPECT_TRUE(delegate_.events.empty());

  // A second request before the first answer takes the caller's place.
  Answer first;
  Answer second;
  core_->GetCaptchaForVisitor(Phone("13812345678"), base::Bind(&Record, &first));
  core_->GetCaptchaForVisitor(Phone("13812345678"), base::Bind(&Record, &second));
  ASSERT_TRUE(PumpUntil([&] {
    const std::vector<int> cmds = Commands();
    // Two requests of command 107 came from the loop and two from here, hence 4. Counting them
    // shows that the first request was really sent and that only its caller was replaced.
    return std::count(cmds.begin(), cmds.end(), 107) == 4 && second.calls > 0;
  }));
  base::RunLoop().RunUntilIdle();
  // The replaced caller is dropped silently: it hears neither an answer nor an error.
  EXPECT_EQ(0, first.calls);
  EXPECT_EQ(1, second.calls);
}

// A core that says when it is deleted.
class DeletionWatchedCore final : public GrandSessionCore {
 public:
  // The flag must outlive the core, because the destructor writes through the pointer.
  DeletionWatchedCore(const lumora::GrandLoginKeys& keys,
                      base::WeakPtr<GrandSessionDelegate> delegate,
                      bool* deleted)
      : GrandSessionCore(keys, CPlx_Jvk::HcvInfo(), CPlx_Jvk::CheckQrcodeData(),
                         CPlx_Jvk::CorpInfoList(), delegate),
        deleted_(deleted) {}

 private:
  ~DeletionWatchedCore() override { *deleted_ = true; }
  bool* deleted_;
};

// The account's shared dispatcher, saying when it is deleted.
class DeletionWatchedDispatcher final : public network::HttpCgiTaskDispatcher {
 public:
  // The flag turns true when the last reference goes, whether the test held it or a transfer still
  // in flight did. Comparing it before and after the release tells the two apart.
  explicit DeletionWatchedDispatcher(bool* deleted)
      : HttpCgiTaskDispatcher(false, "grand_session", false, 1), deleted_(deleted) {}

 private:
  ~DeletionWatchedDispatcher() override { *deleted_ = true; }
  bool* deleted_;
};

// The core is let go while the stand-in holds its request's answer: it
// goes at once. The account's dispatcher, let go in turn without a close,
// carries the transfer to its end and goes then; the answer reaches no
// one. Without keys, under the session keys (the
// request's key provider is the core), and on the core's own dispatcher.
TEST_F(GrandFlowsTest, ACoreLetGoWithARequestInFlightGoesAtOnce) {
  // Two things vary. Session keys decide which call is made and by which CGI it goes, and the
  // shared flag decides whether the core gets the watched dispatcher or has to use its own.
  const struct {
    const char* what;
    const char* cgi;
    bool logged_in;
    bool shared;
  } cases[] = {
      {"a visitor's captcha", "unkey", false, true},
      {"a binding under the session keys", "key", true, true},
      {"a binding on the core's own dispatcher", "key", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the earlier rows' requests. The third row waits for a "key" request just as the
    // second does, and would otherwise find the old one at once.
    ASSERT_TRUE(server_.Reset());
    // The answer is held until Release, so the core is certain to go before it arrives, whatever
    // the timing.
    ASSERT_TRUE(server_.AddFaults(c.cgi, R"([{"hold": true}])")) << server_.last_error();
    bool core_deleted = false;
    bool shared_deleted = false;
    scoped_refptr<network::HttpCgiTaskDispatcher> shared;
    if (c.shared)
      shared = new DeletionWatchedDispatcher(&shared_deleted);
    scoped_refptr<GrandSessionCore> core = new DeletionWatchedCore(
        c.logged_in ? LoggedInKeys() : lumora::GrandLoginKeys(), delegate_.weak.GetWeakPtr(),
        &core_deleted);
    // A null shared dispatcher, as in the third row, leaves the core with its own.
    core->dispatcher()->SetGlobalHttpDispatcher(shared);
    Answer answer;
    if (c.logged_in)
      core->BindHcv("wx-app", "fresh-code", base::Bind(&Record, &answer));
    else
      core->GetCaptchaForVisitor(Phone("13812345678"), base::Bind(&Record, &answer));
    // The core may be dropped only once the request has arrived. Any earlier, and the checks below
    // could pass with no transfer in flight at all.
    ASSERT_TRUE(PumpUntil([&] {
      for (const auto& seen : server_.Requests()) {
        if (seen.cgi == c.cgi)
          return true;
      }
      return false;
    })) << "the request did not reach the stand-in";
    if (c.shared) {
      ASSERT_EQ(1u, shared->busy_count());
    }

    // The test's last reference. No message loop runs before the next check, so the deletion has
    // to happen right here; a request or callback holding the core would leave the flag false.
    core = nullptr;
    EXPECT_TRUE(core_deleted) << "its request in flight kept the core";
    // Let go without a close, the account's dispatcher carries the
    // transfer to its end and goes with it; nothing of the core holds it.
    shared = nullptr;
    // The unanswered transfer must still be holding the dispatcher. In the third row no watched
    // dispatcher exists, so the flag is false in any case.
    EXPECT_FALSE(shared_deleted) << "the transfer was cut short";
    base::RunLoop().RunUntilIdle();
    ASSERT_TRUE(server_.Release());
    if (c.shared) {
      EXPECT_TRUE(PumpUntil([&] { return shared_deleted; })) << "the dispatcher outlived its transfer";
    }
    // The core's own dispatcher too, whichever carried the transfer.
    EXPECT_TRUE(PumpUntil([] { return network::HttpCgiTaskDispatcher::HeldByRequestsForTesting() == 0; }))
        << "a dispatcher outlived its transfer";
    // Gives an answer posted late one more chance to be counted before the check.
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(0, answer.calls) << "an answer after the core went reached its caller";
  }
}

// A callback of any signature that only counts its calls.
template <typename... Params>
base::Callback<void(Params...)> CountCalls(int* calls) {
  // The lambda captures nothing, as base::Bind expects, so the counter goes in as a bound
  // argument. Params have to match the flow's callback type, which is why the rows below spell
  // them out; CountCalls<>(calls) makes a callback without arguments.
  return base::Bind([](int* n, Params...) { ++*n; }, calls);
}

// Every other flow that sends a request of its own: its completion holds
// the core weakly too. The core is let go while the stand-in holds the
// request's answer: it goes at once, the late answer reaches neither the
// caller nor the delegate, and the requests of the flow end with it.
TEST_F(GrandFlowsTest, EveryFlowsCoreLetGoWithItsRequestInFlightGoesAtOnce) {
  // The upload row needs a file that can be read. Its content is just the three letters "png",
  // since the answer never gets used.
  const std::string image = app_data_.GetPath().Append("room.png").value();
  ASSERT_TRUE(base::WriteFile(base::FilePath(image), "png", 3) == 3);
  using Start = std::function<void(GrandSessionCore*, int*)>;
  using Error = const AuthError&;
  // Each row gives the CGI its request is expected on and whether the core starts with session
  // keys. A flow added here needs both to match what it really sends, or the wait for the request
  // fails before the core is ever dropped.
  const struct {
    const char* what;
    const char* cgi;
    bool logged_in;
    Start start;
  } cases[] = {
      {"a visitor's login by captcha", "unkey", false,
       [](GrandSessionCore* core, int* calls) {
         // Any captcha that is not empty will do: an empty one is refused before a request is
         // sent, and the row would then wait in vain.
         core->LoginByCheckCaptcha(Phone("13812345678"), "123456", false, CountCalls<Error>(calls));
       }},
      {"an automatic login", "unkey", true,
       [](GrandSessionCore* core, int* calls) { core->AutoLogin(CountCalls<Error, uint64_t>(calls)); }},
      {"a consumer-messenger login", "unkey", false,
       [](GrandSessionCore* core, int* calls) {
         core->RequestTgt("wx-app", "code", false, CountCalls<Error>(calls));
       }},
      {"the login of this app by a one-time code", "unkey", false,
       [](GrandSessionCore* core, int* calls) {
         core->LoginBySoloAuthInfo("vcode", "code", CountCalls<Error, uint64_t>(calls));
       }},
      {"the one-time code of an app", "unkey", true,
       [](GrandSessionCore* core, int* calls) {
         core->GetSoloAppAuthInfo(1, CountCalls<Error, const CPlx_Jvk::SlaveAppGetAuthInfoRsp&>(calls));
       }},
      {"the agreed contracts", "unkey", false,
       [](GrandSessionCore* core, int* calls) {
         core->FetchAgreedContract("852", CountCalls<Error, const std::vector<CPlx_Jvk::ContractInfo>&>(calls));
       }},
      {"a national contract", "unkey", false,
       [](GrandSessionCore* core, int* calls) {
         core->GetNationalContract(CPlx_Jvk::OprateNationalContractReq(),
                                   CountCalls<Error, const std::vector<CPlx_Jvk::ContractInfo>&>(calls));
       }},
      {"an agreement to a contract", "unkey", false,
       [](GrandSessionCore* core, int* calls) {
         core->AgreeNationalContract(CPlx_Jvk::OprateNationalContractReq(), CountCalls<Error>(calls));
       }},
      {"a login QR code", "unkey", false,
       [](GrandSessionCore* core, int* calls) {
         core->GetLoginQrCode(0, CountCalls<Error, const std::string&>(calls));
       }},
      {"the check of a login QR code", "unkey", false,
       [](GrandSessionCore* core, int* calls) {
         core->CheckQrCodeLogin(CountCalls<Error, const CPlx_Jvk::CheckQrcodeData&>(calls));
       }},
      {"a meeting device's QR code", "unkey", false,
       [](GrandSessionCore* core, int* calls) {
         core->GetDeviceQRCode(0, "sn", "secret", CountCalls<Error, const std::string&>(calls));
       }},
      {"the check of a meeting device's QR code", "unkey", false,
       [](GrandSessionCore* core, int* calls) {
         core->CheckDeviceQRCodeStatus(CountCalls<Error, const CPlx_Jvk::CheckQrcodeData&>(calls));
       }},
      {"the grand keys of a ticket", "unkey", true,
       [](GrandSessionCore* core, int* calls) { core->LoginWithGrandTicket(CountCalls<Error>(calls)); }},
      {"the corporation list of a login", "key", true,
       [](GrandSessionCore* core, int* calls) { core->LoginFromCorpList(CountCalls<Error>(calls)); }},
      {"a refresh of the corporation list", "key", true,
       [](GrandSessionCore* core, int* calls) { core->RefreshCorpList(CountCalls<>(calls)); }},
      {"a captcha through the corporation list", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->GetCaptcha(Phone("13812345678"), "", CountCalls<Error>(calls));
       }},
      {"a captcha check through the corporation list", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->CheckCaptcha(Phone("13812345678"), "", "123456", CountCalls<Error>(calls));
       }},
      {"the corporations of a phone number", "key", true,
       [](GrandSessionCore* core, int*) { core->GetMobileCorpList(Phone("13812345678")); }},
      {"a rebinding", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->ReBindHcv(CPlx_Jvk::BindHcvReq(), CountCalls<Error, const CPlx_Jvk::BindHcvRsp&>(calls));
       }},
      {"a fresh user of the messenger", "key", true,
       [](GrandSessionCore* core, int* calls) {
         // Type 1 sends a corporation list request and type 2 asks for a new gid by phone, so the
         // two rows cover different requests of the same method.
         core->FreshUserLogin(1, Phone("13812345678"), CountCalls<Error>(calls));
       }},
      {"a fresh user by phone", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->FreshUserLogin(2, Phone("13812345678"), CountCalls<Error>(calls));
       }},
      {"a corporation verification", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->VerifyCorpInfo(Phone("13812345678"), 1, Phone("13912345678"), CountCalls<Error>(calls));
       }},
      {"a captcha for a corporation to confirm", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->GetCaptchaForToBeConfirmedCorp(1, Phone("13812345678"), "", CountCalls<Error>(calls));
       }},
      {"the captcha check of a corporation to confirm", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->VerifyToBeConfirmedCorpByCheckCaptcha(1, Phone("13812345678"), "", "123456",
                                                     CountCalls<Error>(calls));
       }},
      {"an application sent again", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->ReSendApplication(CPlx_Jvk::ReSendApplicationReq(),
                                 CountCalls<int32_t, const std::string&>(calls));
       }},
      {"the captcha of a corporation search", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->SearchCorpGetCaptcha(Phone("13812345678"), "",
                                    CountCalls<Error, const std::vector<CPlx_Jvk::CorpBriefInfo>&>(calls));
       }},
      {"a corporation search", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->SearchCorpList(Phone("13812345678"), "", "123456",
                              CountCalls<Error, const std::vector<CPlx_Jvk::CorpBriefInfo>&>(calls));
       }},
      {"an image", "key", true,
       [image](GrandSessionCore* core, int* calls) {
         // The path is captured by value. A lambda with a capture does not convert to a plain
         // function pointer, which is why Start is a std::function.
         core->UploadImage(image, CountCalls<Error, const std::string&>(calls));
       }},
      {"a corporation's creation", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->CreateRealCorp(
             CPlx_Jvk::CreateRealCorpReq(),
             CountCalls<Error, const CPlx_Jvk::CorpBriefInfo&,
                        const std::vector<CPlx_Jvk::RecommCorpVidInfo>&>(calls));
       }},
      {"an invited corporation", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->InitInviteCorp(CPlx_Jvk::InitInviteCorpReq(),
                              CountCalls<Error, const CPlx_Jvk::CorpBriefInfo&>(calls));
       }},
      {"a recommended staff check", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->CheckRecommendCorpStaffInfo(
             CPlx_Jvk::CheckRecommendCorpStaffInfoReq(),
             CountCalls<Error, const CPlx_Jvk::CheckRecommendCorpStaffInfoRsp&>(calls));
       }},
      {"the user's pass status", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->CheckUserPassStatus(grand_test::kVid, CountCalls<Error, bool>(calls));
       }},
      {"the quit of a pass check", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->ReportQuitCheckUserPass(grand_test::kVid, CountCalls<Error, bool>(calls));
       }},
      {"an OAuth address", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->CheckOAuth2URL(grand_test::kVid, "https://example.invalid/a", "",
                              CountCalls<int32_t, const CPlx_Jvk::CheckOAuthRsp&>(calls));
       }},
      {"the gid's configuration", "key", true,
       [](GrandSessionCore* core, int* calls) {
         core->GetGidAllConfig(CPlx_Jvk::GetAllConfigReq(),
                               CountCalls<Error, const CPlx_Jvk::GetAllConfigRsp&>(calls));
       }},
      {"a confirmation of the account", "key", true,
       [](GrandSessionCore* core, int* calls) { core->ConfirmSoc(CountCalls<Error>(calls)); }},
      {"the change to an OA account", "key", true,
       [](GrandSessionCore* core, int* calls) { core->CorvaneChangeCorpToOAHcv(CountCalls<Error>(calls)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.AddFaults(c.cgi, R"([{"hold": true}])")) << server_.last_error();
    // A baseline for this row: the tasks must come back to this number and not to zero, as others
    // may be alive already.
    const int64_t live_tasks = ProtocolTask::LiveCountForTesting();
    bool core_deleted = false;
    bool shared_deleted = false;
    // A shared dispatcher throughout; the core's own one is covered by the test above.
    scoped_refptr<network::HttpCgiTaskDispatcher> shared = new DeletionWatchedDispatcher(&shared_deleted);
    scoped_refptr<GrandSessionCore> core = new DeletionWatchedCore(
        c.logged_in ? LoggedInKeys() : lumora::GrandLoginKeys(), delegate_.weak.GetWeakPtr(),
        &core_deleted);
    core->dispatcher()->SetGlobalHttpDispatcher(shared);
    int calls = 0;
    c.start(core.get(), &calls);
    ASSERT_TRUE(PumpUntil([&] {
      for (const auto& seen : server_.Requests()) {
        if (seen.cgi == c.cgi)
          return true;
      }
      return false;
    })) << "the request did not reach the stand-in";
    // Lets events that the flow reports ahead of its answer come in first, so that the count taken
    // next includes them and only later ones are treated as strays.
    base::RunLoop().RunUntilIdle();
    const size_t events = delegate_.events.size();

    core = nullptr;
    EXPECT_TRUE(core_deleted) << "its request in flight kept the core";
    // Released before the server lets the answer go, so from here on only the transfer itself can
    // keep the dispatcher alive.
    shared = nullptr;
    ASSERT_TRUE(server_.Release());
    // Three things have to settle: the watched dispatcher is deleted, no dispatcher is held by a
    // request, and the tasks are back at the baseline. The failure message prints all three to
    // show which one is stuck.
    EXPECT_TRUE(PumpUntil([&] {
      return shared_deleted && network::HttpCgiTaskDispatcher::HeldByRequestsForTesting() == 0 &&
             ProtocolTask::LiveCountForTesting() == live_tasks;
    })) << "dispatcher deleted " << shared_deleted << ", kept dispatchers "
        << network::HttpCgiTaskDispatcher::HeldByRequestsForTesting() << ", tasks "
        << ProtocolTask::LiveCountForTesting() - live_tasks;
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(0, calls) << "an answer after the core went reached its caller";
    // Compares sizes because the event list is not cleared between these rows.
    EXPECT_EQ(events, delegate_.events.size()) << "an answer after the core went reached the delegate";
  }
}

TEST_F(GrandFlowsTest, PhoneLoginResults) {
  // A good captcha leads through four commands: 108 for the ticket, then 3004, 87 and finally 86
  // for the corporation list. A failure at 108 stops there. The code is passed through while the
  // type is mapped: -333 gives {30, -333, 200}, and codes without a type of their own, such as -1
  // or -20012, fall under 26. The empty captcha fails before anything is sent, hence its empty
  // command list.
  const struct {
    const char* captcha;
    bool sign_up;
    Expected expected;
    int32_t state;
    std::vector<int> cmds;
    std::vector<std::string> events;
  } cases[] = {
      {kCaptcha, false, {0, 0, 0}, 9, {108, 3004, 87, 86}, {"tgt-login", "keys", "login", "corps"}},
      {kCaptcha, true, {0, 0, 0}, 9, {108, 3004, 87, 86}, {"tgt-login", "keys", "login", "corps"}},
      {"-333", false, {30, -333, 200}, 8, {108}, {}},
      {"-222", false, {29, -222, 200}, 8, {108}, {}},
      {"-800003", false, {7, -800003, 200}, 8, {108}, {}},
      {"-1", false, {26, -1, 200}, 8, {108}, {}},
      {"1357", false, {26, -20012, 200}, 8, {108}, {}},
      {"no-sk1", false, {26, 1909, 0}, 8, {108}, {}},
      {"region", false, {117, 0, 200}, 1, {108}, {"tgt-login", "country-codes"}},
      {"", false, {7, 7, 200}, 1, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.captcha) + (c.sign_up ? " sign-up" : ""));
    // Empties the request list, so that Commands() below holds only what this row sent.
    ASSERT_TRUE(server_.Reset());
    delegate_.events.clear();
    core_ = NewCore(lumora::GrandLoginKeys());
    Answer answer;
    core_->LoginByCheckCaptcha(Phone("13812345678"), c.captcha, c.sign_up,
                               base::Bind(&Record, &answer));
    ASSERT_TRUE(Wait(answer));
    EXPECT_EQ(1, answer.calls);
    ExpectError(c.expected, answer.error);
    EXPECT_EQ(c.state, core_->login_state());
    EXPECT_EQ(c.cmds, Commands());
    EXPECT_EQ(c.events, delegate_.events);
    // Nothing was sent for the empty captcha. Last would return an empty message, and the field
    // checks below would fail.
    if (c.cmds.empty())
      continue;
    protocol::test::CgiServerPeer::Seen seen;
    const auto sent = Last<CPlx_Jvk::MobileLogin2FakeReq>(108, &seen);
    EXPECT_EQ("13812345678", sent.phone());
    EXPECT_EQ("86", sent.internation_code());
    EXPECT_EQ(c.captcha, sent.checkcode());
    // The sign-up flag travels as logintype, 1 for true and 0 for false; the rest of the login is
    // the same.
    EXPECT_EQ(c.sign_up ? 1u : 0u, sent.logintype());
    // Presence is checked as well as the value, because an unset bool also reads as false.
    EXPECT_TRUE(sent.has_test_domain());
    EXPECT_FALSE(sent.test_domain());
    EXPECT_EQ("8", sent.cli_info().app_id());
    EXPECT_EQ(65538, sent.cli_info().dev_type());
    EXPECT_EQ(core_->keys().deviceid(), sent.cli_info().dev_id());
    EXPECT_EQ("127.0.0.1", sent.cli_info().cli_ip());
    const uint32_t now = static_cast<uint32_t>(base::Time::Now().ToTimeT());
    // Together with the next check this makes a window: not later than now, and less than 600
    // seconds before it. The upper bound alone would let a missing timestamp of 0 pass.
    EXPECT_LE(sent.cli_timestamp(), now) << "seconds";
    EXPECT_GT(sent.cli_timestamp() + 600, now);
    EXPECT_TRUE(sent.has_dev_info());
    EXPECT_FALSE(sent.dev_info().has_ad_source()) << "no attribution on this platform";
    EXPECT_EQ(Hex(core_->keys().deviceid()), seen.head["deviceid"]);
  }
  // The last ticket: a visitor's, with the reply's flags.
  core_ = NewCore(lumora::GrandLoginKeys());
  delegate_.events.clear();
  Answer answer;
  // Repeats the "region" login because it stops after the ticket. The keys recorded with
  // "tgt-login" then show what the reply gave, with no later login step following.
  core_->LoginByCheckCaptcha(Phone("13812345678"), "region", false, base::Bind(&Record, &answer));
  ASSERT_TRUE(Wait(answer));
  EXPECT_EQ(grand_test::kGid, delegate_.tgt_keys.gid());
  EXPECT_EQ(lumora::LOGIN_VISITOR, delegate_.tgt_keys.login_type());
  EXPECT_FALSE(delegate_.tgt_keys.is_bind_hcv());
  EXPECT_TRUE(delegate_.tgt_keys.can_create_corp());
  EXPECT_EQ("visitor", delegate_.tgt_hcv.nickname());
  EXPECT_EQ((std::vector<std::string>{"86", "852"}), delegate_.country_codes);
  EXPECT_EQ("13812345678", core_->phone_item().phone_number()) << "kept for the mobile list";
}

TEST_F(GrandFlowsTest, AnEmptyCaptchaWithoutCallerDoesNothing) {
  core_ = NewCore(lumora::GrandLoginKeys());
  // The "" row of the table above hears {7, 7, 200}; here the callback is null, so there is nobody
  // to tell.
  core_->LoginByCheckCaptcha(Phone("13812345678"), "", false, GrandSessionCore::LoginCallback());
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(server_.Requests().empty());
  // Neither the callback nor the phone number is stored, so the call leaves nothing behind for a
  // later login to pick up.
  EXPECT_FALSE(core_->has_login_callback());
  EXPECT_TRUE(core_->phone_item().phone_number().empty());
}

// Plays the owner of a LoginSession: keeps the last keys and user info handed over for saving and
// ignores the notifications. Corporation info is only counted, as the test just needs to know that
// it arrived.
struct SessionRecords final : public LoginSessionDelegate {
  void SaveLoginKeys(const lumora::LoginKeys& k) override { keys = k; }
  void SaveUserInfo(const CPlx_Jvk::UserInfo& u) override { user = u; }
  void SaveCorpInfo(const CPlx_Jvk::CorpConfig&) override { ++corps; }
  void LoginSuccess(bool) override {}
  void OnCancel(int, bool, const std::string&, int) override {}
  void DeleteProfileData(int) override {}

  lumora::LoginKeys keys;
  CPlx_Jvk::UserInfo user;
  int corps = 0;
  // Last member, as in EventDelegate, so that pointers given out turn null before the records go.
  base::WeakPtrFactory<LoginSessionDelegate> weak{this};
};

// Answer's counterpart for the account session, whose callback hands over lumora::LoginKeys.
struct LoginAnswer {
  int calls = 0;
  AuthError error;
  lumora::LoginKeys keys;
};

// Leaves out the user info on purpose: the test reads it from SessionRecords, which shows that it
// was also handed over for saving.
void RecordLogin(LoginAnswer* answer, const AuthError& error, const lumora::LoginKeys& keys,
                 const CPlx_Jvk::UserInfo&) {
  ++answer->calls;
  answer->error = error;
  answer->keys = keys;
}

// Through the facade, a captcha login gives the account's login session
// the ticket it logs in with.
TEST_F(GrandFlowsTest, ACaptchaLoginLogsTheAccountSessionIn) {
  // A LoginSession is built on the GrandSession itself, so this test goes through the facade and
  // not through a bare core.
  scoped_refptr<GrandSession> session = new GrandSession();
  session->Init(lumora::GrandLoginKeys(), CPlx_Jvk::HcvInfo(), CPlx_Jvk::CheckQrcodeData(),
                CPlx_Jvk::CorpInfoList(), delegate_.weak.GetWeakPtr());
  session->SetHttpDispatcher(dispatcher());
  Answer captcha;
  session->GetCaptchaForVisitor(Phone("13812345678"), base::Bind(&Record, &captcha));
  ASSERT_TRUE(Wait(captcha));
  EXPECT_EQ(38, captcha.error.type);
  Answer grand;
  session->LoginByCheckCaptcha(Phone("13812345678"), kCaptcha, false, base::Bind(&Record, &grand));
  ASSERT_TRUE(Wait(grand));
  ASSERT_EQ(0, grand.error.type);
  EXPECT_EQ(GrandSessionCore::LOGIN_DONE, session->core()->login_state());
  const auto list = Last<CPlx_Jvk::GetCorpListReq>(86);
  EXPECT_EQ(1u, list.login_type()) << "a visitor's list";
  ASSERT_FALSE(delegate_.corps.empty());
  // Taken from the list that the grand login delivered, so the account session continues from that
  // result. The ASSERT before it keeps an empty list from being indexed.
  const uint64_t vid = delegate_.corps[0].vid();
  ASSERT_EQ(grand_test::kVid, vid);

  SessionRecords records;
  // Starts with empty login keys. The hkey checked further down can therefore come only from the
  // login made through the grand session.
  scoped_refptr<LoginSession> login =
      new LoginSession(session, lumora::LoginKeys(), CPlx_Jvk::UserInfo(),
                       CPlx_Jvk::CorpConfig(), records.weak.GetWeakPtr(), dispatcher());
  base::RunLoop().RunUntilIdle();
  LoginAnswer answer;
  login->LoginForSoloApp(vid, base::Bind(&RecordLogin, &answer));
  // Waits for both the saved corporation info and the caller's answer, so the test does not depend
  // on which comes first.
  ASSERT_TRUE(PumpUntil([&] { return records.corps > 0 && answer.calls > 0; }));
  EXPECT_EQ(0, answer.error.type);
  EXPECT_EQ(grand_test::kHkey, answer.keys.hkey());
  EXPECT_EQ(grand_test::kVid, records.user.uin());
  EXPECT_EQ(LoginSessionCore::STATE_LOGGED_IN, login->core()->state());
  // Logging out sends a request of its own. Waiting for it to end keeps it from running on while
  // the fixture takes down the dispatcher and the server.
  login->Cancel(LoginSession::CANCEL_LOGOUT, std::string(), 0, 0, false);
  EXPECT_TRUE(PumpUntilTransfersEnd("LOGOUT")) << "the logout request ends";
}

// ---- automatic login by device ------------------------------------------------

TEST_F(GrandFlowsTest, AutomaticLoginProvesTheDeviceWithItsId) {
  ASSERT_NO_FATAL_FAILURE(PhoneLogin());
  ASSERT_TRUE(server_.Reset());
  delegate_.events.clear();

  // Only a gid, with no ticket and no session keys: the core starts in LOGIN_NO_TICKET and has
  // just its device id to prove itself with.
  lumora::GrandLoginKeys keys;
  keys.set_gid(grand_test::kGid);
  core_ = NewCore(keys);
  ASSERT_EQ(GrandSessionCore::LOGIN_NO_TICKET, core_->login_state());
  Answer answer;
  core_->AutoLogin(base::Bind(&RecordVid, &answer));
  ASSERT_TRUE(Wait(answer));
  EXPECT_EQ(0, answer.error.type);
  EXPECT_EQ(grand_test::kVid, answer.vid);
  EXPECT_EQ(GrandSessionCore::LOGIN_DONE, core_->login_state());
  // Command 3012 fetches the ticket here, in place of 108 in a phone login; the steps after it are
  // the same.
  EXPECT_EQ((std::vector<int>{3012, 3004, 87, 86}), Commands());
  EXPECT_EQ((std::vector<std::string>{"hcv-state:00", "tgt-login", "keys", "login", "corps"}),
            delegate_.events);
  EXPECT_EQ(lumora::LOGIN_HCV, core_->keys().login_type());
  EXPECT_TRUE(core_->keys().is_bind_hcv());
  EXPECT_EQ("auto", core_->hcv_info().nickname());
  EXPECT_EQ(grand_test::kVid, core_->auto_login_vid());

  protocol::test::CgiServerPeer::Seen seen;
  const auto sent = Last<CPlx_Jvk::GetTgtAndBindApnsTokenTmpReq>(3012, &seen);
  EXPECT_EQ("unkey", seen.cgi);
  EXPECT_EQ(0u, seen.head.count("deviceid")) << "the head carries no device id";
  EXPECT_EQ(grand_test::kGid, sent.gid());
  // The request names the account by gid alone; the vid is something the caller learns from the
  // answer.
  EXPECT_FALSE(sent.has_vid());
  const std::string device_id = core_->keys().deviceid();
  // The device is named by a hash, the MD5 of "lmrhash" followed by the id. The next check makes
  // sure that the id itself does not show in the sealed bytes either.
  EXPECT_EQ(base::MD5String("lmrhash" + device_id), sent.hash_key());
  EXPECT_EQ(std::string::npos, sent.crypted_req().find(device_id));
  // Sealed under the key both ends derive from the device id.
  std::string opened;
  // The key is the MD5 of a different prefix and the same id, so the hash sent openly beside the
  // sealed part is not the key that opens it.
  ASSERT_EQ(0, LoginUtil::AuthAesDecrypt(base::MD5String("lumora-autologin" + device_id),
                                         sent.crypted_req(), &opened));
  CPlx_Jvk::GetTgtAndBindApnsTokenTmpReqPlain inner;
  ASSERT_TRUE(inner.ParseFromString(opened));
  EXPECT_EQ(grand_test::kGid, inner.gid());
  // The reply key is 16 bytes long and travels inside the sealed part.
  EXPECT_EQ(16u, inner.rand_key_rsp().size());
  EXPECT_EQ(device_id, inner.cli_info().dev_id());

  // A second login sends a fresh reply key: the sealed parts differ.
  Answer again;
  core_->AutoLogin(base::Bind(&RecordVid, &again));
  ASSERT_TRUE(Wait(again));
  EXPECT_EQ(0, again.error.type);
  EXPECT_NE(sent.crypted_req(), Last<CPlx_Jvk::GetTgtAndBindApnsTokenTmpReq>(3012).crypted_req());
}

TEST_F(GrandFlowsTest, AutomaticLoginResults) {
  ASSERT_NO_FATAL_FAILURE(PhoneLogin());
  // These plans look much alike to the caller: state 8, vid 0 and no delegate event after a single
  // request. Only "refuse" shows a code of its own with stage 100; the other three give {26, 1909,
  // 0}.
  const struct {
    const char* plan;
    Expected expected;
    int32_t state;
  } cases[] = {
      {"vid0", {26, 1909, 0}, 8},
      {"gid0", {26, 1909, 0}, 8},
      {"other-key", {26, 1909, 0}, 8},
      {"refuse", {26, -20020, 100}, 8},
  };
  lumora::GrandLoginKeys keys;
  keys.set_gid(grand_test::kGid);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    // Set ahead of Reset. The rows rely on the plan, and on the ticket this device got in
    // PhoneLogin, outliving that call.
    SetAutoLoginPlan(c.plan);
    ASSERT_TRUE(server_.Reset());
    delegate_.events.clear();
    core_ = NewCore(keys);
    Answer answer;
    core_->AutoLogin(base::Bind(&RecordVid, &answer));
    ASSERT_TRUE(Wait(answer));
    ExpectError(c.expected, answer.error);
    EXPECT_EQ(0u, answer.vid);
    EXPECT_EQ(c.state, core_->login_state());
    // A failed attempt must not take the gid away, since a further automatic login for the account
    // needs it.
    EXPECT_EQ(grand_test::kGid, core_->keys().gid()) << "the gid held stays";
    EXPECT_TRUE(core_->keys().tgt().empty());
    EXPECT_EQ(std::vector<int>{3012}, Commands());
    EXPECT_TRUE(delegate_.events.empty());
  }
  // A gid this device never had a ticket of.
  SetAutoLoginPlan("ok");
  ASSERT_TRUE(server_.Reset());
  // With the plan back at "ok", only the unknown gid can be the reason for the refusal.
  keys.set_gid(kOtherGid);
  core_ = NewCore(keys);
  Answer unknown;
  core_->AutoLogin(base::Bind(&RecordVid, &unknown));
  ASSERT_TRUE(Wait(unknown));
  ExpectError({26, -20021, 100}, unknown.error);
}

// A logout leaves an empty core (gid 0); an automatic login there is
// refused before anything is sent and takes nothing from the account, whose
// next automatic login is sent as always.
TEST_F(GrandFlowsTest, AStrayAutomaticLoginAfterALogoutIsRefusedUnsentAndSparesTheAccount) {
  ASSERT_NO_FATAL_FAILURE(PhoneLogin());
  lumora::GrandLoginKeys keys;
  keys.set_gid(grand_test::kGid);
  // Logout and a repeated Init are calls of the facade, so a bare core would not do here.
  scoped_refptr<GrandSession> session = new GrandSession();
  session->Init(keys, CPlx_Jvk::HcvInfo(), CPlx_Jvk::CheckQrcodeData(), CPlx_Jvk::CorpInfoList(),
                delegate_.weak.GetWeakPtr());
  session->SetHttpDispatcher(dispatcher());
  session->Logout();
  ASSERT_EQ(0u, session->core()->keys().gid());
  // Whatever the logout itself sent is cleared, so the empty request list below speaks for the
  // stray login alone.
  ASSERT_TRUE(server_.Reset());
  Answer stray;
  {
    // Lives for this one call, so the expected error line can come from nothing else.
    ScopedLogCapture log;
    session->AutoLogin(base::Bind(&RecordVid, &stray));
    ASSERT_TRUE(Wait(stray));
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "AutoLogin refused! gid 0"));
  }
  // Refused does not mean silent: the caller gets exactly one answer, with a vid of 0.
  EXPECT_EQ(1, stray.calls);
  ExpectError({26, 1909, 0}, stray.error);
  EXPECT_EQ(0u, stray.vid);
  EXPECT_TRUE(server_.Requests().empty()) << "nothing sent";

  // The next start of the account.
  session->Init(keys, CPlx_Jvk::HcvInfo(), CPlx_Jvk::CheckQrcodeData(), CPlx_Jvk::CorpInfoList(),
                delegate_.weak.GetWeakPtr());
  // Handed over again after the second Init, just as after the first.
  session->SetHttpDispatcher(dispatcher());
  ASSERT_TRUE(server_.Reset());
  Answer real;
  session->AutoLogin(base::Bind(&RecordVid, &real));
  ASSERT_TRUE(Wait(real));
  EXPECT_EQ(0, real.error.type);
  EXPECT_EQ(grand_test::kVid, real.vid);
  const auto sent = Last<CPlx_Jvk::GetTgtAndBindApnsTokenTmpReq>(3012);
  EXPECT_EQ(grand_test::kGid, sent.gid());
  std::string opened;
  // The login was accepted for the device known since PhoneLogin, and its body opens under the key
  // derived from the session's present device id. So the stray attempt did not replace the id.
  EXPECT_EQ(0, LoginUtil::AuthAesDecrypt(
                   base::MD5String("lumora-autologin" + session->core()->keys().deviceid()),
                   sent.crypted_req(), &opened));
}

// ---- consumer-messenger login and binding --------------------------------------

TEST_F(GrandFlowsTest, ConsumerMessengerLoginResults) {
  // The flag only picks the request type, LOGIN_BY_QDX_CODE for true and LOGIN_BY_HCV for false.
  // Compared with a phone login, command 82 takes the place of 108, the ticket's errors carry
  // stage 100 instead of 200, and "hcv-state:00" is reported ahead of the ticket.
  const struct {
    const char* code;
    bool own_client_code;
    Expected expected;
    int32_t state;
    std::vector<int> cmds;
    std::vector<std::string> events;
  } cases[] = {
      {"hcv-code", false, {0, 0, 0}, 9, {82, 3004, 87, 86},
       {"hcv-state:00", "tgt-login", "keys", "login", "corps"}},
      {"qdx-code", true, {0, 0, 0}, 9, {82, 3004, 87, 86},
       {"hcv-state:00", "tgt-login", "keys", "login", "corps"}},
      {"refused", false, {26, -20013, 100}, 8, {82}, {}},
      {"no-tgt", false, {26, 1909, 0}, 8, {82}, {}},
      {"region", false, {117, 0, 100}, 1, {82}, {"hcv-state:00", "tgt-login", "country-codes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(server_.Reset());
    delegate_.events.clear();
    core_ = NewCore(lumora::GrandLoginKeys());
    Answer answer;
    core_->RequestTgt("wx-app", c.code, c.own_client_code, base::Bind(&Record, &answer));
    ASSERT_TRUE(Wait(answer));
    EXPECT_EQ(1, answer.calls);
    ExpectError(c.expected, answer.error);
    EXPECT_EQ(c.state, core_->login_state());
    EXPECT_EQ(c.cmds, Commands());
    EXPECT_EQ(c.events, delegate_.events);
    const auto sent = Last<CPlx_Jvk::MobileLogin2Req>(82);
    EXPECT_EQ("wx-app", sent.appid());
    EXPECT_EQ(c.code, sent.login_data());
    EXPECT_EQ(c.own_client_code ? CPlx_Jvk::MobileLogin2Req::LOGIN_BY_QDX_CODE
                                : CPlx_Jvk::MobileLogin2Req::LOGIN_BY_HCV,
              sent.type());
    EXPECT_TRUE(sent.dev_info().has_android_id());
    EXPECT_EQ(core_->keys().deviceid(), sent.cli_info().dev_id());
    // The profile and binding are checked for finished logins only; 9 is the value a good login
    // ends in, LOGIN_DONE by name in other tests.
    if (c.state == 9) {
      EXPECT_EQ(lumora::LOGIN_HCV, core_->keys().login_type());
      EXPECT_TRUE(core_->keys().is_bind_hcv());
      EXPECT_EQ("messenger", core_->hcv_info().nickname());
    }
  }
}

TEST_F(GrandFlowsTest, BindingResults) {
  // A successful binding keeps its stage, {0, 0, 1000}, where a finished login reports {0, 0, 0}.
  // The codes -2010 and -20007 have types of their own, while -1 falls under 26.
  const struct {
    const char* code;
    Expected expected;
    std::vector<std::string> events;
  } cases[] = {
      {"fresh-code", {0, 0, 1000}, {"hcv-state:00", "can-create", "bound"}},
      {"-2010", {37, -2010, 1000}, {}},
      {"-20007", {32, -20007, 1000}, {}},
      {"-1", {26, -1, 1000}, {}},
  };
  lumora::GrandLoginKeys keys = LoggedInKeys();
  // Both flags start as false, so finding them true after the loop proves that the binding set
  // them.
  keys.set_is_bind_hcv(false);
  keys.set_can_create_corp(false);
  // One core for all rows, with the good code first. The flags checked after the loop therefore
  // also show that the refused attempts did not undo the earlier binding.
  core_ = NewCore(keys);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    delegate_.events.clear();
    Answer answer;
    core_->BindHcv("wx-app", c.code, base::Bind(&Record, &answer));
    ASSERT_TRUE(Wait(answer));
    ExpectError(c.expected, answer.error);
    EXPECT_EQ(c.events, delegate_.events);
    protocol::test::CgiServerPeer::Seen seen;
    const auto sent = Last<CPlx_Jvk::BindHcvReq>(110, &seen);
    EXPECT_EQ("key", seen.cgi);
    EXPECT_EQ(grand_test::kGid, sent.gid());
    EXPECT_EQ(c.code, sent.code());
    // A plain binding leaves this field out altogether; asking for a mere check is done through
    // ReBindHcv.
    EXPECT_FALSE(sent.has_only_check());
    EXPECT_EQ(GrandSessionCore::LOGIN_DONE, core_->login_state()) << "bindings leave the login";
  }
  EXPECT_TRUE(core_->keys().is_bind_hcv());
  EXPECT_TRUE(core_->keys().can_create_corp());
  EXPECT_EQ("bound", delegate_.bound_hcv.nickname());
  EXPECT_TRUE(core_->hcv_info().nickname().empty()) << "a binding keeps the core's profile";

  // Without a gid the QR-code login's goes.
  lumora::GrandLoginKeys qr_keys = LoggedInKeys(0);
  CPlx_Jvk::CheckQrcodeData qr;
  // A number that appears nowhere else in the test, so finding it in the request proves that it
  // came from the QR data.
  qr.set_gid(77);
  core_ = NewCore(qr_keys, qr);
  Answer answer;
  core_->BindHcv("wx-app", "fresh-code", base::Bind(&Record, &answer));
  ASSERT_TRUE(Wait(answer));
  EXPECT_EQ(77u, Last<CPlx_Jvk::BindHcvReq>(110).gid());
}

TEST_F(GrandFlowsTest, RebindingSendsTheCallersRequestAndOnlyChecksWhenAsked) {
  core_ = NewCore(LoggedInKeys());
  // Made without a gid. BindHcv would fill in the core's, while ReBindHcv must not touch the
  // request.
  CPlx_Jvk::BindHcvReq request;
  request.set_appid("wx-app");
  request.set_code("fresh-code");
  request.set_only_check(true);
  Answer check;
  core_->ReBindHcv(request, base::Bind(&RecordReBind, &check));
  ASSERT_TRUE(Wait(check));
  EXPECT_EQ(0, check.error.type);
  EXPECT_TRUE(check.reply.b_same_hcv()) << "the caller hears the reply";
  EXPECT_EQ("bound", check.reply.tips().title());
  EXPECT_TRUE(delegate_.events.empty()) << "a check changes nothing";
  EXPECT_TRUE(core_->hcv_info().nickname().empty());
  const auto sent = Last<CPlx_Jvk::BindHcvReq>(110);
  EXPECT_FALSE(sent.has_gid()) << "sent as the caller made it";
  EXPECT_TRUE(sent.only_check());

  // The same request, now as a real binding. The events and the new profile appear this time,
  // which ties their absence before to the flags of the request.
  request.set_only_check(false);
  request.set_real_bind(true);
  Answer bind;
  core_->ReBindHcv(request, base::Bind(&RecordReBind, &bind));
  ASSERT_TRUE(Wait(bind));
  EXPECT_EQ(0, bind.error.type);
  EXPECT_EQ((std::vector<std::string>{"hcv-state:00", "can-create", "bound"}), delegate_.events);
  EXPECT_EQ("bound", core_->hcv_info().nickname()) << "a rebinding takes the new profile";

  // ReBindHcv maps this code to type 32, just as BindHcv does.
  request.set_code("-20007");
  Answer refused;
  core_->ReBindHcv(request, base::Bind(&RecordReBind, &refused));
  ASSERT_TRUE(Wait(refused));
  ExpectError({32, -20007, 1000}, refused.error);
}

// ---- fresh-user logins ---------------------------------------------------------

TEST_F(GrandFlowsTest, ConsumerMessengerFreshUserLogin) {
  // The ticket decides where a failure leaves the core: "refused" ends in state 9 when it had one
  // and in state 8 when it had none. A success ends in 9 either way.
  const struct {
    const char* phone;
    bool logged_in;
    Expected expected;
    int32_t state;
    std::vector<std::string> events;
    size_t corps;
  } cases[] = {
      {"13812345678", true, {0, 0, 0}, 9, {"login", "corps"}, 2},
      {"empty", true, {0, 0, 0}, 9, {"login", "corps"}, 0},
      // Still logged in, but the request failed: its caller hears so.
      {"refused", true, {26, 4, 1100}, 9, {}, 0},
      {"errcode", true, {26, -1, 1100}, 9, {}, 0},
      {"13812345678", false, {0, 0, 0}, 9, {"login", "corps"}, 2},
      {"refused", false, {26, 4, 1100}, 8, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.phone) + (c.logged_in ? " logged in" : ""));
    lumora::GrandLoginKeys keys = LoggedInKeys();
    // Removing the ticket alone is enough for the core not to count as logged in; the session keys
    // stay.
    if (!c.logged_in)
      keys.clear_tgt();
    core_ = NewCore(keys);
    delegate_.events.clear();
    // Five dummy entries mark the list as untouched. The "empty" row has to bring it down to 0,
    // which an already empty list could not prove.
    delegate_.corps.assign(5, CPlx_Jvk::CorpBriefInfo());
    Answer answer;
    core_->FreshUserLogin(1, Phone(c.phone), base::Bind(&Record, &answer));
    ASSERT_TRUE(Wait(answer));
    EXPECT_EQ(1, answer.calls);
    ExpectError(c.expected, answer.error);
    EXPECT_EQ(c.state, core_->login_state());
    EXPECT_EQ(c.events, delegate_.events);
    if (!c.events.empty()) {
      EXPECT_EQ(c.corps, delegate_.corps.size());
    }
    const auto sent = Last<CPlx_Jvk::GetCorpListReq>(86);
    // Several flows share command 86 and differ by icmd: 5 here, 6 and 9 for a corporation to be
    // confirmed.
    EXPECT_EQ(5u, sent.icmd());
    EXPECT_EQ(c.phone, sent.phone());
    EXPECT_EQ("86", sent.internation_code());
    EXPECT_EQ(grand_test::kGid, sent.gid());
    EXPECT_EQ(1u, sent.virtual_version());
    EXPECT_TRUE(sent.need_virtual_invite_corp());
  }
}

TEST_F(GrandFlowsTest, PhoneFreshUserLoginTakesANewGid) {
  // Command 111 brings a ticket and a gid; after that the login goes on as it does after a phone
  // login, with 3004, 87 and 86.
  const struct {
    const char* phone;
    Expected expected;
    int32_t state;
    std::vector<int> cmds;
  } cases[] = {
      {"13812345678", {0, 0, 0}, 9, {111, 3004, 87, 86}},
      {"refused", {26, -20015, 1200}, 8, {111}},
      // An empty ticket is taken as it comes; the grand keys then fail
      // without a request (nothing to seal it under).
      {"no-tgt", {26, 999, 300}, 8, {111}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phone);
    ASSERT_TRUE(server_.Reset());
    // Starts from another gid, so the request shows the old one and the keys afterwards show the
    // new one.
    core_ = NewCore(LoggedInKeys(kOtherGid));
    Answer answer;
    core_->FreshUserLogin(2, Phone(c.phone), base::Bind(&Record, &answer));
    ASSERT_TRUE(Wait(answer));
    ExpectError(c.expected, answer.error);
    EXPECT_EQ(c.state, core_->login_state());
    EXPECT_EQ(c.cmds, Commands());
    protocol::test::CgiServerPeer::Seen seen;
    const auto sent = Last<CPlx_Jvk::SeizeMobileAndNewgidReq>(111, &seen);
    EXPECT_EQ("key", seen.cgi);
    EXPECT_EQ(kOtherGid, sent.gid());
    EXPECT_EQ(c.phone, sent.mobile());
    EXPECT_EQ("86", sent.internation_code());
    EXPECT_EQ(core_->keys().deviceid(), sent.cli_info().dev_id());
    // Only a success changes who is logged in: the keys now hold kGid, and the login counts as a
    // visitor's without a binding.
    if (c.state == 9) {
      EXPECT_EQ(grand_test::kGid, core_->keys().gid());
      EXPECT_EQ(lumora::LOGIN_VISITOR, core_->keys().login_type());
      EXPECT_FALSE(core_->keys().is_bind_hcv());
    }
  }
}

TEST_F(GrandFlowsTest, AnUnknownFreshUserTypeWaitsForTheNextAnswer) {
  core_ = NewCore(LoggedInKeys());
  Answer answer;
  // Neither of the types 1 and 2, so no request is made, yet the callback is stored and stays
  // pending.
  core_->FreshUserLogin(3, Phone("13812345678"), base::Bind(&Record, &answer));
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(0, answer.calls);
  EXPECT_TRUE(core_->has_login_callback());
  // The mobile corporation list answers the waiting caller.
  core_->GetMobileCorpList(Phone("13812345678"));
  ASSERT_TRUE(Wait(answer));
  // GetMobileCorpList takes no callback of its own, so its result goes to the one still stored
  // from FreshUserLogin.
  ExpectError({33, 33, 900}, answer.error);
}

// ---- corporation verification and corporations to be confirmed ------------------

TEST_F(GrandFlowsTest, CorporationVerificationResults) {
  // The result in the reply picks the type: 1 gives 31, 3 gives 34 and 4 gives 36. One without its
  // own type, such as 7, falls under 26 with the number kept as the code, and so does the refusal
  // -20016.
  const struct {
    const char* other;
    Expected expected;
    int32_t state;
    std::vector<int> cmds;
  } cases[] = {
      {"13900001111", {0, 0, 0}, 9, {112, 86}},
      {"wrong", {31, 1, 1300}, 8, {112}},
      {"limit", {34, 3, 1300}, 8, {112}},
      {"never", {36, 4, 1300}, 8, {112}},
      {"odd", {26, 7, 1300}, 8, {112}},
      {"refused", {26, -20016, 1300}, 8, {112}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.other);
    ASSERT_TRUE(server_.Reset());
    delegate_.events.clear();
    core_ = NewCore(LoggedInKeys());
    Answer answer;
    // The two numbers differ and have different country codes, so mixing up the user's own number
    // and the colleague's would show in the request.
    core_->VerifyCorpInfo(Phone("13812345678"), 4242, Phone(c.other, "852"),
                          base::Bind(&Record, &answer));
    ASSERT_TRUE(Wait(answer));
    ExpectError(c.expected, answer.error);
    EXPECT_EQ(c.state, core_->login_state());
    // A failure is also kept in the core, while a success leaves type 0 there.
    EXPECT_EQ(c.state == 8 ? c.expected.type : 0, core_->last_error().type);
    EXPECT_EQ(c.cmds, Commands());
    const auto sent = Last<CPlx_Jvk::CorpinfoIndentReq>(112);
    EXPECT_EQ(1u, sent.cmd());
    EXPECT_EQ(grand_test::kGid, sent.gidcur());
    EXPECT_EQ("13812345678", sent.mobile());
    EXPECT_EQ("86", sent.internation_code());
    EXPECT_EQ(4242u, sent.corpid());
    EXPECT_EQ(c.other, sent.other_staff_mobile());
    EXPECT_EQ("852", sent.other_staff_internation_code());
    EXPECT_FALSE(sent.has_b_user_vid_session());
    if (c.state == 9) {
      // No "tgt-login" here: the core already had its ticket and goes straight from the
      // verification to the corporation list.
      EXPECT_EQ((std::vector<std::string>{"keys", "login", "corps"}), delegate_.events);
    }
  }
}

TEST_F(GrandFlowsTest, CaptchaForACorporationToBeConfirmed) {
  // A phone number, an email and neither of them are all accepted and end in state 7. After a
  // refusal the core is back in 9, since it was logged in before.
  const struct {
    const char* phone;
    const char* email;
    Expected expected;
    int32_t state;
    std::vector<std::string> events;
  } cases[] = {
      {"13812345678", "", {38, 38, 1400}, 7, {}},
      {"", "someone@stand-in.test", {38, 38, 1400}, 7, {}},
      {"", "", {38, 38, 1400}, 7, {}},
      {"refused", "also@stand-in.test", {26, 9, 1400}, 9, {}},
      // The phone bound to the consumer-messenger account: checked at once.
      {"bound", "", {0, 0, 0}, 9, {"login", "corps"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.phone) + "/" + c.email);
    ASSERT_TRUE(server_.Reset());
    delegate_.events.clear();
    core_ = NewCore(LoggedInKeys());
    Answer answer;
    core_->GetCaptchaForToBeConfirmedCorp(4343, Phone(c.phone), c.email,
                                          base::Bind(&Record, &answer));
    ASSERT_TRUE(Wait(answer));
    EXPECT_EQ(1, answer.calls);
    ExpectError(c.expected, answer.error);
    EXPECT_EQ(c.state, core_->login_state());
    EXPECT_EQ(c.events, delegate_.events);
    // Read by position and not through Last, because the "bound" row sends two requests of the
    // same message type and both have to be checked.
    const std::vector<protocol::test::CgiServerPeer::Seen> seen = server_.Requests();
    ASSERT_FALSE(seen.empty());
    CPlx_Jvk::GetCorpListReq sent;
    ASSERT_TRUE(sent.ParseFromString(seen[0].plain));
    EXPECT_EQ(6u, sent.icmd());
    EXPECT_EQ(4343u, sent.corpid());
    EXPECT_EQ(grand_test::kGid, sent.gid());
    // True for a phone number that is not empty. Otherwise the fields are left unset instead of
    // being sent as empty strings.
    EXPECT_EQ(*c.phone != 0, sent.has_phone());
    EXPECT_EQ(*c.phone != 0, sent.has_internation_code());
    // The email goes out only when there is no phone number: the "refused" row has both and sends
    // just the phone.
    EXPECT_EQ(*c.phone == 0 && *c.email != 0, sent.has_email()) << "the phone first";
    // For this number the core sends a second request by itself, icmd 9 with no_need_checkcode set
    // in place of a captcha. The caller thus gets the final login result from a single call.
    if (std::string(c.phone) == "bound") {
      ASSERT_EQ(2u, seen.size());
      CPlx_Jvk::GetCorpListReq check;
      ASSERT_TRUE(check.ParseFromString(seen[1].plain));
      EXPECT_EQ(9u, check.icmd());
      EXPECT_TRUE(check.no_need_checkcode());
      EXPECT_EQ("bound", check.phone());
      EXPECT_FALSE(check.has_checkcode());
      EXPECT_FALSE(check.has_corpid());
      EXPECT_FALSE(check.has_email());
    } else {
      EXPECT_EQ(1u, seen.size());
    }
  }
}

TEST_F(GrandFlowsTest, CaptchaCheckOfACorporationToBeConfirmed) {
  // The type alone does not tell the state: "1357" and "offline" both report 7, but the first
  // leaves the core in state 6 and the second in 9.
  const struct {
    const char* captcha;
    Expected expected;
    int32_t state;
    std::vector<std::string> events;
  } cases[] = {
      {kCaptcha, {0, 0, 0}, 9, {"login", "corps"}},
      {"need", {38, 6, 1400}, 6, {}},
      {"1357", {7, 3, 1400}, 6, {}},
      {"offline", {7, -800003, 1400}, 9, {}},
      // An unusual device: the corporations of the phone number answer.
      {"unusual", {33, 33, 900}, 9, {"mobile-list"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.captcha);
    ASSERT_TRUE(server_.Reset());
    delegate_.events.clear();
    core_ = NewCore(LoggedInKeys());
    Answer answer;
    core_->VerifyToBeConfirmedCorpByCheckCaptcha(4343, Phone("13812345678"), "e@stand-in.test",
                                                 c.captcha, base::Bind(&Record, &answer));
    ASSERT_TRUE(Wait(answer));
    EXPECT_EQ(1, answer.calls);
    ExpectError(c.expected, answer.error);
    EXPECT_EQ(c.state, core_->login_state());
    EXPECT_EQ(c.events, delegate_.events);
    // The callback is used up in every row, even for "unusual", where the answer comes by way of
    // the mobile corporation list.
    EXPECT_FALSE(core_->has_login_callback());
    const auto sent = Last<CPlx_Jvk::GetCorpListReq>(86);
    EXPECT_EQ(9u, sent.icmd());
    EXPECT_EQ(c.captcha, sent.checkcode());
    EXPECT_EQ(4343u, sent.corpid());
    EXPECT_EQ("13812345678", sent.phone());
    // The caller gave an email too, but with a phone number present only that one is sent.
    EXPECT_FALSE(sent.has_email());
  }
}

// ---- the corporation list and what stays out of the log -------------------------

TEST_F(GrandFlowsTest, AddedCorporationsAreToldAndAppendedAndEntriesReplaced) {
  core_ = NewCore(LoggedInKeys());
  CPlx_Jvk::CorpBriefInfo first;
  first.set_corpid(1);
  first.set_corp_name("one");
  // A copy with the same corpid, so that the list holds two entries which a lookup by corpid
  // cannot tell apart.
  CPlx_Jvk::CorpBriefInfo second = first;
  second.set_corp_name("one again");
  core_->NotifyDelegateAddCorpList("test", {first, second});
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(std::vector<std::string>{"add-corps"}, delegate_.events);
  ASSERT_EQ(2u, delegate_.added.size());
  // Entries are appended without merging: two with corpid 1 go in, and two are held.
  ASSERT_EQ(2u, core_->corp_list().size());

  CPlx_Jvk::CorpBriefInfo update = first;
  update.set_corp_name("renamed");
  core_->UpdateCorpBriefInfo(update);
  EXPECT_EQ("renamed", core_->corp_list()[0].corp_name()) << "the first of that corpid";
  EXPECT_EQ("one again", core_->corp_list()[1].corp_name());
  update.set_corpid(2);
  core_->UpdateCorpBriefInfo(update);
  EXPECT_EQ(2u, core_->corp_list().size()) << "an unknown corporation is not added";
}

TEST_F(GrandFlowsTest, PhoneNumbersCaptchasAndDeviceIdsStayOutOfTheLog) {
  // This number and the captcha below are distinctive enough that finding them in a log line means
  // they were really logged.
  constexpr char kNumber[] = "13899887766";
  constexpr char kSecretCaptcha[] = "captcha-5309-x";
  // Remembered so that it can be put back at the end, as the level applies to the whole process.
  const logging::LogSeverity level = logging::GetMinLogLevel();
  // Informational lines must be on, or the test could pass merely because little was logged.
  logging::SetMinLogLevel(logging::LOG_INFO);
  // Started before the core is made, so that lines written during its construction are searched as
  // well.
  ScopedLogCapture log;
  core_ = NewCore(lumora::GrandLoginKeys());
  const std::string device_id = core_->keys().deviceid();
  // An empty id would be found in any text, and the search below would then fail for the wrong
  // reason.
  ASSERT_FALSE(device_id.empty());
  // None of the flows has its error checked here. Refused ones log too, and the test only needs
  // each flow to run to its answer.
  Answer captcha;
  core_->GetCaptchaForVisitor(Phone(kNumber), base::Bind(&Record, &captcha));
  ASSERT_TRUE(Wait(captcha));
  Answer wrong;
  core_->LoginByCheckCaptcha(Phone(kNumber), kSecretCaptcha, false, base::Bind(&Record, &wrong));
  ASSERT_TRUE(Wait(wrong));
  Answer messenger;
  core_->RequestTgt("wx-app", kSecretCaptcha, false, base::Bind(&Record, &messenger));
  ASSERT_TRUE(Wait(messenger));
  Answer automatic;
  core_->AutoLogin(base::Bind(&RecordVid, &automatic));
  ASSERT_TRUE(Wait(automatic));
  // The remaining flows belong to an account that is logged in, so they get a core with session
  // keys.
  core_ = NewCore(LoggedInKeys());
  Answer fresh;
  core_->FreshUserLogin(2, Phone(kNumber), base::Bind(&Record, &fresh));
  ASSERT_TRUE(Wait(fresh));
  Answer to_confirm;
  core_->VerifyToBeConfirmedCorpByCheckCaptcha(1, Phone(kNumber), "", kSecretCaptcha,
                                               base::Bind(&Record, &to_confirm));
  ASSERT_TRUE(Wait(to_confirm));
  Answer verify;
  core_->VerifyCorpInfo(Phone(kNumber), 1, Phone(kNumber), base::Bind(&Record, &verify));
  ASSERT_TRUE(Wait(verify));

  logging::SetMinLogLevel(level);
  const std::vector<ScopedLogCapture::Line> lines = log.lines();
  // Without any captured line the loop would pass and prove nothing.
  ASSERT_FALSE(lines.empty());
  for (const ScopedLogCapture::Line& line : lines) {
    EXPECT_EQ(std::string::npos, line.message.find(kNumber)) << line.message;
    EXPECT_EQ(std::string::npos, line.message.find(kSecretCaptcha)) << line.message;
    EXPECT_EQ(std::string::npos, line.message.find(device_id)) << line.message;
  }
  // Shows that the capture really saw the captcha flow, and what may be logged about a number: its
  // length, 11 for kNumber, in place of its digits.
  EXPECT_TRUE(log.Contains(logging::LOG_INFO,
                           "GrandSessionCore GetCaptchaForVisitor start! phone size: 11"));
}

}  // namespace
}  // namespace grand_session_core_flows_unittest
