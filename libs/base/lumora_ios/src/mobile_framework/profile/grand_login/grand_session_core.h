// GrandSessionCore: the grand (multi-corporation) login of one account:
// the grand keys, the corporation list, the login state and the result of
// the last step. It runs every grand CGI on its dispatcher
// "grand_session", serves the keys of "key" CGIs (EncryptKeyProvider) and
// the login keys of one (vid, service) (RequestLoginKeys, through a
// ProfileSession), and reports to the grand profile on client thread 0.
//
//   scoped_refptr<GrandSessionCore> core = new GrandSessionCore(
//       keys, hcv_info, qr_scan_data, corp_info_list, delegate_weak);
//   core->LoginBySoloAuthInfo(vcode, code, base::Bind(&OnSoloLogin, weak));
//
// Beside the login of this app, the other ticket flows (phone and captcha,
// automatic login by device, consumer messenger, fresh user) and the
// corporation checks run here too (grand_session_core_flows.cc). The
// automatic login proves the device with keys derived from its device id,
// which therefore never reaches the log. The QR-code
// logins (grand_session_core_qrcode.cc) take a pushed scan result only for
// the code this core fetched; the requests of a logged-in grand account
// (search, creation, checks, contracts) are in
// grand_session_core_corp_flows.cc.
//
// Login states: 1 no ticket, 2 ticket, 3 SOC pending, 4 keys (list next),
// 5 phone needed, 6 captcha failed, 7 captcha sent, 8 failed, 9 logged in.
// Key requests wait while the state is below 2; a "key" task's request
// gives up after key_request_timeout(); the waiting requests are answered
// when a login ends, with the keys or with the failure.
//
// Ownership: nothing the core sends holds it, so its last release deletes
// it also with requests in flight; their answers, when they come, find no
// core and are dropped. A key request still waiting is answered with a
// failure. Close() (its session's logout, kickout or end) closes its
// dispatcher too: what it still carries on the long connection and on its
// own HTTP dispatcher is answered PROTOCOL_ERROR_CANCELLED and nothing more
// is sent; so is what it sent on the account's shared HTTP dispatcher,
// which carries on for its other senders. A core let go without Close()
// lets its dispatcher run its requests to their end (see
// HttpCgiTaskDispatcher, "Ownership").
//
// Threading: client thread 7 only; answers and delegate calls are posted
// to client thread 0. The last release deletes the core on thread 7.

#ifndef PROFILE_GRAND_LOGIN_GRAND_SESSION_CORE_H_
#define PROFILE_GRAND_LOGIN_GRAND_SESSION_CORE_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/callback.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/single_thread_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time.h"
#include "login/proto/login_keys.pb.h"
#include "login/proto/qrcode_define.pb.h"
#include "login/session/auth_error.h"
#include "login/session/encrypt_key_provider.h"
#include "profile/grand_login/grand_login.pb.h"
#include "profile/grand_login/grand_login_task.h"
#include "profile/grand_login/grand_session_delegate.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/task/compound_cgi_task_dispatcher.h"
#include "setting/common_no_session_task.h"

class ProfileSession;

namespace CPlx_Jvk {
class ApiDeviceInfo;
class BindHcvReq;
class BindHcvRsp;
class CheckMobileReq;
class CheckMobileRsp;
class GetAllConfigReq;
class GetAllConfigRsp;
class CorpinfoIndentReq;
class CorpinfoIndentRsp;
class GetCorpListReq;
class GetCorpListRsp;
class GetTgtAndBindApnsTokenTmpReq;
class GetTgtAndBindApnsTokenTmpRsp;
class MobileLogin2FakeReq;
class MobileLogin2FakeRsp;
class MobileLogin2Req;
class MobileLogin2Rsp;
class SeizeMobileAndNewgidReq;
class SeizeMobileAndNewgidRsp;
class SlaveAppGetAuthInfoRsp;
class SlaveAppLoginReq;
class SalveAppLoginRsp;
class CheckOAuthRsp;
class CheckRecommendCorpStaffInfoReq;
class CheckRecommendCorpStaffInfoRsp;
class CheckUserPassReq;
class CheckUserPassRsp;
class ContractInfo;
class CorvaneChangeToOaHcvReq;
class CorvaneChangeToOaHcvRsp;
class CreateRealCorpReq;
class CreateRealCorpRsp;
class InitInviteCorpReq;
class InitInviteCorpRsp;
class OperSocReq;
class OperSocRsp;
class OprateNationalContractReq;
class OprateNationalContractRsp;
class RecommCorpVidInfo;
class ReSendApplicationReq;
class ReSendApplicationRsp;
class SearchCorpListReq;
class SearchCorpListRsp;
}  // namespace CPlx_Jvk

