#include "login/login_service.h"

#include "base/bind.h"
#include "base/logging.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_service.h"
#include "common/service/service_context.h"
#include "common/service/service_notifier.h"
#include "login/login_foreground_flag.h"
#include "protocol/common/io_context.h"
#include "protocol/protobuf_src/common.pb.h"

namespace {

// Application states (common/app_state/app_state_proxy.h).
constexpr int kStateBackground = 1;

}  // namespace

LoginService::LoginService(service::ServiceContext* context)
    : ServiceBase(context),
      context_(context),
      io_context_(context ? context->GetIOContext() : nullptr),
      weak_factory_(this) {
  scoped_refptr<LoginSession> session = io_context_ ? io_context_->GetLoginSession() : nullptr;
  backend_ = new LoginServiceBackend(session, weak_factory_.GetWeakPtr());
  registrations_.Add(this, kNotificationCorpDismissed, content::NotificationService::AllSources());
}

LoginService::~LoginService() {
  LOG(INFO) << "~LoginService()";
}

void LoginService::OnLoginSucceeded() {
  if (outer_delegate_)
    outer_delegate_->OnLoginSucceeded();
}

void LoginService::OnLogoutStarted() {
  if (outer_delegate_)
    outer_delegate_->OnLogoutStarted();
}

void LoginService::Observe(int type,
                           const content::NotificationSource& /*source*/,
                           const content::NotificationDetails& /*details*/) {
  if (type == kNotificationCorpDismissed)
    Logout(false);
}

void LoginService::OnAppStateChanged(int state) {
  // The first activation after launch and unknown states change nothing.
  if (state != kStateBackground && state != 0 && state != 2 && state != 3)
    return;
  const bool in_foreground = state != kStateBackground;
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&SetLoginForegroundFlag, in_foreground));
}

void LoginService::Login(const std::string& text1,
                         const std::string& text2,
                         const KeysCallback& callback) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&LoginServiceBackend::Login, backend_, text1, text2, callback));
}

void LoginService::LoginForSoloApp(uint64_t vid, const KeysCallback& callback) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&LoginServiceBackend::LoginForSoloApp, backend_, vid, callback));
}

void LoginService::LoginByAndroid(const std::string& text1,
                                  const std::string& text2,
                                  const std::string& data_sign,
                                  int32_t key_id,
                                  int32_t alg_id,
                                  const KeysCallback& callback) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&LoginServiceBackend::LoginByAndroid, backend_, text1, text2,
                                    data_sign, key_id, alg_id, callback));
}

void LoginService::LoginByQrCode(const std::string& key, int type, const QrCodeCallback& callback) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&LoginServiceBackend::LoginByQrCode, backend_, key, type, callback));
}

void LoginService::CheckToken(const std::string& name,
                              const std::string& token,
                              const KeysCallback& callback) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&LoginServiceBackend::CheckToken, backend_, name, token, callback));
}

void LoginService::CheckOutlook(const std::string& name,
                                const std::string& outlook,
                                const KeysCallback& callback) {
  LumoraThread::PostTask(
      LumoraThread::IO, FROM_HERE,
      base::Bind(&LoginServiceBackend::CheckOutlook, backend_, name, outlook, callback));
}

void LoginService::ExchangeSt(const KeysCallback& callback) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&LoginServiceBackend::ExchangeSt, backend_, callback));
}

void LoginService::ExchangeSt(const std::string& service_id, const KeysCallback& callback) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&LoginServiceBackend::ExchangeStFor, backend_, service_id, callback));
}

void LoginService::RequestLoginKeys(bool expired, const KeysCallback& callback) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&LoginServiceBackend::RequestLoginKeys, backend_, expired, callback));
}

void LoginService::SetUserInfo(const CPlx_Jvk::UserInfo& user_info) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&LoginServiceBackend::SetUserInfo, backend_, user_info));
}

void LoginService::Logout(bool quit_app) {
  LOG(INFO) << "LoginServices Logout Start!";
  service::ServiceNotifier* notifier = context_ ? context_->GetServiceNotifier() : nullptr;
  if (notifier)
    notifier->Notify(kEventLogout, nullptr);
  if (io_context_)
    io_context_->ClearLoginKeys();
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&LoginServiceBackend::LogoutInvoker, backend_, quit_app));
}
