// Virtual time for tests.
//
// TestMockTimeTaskRunner is a SingleThreadTaskRunner with its own clock
// that moves only when the test says so; its tasks run on the test's
// thread inside FastForwardBy() and RunUntilIdle().
//
//   base::MessageLoop loop;
//   base::ScopedMockTimeMessageLoopTaskRunner mock;  // the thread's runner
//   Room room;                                       // starts a 62 s timer
//   mock->FastForwardBy(base::TimeDelta::FromSeconds(61));
//   EXPECT_FALSE(room.timed_out());
//   mock->FastForwardBy(base::TimeDelta::FromSeconds(1));
//   EXPECT_TRUE(room.timed_out());
//
// Tasks run in order of due time, ties in posting order; a task due at T
// sees NowTicks() == T. GetMockTickClock() hands out the virtual clock for
// components that take a TickClock. ScopedMockTimeMessageLoopTaskRunner
// also makes TimeTicks::Now() and Time::Now() follow the virtual clock
// while it lives, so code that reads the clock directly (timers, cost
// measurements) sees virtual time too.
//
// Posting is thread-safe; everything else belongs to the creating thread.

#ifndef BASE_TEST_TEST_MOCK_TIME_TASK_RUNNER_H_
#define BASE_TEST_TEST_MOCK_TIME_TASK_RUNNER_H_

#include <stddef.h>

#include <memory>
#include <queue>
#include <vector>

#include "base/callback.h"
#include "base/location.h"
#include "base/macros.h"
#include "base/single_thread_task_runner.h"
#include "base/synchronization/lock.h"
#include "base/threading/thread_checker.h"
#include "base/time/tick_clock.h"
#include "base/time/time.h"

namespace base {

namespace subtle {
class ScopedTimeClockOverrides;
}

class TestMockTimeTaskRunner : public SingleThreadTaskRunner {
 public:
  // Virtual time starts at an arbitrary non-null point (and wall time at
  // the Unix epoch plus one day).
  TestMockTimeTaskRunner();
  TestMockTimeTaskRunner(Time start_time, TimeTicks start_ticks);

  // Runs every task that is due within |delta|, moving the clock to each
  // task's due time, then to now + |delta|.
  void FastForwardBy(TimeDelta delta);
  // Runs tasks until none is left, however far in the future.
  void FastForwardUntilNoTasksRemain();
  // Runs the tasks that are due now (and those they post for now).
  void RunUntilIdle();
  // Moves the clock without running anything.
  void AdvanceMockTickClock(TimeDelta delta);
  // Destroys every pending task unrun.
  void ClearPendingTasks();

  Time Now() const;
  TimeTicks NowTicks() const;
  // Reads this runner's clock; lives as long as the runner.
  TickClock* GetMockTickClock() const;

  bool HasPendingTask() const;
  size_t GetPendingTaskCount() const;
  // Delay until the next task (TimeDelta::Max() when there is none).
  TimeDelta NextPendingTaskDelay() const;

  // SingleThreadTaskRunner:
  bool RunsTasksOnCurrentThread() const override;
  bool PostDelayedTask(const tracked_objects::Location& from_here,
                       const Closure& task,
                       TimeDelta delay) override;
  bool PostNonNestableDelayedTask(const tracked_objects::Location& from_here,
                                  const Closure& task,
                                  TimeDelta delay) override;

 protected:
  ~TestMockTimeTaskRunner() override;

 private:
  class MockTickClock;
  struct TestPendingTask {
    tracked_objects::Location location;
    Closure task;
    TimeTicks due;
    uint64_t ordinal;
  };
  struct Later {
    bool operator()(const TestPendingTask& a, const TestPendingTask& b) const {
      return a.due != b.due ? a.due > b.due : a.ordinal > b.ordinal;
    }
  };

  // Runs tasks due no later than |max_due|; the clock ends at |max_due|
  // (or at the last task's time when |max_due| is the maximum).
  void ProcessTasksUntil(TimeTicks max_due);
  bool TakeTaskDueBy(TimeTicks max_due, TestPendingTask* out);

  ThreadChecker thread_checker_;
  mutable Lock lock_;
  std::priority_queue<TestPendingTask, std::vector<TestPendingTask>, Later>
      tasks_;
  uint64_t next_ordinal_ = 0;
  TimeTicks now_ticks_;
  Time now_;
  std::unique_ptr<MockTickClock> tick_clock_;

  DISALLOW_COPY_AND_ASSIGN(TestMockTimeTaskRunner);
};

// Makes a mock-time runner the current thread's task runner (what
// ThreadTaskRunnerHandle::Get() and new timers use) and points the
// process's clocks at its virtual time. Needs a MessageLoop on the thread.
// Pending mock tasks are destroyed unrun when it ends.
class ScopedMockTimeMessageLoopTaskRunner final {
 public:
  ScopedMockTimeMessageLoopTaskRunner();
  ~ScopedMockTimeMessageLoopTaskRunner();

  TestMockTimeTaskRunner* task_runner() const { return task_runner_.get(); }
  TestMockTimeTaskRunner* operator->() const { return task_runner_.get(); }

 private:
  static Time MockNow();
  static TimeTicks MockNowTicks();

  const scoped_refptr<TestMockTimeTaskRunner> task_runner_;
  scoped_refptr<SingleThreadTaskRunner> previous_task_runner_;
  std::unique_ptr<subtle::ScopedTimeClockOverrides> clock_overrides_;

  DISALLOW_COPY_AND_ASSIGN(ScopedMockTimeMessageLoopTaskRunner);
};

}  // namespace base

#endif  // BASE_TEST_TEST_MOCK_TIME_TASK_RUNNER_H_
