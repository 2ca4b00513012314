// LoginKeysProvider: where an account's login session gets the service
// ticket (st) and sk2 for its vid: the account's grand session. Tests
// script it.
//
//   provider->RequestLoginKeys(/*force=*/false, vid, "lumora",
//       base::Bind(&LoginSessionCore::OnRequestKeysFromProvider, core));
//
// Threading: called and answered on client thread 7; the last release
// deletes the provider there.

#ifndef LOGIN_IM_LOGIN_LOGIN_KEYS_PROVIDER_H_
#define LOGIN_IM_LOGIN_LOGIN_KEYS_PROVIDER_H_

#include <cstdint>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/sequenced_task_runner.h"
#include "common/lumora_thread.h"
#include "protocol/task/login_error.h"

namespace lumora {
class GrandLoginKeys;
class LoginKeys;
}  // namespace lumora

namespace CPlx_Jvk {
class UserInfo;
}  // namespace CPlx_Jvk

class LoginKeysProvider
    : public base::RefCountedThreadSafe<LoginKeysProvider, LumoraThread::DeleteOnIOThread> {
 public:
  using KeysCallback = base::Callback<
      void(const LoginError&, const lumora::LoginKeys&, const CPlx_Jvk::UserInfo&)>;

  // |force|: fetch a fresh ticket instead of a cached one.
  virtual void RequestLoginKeys(bool force,
                                uint64_t vid,
                                const std::string& service,
                                const KeysCallback& callback) = 0;
  // The account's session was cancelled by the server.
  virtual void Kickout() = 0;
  // A login sequence of the session ended (success or not).
  virtual void LoginComplete() = 0;
  virtual const lumora::GrandLoginKeys* GetGrandLoginKeys() = 0;
  // The e-mail address a captcha check asked for; sent with the login.
  virtual std::string GetCaptchaTarget() = 0;
  virtual void ClearCaptchaTarget() = 0;

 protected:
  friend class base::RefCountedThreadSafe<LoginKeysProvider, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<LoginKeysProvider>;
  virtual ~LoginKeysProvider() = default;
};

#endif  // LOGIN_IM_LOGIN_LOGIN_KEYS_PROVIDER_H_
