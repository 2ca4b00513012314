/*
 * Drives LoginBackoff with made-up moments, without a clock or sleeping, to check the doubling,
 * the cap at 60 s, the reset by a success and the moment each wait starts from.
 */
#include "main/login_backoff.h"

#include <vector>

#include "gtest/gtest.h"

namespace zuv {
namespace {

// Shifted by one second, so that At(0) is 1,000,000 microseconds and not the null TimeTicks, which
// LoginBackoff keeps for "no wait".
base::TimeTicks At(double seconds) {
  return base::TimeTicks() + base::TimeDelta::FromMicroseconds(
                                 static_cast<int64_t>(seconds * 1e6) + 1000000);
}

TEST(LoginBackoffTest, NoWaitBeforeTheFirstFailure) {
  LoginBackoff backoff;
  EXPECT_TRUE(backoff.Remaining(At(0)).is_zero());
  EXPECT_EQ(LoginBackoff::kFirstDelay, backoff.next_delay());
}

TEST(LoginBackoffTest, EachFailureDoublesTheWaitUpToAMinute) {
  // Each failure comes the moment its wait ended.
  LoginBackoff backoff;
  double now = 0;
  const std::vector<double> waits = {1, 2, 4, 8, 16, 32, 60, 60, 60};
  for (size_t i = 0; i < waits.size(); ++i) {
    SCOPED_TRACE("failure " + std::to_string(i + 1));
    backoff.OnFailure(At(now));
    const double wait = waits[i];
    EXPECT_EQ(base::TimeDelta::FromSecondsD(wait), backoff.Remaining(At(now)));
    // Held until 1 ms before its moment, free at it.
    EXPECT_EQ(base::TimeDelta::FromMilliseconds(1), backoff.Remaining(At(now + wait - 0.001)));
    EXPECT_TRUE(backoff.Remaining(At(now + wait)).is_zero());
    now += wait;
  }
}

TEST(LoginBackoffTest, ASuccessStartsAgainAtOneSecond) {
  LoginBackoff backoff;
  // Five failures wait 1, 2, 4, 8 and 16 s, which leaves 32 s for the next. The last one falls at
  // 400 and would hold logins until 416, so At(401) below is free only because of OnSuccess.
  for (int i = 0; i < 5; ++i)
    backoff.OnFailure(At(100 * i));
  EXPECT_EQ(base::TimeDelta::FromSeconds(32), backoff.next_delay());
  backoff.OnSuccess();
  EXPECT_TRUE(backoff.Remaining(At(401)).is_zero());
  backoff.OnFailure(At(500));
  EXPECT_EQ(base::TimeDelta::FromSeconds(1), backoff.Remaining(At(500)));
}

TEST(LoginBackoffTest, ALaterFailureWaitsFromItsOwnMoment) {
  // A failure long after the wait ended still doubles: only a success
  // resets.
  LoginBackoff backoff;
  backoff.OnFailure(At(0));
  backoff.OnFailure(At(1000));
  EXPECT_EQ(base::TimeDelta::FromSeconds(2), backoff.Remaining(At(1000)));
}

}  // namespace
}  // namespace zuv
