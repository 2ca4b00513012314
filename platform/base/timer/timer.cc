#include "base/timer/timer.h"

#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/tick_clock.h"

namespace base {

// The task posted for a timer. It forgets the timer when the timer
// abandons it, and tells the timer when it dies unrun (its runner went
// away).
class BaseTimerTaskInternal final {
 public:
  explicit BaseTimerTaskInternal(Timer* timer) : timer_(timer) {}

  ~BaseTimerTaskInternal() {
    if (timer_)
      timer_->AbandonAndStop();
  }

  void Run() {
    if (!timer_)
      return;  // abandoned
    // This object is deleted with its closure after Run(); the timer must
    // not point at it any more.
    timer_->scheduled_task_ = nullptr;
    Timer* timer = timer_;
    timer_ = nullptr;
    timer->RunScheduledTask();
    // |timer| may be gone.
  }

  void Abandon() { timer_ = nullptr; }

 private:
  Timer* timer_;

  DISALLOW_COPY_AND_ASSIGN(BaseTimerTaskInternal);
};

Timer::Timer(bool retain_user_task, bool is_repeating)
    : Timer(retain_user_task, is_repeating, nullptr) {}

Timer::Timer(bool retain_user_task, bool is_repeating, TickClock* tick_clock)
    : retain_user_task_(retain_user_task),
      is_repeating_(is_repeating),
      tick_clock_(tick_clock) {}

Timer::~Timer() {
  AbandonAndStop();
}

bool Timer::IsRunning() const {
  return is_running_;
}

void Timer::SetTaskRunner(scoped_refptr<SingleThreadTaskRunner> task_runner) {
  CHECK(!is_running_) << "set the task runner before starting the timer";
  task_runner_ = std::move(task_runner);
}

void Timer::Start(const tracked_objects::Location& posted_from,
                  TimeDelta delay,
                  const Closure& user_task) {
  CHECK(!user_task.is_null());
  posted_from_ = posted_from;
  delay_ = delay;
  user_task_ = user_task;
  // A restart must not reuse a task posted for the old delay.
  AbandonScheduledTask();
  PostNewScheduledTask(delay_);
}

void Timer::Stop() {
  is_running_ = false;
  AbandonScheduledTask();
  if (!retain_user_task_)
    user_task_.Reset();
}

void Timer::Reset() {
  CHECK(!user_task_.is_null()) << "Reset() of a timer without a task";

  if (!scheduled_task_) {
    PostNewScheduledTask(delay_);
    return;
  }

  desired_run_time_ = delay_ > TimeDelta() ? Now() + delay_ : TimeTicks();

  // The posted task comes no later than the new time: keep it, and let it
  // post again for the rest when it arrives. This keeps frequent resets
  // (a watchdog fed on every packet) from filling the queue.
  if (desired_run_time_ >= scheduled_run_time_) {
    is_running_ = true;
    return;
  }

  AbandonScheduledTask();
  PostNewScheduledTask(delay_);
}

TimeTicks Timer::Now() const {
  return tick_clock_ ? tick_clock_->NowTicks() : TimeTicks::Now();
}

void Timer::PostNewScheduledTask(TimeDelta delay) {
  DCHECK(!scheduled_task_);
  is_running_ = true;
  BaseTimerTaskInternal* task = new BaseTimerTaskInternal(this);
  scheduled_task_ = task;
  if (delay > TimeDelta()) {
    scheduled_run_time_ = desired_run_time_ = Now() + delay;
  } else {
    delay = TimeDelta();
    scheduled_run_time_ = desired_run_time_ = TimeTicks();
  }
  // When the post is refused the closure dies at once and the task stops
  // the timer (its destructor), so IsRunning() tells the truth.
  GetTaskRunner()->PostDelayedTask(
      posted_from_, Bind(&BaseTimerTaskInternal::Run, Owned(task)), delay);
}

scoped_refptr<SingleThreadTaskRunner> Timer::GetTaskRunner() {
  return task_runner_ ? task_runner_ : ThreadTaskRunnerHandle::Get();
}

void Timer::AbandonScheduledTask() {
  if (scheduled_task_) {
    scheduled_task_->Abandon();
    scheduled_task_ = nullptr;
  }
}

void Timer::AbandonAndStop() {
  AbandonScheduledTask();
  Stop();
}

void Timer::RunScheduledTask() {
  if (!is_running_)
    return;

  // A Reset() moved the time later: wait for the rest.
  if (desired_run_time_ > scheduled_run_time_) {
    TimeTicks now = Now();
    if (desired_run_time_ > now) {
      PostNewScheduledTask(desired_run_time_ - now);
      return;
    }
  }

  // Copy: Stop() drops the task of a one-shot timer, and the task may
  // destroy this timer.
  Closure task = user_task_;
  if (is_repeating_)
    PostNewScheduledTask(delay_);
  else
    Stop();
  task.Run();
  // No member access from here: |this| may be gone.
}

}  // namespace base