namespace CPlx_Jvk {
class CheckOAuthReq;
}  // namespace CPlx_Jvk

namespace conv_proto {
class AddImageReq;
class AddImageRsp;
}  // namespace conv_proto

namespace jvkauth {
class CheckQrcodeReq;
class CheckQrcodeRsp;
class GetQrcodeReq;
class GetQrcodeRsp;
}  // namespace jvkauth

class GrandSessionCore : public EncryptKeyProvider {
 public:
  enum LoginState {
    LOGIN_NO_TICKET = 1,
    LOGIN_TICKET = 2,
    LOGIN_WAIT_SOC = 3,
    LOGIN_KEYS = 4,
    LOGIN_NEED_PHONE = 5,
    LOGIN_CAPTCHA_FAILED = 6,
    LOGIN_CAPTCHA_SENT = 7,
    LOGIN_FAILED = 8,
    LOGIN_DONE = 9,
  };

  using LoginCallback = base::Callback<void(const AuthError&)>;
  using AutoLoginCallback = base::Callback<void(const AuthError&, uint64_t)>;
  using SoloLoginCallback = base::Callback<void(const AuthError&, uint64_t)>;
  using AuthInfoCallback =
      base::Callback<void(const AuthError&, const CPlx_Jvk::SlaveAppGetAuthInfoRsp&)>;
  using AllConfigCallback =
      base::Callback<void(const AuthError&, const CPlx_Jvk::GetAllConfigRsp&)>;
  using LoginKeysCallback = base::Callback<
      void(const LoginError&, const lumora::LoginKeys&, const CPlx_Jvk::UserInfo&)>;
  using CorpListCompletion = base::Callback<
      void(const LoginError&, CPlx_Jvk::GetCorpListReq*, CPlx_Jvk::GetCorpListRsp*)>;
  using ReBindCallback =
      base::Callback<void(const AuthError&, const CPlx_Jvk::BindHcvRsp&)>;
  // (result, image bytes or URL text)
  using QrCodeCallback = base::Callback<void(const AuthError&, const std::string&)>;
  using TextCallback = QrCodeCallback;
  using QrCheckCallback = base::Callback<void(const AuthError&, const CPlx_Jvk::CheckQrcodeData&)>;
  // (0, 13 or 1; the server's message)
  using CodeCallback = base::Callback<void(int32_t, const std::string&)>;
  using CorpListCallback =
      base::Callback<void(const AuthError&, const std::vector<CPlx_Jvk::CorpBriefInfo>&)>;
  using CreateCorpCallback = base::Callback<void(const AuthError&,
                                                 const CPlx_Jvk::CorpBriefInfo&,
                                                 const std::vector<CPlx_Jvk::RecommCorpVidInfo>&)>;
  using CorpCallback = base::Callback<void(const AuthError&, const CPlx_Jvk::CorpBriefInfo&)>;
  using RecommendStaffCallback =
      base::Callback<void(const AuthError&, const CPlx_Jvk::CheckRecommendCorpStaffInfoRsp&)>;
  using PassStatusCallback = base::Callback<void(const AuthError&, bool)>;
  // (0, 1 transport, 1100 refused address, 800 other server error; reply)
  using OAuthCallback = base::Callback<void(int32_t, const CPlx_Jvk::CheckOAuthRsp&)>;
  using ContractsCallback =
      base::Callback<void(const AuthError&, const std::vector<CPlx_Jvk::ContractInfo>&)>;

  // How long a "key" task waits for keys while no login has a ticket.
  static constexpr int64_t kKeyRequestTimeoutSeconds = 30;

  GrandSessionCore(const lumora::GrandLoginKeys& keys,
                   const CPlx_Jvk::HcvInfo& hcv_info,
                   const CPlx_Jvk::CheckQrcodeData& qr_scan_data,
                   const CPlx_Jvk::CorpInfoList& corps,
                   base::WeakPtr<GrandSessionDelegate> delegate);

  // EncryptKeyProvider:
  void GetEncryptKeys(bool renew, const KeysCallback& callback) override;

  // The login keys of |vid| for |service|; waits while no ticket is known.
  void RequestLoginKeys(bool renew,
                        uint64_t vid,
                        const std::string& service,
                        const LoginKeysCallback& callback);

