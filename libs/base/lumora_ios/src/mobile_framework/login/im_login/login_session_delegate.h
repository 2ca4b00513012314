// LoginSessionDelegate: what the account's login session reports to the
// account's records (the profile data): new keys and records, a finished
// login, a cancelled session, and a device that must forget the account.
// Every call arrives on the thread that created the session.

#ifndef LOGIN_IM_LOGIN_LOGIN_SESSION_DELEGATE_H_
#define LOGIN_IM_LOGIN_LOGIN_SESSION_DELEGATE_H_

#include <string>

namespace lumora {
class LoginKeys;
}  // namespace lumora

namespace CPlx_Jvk {
class CorpConfig;
class UserInfo;
}  // namespace CPlx_Jvk

class LoginSessionDelegate {
 public:
  virtual void SaveLoginKeys(const lumora::LoginKeys& keys) = 0;
  virtual void SaveUserInfo(const CPlx_Jvk::UserInfo& user_info) = 0;
  virtual void SaveCorpInfo(const CPlx_Jvk::CorpConfig& corp_config) = 0;
  // |user_triggered|: a login call started it, not a task's key request.
  virtual void LoginSuccess(bool user_triggered) = 0;
  // The session ended; when |notify|, the notification |type| is sent
  // with |message| as details.
  virtual void OnCancel(int type, bool notify, const std::string& message, int code) = 0;
  virtual void DeleteProfileData(int error_code) = 0;
  virtual void Reserved() {}

 protected:
  virtual ~LoginSessionDelegate() = default;
};

#endif  // LOGIN_IM_LOGIN_LOGIN_SESSION_DELEGATE_H_
