// How long the login through the main client waits after a failed one.
// The first failure holds the next login for 1 s, each further failure
// doubles the wait up to 60 s, and a successful login starts again at 1 s.
// A host that refuses every connection thus costs a handful of logins a
// minute instead of a loop as fast as the main client answers.
//
//   zuv::LoginBackoff backoff;
//   backoff.OnFailure(now);                  // held until now + 1 s
//   if (backoff.Remaining(later).is_zero())  // may log in again
//     ...
//   backoff.OnSuccess();                     // the next failure waits 1 s
//
// Time is passed in. Threading: one thread (client thread 0).

#ifndef MAIN_LOGIN_BACKOFF_H_
#define MAIN_LOGIN_BACKOFF_H_

#include "base/time/time.h"

namespace zuv {

class LoginBackoff final {
 public:
  static constexpr base::TimeDelta kFirstDelay = base::TimeDelta::FromSeconds(1);
  static constexpr base::TimeDelta kMaxDelay = base::TimeDelta::FromSeconds(60);

  LoginBackoff() = default;
  LoginBackoff(const LoginBackoff&) = delete;
  LoginBackoff& operator=(const LoginBackoff&) = delete;

  // A login failed at |now|: the next one waits for the current delay,
  // which then doubles.
  void OnFailure(base::TimeTicks now);
  // A login succeeded: no wait, and the next failure waits kFirstDelay.
  void OnSuccess();

  // How long a login has still to wait at |now|; zero when it may start.
  base::TimeDelta Remaining(base::TimeTicks now) const;
  // The wait the next failure starts.
  base::TimeDelta next_delay() const { return next_delay_; }

 private:
  base::TimeDelta next_delay_ = kFirstDelay;
  base::TimeTicks retry_at_;  // null: no wait
};

}  // namespace zuv

#endif  // MAIN_LOGIN_BACKOFF_H_
