// Timers run a closure on the current thread after a delay, once
// (OneShotTimer) or again and again (RepeatingTimer).
//
//   class HeartBeatPump {
//     void Beat() {
//       reply_timer_.Start(FROM_HERE, base::TimeDelta::FromSeconds(10),
//                          base::Bind(&HeartBeatPump::OnTimeout, AsWeakPtr()));
//     }
//     void OnReply() { reply_timer_.Stop(); }
//     base::OneShotTimer reply_timer_;
//   };
//
// Start() while running restarts with the new delay and task; Reset()
// restarts the delay with the same task; Stop() cancels. A timer may be
// stopped, restarted or destroyed from inside its own task. Destroying a
// timer cancels it.
//
// A timer belongs to the thread that starts it and posts to that thread's
// task runner (or to the one given with SetTaskRunner()). It reads time
// from its TickClock when given one, else TimeTicks::Now(); both follow
// virtual time in tests (base/test/test_mock_time_task_runner.h).

#ifndef BASE_TIMER_TIMER_H_
#define BASE_TIMER_TIMER_H_

#include "base/bind.h"
#include "base/callback.h"
#include "base/location.h"
#include "base/macros.h"
#include "base/single_thread_task_runner.h"
#include "base/time/time.h"

namespace base {

class BaseTimerTaskInternal;
class TickClock;

class Timer {
 public:
  // |retain_user_task|: keep the task after it ran, so that Reset() can
  // run it again. |is_repeating|: run every |delay| until stopped.
  Timer(bool retain_user_task, bool is_repeating);
  Timer(bool retain_user_task, bool is_repeating, TickClock* tick_clock);
  virtual ~Timer();

  virtual bool IsRunning() const;
  TimeDelta GetCurrentDelay() const { return delay_; }

  // Before Start(): run the task through |task_runner| instead of the
  // current thread's.
  virtual void SetTaskRunner(scoped_refptr<SingleThreadTaskRunner> task_runner);

  virtual void Start(const tracked_objects::Location& posted_from,
                     TimeDelta delay,
                     const Closure& user_task);

  // Runs |method| on |receiver|, which must outlive the timer's runs.
  template <class Receiver>
  void Start(const tracked_objects::Location& posted_from,
             TimeDelta delay,
             Receiver* receiver,
             void (Receiver::*method)()) {
    Start(posted_from, delay, Bind(method, Unretained(receiver)));
  }

  virtual void Stop();
  // Starts the delay again with the current task. Needs a task.
  virtual void Reset();

  const Closure& user_task() const { return user_task_; }
  const TimeTicks& desired_run_time() const { return desired_run_time_; }

 protected:
  TimeTicks Now() const;

 private:
  friend class BaseTimerTaskInternal;

  void PostNewScheduledTask(TimeDelta delay);
  scoped_refptr<SingleThreadTaskRunner> GetTaskRunner();
  void AbandonScheduledTask();
  void AbandonAndStop();
  void RunScheduledTask();

  // The posted task, or null. Owned by its closure.
  BaseTimerTaskInternal* scheduled_task_ = nullptr;
  scoped_refptr<SingleThreadTaskRunner> task_runner_;

  tracked_objects::Location posted_from_;
  TimeDelta delay_;
  Closure user_task_;

  // When the posted task will run (null: as soon as possible).
  TimeTicks scheduled_run_time_;
  // When the user task should run; later than scheduled_run_time_ after a
  // Reset() that reuses the posted task.
  TimeTicks desired_run_time_;

  const bool retain_user_task_;
  const bool is_repeating_;
  TickClock* const tick_clock_;
  bool is_running_ = false;

  DISALLOW_COPY_AND_ASSIGN(Timer);
};

class OneShotTimer : public Timer {
 public:
  OneShotTimer() : Timer(false, false) {}
  explicit OneShotTimer(TickClock* tick_clock) : Timer(false, false, tick_clock) {}
};

class RepeatingTimer : public Timer {
 public:
  RepeatingTimer() : Timer(true, true) {}
  explicit RepeatingTimer(TickClock* tick_clock) : Timer(true, true, tick_clock) {}
};

}  // namespace base

#endif  // BASE_TIMER_TIMER_H_