  // The login sequence.
  void LoginWithGrandTicket(const LoginCallback& callback);
  void LoginFromCorpList(const LoginCallback& callback);
  void RunLoginStep();
  void RefreshCorpList(const base::Closure& done);
  void SendGetCorpList(std::unique_ptr<CPlx_Jvk::GetCorpListReq> request,
                       const CorpListCompletion& completion);

  // The login of this app with a one-time code of the main client.
  void LoginBySoloAuthInfo(const std::string& vcode,
                           const std::string& code,
                           const SoloLoginCallback& callback);
  void GetSoloAppAuthInfo(int32_t appid, const AuthInfoCallback& callback);

  void GetGidAllConfig(const CPlx_Jvk::GetAllConfigReq& request,
                       const AllConfigCallback& callback);

  // Captcha check through the corporation list and the list of the
  // corporations of a phone number.
  void GetCaptcha(const CPlx_Jvk::PhoneItem& phone,
                  const std::string& email,
                  const LoginCallback& callback);
  void CheckCaptcha(const CPlx_Jvk::PhoneItem& phone,
                    const std::string& email,
                    const std::string& captcha,
                    const LoginCallback& callback);
  // Answers the pending login callback.
  void GetMobileCorpList(const CPlx_Jvk::PhoneItem& phone);

  // Phone login with a captcha sent by text message (a visitor account).
  void GetCaptchaForVisitor(const CPlx_Jvk::PhoneItem& phone, const LoginCallback& callback);
  void LoginByCheckCaptcha(const CPlx_Jvk::PhoneItem& phone,
                           const std::string& captcha,
                           bool sign_up,
                           const LoginCallback& callback);

  // A new ticket for the gid held, proven by this device's id.
  void AutoLogin(const AutoLoginCallback& callback);

  // Consumer-messenger login with an authorization code, and the binding
  // of the logged-in account to a consumer-messenger account.
  void RequestTgt(const std::string& appid,
                  const std::string& code,
                  bool own_client_code,
                  const LoginCallback& callback);
  void BindHcv(const std::string& appid, const std::string& code, const LoginCallback& callback);
  void ReBindHcv(const CPlx_Jvk::BindHcvReq& request, const ReBindCallback& callback);

  // Type 1: the corporations of |phone| for the consumer-messenger account;
  // type 2: a new grand account that takes the phone number over. Other
  // types send nothing and leave |callback| waiting for the next flow.
  void FreshUserLogin(int32_t type, const CPlx_Jvk::PhoneItem& phone, const LoginCallback& callback);

  // Corporation verification by another member's number, and the captcha
  // confirmation of a corporation that waits for the user.
  void VerifyCorpInfo(const CPlx_Jvk::PhoneItem& own,
                      uint64_t corp_id,
                      const CPlx_Jvk::PhoneItem& other_staff,
                      const LoginCallback& callback);
  void GetCaptchaForToBeConfirmedCorp(uint64_t corp_id,
                                      const CPlx_Jvk::PhoneItem& phone,
                                      const std::string& email,
                                      const LoginCallback& callback);
  void VerifyToBeConfirmedCorpByCheckCaptcha(uint64_t corp_id,
                                             const CPlx_Jvk::PhoneItem& phone,
                                             const std::string& email,
                                             const std::string& captcha,
                                             const LoginCallback& callback);

  // The login QR code: fetch (keeps its key), check, and the pushed scan
  // result, which counts only for the code fetched last.
  void GetLoginQrCode(uint64_t gap_token, const QrCodeCallback& callback);
  void CheckQrCodeLogin(const QrCheckCallback& callback);
  void OnGapPushCheckStatus(const jvkauth::CheckQrcodeRsp& record, const LoginCallback& callback);
  // The same for a meeting device with its serial and secret numbers.
  void GetDeviceQRCode(uint64_t gap_token,
                       const std::string& sn,
                       const std::string& secret_no,
                       const QrCodeCallback& callback);
  void CheckDeviceQRCodeStatus(const QrCheckCallback& callback);
  void OnGapPushDeviceQRCodeStatus(const jvkauth::CheckQrcodeRsp& record,
                                   const LoginCallback& callback);

