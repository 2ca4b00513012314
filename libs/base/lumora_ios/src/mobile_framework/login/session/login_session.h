// LoginSession: what the CGI tasks need of the account's login session:
// its current keys and user record, and ending the session for a reason
// the server gave. The session itself implements this; tests script it.
//
//   session->RequestLoginKeys(/*force_refresh=*/false,
//       base::Bind(&Task::OnKeys, task));   // answered on thread 7
//
// Threading: called and answered on client thread 7; the count is atomic.

#ifndef LOGIN_SESSION_LOGIN_SESSION_H_
#define LOGIN_SESSION_LOGIN_SESSION_H_

#include <cstdint>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"

namespace lumora {
class LoginKeys;
}  // namespace lumora

namespace CPlx_Jvk {
class UserInfo;
}  // namespace CPlx_Jvk

class LoginSession : public base::RefCountedThreadSafe<LoginSession> {
 public:
  // Why the session ends (Cancel's |type|).
  enum CancelType {
    CANCEL_KICKED_OUT = 2,
    CANCEL_DEVICE_CLEARED = 8,
    CANCEL_DEVICE_FORBIDDEN = 9,
    CANCEL_DEVICE_BOUND_ELSEWHERE = 10,
  };

  // (result code, keys, user record); a never logged-in account gets empty
  // keys.
  using KeysCallback =
      base::Callback<void(int, const lumora::LoginKeys&, const CPlx_Jvk::UserInfo&)>;

  // |force_refresh|: the server found the login expired; log in again first
  // unless the last login is recent.
  virtual void RequestLoginKeys(bool force_refresh, const KeysCallback& callback) = 0;
  virtual void Cancel(int type, const std::string& text, int32_t error_code, int32_t detail_type) = 0;

 protected:
  friend class base::RefCountedThreadSafe<LoginSession>;
  virtual ~LoginSession() = default;
};

#endif  // LOGIN_SESSION_LOGIN_SESSION_H_
