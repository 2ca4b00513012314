// LoginServiceBackend: the client-thread-7 half of the login service. The
// service posts each operation here; the back end runs it on the
// account's LoginSession and posts the result back to the thread that
// created the service.
//
//   LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
//       base::Bind(&LoginServiceBackend::LoginForSoloApp, backend_, vid, callback));
//
// Threading: constructed on the service's thread, used on thread 7; the
// last release deletes it there.

#ifndef LOGIN_LOGIN_SERVICE_BACKEND_H_
#define LOGIN_LOGIN_SERVICE_BACKEND_H_

#include <cstdint>
#include <string>

#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/sequenced_task_runner.h"
#include "base/single_thread_task_runner.h"
#include "common/lumora_thread.h"
#include "login/im_login/login_session.h"

class LoginServiceBackend
    : public base::RefCountedThreadSafe<LoginServiceBackend, LumoraThread::DeleteOnIOThread> {
 public:
  class LoginServiceBackendDelegate {
   public:
    virtual void OnLoginSucceeded() = 0;
    virtual void OnLogoutStarted() = 0;

   protected:
    virtual ~LoginServiceBackendDelegate() = default;
  };

  using KeysCallback = LoginSession::KeysCallback;
  using QrCodeCallback = LoginSession::QrCodeCallback;

  LoginServiceBackend(scoped_refptr<LoginSession> session,
                      base::WeakPtr<LoginServiceBackendDelegate> delegate);

  void Login(const std::string& text1, const std::string& text2, const KeysCallback& callback);
  void LoginForSoloApp(uint64_t vid, const KeysCallback& callback);
  void LoginByAndroid(const std::string& text1,
                      const std::string& text2,
                      const std::string& data_sign,
                      int32_t key_id,
                      int32_t alg_id,
                      const KeysCallback& callback);
  void CheckToken(const std::string& name, const std::string& token, const KeysCallback& callback);
  void CheckOutlook(const std::string& name, const std::string& outlook, const KeysCallback& callback);
  void LoginByQrCode(const std::string& key, int type, const QrCodeCallback& callback);
  void ExchangeSt(const KeysCallback& callback);
  void ExchangeStFor(const std::string& service_id, const KeysCallback& callback);
  void RequestLoginKeys(bool expired, const KeysCallback& callback);
  void SetUserInfo(const CPlx_Jvk::UserInfo& user_info);
  void LogoutInvoker(bool quit_app);

 private:
  friend class base::RefCountedThreadSafe<LoginServiceBackend, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<LoginServiceBackend>;
  ~LoginServiceBackend();

  void OnLoginCallback(const KeysCallback& callback,
                       const AuthError& error,
                       const lumora::LoginKeys& keys,
                       const CPlx_Jvk::UserInfo& user_info);
  // Check token and check outlook: keys only on success.
  void OnCheckCallback(const KeysCallback& callback,
                       const AuthError& error,
                       const lumora::LoginKeys& keys,
                       const CPlx_Jvk::UserInfo& user_info);
  void OnKeysCallback(const KeysCallback& callback,
                      const AuthError& error,
                      const lumora::LoginKeys& keys,
                      const CPlx_Jvk::UserInfo& user_info);
  void OnLoginByQrCodeCallback(const QrCodeCallback& callback, const AuthError& error, int device_type);
  void PostResult(const KeysCallback& callback,
                  const AuthError& error,
                  const lumora::LoginKeys& keys,
                  const CPlx_Jvk::UserInfo& user_info);

  scoped_refptr<LoginSession> session_;
  base::WeakPtr<LoginServiceBackendDelegate> delegate_;
  scoped_refptr<base::SingleThreadTaskRunner> caller_runner_;
};

#endif  // LOGIN_LOGIN_SERVICE_BACKEND_H_
