/*
 * Drives a 60 s throttle through calls at chosen virtual times and compares the journal of which
 * closures ran, and when. The loop's task runner is swapped for a mock one, so deferred runs
 * happen only while RunUntil() moves time forward. Call times within a test must therefore not
 * decrease.
 */
#include "common/throttling_util/throttling_util.h"

#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "gtest/gtest.h"

namespace {

using base::TimeDelta;

// This thread in virtual time; runs are journalled as "<name>@<ms>".
class ThrottlingUtilTest : public testing::Test {
 protected:
  ThrottlingUtilTest() : start_(mock_->NowTicks()) {}

  TimeDelta Now() const { return mock_->NowTicks() - start_; }
  void RunUntil(TimeDelta at) { mock_->FastForwardBy(at - Now()); }

  // Journals the time at which the closure runs, which may be a whole period after |at|.
  void DoAt(TimeDelta at, int key, const std::string& name) {
    RunUntil(at);
    throttle_->Do(key, base::Bind(
                           [](ThrottlingUtilTest* test, const std::string& name) {
                             test->journal_.push_back(name + "@" +
                                                      std::to_string(test->Now().InMilliseconds()));
                           },
                           base::Unretained(this), name));
  }

  base::MessageLoop loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  const base::TimeTicks start_;
  std::unique_ptr<ThrottlingUtil<int>> throttle_{new ThrottlingUtil<int>(60)};
  std::vector<std::string> journal_;
};

TEST_F(ThrottlingUtilTest, DefersOneCallByAWholePeriodAndDropsTheRest) {
  DoAt(TimeDelta::FromSeconds(0), 1, "a");    // at once
  DoAt(TimeDelta::FromSeconds(10), 1, "b");   // at 70 s, not 60 s
  DoAt(TimeDelta::FromSeconds(20), 1, "c");   // dropped
  // The deferred run, not the call that asked for it, sets last_run: 75 - 70 = 5 s is within the
  // period, and 75 + 60 = 135.
  DoAt(TimeDelta::FromSeconds(75), 1, "d");   // 5 s after b's run: at 135 s
  DoAt(TimeDelta::FromSeconds(200), 1, "e");  // 65 s after d's run: at once
  RunUntil(TimeDelta::FromSeconds(400));
  EXPECT_EQ((std::vector<std::string>{"a@0", "b@70000", "d@135000", "e@200000"}), journal_);
}

TEST_F(ThrottlingUtilTest, ExactlyOnePeriodLaterIsStillTooSoon) {
  DoAt(TimeDelta(), 1, "a");
  DoAt(TimeDelta::FromSeconds(60), 1, "b");  // equal: deferred to 120 s
  RunUntil(TimeDelta::FromSeconds(120));
  // 60.000001 s rounds up to 60001 ms: more than the period.
  DoAt(TimeDelta::FromSeconds(180) + TimeDelta::FromMicroseconds(1), 1, "c");
  // c ran at 180.000001 s; InMilliseconds() drops the fraction that the throttle's own rounding up
  // counted.
  EXPECT_EQ((std::vector<std::string>{"a@0", "b@120000", "c@180000"}), journal_);
}

TEST_F(ThrottlingUtilTest, KeysAreThrottledIndependently) {
  DoAt(TimeDelta(), 1, "one");
  DoAt(TimeDelta(), 2, "two");               // its own entry: at once
  DoAt(TimeDelta::FromSeconds(1), 2, "two late");
  DoAt(TimeDelta::FromSeconds(2), 1, "one late");
  RunUntil(TimeDelta::FromSeconds(100));
  EXPECT_EQ((std::vector<std::string>{"one@0", "two@0", "two late@61000", "one late@62000"}), journal_);
}

TEST_F(ThrottlingUtilTest, DeferredRunDiesWithTheUtility) {
  DoAt(TimeDelta(), 1, "a");
  DoAt(TimeDelta::FromSeconds(1), 1, "b");
  // The task for b is still queued for 61 s, but its weak pointer becomes null here, so the bound
  // call is skipped.
  throttle_.reset();
  RunUntil(TimeDelta::FromSeconds(120));
  EXPECT_EQ((std::vector<std::string>{"a@0"}), journal_);
}

TEST_F(ThrottlingUtilTest, PeriodInSecondsSaturates) {
  // INT64_MAX seconds do not fit a 64-bit microsecond count, so FromSeconds() clamps instead of
  // wrapping to a short or negative period.
  EXPECT_EQ(TimeDelta::Max(), ThrottlingUtil<int>(INT64_MAX).period());
  EXPECT_EQ(TimeDelta::FromSeconds(60), ThrottlingUtil<int>(60).period());
}

}  // namespace
