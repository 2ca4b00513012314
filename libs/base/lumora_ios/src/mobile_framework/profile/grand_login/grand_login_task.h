// GrandLoginTask<Req, Rsp>: one CGI of the grand login, sent on the shared
// path "key" (under the grand session keys, fetched from the task's key
// provider) or "unkey" (without them). The completion runs synchronously
// on client thread 7 with the task's result and its two messages, which
// the task keeps: copy what you keep.
//
//   auto task = grand_cgi::MakeTask<CPlx_Jvk::GetCorpListReq, CPlx_Jvk::GetCorpListRsp>(
//       grand_cgi::kGetCorpList, std::move(request));
//   task->set_completion(base::Bind(&GrandSessionCore::OnGetCorpList, core));
//   task->set_key_provider(core);                  // "key" CGIs only
//   dispatcher->ScheduleTask(task, network::CgiResultCallback());
//
// The table below names every grand CGI: task name (logs only), command id
// (sent in the enciphered head) and path.
//
// Threading: built, scheduled and completed on client thread 7.

#ifndef PROFILE_GRAND_LOGIN_GRAND_LOGIN_TASK_H_
#define PROFILE_GRAND_LOGIN_GRAND_LOGIN_TASK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "protocol/task/login_error.h"
#include "protocol/task/protobuf_task.h"

namespace grand_cgi {

constexpr char kKeyPath[] = "key";
constexpr char kUnkeyPath[] = "unkey";

struct Cgi {
  const char* name;
  int32_t cmd;
  const char* path;
};

constexpr Cgi kGetCaptchaForVisitor{"get_captcha_for_visitor", 107, kUnkeyPath};
constexpr Cgi kGetTgtForVisitor{"get_tgt_for_visitor", 108, kUnkeyPath};
constexpr Cgi kAutoLogin{"AUTO_LOGIN", 3012, kUnkeyPath};
constexpr Cgi kGetTgtByHcv{"get_tgt_by_hcv", 82, kUnkeyPath};
constexpr Cgi kBindHcv{"bind_hcv", 110, kKeyPath};
constexpr Cgi kMobileFreshUserLogin{"mobile_fresh_user_login", 111, kKeyPath};
constexpr Cgi kGetCorpList{"get_corp_list", 86, kKeyPath};
constexpr Cgi kVerifyCorpInfo{"verify_corp_info", 112, kKeyPath};
constexpr Cgi kGetMobileCorpList{"get_mobile_corp_list", 112, kKeyPath};
constexpr Cgi kResendApplication{"resend_application", 94, kKeyPath};
constexpr Cgi kSearchCorpListGetCaptcha{"search_corplist_get_captcha", 115, kKeyPath};
constexpr Cgi kSearchCorpList{"search_corplist", 115, kKeyPath};
constexpr Cgi kUploadImage{"upload_image_task", 1, kKeyPath};
constexpr Cgi kCreateRealCorp{"create_real_corp_task", 3006, kKeyPath};
constexpr Cgi kInitInviteCorp{"init_invite_corp_task", 3007, kKeyPath};
constexpr Cgi kCheckRecommendCorpStaffInfo{"checkRecommendCorpStaffInfo_task", 3014, kKeyPath};
constexpr Cgi kCheckUserStatus{"check_user_status_task", 3008, kKeyPath};
constexpr Cgi kQuitCheckUserStatus{"quit_check_user_status_task", 3008, kKeyPath};
constexpr Cgi kCheckOAuth2Url{"check_oauth2_url_task", 196, kKeyPath};
constexpr Cgi kGetGidAllConfig{"get_gid_allconfig_task", 236, kKeyPath};
constexpr Cgi kCorvaneChangeToOaHcv{"corvane_change_to_oa_chirra", 3009, kKeyPath};
constexpr Cgi kConfirmSoc{"confirm_soc", 241, kKeyPath};
constexpr Cgi kFetchAgreedContract{"FetchAgreedContract", 609, kUnkeyPath};
constexpr Cgi kGetNationalContract{"GetNationalContract", 609, kUnkeyPath};
constexpr Cgi kAgreeNationalContract{"AgreeNationalContract", 609, kUnkeyPath};
constexpr Cgi kSlaveAppGetAuthInfo{"SlaveAppGetAuthInfoTask", 3015, kUnkeyPath};
constexpr Cgi kSlaveAppLogin{"SlaveAppLoginTask", 3016, kUnkeyPath};
constexpr Cgi kGetGrandSt{"get_grand_st", 3004, kUnkeyPath};
constexpr Cgi kGetSt{"get_st", 3004, kUnkeyPath};
constexpr Cgi kGetGrandHkey{"get_grand_hkey", 87, kUnkeyPath};
constexpr Cgi kGetVidHkey{"get_grand_hkey", 10, kUnkeyPath};
// Sent without a session, answered on another thread (CommonNoSessionTask).
constexpr Cgi kGetDeviceQrcode{"get_device_qrcode_task", 34, kUnkeyPath};
constexpr Cgi kCheckDeviceQrcode{"check_device_qrcode_task", 35, kUnkeyPath};
constexpr Cgi kGetLoginQrcode{"get_login_qrcode_task", 34, kUnkeyPath};
constexpr Cgi kCheckQrcodeLogin{"check_qrcode_login_task", 35, kUnkeyPath};
constexpr Cgi kFetchDockerList{"fetch_docker_list", 192, kUnkeyPath};

}  // namespace grand_cgi

template <typename Req, typename Rsp>
class GrandLoginTask : public ProtobufTask {
 public:
  using Completion = base::Callback<void(const LoginError&, Req*, Rsp*)>;

  GrandLoginTask(const std::string& name,
                 const std::string& cgi_path,
                 int32_t cmd,
                 std::unique_ptr<Req> request,
                 std::unique_ptr<Rsp> response)
      : ProtobufTask(name, cgi_path, cmd, std::move(request), std::move(response)) {}

  void set_completion(const Completion& completion) { completion_ = completion; }

  Req* typed_request() const { return static_cast<Req*>(request()); }
  Rsp* typed_response() const { return static_cast<Rsp*>(response()); }

  // ProtobufTask:
  void DoCallback(bool /*success*/) override {
    if (completion_.is_null())
      return;
    const LoginError result = error();
    completion_.Run(result, typed_request(), typed_response());
  }

 protected:
  ~GrandLoginTask() override = default;

 private:
  Completion completion_;
};

namespace grand_cgi {

// A task for |cgi| with |request| and an empty response.
template <typename Req, typename Rsp>
scoped_refptr<GrandLoginTask<Req, Rsp>> MakeTask(const Cgi& cgi, std::unique_ptr<Req> request) {
  return new GrandLoginTask<Req, Rsp>(cgi.name, cgi.path, cgi.cmd, std::move(request),
                                      std::unique_ptr<Rsp>(new Rsp()));
}

}  // namespace grand_cgi

#endif  // PROFILE_GRAND_LOGIN_GRAND_LOGIN_TASK_H_
