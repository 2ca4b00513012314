/*
 * Runs timers against a mock task runner whose virtual time moves only through FastForwardBy(), so
 * firing times can be compared exactly. Closures from Record() append the time elapsed since the
 * fixture was built to fired_, and the tests compare that list after each jump. Pending task
 * counts show whether abandoned or reused tasks pile up in the queue. The last test uses a real
 * loop and real time.
 */
#include "base/timer/timer.h"

#include <memory>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "gtest/gtest.h"

namespace base {
namespace {

class TimerTest : public ::testing::Test {
 protected:
  TimeDelta Elapsed() const { return mock_->NowTicks() - start_; }

  // Declaration order matters: mock_ takes over the current loop's task runner, so the loop must
  // exist first, and start_ reads mock_.
  MessageLoop loop_;
  ScopedMockTimeMessageLoopTaskRunner mock_;
  TimeTicks start_ = mock_->NowTicks();
  std::vector<TimeDelta> fired_;
  // Elapsed() is read when the closure runs, not when it is made. Unretained is enough because the
  // fixture outlives the timers in the test bodies.
  Closure Record() {
    return Bind([](TimerTest* t) { t->fired_.push_back(t->Elapsed()); },
                Unretained(this));
  }
};

TEST_F(TimerTest, OneShotFiresOnceAtItsDelay) {
  OneShotTimer timer;
  timer.Start(FROM_HERE, TimeDelta::FromSeconds(62), Record());
  EXPECT_TRUE(timer.IsRunning());
  mock_->FastForwardBy(TimeDelta::FromSeconds(61));
  EXPECT_TRUE(fired_.empty());
  // Jumps from 61 s to 161 s, yet the entry must read 62 s: the mock clock stands at the due time
  // while a task runs.
  mock_->FastForwardBy(TimeDelta::FromSeconds(100));
  EXPECT_EQ((std::vector<TimeDelta>{TimeDelta::FromSeconds(62)}), fired_);
  EXPECT_FALSE(timer.IsRunning());
}

TEST_F(TimerTest, StartRestartsStopCancels) {
  OneShotTimer timer;
  timer.Start(FROM_HERE, TimeDelta::FromSeconds(10), Record());
  mock_->FastForwardBy(TimeDelta::FromSeconds(5));
  timer.Start(FROM_HERE, TimeDelta::FromSeconds(10), Record());  // now due at 15
  // At 10 s the first task comes due but was abandoned by the second Start(), so it does nothing.
  mock_->FastForwardBy(TimeDelta::FromSeconds(20));
  EXPECT_EQ((std::vector<TimeDelta>{TimeDelta::FromSeconds(15)}), fired_);

  timer.Start(FROM_HERE, TimeDelta::FromSeconds(1), Record());
  timer.Stop();
  mock_->FastForwardBy(TimeDelta::FromSeconds(5));
  EXPECT_EQ(1u, fired_.size());
  // Stop() only detaches the posted task; the empty closure leaves the queue when it comes due,
  // within these 5 s.
  EXPECT_EQ(0u, mock_->GetPendingTaskCount());
}

TEST_F(TimerTest, ResetMovesTheDeadlineWithoutPilingUpTasks) {
  RepeatingTimer watchdog;  // keeps its task, so Reset works
  watchdog.Start(FROM_HERE, TimeDelta::FromSeconds(62), Record());
  // Fed every second for a minute: the watchdog must not fire...
  for (int i = 0; i < 60; ++i) {
    mock_->FastForwardBy(TimeDelta::FromSeconds(1));
    // The new deadline is later than the posted task's 62 s, so Reset() only moves
    // desired_run_time_ and posts nothing.
    watchdog.Reset();
  }
  EXPECT_TRUE(fired_.empty());
  EXPECT_EQ(1u, mock_->GetPendingTaskCount());
  // ...and fires 62 s after the last feed.
  mock_->FastForwardBy(TimeDelta::FromSeconds(62));
  // After the last feed at 60 s the deadline is 122 s. The task arriving at 62 s sees this and
  // posts again for the remaining 60 s.
  EXPECT_EQ((std::vector<TimeDelta>{TimeDelta::FromSeconds(122)}), fired_);
}

TEST_F(TimerTest, RepeatingFiresEveryPeriodUntilStopped) {
  RepeatingTimer hello;
  hello.Start(FROM_HERE, TimeDelta::FromSeconds(5), Record());
  mock_->FastForwardBy(TimeDelta::FromSeconds(16));
  EXPECT_EQ((std::vector<TimeDelta>{TimeDelta::FromSeconds(5), TimeDelta::FromSeconds(10),
                                    TimeDelta::FromSeconds(15)}),
            fired_);
  hello.Stop();
  mock_->FastForwardBy(TimeDelta::FromSeconds(60));
  EXPECT_EQ(3u, fired_.size());
}

TEST_F(TimerTest, TimerDestroyedInsideItsOwnTask) {
  for (bool repeating : {false, true}) {
    std::unique_ptr<Timer> timer;
    if (repeating)
      timer = std::make_unique<RepeatingTimer>();
    else
      timer = std::make_unique<OneShotTimer>();
    int runs = 0;
    timer->Start(FROM_HERE, TimeDelta::FromSeconds(1),
                 Bind([](std::unique_ptr<Timer>* t, int* runs) {
                        ++*runs;
                        // Destroys the timer while its RunScheduledTask() is still on the stack;
                        // the closure survives because that method runs a local copy. A repeating
                        // timer has already posted its next run, which the destructor abandons.
                        t->reset();
                      },
                      &timer, &runs));
    mock_->FastForwardBy(TimeDelta::FromSeconds(10));
    EXPECT_EQ(1, runs) << repeating;
    EXPECT_EQ(nullptr, timer);
    EXPECT_EQ(0u, mock_->GetPendingTaskCount());
  }
}

TEST_F(TimerTest, DestroyedTimerDoesNotFire) {
  auto timer = std::make_unique<OneShotTimer>();
  timer->Start(FROM_HERE, TimeDelta::FromSeconds(1), Record());
  timer.reset();
  mock_->FastForwardBy(TimeDelta::FromSeconds(5));
  EXPECT_TRUE(fired_.empty());
}

TEST_F(TimerTest, MethodFormAndExplicitClock) {
  struct Pump {
    void Beat() { ++beats; }
    int beats = 0;
  } pump;
  // The timer must read the same virtual clock that drives the queue, or its deadlines would not
  // match the runner's.
  OneShotTimer timer(mock_->GetMockTickClock());
  timer.Start(FROM_HERE, TimeDelta::FromMilliseconds(900), &pump, &Pump::Beat);
  mock_->FastForwardBy(TimeDelta::FromMilliseconds(899));
  EXPECT_EQ(0, pump.beats);
  mock_->FastForwardBy(TimeDelta::FromMilliseconds(1));
  EXPECT_EQ(1, pump.beats);
}

TEST(TimerOnRealLoopTest, FiresOnARealLoop) {
  MessageLoop loop;
  RunLoop run_loop;
  OneShotTimer timer;
  TimeTicks start = TimeTicks::Now();
  timer.Start(FROM_HERE, TimeDelta::FromMilliseconds(5), run_loop.QuitClosure());
  run_loop.Run();
  // Only a lower bound: a busy machine may run the task late.
  EXPECT_GE(TimeTicks::Now() - start, TimeDelta::FromMilliseconds(5));
}

}  // namespace
}  // namespace base