  // Corporation search, application and creation.
  void ReSendApplication(const CPlx_Jvk::ReSendApplicationReq& request,
                         const CodeCallback& callback);
  void SearchCorpGetCaptcha(const CPlx_Jvk::PhoneItem& phone,
                            const std::string& mail,
                            const CorpListCallback& callback);
  void SearchCorpList(const CPlx_Jvk::PhoneItem& phone,
                      const std::string& mail,
                      const std::string& checkcode,
                      const CorpListCallback& callback);
  // A relative |path| is taken inside the profile directory; a file that
  // cannot be read fails here, without a request.
  void UploadImage(const std::string& path, const TextCallback& callback);
  void CreateRealCorp(const CPlx_Jvk::CreateRealCorpReq& request,
                      const CreateCorpCallback& callback);
  void InitInviteCorp(const CPlx_Jvk::InitInviteCorpReq& request, const CorpCallback& callback);
  void CheckRecommendCorpStaffInfo(const CPlx_Jvk::CheckRecommendCorpStaffInfoReq& request,
                                   const RecommendStaffCallback& callback);
  // Replaces the first listed corporation of |info|'s corpid; nothing sent.
  void UpdateCorpBriefInfo(const CPlx_Jvk::CorpBriefInfo& info);

  // User status and OAuth2 address checks.
  void CheckUserPassStatus(uint64_t vid, const PassStatusCallback& callback);
  void ReportQuitCheckUserPass(uint64_t vid, const PassStatusCallback& callback);
  void CheckOAuth2URL(uint64_t vid,
                      const std::string& url,
                      const std::string& last_url,
                      const OAuthCallback& callback);

  // Contracts and account confirmations.
  void FetchAgreedContract(const std::string& nation_code, const ContractsCallback& callback);
  void GetNationalContract(const CPlx_Jvk::OprateNationalContractReq& request,
                           const ContractsCallback& callback);
  void AgreeNationalContract(const CPlx_Jvk::OprateNationalContractReq& request,
                             const LoginCallback& callback);
  void ConfirmSoc(const LoginCallback& callback);
  void CorvaneChangeCorpToOAHcv(const LoginCallback& callback);

  void SetQuickLoginData(const CPlx_Jvk::CheckQrcodeData& data);
  void OnProfileLoginComplete();
  // Its session lets it go: the key requests waiting for a login fail (a
  // waiting task holds the core as its key provider, so neither would go),
  // and its dispatcher closes, ending what it carries with
  // PROTOCOL_ERROR_CANCELLED.
  void Close();

  // Tells the delegate of corporations new to the account and appends them
  // to the list (the corporation creation reports through it).
  void NotifyDelegateAddCorpList(const std::string& prefix,
                                 const std::vector<CPlx_Jvk::CorpBriefInfo>& corps);

  // Half of the characters replaced by "*", for logs.
  static std::string MaskForLog(const std::string& text);
  // Cores constructed and not yet deleted, in the whole process: tests see
  // by it that a core lives as long as its holders and goes after them.
  static int64_t LiveCountForTesting();

  network::CompoundCgiTaskDispatcher* dispatcher() const { return dispatcher_.get(); }
  const lumora::GrandLoginKeys& keys() const { return keys_; }
  lumora::GrandLoginKeys* mutable_keys() { return &keys_; }
  int32_t login_state() const { return login_state_; }
  const AuthError& last_error() const { return last_error_; }
  const std::vector<CPlx_Jvk::CorpBriefInfo>& corp_list() const { return corp_list_; }
  size_t pending_key_request_count() const { return pending_key_requests_.size(); }
  size_t session_count() const { return sessions_.size(); }
  bool has_login_callback() const { return !login_callback_.is_null(); }
  bool has_auto_login_callback() const { return !auto_login_callback_.is_null(); }
  uint64_t auto_login_vid() const { return vid_; }
  const CPlx_Jvk::HcvInfo& hcv_info() const { return hcv_info_; }
  const CPlx_Jvk::CheckQrcodeData& qr_scan_data() const { return *qr_scan_data_; }
  const CPlx_Jvk::PhoneItem& phone_item() const { return phone_item_; }
  void set_phone_item(const CPlx_Jvk::PhoneItem& phone) { phone_item_ = phone; }
  void set_key_request_timeout_for_testing(base::TimeDelta timeout) {
    key_request_timeout_ = timeout;
  }

 protected:
  ~GrandSessionCore() override;

