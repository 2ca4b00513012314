// The pump of DEFAULT loops (and of UI loops when no UI pump is installed):
// it sleeps on a condition until work is scheduled or the next delayed task
// is due. A wake-up is signalled after its lock is released, so the woken
// thread does not go straight back to sleep on that lock.

#ifndef BASE_MESSAGE_LOOP_MESSAGE_PUMP_DEFAULT_H_
#define BASE_MESSAGE_LOOP_MESSAGE_PUMP_DEFAULT_H_

#include "base/message_loop/message_pump.h"
#include "base/synchronization/condition_variable.h"
#include "base/synchronization/lock.h"
#include "base/time/time.h"

namespace base {

class MessagePumpDefault : public MessagePump {
 public:
  MessagePumpDefault();
  ~MessagePumpDefault() override;

  void Run(Delegate* delegate) override;
  void Quit() override;
  void ScheduleWork() override;
  void ScheduleDelayedWork(const TimeTicks& delayed_work_time) override;

 private:
  // False once Quit() asks the innermost Run() to return.
  bool keep_running_ = true;
  TimeTicks delayed_work_time_;

  // Sleeps until ScheduleWork() or, unless |delay| is null, until |delay|
  // has passed.
  void WaitForWork(TimeDelta delay);

  Lock lock_;
  ConditionVariable work_scheduled_cv_;
  // Guarded by |lock_|.
  bool work_scheduled_ = false;
  bool sleeping_ = false;
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_MESSAGE_PUMP_DEFAULT_H_
