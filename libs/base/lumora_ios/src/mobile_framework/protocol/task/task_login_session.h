// TaskLoginSession: what a protocol task needs of its account's login
// session: keys for its packets, and the end of the session when the
// server says the account is kicked out, expired or its device refused.
// The login library's LoginSession implements it; the task layer sits
// below the login library and knows only this interface.
//
//   scoped_refptr<TaskLoginSession> session = profile_login_session;
//   session->RequestLoginKeys(false, base::Bind(&Task::OnKeys, task));  // thread 7
//   session->Cancel(TaskLoginSession::CANCEL_KICKED_OUT, message, code, head_code, false);
//
// Threading: client thread 7; the last release deletes it there.

#ifndef PROTOCOL_TASK_TASK_LOGIN_SESSION_H_
#define PROTOCOL_TASK_TASK_LOGIN_SESSION_H_

#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "common/lumora_thread.h"
#include "login/proto/login_keys.pb.h"
#include "login/session/auth_error.h"

namespace CPlx_Jvk {
class UserInfo;
}  // namespace CPlx_Jvk

class TaskLoginSession
    : public base::RefCountedThreadSafe<TaskLoginSession, LumoraThread::DeleteOnIOThread> {
 public:
  // Why the session ends (Cancel's |type|).
  enum CancelType {
    CANCEL_LOGOUT = 1,
    CANCEL_KICKED_OUT = 2,
    CANCEL_SESSION_EXPIRED = 3,
    CANCEL_ACCOUNT_FORBIDDEN = 4,
    CANCEL_VERSION_DISABLED = 5,
    CANCEL_CORP_UPDATED = 7,
    CANCEL_DEVICE_CLEARED = 8,
    CANCEL_DEVICE_FORBIDDEN = 9,
    CANCEL_DEVICE_BOUND_ELSEWHERE = 10,
    CANCEL_RELOGIN = 11,
  };

  // (result, keys, user record); a failed request gets empty keys.
  using KeysCallback = base::Callback<
      void(const AuthError&, const lumora::LoginKeys&, const CPlx_Jvk::UserInfo&)>;

  // |expired|: the server found the task's keys expired.
  virtual void RequestLoginKeys(bool expired, const KeysCallback& callback) = 0;

  // Ends the session.
  virtual void Cancel(int type,
                      const std::string& message,
                      int code,
                      int head_error_code,
                      bool quit_app) = 0;

 protected:
  virtual ~TaskLoginSession() = default;

 private:
  friend class base::RefCountedThreadSafe<TaskLoginSession, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<TaskLoginSession>;
};

#endif  // PROTOCOL_TASK_TASK_LOGIN_SESSION_H_