 private:
  // The keys a grand CGI goes out with: this core's session keys ("key"
  // CGIs), this device's id alone, the gid with the device id, or none.
  enum class CgiKeys { kNone, kSession, kDevice, kGid };
  struct CgiSend {
    CgiSend(CgiKeys keys) : keys(keys) {}  // NOLINT: a plain key choice reads best
    CgiKeys keys;
    int32_t io_timeout_ms = 0;  // 0: the task's own
    bool send_device_id = true;
  };

  // Sends |request| as |cgi| on the dispatcher; |on_done|, a method of
  // this core bound weakly (a request in flight must not keep the core
  // that owns its dispatcher: an answer after the core went is dropped) and
  // |args|, or a bound completion, runs with the result on client thread 7. |Task| is
  // GrandLoginTask (completion within the task) or CommonNoSessionTask (completion posted to this
  // thread). Rsp is named, the rest is deduced:
  //
  //   SendCgi<CPlx_Jvk::BindHcvRsp>(grand_cgi::kBindHcv, std::move(request),
  //                                 CgiKeys::kSession, &GrandSessionCore::OnBindHcv, callback);
  template <typename Rsp,
            template <typename, typename> class Task = GrandLoginTask,
            typename Req,
            typename Method,
            typename... Args>
  void SendCgi(const grand_cgi::Cgi& cgi,
               std::unique_ptr<Req> request,
               const CgiSend& send,
               Method on_done,
               const Args&... args) {
    scoped_refptr<Task<Req, Rsp>> task =
        NewCgiTask(static_cast<Task<Req, Rsp>*>(nullptr), cgi, std::move(request));
    switch (send.keys) {
      case CgiKeys::kSession:
        task->set_key_provider(key_provider_);
        break;
      case CgiKeys::kDevice:
        task->SetLoginKeys(UnkeyLoginKeys());
        break;
      case CgiKeys::kGid:
        task->SetLoginKeys(GidLoginKeys());
        break;
      case CgiKeys::kNone:
        break;
    }
    if (send.io_timeout_ms > 0)
      task->set_io_timeout(send.io_timeout_ms);
    task->set_send_device_id(send.send_device_id);
    task->set_completion(BindCompletion(on_done, args...));
    dispatcher_->ScheduleTask(task, network::CgiResultCallback());
  }

  // A completion already bound is taken as it is.
  template <typename Completion>
  static const Completion& BindCompletion(const Completion& completion) {
    return completion;
  }
  template <typename R, typename... Params, typename... Args>
  auto BindCompletion(R (GrandSessionCore::*method)(Params...), const Args&... args) {
    return base::Bind(method, weak_factory_.GetWeakPtr(), args...);
  }

  // Runs |callback| with |args| on client thread 0; a callback that was
  // not given is skipped.
  template <typename... Params, typename... Args>
  void PostAnswer(const base::Callback<void(Params...)>& callback, const Args&... args) {
    if (!callback.is_null())
      delegate_runner_->PostTask(FROM_HERE, base::Bind(callback, args...));
  }

  template <typename Req, typename Rsp>
  static scoped_refptr<GrandLoginTask<Req, Rsp>> NewCgiTask(GrandLoginTask<Req, Rsp>*,
                                                            const grand_cgi::Cgi& cgi,
                                                            std::unique_ptr<Req> request) {
    return grand_cgi::MakeTask<Req, Rsp>(cgi, std::move(request));
  }
  template <typename Req, typename Rsp>
  static scoped_refptr<CommonNoSessionTask<Req, Rsp>> NewCgiTask(CommonNoSessionTask<Req, Rsp>*,
                                                                 const grand_cgi::Cgi& cgi,
                                                                 std::unique_ptr<Req> request) {
    return new CommonNoSessionTask<Req, Rsp>(cgi.name, cgi.path, cgi.cmd, std::move(request),
                                             std::unique_ptr<Rsp>(new Rsp()),
                                             base::ThreadTaskRunnerHandle::Get());
  }

  struct PendingKeyRequest {
    uint64_t id = 0;
    bool renew = false;
    uint64_t vid = 0;
    std::string service;
    LoginKeysCallback callback;
  };

