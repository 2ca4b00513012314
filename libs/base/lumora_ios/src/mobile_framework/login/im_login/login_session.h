// LoginSession: the login session of one account, held by every protocol
// task of the account and created by the account's records (the profile
// data). It owns the current LoginSessionCore, forwards logins and key
// requests to it, relays its results to the delegate on the delegate's
// thread, and on a cancel (logout, kick-out, expiry, a forbidden account
// or device) throws the core away and builds a fresh one.
//
//   scoped_refptr<LoginSession> session = new LoginSession(
//       provider, keys, user, corp, delegate_weak, shared_http);
//   session->RequestLoginKeys(false, base::Bind(&Task::OnKeys, task));  // thread 7
//   session->Cancel(LoginSession::CANCEL_KICKED_OUT, message, code, head_code, false);
//
// RequestLoginKeys and Cancel are what the protocol tasks see of it
// (TaskLoginSession); tests of the task layer script a session through the
// protected constructor.
//
// Threading: constructed on the delegate's thread; everything else on
// client thread 7; the last release deletes it there.

#ifndef LOGIN_IM_LOGIN_LOGIN_SESSION_H_
#define LOGIN_IM_LOGIN_LOGIN_SESSION_H_

#include <cstdint>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/sequenced_task_runner.h"
#include "base/single_thread_task_runner.h"
#include "common/lumora_thread.h"
#include "login/proto/login_keys.pb.h"
#include "login/session/auth_error.h"
#include "protocol/task/task_login_session.h"

namespace CPlx_Jvk {
class CorpConfig;
class UserInfo;
}  // namespace CPlx_Jvk

namespace network {
class HttpCgiTaskDispatcher;
}  // namespace network

class GapHubLogicTCP;
class LoginKeysProvider;
class LoginSessionCore;
class LoginSessionDelegate;

class LoginSession : public TaskLoginSession {
 public:
  using QrCodeCallback = base::Callback<void(const AuthError&, int)>;

  LoginSession(scoped_refptr<LoginKeysProvider> provider,
               const lumora::LoginKeys& keys,
               const CPlx_Jvk::UserInfo& user_info,
               const CPlx_Jvk::CorpConfig& corp_config,
               base::WeakPtr<LoginSessionDelegate> delegate,
               scoped_refptr<network::HttpCgiTaskDispatcher> http_dispatcher);

  // Forwarded to the current core.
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
  void ExchangeSt(const KeysCallback& callback);
  void ExchangeSt(const std::string& service_id, const KeysCallback& callback);
  void SetUserInfo(const CPlx_Jvk::UserInfo& user_info);
  // TaskLoginSession:
  void RequestLoginKeys(bool expired, const KeysCallback& callback) override;

  void SetGapHubLogic(scoped_refptr<GapHubLogicTCP> connection);
  void SetCheckToken(bool check_token);
  uint64_t GetVid() const { return keys_.vid(); }

  // Relays of the core to the delegate.
  void SaveLoginKeys(const lumora::LoginKeys& keys);
  void SaveUserInfo(const CPlx_Jvk::UserInfo& user_info);
  void SaveCorpInfo(const CPlx_Jvk::CorpConfig& corp_config);
  void LoginSuccess(bool user_triggered);
  void DeleteProfileData(int error_code);

  // Ends the session: the core is replaced and the delegate told.
  void Cancel(int type,
              const std::string& message,
              int code,
              int head_error_code,
              bool quit_app) override;
  void Cancel(int type, const std::string& message, int code);
  // Its owner lets it go: the key requests still waiting for a login fail.
  // Their tasks hold this session, so it would never go otherwise.
  void Close();

  LoginSessionCore* core() const { return core_.get(); }
  bool cancelled() const { return kick_out_; }

 protected:
  // A session without core, provider or delegate, for scripted sessions
  // in tests; they override the virtual operations.
  LoginSession();
  ~LoginSession() override;

 private:

  // Builds a core over the session's keys and wires its dispatcher.
  void MakeCore(const CPlx_Jvk::UserInfo& user_info, const CPlx_Jvk::CorpConfig& corp_config);
  bool CanRelay() const { return delegate_runner_ != nullptr; }

  scoped_refptr<LoginSessionCore> core_;
  scoped_refptr<GapHubLogicTCP> long_connection_;
  scoped_refptr<network::HttpCgiTaskDispatcher> http_dispatcher_;
  scoped_refptr<LoginKeysProvider> provider_;
  base::WeakPtr<LoginSessionDelegate> delegate_;
  scoped_refptr<base::SingleThreadTaskRunner> delegate_runner_;
  lumora::LoginKeys keys_;
  bool kick_out_ = false;
};

#endif  // LOGIN_IM_LOGIN_LOGIN_SESSION_H_
