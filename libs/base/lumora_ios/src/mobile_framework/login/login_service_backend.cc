#include "login/login_service_backend.h"

#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "protocol/protobuf_src/common.pb.h"

namespace {

constexpr int32_t kTypeNoVid = 26;

void RunKeysCallback(const LoginSession::KeysCallback& callback,
                     const AuthError& error,
                     const lumora::LoginKeys& keys,
                     const CPlx_Jvk::UserInfo& user_info) {
  if (!callback.is_null())
    callback.Run(error, keys, user_info);
}

void RunQrCodeCallback(const LoginSession::QrCodeCallback& callback,
                       const AuthError& error,
                       int device_type) {
  if (!callback.is_null())
    callback.Run(error, device_type);
}

}  // namespace

LoginServiceBackend::LoginServiceBackend(scoped_refptr<LoginSession> session,
                                         base::WeakPtr<LoginServiceBackendDelegate> delegate)
    : session_(std::move(session)), delegate_(std::move(delegate)) {
  if (base::ThreadTaskRunnerHandle::IsSet())
    caller_runner_ = base::ThreadTaskRunnerHandle::Get();
}

LoginServiceBackend::~LoginServiceBackend() {
  LOG(INFO) << "~LoginServiceBackend";
}

void LoginServiceBackend::Login(const std::string& text1,
                                const std::string& text2,
                                const KeysCallback& callback) {
  if (session_)
    session_->Login(text1, text2, base::Bind(&LoginServiceBackend::OnLoginCallback, scoped_refptr<LoginServiceBackend>(this), callback));
}

void LoginServiceBackend::LoginForSoloApp(uint64_t vid, const KeysCallback& callback) {
  if (session_)
    session_->LoginForSoloApp(vid, base::Bind(&LoginServiceBackend::OnLoginCallback, scoped_refptr<LoginServiceBackend>(this), callback));
}

void LoginServiceBackend::LoginByAndroid(const std::string& text1,
                                         const std::string& text2,
                                         const std::string& data_sign,
                                         int32_t key_id,
                                         int32_t alg_id,
                                         const KeysCallback& callback) {
  if (session_) {
    session_->LoginByAndroid(text1, text2, data_sign, key_id, alg_id,
                             base::Bind(&LoginServiceBackend::OnLoginCallback, scoped_refptr<LoginServiceBackend>(this), callback));
  }
}

void LoginServiceBackend::CheckToken(const std::string& name,
                                     const std::string& token,
                                     const KeysCallback& callback) {
  if (session_)
    session_->CheckToken(name, token, base::Bind(&LoginServiceBackend::OnCheckCallback, scoped_refptr<LoginServiceBackend>(this), callback));
}

void LoginServiceBackend::CheckOutlook(const std::string& name,
                                       const std::string& outlook,
                                       const KeysCallback& callback) {
  if (session_) {
    session_->CheckOutlook(name, outlook,
                           base::Bind(&LoginServiceBackend::OnCheckCallback, scoped_refptr<LoginServiceBackend>(this), callback));
  }
}

void LoginServiceBackend::LoginByQrCode(const std::string& key, int type, const QrCodeCallback& callback) {
  if (session_) {
    session_->LoginByQrCode(key, type,
                            base::Bind(&LoginServiceBackend::OnLoginByQrCodeCallback, scoped_refptr<LoginServiceBackend>(this), callback));
  }
}

void LoginServiceBackend::ExchangeSt(const KeysCallback& callback) {
  if (session_)
    session_->ExchangeSt(base::Bind(&LoginServiceBackend::OnKeysCallback, scoped_refptr<LoginServiceBackend>(this), callback));
}

void LoginServiceBackend::ExchangeStFor(const std::string& service_id, const KeysCallback& callback) {
  if (session_)
    session_->ExchangeSt(service_id, base::Bind(&LoginServiceBackend::OnKeysCallback, scoped_refptr<LoginServiceBackend>(this), callback));
}

void LoginServiceBackend::RequestLoginKeys(bool expired, const KeysCallback& callback) {
  if (session_)
    session_->RequestLoginKeys(expired, base::Bind(&LoginServiceBackend::OnKeysCallback, scoped_refptr<LoginServiceBackend>(this), callback));
}

void LoginServiceBackend::SetUserInfo(const CPlx_Jvk::UserInfo& user_info) {
  if (session_)
    session_->SetUserInfo(user_info);
}

void LoginServiceBackend::LogoutInvoker(bool quit_app) {
  LOG(INFO) << "LoginServiceBackend LogouInvoker start!";
  if (caller_runner_) {
    caller_runner_->PostTask(
        FROM_HERE, base::Bind(&LoginServiceBackendDelegate::OnLogoutStarted, delegate_));
  }
  if (session_)
    session_->Cancel(LoginSession::CANCEL_LOGOUT, std::string(), 0, 0, quit_app);
}

void LoginServiceBackend::OnLoginCallback(const KeysCallback& callback,
                                          const AuthError& error,
                                          const lumora::LoginKeys& keys,
                                          const CPlx_Jvk::UserInfo& user_info) {
  AuthError result = error;
  if (result.type == 0) {
    if (keys.vid() != 0) {
      if (caller_runner_) {
        caller_runner_->PostTask(
            FROM_HERE, base::Bind(&LoginServiceBackendDelegate::OnLoginSucceeded, delegate_));
      }
    } else {
      result.type = kTypeNoVid;
    }
  }
  PostResult(callback, result, keys, user_info);
}

void LoginServiceBackend::OnCheckCallback(const KeysCallback& callback,
                                          const AuthError& error,
                                          const lumora::LoginKeys& keys,
                                          const CPlx_Jvk::UserInfo& user_info) {
  if (error.type == 0)
    PostResult(callback, error, keys, user_info);
  else
    PostResult(callback, error, lumora::LoginKeys(), CPlx_Jvk::UserInfo());
}

void LoginServiceBackend::OnKeysCallback(const KeysCallback& callback,
                                         const AuthError& error,
                                         const lumora::LoginKeys& keys,
                                         const CPlx_Jvk::UserInfo& user_info) {
  PostResult(callback, error, keys, user_info);
}

void LoginServiceBackend::OnLoginByQrCodeCallback(const QrCodeCallback& callback,
                                                  const AuthError& error,
                                                  int device_type) {
  if (caller_runner_)
    caller_runner_->PostTask(FROM_HERE, base::Bind(&RunQrCodeCallback, callback, error, device_type));
}

void LoginServiceBackend::PostResult(const KeysCallback& callback,
                                     const AuthError& error,
                                     const lumora::LoginKeys& keys,
                                     const CPlx_Jvk::UserInfo& user_info) {
  if (caller_runner_)
    caller_runner_->PostTask(FROM_HERE, base::Bind(&RunKeysCallback, callback, error, keys, user_info));
}