  void OnLoginKeysFetched(uint64_t vid,
                          const std::string& service,
                          const LoginKeysCallback& callback,
                          const LoginError& result,
                          const lumora::LoginKeys& keys,
                          const CPlx_Jvk::UserInfo& user_info);
  void OnEncryptKeys(const KeysCallback& callback,
                     const LoginError& result,
                     const lumora::LoginKeys& keys,
                     const CPlx_Jvk::UserInfo& user_info);
  // The ways back of key requests: with the core gone the caller still
  // hears a failure.
  static void OnLoginKeysFetchedIfAlive(base::WeakPtr<GrandSessionCore> core,
                                        uint64_t vid,
                                        const std::string& service,
                                        const LoginKeysCallback& callback,
                                        const LoginError& result,
                                        const lumora::LoginKeys& keys,
                                        const CPlx_Jvk::UserInfo& user_info);
  static void OnEncryptKeysIfAlive(base::WeakPtr<GrandSessionCore> core,
                                   const KeysCallback& callback,
                                   const LoginError& result,
                                   const lumora::LoginKeys& keys,
                                   const CPlx_Jvk::UserInfo& user_info);
  void OnKeyRequestTimeout(uint64_t id);
  // Answers every waiting key request with |result| and no keys.
  void FailPendingKeyRequests(const LoginError& result);

  void GetGrandLoginKeys();
  void OnGetGrandLoginKeys(const LoginError& result,
                           const lumora::LoginKeys& keys,
                           const CPlx_Jvk::UserInfo& user_info);
  void GetCorpList();
  std::unique_ptr<CPlx_Jvk::GetCorpListReq> MakeCorpListRequest() const;
  void OnGetCorpList(const LoginError& result,
                     CPlx_Jvk::GetCorpListReq* request,
                     CPlx_Jvk::GetCorpListRsp* reply);
  void OnRefreshCorpList(const base::Closure& done,
                         const LoginError& result,
                         CPlx_Jvk::GetCorpListReq* request,
                         CPlx_Jvk::GetCorpListRsp* reply);
  void DoCallback();
  void AnswerLoginCallback(const char* location);
  void AnswerAutoLoginCallback(uint64_t vid);

  void OnLoginBySoloAuthInfo(const SoloLoginCallback& callback,
                             const LoginError& result,
                             CPlx_Jvk::SlaveAppLoginReq* request,
                             CPlx_Jvk::SalveAppLoginRsp* reply);
  void OnGetSoloAppAuthInfo(const AuthInfoCallback& callback,
                            const LoginError& result,
                            CPlx_Jvk::SlaveAppGetAuthInfoReq* request,
                            CPlx_Jvk::SlaveAppGetAuthInfoRsp* reply);
  void OnGetGidAllConfig(const AllConfigCallback& callback,
                         const LoginError& result,
                         CPlx_Jvk::GetAllConfigReq* request,
                         CPlx_Jvk::GetAllConfigRsp* reply);

  void OnGetCaptcha(const LoginCallback& callback,
                    const CPlx_Jvk::PhoneItem& phone,
                    const LoginError& result,
                    CPlx_Jvk::GetCorpListReq* request,
                    CPlx_Jvk::GetCorpListRsp* reply);
  void OnCheckCaptcha(const LoginCallback& callback,
                      const CPlx_Jvk::PhoneItem& phone,
                      const LoginError& result,
                      CPlx_Jvk::GetCorpListReq* request,
                      CPlx_Jvk::GetCorpListRsp* reply);
  void OnGetMobileCorpList(const LoginError& result,
                           CPlx_Jvk::CorpinfoIndentReq* request,
                           CPlx_Jvk::CorpinfoIndentRsp* reply);
  void PostLoginResult(const LoginCallback& callback, const AuthError& error);

  CPlx_Jvk::CliInfo MakeCliInfo() const;
  // The keys of an "unkey" task: this device's id, no vid.
  lumora::LoginKeys UnkeyLoginKeys() const;
  // The keys of an "unkey" task on behalf of the grand account: the gid as
  // vid and this device's id.
  lumora::LoginKeys GidLoginKeys() const;
  CPlx_Jvk::ApiDeviceInfo MakeApiDeviceInfo() const;
  void PostCountryCodes(const std::string& prefix,
                        const google::protobuf::RepeatedPtrField<std::string>& codes);

