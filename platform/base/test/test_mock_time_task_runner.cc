/*
 * Keeps posted closures in a priority queue and runs them against a clock that is just two fields,
 * now_ticks_ and now_. The three run calls go through ProcessTasksUntil(), which takes tasks one
 * at a time with TakeTaskDueBy(); they differ in the due limit they pass. lock_ guards the queue
 * and both times but is not held while a task runs, so a task may post or read the clock. The
 * scoped class at the end installs such a runner in the current MessageLoop and routes the clock
 * overrides to it through g_clock_source.
 */
#include "base/test/test_mock_time_task_runner.h"

#include <mutex>

#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/time/time_override.h"

namespace base {

class TestMockTimeTaskRunner::MockTickClock final : public TickClock {
 public:
  explicit MockTickClock(const TestMockTimeTaskRunner* runner)
      : runner_(runner) {}
  TimeTicks NowTicks() override { return runner_->NowTicks(); }

 private:
  // A plain pointer: the runner owns this clock, and a counted reference back would keep both
  // alive for good.
  const TestMockTimeTaskRunner* runner_;
};

TestMockTimeTaskRunner::TestMockTimeTaskRunner()
    : TestMockTimeTaskRunner(Time::UnixEpoch() + TimeDelta::FromDays(1),
                             TimeTicks() + TimeDelta::FromDays(1)) {}

TestMockTimeTaskRunner::TestMockTimeTaskRunner(Time start_time,
                                               TimeTicks start_ticks)
    : now_ticks_(start_ticks),
      now_(start_time),
      tick_clock_(new MockTickClock(this)) {}

TestMockTimeTaskRunner::~TestMockTimeTaskRunner() = default;

void TestMockTimeTaskRunner::FastForwardBy(TimeDelta delta) {
  CHECK(thread_checker_.CalledOnValidThread());
  CHECK(delta >= TimeDelta()) << "virtual time never goes back";
  // The limit is fixed before any task runs. With a delta of 10 s, a task due at 4 s that posts
  // another with a 5 s delay gets it run at 9 s in the same call; with a 7 s delay it would be due
  // at 11 s and stay queued.
  ProcessTasksUntil(NowTicks() + delta);
}

void TestMockTimeTaskRunner::FastForwardUntilNoTasksRemain() {
  CHECK(thread_checker_.CalledOnValidThread());
  ProcessTasksUntil(TimeTicks::Max());
}

void TestMockTimeTaskRunner::RunUntilIdle() {
  CHECK(thread_checker_.CalledOnValidThread());
  ProcessTasksUntil(NowTicks());
}

void TestMockTimeTaskRunner::AdvanceMockTickClock(TimeDelta delta) {
  CHECK(delta >= TimeDelta()) << "virtual time never goes back";
  AutoLock hold(lock_);
  // Tasks this step makes overdue stay queued until the next run call.
  now_ticks_ += delta;
  now_ += delta;
}

void TestMockTimeTaskRunner::ClearPendingTasks() {
  std::priority_queue<TestPendingTask, std::vector<TestPendingTask>, Later>
      dropped;
  {
    AutoLock hold(lock_);
    // Swapping lets the closures die after the lock is released, since destroying their bound
    // arguments may call back into this runner.
    dropped.swap(tasks_);
  }
}

Time TestMockTimeTaskRunner::Now() const {
  AutoLock hold(lock_);
  return now_;
}

TimeTicks TestMockTimeTaskRunner::NowTicks() const {
  AutoLock hold(lock_);
  return now_ticks_;
}

TickClock* TestMockTimeTaskRunner::GetMockTickClock() const {
  return tick_clock_.get();
}

bool TestMockTimeTaskRunner::HasPendingTask() const {
  AutoLock hold(lock_);
  return !tasks_.empty();
}

size_t TestMockTimeTaskRunner::GetPendingTaskCount() const {
  AutoLock hold(lock_);
  return tasks_.size();
}

TimeDelta TestMockTimeTaskRunner::NextPendingTaskDelay() const {
  AutoLock hold(lock_);
  if (tasks_.empty())
    return TimeDelta::Max();
  // Negative when AdvanceMockTickClock() has moved the clock past the task's due time.
  return tasks_.top().due - now_ticks_;
}

bool TestMockTimeTaskRunner::RunsTasksOnCurrentThread() const {
  return thread_checker_.CalledOnValidThread();
}

bool TestMockTimeTaskRunner::PostDelayedTask(
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay) {
  CHECK(!task.is_null());
  AutoLock hold(lock_);
  // A negative delay counts as zero, so such a task queues behind those already due now.
  TimeDelta clamped = delay < TimeDelta() ? TimeDelta() : delay;
  tasks_.push(TestPendingTask{from_here, task, now_ticks_ + clamped,
                              next_ordinal_++});
  return true;
}

bool TestMockTimeTaskRunner::PostNonNestableDelayedTask(
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay) {
  // Nothing nests in a mock runner.
  return PostDelayedTask(from_here, task, delay);
}

bool TestMockTimeTaskRunner::TakeTaskDueBy(TimeTicks max_due,
                                           TestPendingTask* out) {
  AutoLock hold(lock_);
  if (tasks_.empty() || tasks_.top().due > max_due)
    return false;
  *out = std::move(const_cast<TestPendingTask&>(tasks_.top()));
  tasks_.pop();
  // The clock moves to the task's due time before it runs.
  if (out->due > now_ticks_) {
    // Wall time goes first because the step is measured from the old now_ticks_. With the clock at
    // 10 s and a task due at 12 s, both times gain 2 s; an overdue task moves neither.
    now_ += out->due - now_ticks_;
    now_ticks_ = out->due;
  }
  return true;
}

void TestMockTimeTaskRunner::ProcessTasksUntil(TimeTicks max_due) {
  for (;;) {
    TestPendingTask task;
    if (!TakeTaskDueBy(max_due, &task))
      break;
    task.task.Run();
    // The closure dies here, before the next task runs.
  }
  if (!max_due.is_max()) {
    AutoLock hold(lock_);
    // A task may itself have advanced the clock beyond the limit, and then it stays there.
    if (max_due > now_ticks_) {
      now_ += max_due - now_ticks_;
      now_ticks_ = max_due;
    }
  }
}

// ScopedMockTimeMessageLoopTaskRunner -----------------------------------------

namespace {

// Any thread may read the clock (a worker the test started, or one that
// outlives it): each reader keeps the runner while it asks, so the scope's
// end cannot free it under that call.
std::mutex g_clock_source_lock;
TestMockTimeTaskRunner* g_clock_source = nullptr;

scoped_refptr<TestMockTimeTaskRunner> ClockSource() {
  std::lock_guard<std::mutex> hold(g_clock_source_lock);
  // The conversion to scoped_refptr takes the reference while the lock is still held, so
  // SetClockSource(nullptr) cannot slip in between reading the pointer and counting it.
  return g_clock_source;
}

void SetClockSource(TestMockTimeTaskRunner* runner) {
  std::lock_guard<std::mutex> hold(g_clock_source_lock);
  g_clock_source = runner;
}

}  // namespace

ScopedMockTimeMessageLoopTaskRunner::ScopedMockTimeMessageLoopTaskRunner()
    : task_runner_(new TestMockTimeTaskRunner()) {
  MessageLoop* loop = MessageLoop::current();
  CHECK(loop) << "ScopedMockTimeMessageLoopTaskRunner needs a MessageLoop";
  previous_task_runner_ = loop->task_runner();
  loop->SetTaskRunner(task_runner_);
  // Set before the overrides go in, so that the first overridden clock read already finds the
  // runner.
  SetClockSource(task_runner_.get());
  clock_overrides_.reset(
      new subtle::ScopedTimeClockOverrides(&MockNow, &MockNowTicks));
}

ScopedMockTimeMessageLoopTaskRunner::~ScopedMockTimeMessageLoopTaskRunner() {
  // The overrides go first, then the source; a reader already inside MockNow() or MockNowTicks()
  // by then either holds its own reference or finds null and falls back to the real clock.
  clock_overrides_.reset();
  SetClockSource(nullptr);
  task_runner_->ClearPendingTasks();
  MessageLoop::current()->SetTaskRunner(previous_task_runner_);
}

// static
Time ScopedMockTimeMessageLoopTaskRunner::MockNow() {
  const scoped_refptr<TestMockTimeTaskRunner> runner = ClockSource();
  return runner ? runner->Now() : subtle::TimeNowIgnoringOverride();
}

// static
TimeTicks ScopedMockTimeMessageLoopTaskRunner::MockNowTicks() {
  const scoped_refptr<TestMockTimeTaskRunner> runner = ClockSource();
  return runner ? runner->NowTicks() : subtle::TimeTicksNowIgnoringOverride();
}

}  // namespace base
