// LoginService: the account's login service. The shell logs the account
// in with the vid the main client reports and out again; other code may
// start the other login forms, exchange an ST for a service or ask for the
// session keys. Each operation is posted to client thread 7, where the
// back end runs it on the account's LoginSession; results come back on
// the thread that created the service.
//
//   LoginService* login = registry->GetLoginService();
//   login->LoginForSoloApp(vid, base::Bind(&Shell::OnLogin, weak_shell));
//   login->Logout(/*quit_app=*/false);
//
// A dismissed corporation (notification 33) logs the account out. The
// application-state changes set the foreground flag that the login
// requests carry.
//
// Threading: client thread 0 (the thread that created it).

#ifndef LOGIN_LOGIN_SERVICE_H_
#define LOGIN_LOGIN_SERVICE_H_

#include <cstdint>
#include <string>

#include "base/memory/weak_ptr.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_registration_list.h"
#include "common/service/service_base.h"
#include "login/login_service_backend.h"

namespace protocol {
class IOContext;
}  // namespace protocol

class LoginService : public LoginServiceBackend::LoginServiceBackendDelegate,
                     public service::ServiceBase,
                     public content::NotificationObserver {
 public:
  using KeysCallback = LoginSession::KeysCallback;
  using QrCodeCallback = LoginSession::QrCodeCallback;

  // Sent by the profile settings when the corporation was dismissed.
  static constexpr int kNotificationCorpDismissed = 33;
  // The service event of a logout; nothing in this program listens.
  static constexpr int kEventLogout = 1010;

  explicit LoginService(service::ServiceContext* context);
  ~LoginService() override;

  // LoginServiceBackend::LoginServiceBackendDelegate:
  void OnLoginSucceeded() override;
  void OnLogoutStarted() override;

  // content::NotificationObserver:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

  // service::ServiceBase:
  void OnAppStateChanged(int state) override;

  void Login(const std::string& text1, const std::string& text2, const KeysCallback& callback);
  void LoginForSoloApp(uint64_t vid, const KeysCallback& callback);
  void LoginByAndroid(const std::string& text1,
                      const std::string& text2,
                      const std::string& data_sign,
                      int32_t key_id,
                      int32_t alg_id,
                      const KeysCallback& callback);
  void LoginByQrCode(const std::string& key, int type, const QrCodeCallback& callback);
  void CheckToken(const std::string& name, const std::string& token, const KeysCallback& callback);
  void CheckOutlook(const std::string& name, const std::string& outlook, const KeysCallback& callback);
  // For the service "lumora_announce".
  void ExchangeSt(const KeysCallback& callback);
  void ExchangeSt(const std::string& service_id, const KeysCallback& callback);
  void RequestLoginKeys(bool expired, const KeysCallback& callback);
  void SetUserInfo(const CPlx_Jvk::UserInfo& user_info);
  void Logout(bool quit_app);

  // An optional receiver of the back end's two events.
  void SetDelegate(base::WeakPtr<LoginServiceBackend::LoginServiceBackendDelegate> delegate) {
    outer_delegate_ = delegate;
  }

 private:
  service::ServiceContext* const context_;
  protocol::IOContext* io_context_;
  scoped_refptr<LoginServiceBackend> backend_;
  base::WeakPtr<LoginServiceBackend::LoginServiceBackendDelegate> outer_delegate_;
  NotificationRegistrationList registrations_;
  base::WeakPtrFactory<LoginServiceBackend::LoginServiceBackendDelegate> weak_factory_;
};

#endif  // LOGIN_LOGIN_SERVICE_H_