  void OnGetCaptchaForVisitor(const LoginError& result,
                              CPlx_Jvk::CheckMobileReq* request,
                              CPlx_Jvk::CheckMobileRsp* reply);
  void RequestTgtForVisitor(const CPlx_Jvk::PhoneItem& phone,
                            const std::string& captcha,
                            bool sign_up);
  void OnRequestTgtForVisitor(bool sign_up,
                              const LoginError& result,
                              CPlx_Jvk::MobileLogin2FakeReq* request,
                              CPlx_Jvk::MobileLogin2FakeRsp* reply);
  void OnAutoLogin(const std::string& reply_key,
                   const LoginError& result,
                   CPlx_Jvk::GetTgtAndBindApnsTokenTmpReq* request,
                   CPlx_Jvk::GetTgtAndBindApnsTokenTmpRsp* reply);
  void OnGetTgt(const LoginError& result,
                CPlx_Jvk::MobileLogin2Req* request,
                CPlx_Jvk::MobileLogin2Rsp* reply);
  void OnBindHcv(const LoginCallback& callback,
                 const LoginError& result,
                 CPlx_Jvk::BindHcvReq* request,
                 CPlx_Jvk::BindHcvRsp* reply);
  void OnReBindHcv(bool only_check,
                   const ReBindCallback& callback,
                   const LoginError& result,
                   CPlx_Jvk::BindHcvReq* request,
                   CPlx_Jvk::BindHcvRsp* reply);
  void HcvFreshUserLogin(const CPlx_Jvk::PhoneItem& phone);
  void OnHcvFreshUserLogin(const LoginError& result,
                           CPlx_Jvk::GetCorpListReq* request,
                           CPlx_Jvk::GetCorpListRsp* reply);
  void MobileFreshUserLogin(const CPlx_Jvk::PhoneItem& phone);
  void OnMobileFreshUserLogin(const LoginError& result,
                              CPlx_Jvk::SeizeMobileAndNewgidReq* request,
                              CPlx_Jvk::SeizeMobileAndNewgidRsp* reply);
  void OnVerifyCorpInfo(const LoginError& result,
                        CPlx_Jvk::CorpinfoIndentReq* request,
                        CPlx_Jvk::CorpinfoIndentRsp* reply);
  void OnGetCaptchaForToBeConfirmedCorp(const LoginCallback& callback,
                                        const CPlx_Jvk::PhoneItem& phone,
                                        const LoginError& result,
                                        CPlx_Jvk::GetCorpListReq* request,
                                        CPlx_Jvk::GetCorpListRsp* reply);
  void OnVerifyToBeConfirmedCorpByCheckCaptcha(const LoginCallback& callback,
                                               const CPlx_Jvk::PhoneItem& phone,
                                               const LoginError& result,
                                               CPlx_Jvk::GetCorpListReq* request,
                                               CPlx_Jvk::GetCorpListRsp* reply);

  // The QR-code logins.
  CPlx_Jvk::CliInfo MakeQrCliInfo() const;
  bool IsPushForOwnQrcode(const jvkauth::CheckQrcodeRsp& record, const char* prefix) const;
  void ApplyQrLogin(const jvkauth::CheckQrcodeRsp& record,
                    const std::string& reason,
                    bool meeting_device);
  void OnGetQrCode(bool meeting_device,
                   const QrCodeCallback& callback,
                   const LoginError& result,
                   jvkauth::GetQrcodeReq* request,
                   jvkauth::GetQrcodeRsp* reply);
  void OnCheckQrCode(bool meeting_device,
                     const QrCheckCallback& callback,
                     const LoginError& result,
                     jvkauth::CheckQrcodeReq* request,
                     jvkauth::CheckQrcodeRsp* reply);

