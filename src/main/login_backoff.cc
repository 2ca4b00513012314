/*
 * Keeps the wait between failed logins as two values: the moment the next login may start and the
 * delay the next failure will set.
 */
#include "main/login_backoff.h"

#include <algorithm>

namespace zuv {

// Before C++17 these definitions are needed, because std::min below takes kMaxDelay by reference.
constexpr base::TimeDelta LoginBackoff::kFirstDelay;
constexpr base::TimeDelta LoginBackoff::kMaxDelay;

void LoginBackoff::OnFailure(base::TimeTicks now) {
  // Uses the current delay before doubling it: the sixth failure in a row waits 32 s, the seventh
  // min(64, 60) = 60 s.
  retry_at_ = now + next_delay_;
  next_delay_ = std::min(next_delay_ * 2, kMaxDelay);
}

void LoginBackoff::OnSuccess() {
  retry_at_ = base::TimeTicks();
  next_delay_ = kFirstDelay;
}

base::TimeDelta LoginBackoff::Remaining(base::TimeTicks now) const {
  if (retry_at_.is_null() || now >= retry_at_)
    return base::TimeDelta();
  return retry_at_ - now;
}

}  // namespace zuv