  // Corporation search, application and creation.
  void OnReSendApplication(const CodeCallback& callback,
                           const LoginError& result,
                           CPlx_Jvk::ReSendApplicationReq* request,
                           CPlx_Jvk::ReSendApplicationRsp* reply);
  void SendSearchCorpList(uint32_t icmd,
                          const CPlx_Jvk::PhoneItem& phone,
                          const std::string& mail,
                          const std::string* checkcode,
                          const CorpListCallback& callback);
  void OnSearchCorpList(const CorpListCallback& callback,
                        const LoginError& result,
                        CPlx_Jvk::SearchCorpListReq* request,
                        CPlx_Jvk::SearchCorpListRsp* reply);
  // Makes |found| the corporation list and answers with the ones new to it.
  void AnswerFoundCorps(const CorpListCallback& callback,
                        const AuthError& error,
                        const CPlx_Jvk::SearchCorpListRsp& reply);
  void OnUploadImage(const TextCallback& callback,
                     const LoginError& result,
                     conv_proto::AddImageReq* request,
                     conv_proto::AddImageRsp* reply);
  void OnCreateRealCorp(const CreateCorpCallback& callback,
                        const LoginError& result,
                        CPlx_Jvk::CreateRealCorpReq* request,
                        CPlx_Jvk::CreateRealCorpRsp* reply);
  void OnInitInviteCorp(const CorpCallback& callback,
                        const LoginError& result,
                        CPlx_Jvk::InitInviteCorpReq* request,
                        CPlx_Jvk::InitInviteCorpRsp* reply);
  void OnCheckRecommendCorpStaffInfo(const RecommendStaffCallback& callback,
                                     const LoginError& result,
                                     CPlx_Jvk::CheckRecommendCorpStaffInfoReq* request,
                                     CPlx_Jvk::CheckRecommendCorpStaffInfoRsp* reply);
  void OnCheckUserPass(const std::string& name,
                       const PassStatusCallback& callback,
                       const LoginError& result,
                       CPlx_Jvk::CheckUserPassReq* request,
                       CPlx_Jvk::CheckUserPassRsp* reply);
  void OnCheckOAuth2URL(const OAuthCallback& callback,
                        const LoginError& result,
                        CPlx_Jvk::CheckOAuthReq* request,
                        CPlx_Jvk::CheckOAuthRsp* reply);
  void OnContracts(const std::string& name,
                   bool tell_delegate,
                   const ContractsCallback& callback,
                   const LoginError& result,
                   CPlx_Jvk::OprateNationalContractReq* request,
                   CPlx_Jvk::OprateNationalContractRsp* reply);
  void OnAgreeNationalContract(const std::vector<CPlx_Jvk::ContractInfo>& agreed,
                               const LoginCallback& callback,
                               const LoginError& result,
                               CPlx_Jvk::OprateNationalContractReq* request,
                               CPlx_Jvk::OprateNationalContractRsp* reply);
  void OnConfirmSoc(const LoginCallback& callback,
                    const LoginError& result,
                    CPlx_Jvk::OperSocReq* request,
                    CPlx_Jvk::OperSocRsp* reply);
  void OnCorvaneChangeCorpToOAHcv(const LoginCallback& callback,
                                  const LoginError& result,
                                  CPlx_Jvk::CorvaneChangeToOaHcvReq* request,
                                  CPlx_Jvk::CorvaneChangeToOaHcvRsp* reply);
  void NotifyDelegateAgreedContracts(const std::vector<CPlx_Jvk::ContractInfo>& contracts);

  void NotifyDelegateGetLoginKeysCompleted(const std::string& prefix);
  void NotifyDelegateLoginCompleted(const std::string& prefix);
  void NotifyDelegateGetCorpList(const std::string& prefix,
                                 const std::vector<CPlx_Jvk::CorpBriefInfo>& corps);
  void NotifyDelegateGotCanCreateCorpFlag(const std::string& prefix, bool can_create_corp);
  void NotifyDelegateSaveQRScanData(const std::string& prefix);
  void NotifyNeedGetMobileCorpList(const CPlx_Jvk::PhoneItem& phone);
  void NotifyDelegateBindHcvCompleted(const std::string& prefix,
                                      bool is_bind_hcv,
                                      const CPlx_Jvk::HcvInfo& hcv_info);
  void NotifyDelegateUpdateHcvState(bool expired, bool token_need_refresh);

  LoginCallback login_callback_;
  AutoLoginCallback auto_login_callback_;
  uint64_t vid_ = 0;
  AuthError last_error_;
  int32_t login_state_ = LOGIN_NO_TICKET;
  lumora::GrandLoginKeys keys_;
  CPlx_Jvk::HcvInfo hcv_info_;
  std::unique_ptr<CPlx_Jvk::CheckQrcodeData> qr_scan_data_;
  CPlx_Jvk::PhoneItem phone_item_;
  std::map<std::pair<uint64_t, std::string>, scoped_refptr<ProfileSession>> sessions_;
  std::list<PendingKeyRequest> pending_key_requests_;
  uint64_t next_pending_id_ = 1;
  base::TimeDelta key_request_timeout_;
  scoped_refptr<network::CompoundCgiTaskDispatcher> dispatcher_;
  // What "key" tasks hold as their key provider: this core, weakly.
  scoped_refptr<EncryptKeyProvider> key_provider_;
  base::WeakPtr<GrandSessionDelegate> delegate_;
  scoped_refptr<base::SingleThreadTaskRunner> delegate_runner_;
  std::vector<CPlx_Jvk::CorpBriefInfo> corp_list_;
  base::WeakPtrFactory<GrandSessionCore> weak_factory_{this};
};

#endif  // PROFILE_GRAND_LOGIN_GRAND_SESSION_CORE_H_
