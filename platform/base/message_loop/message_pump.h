// MessagePump is the waiting half of a message loop: it sleeps until there
// is work and calls its Delegate (the MessageLoop) to do it. Each loop
// type has its own pump: a plain one that waits on an event, one over
// libevent that also watches file descriptors, and one attached to Qt's
// event loop (base/qt).
//
// Run() is called on the loop's thread and returns after Quit(), which is
// also called on that thread. ScheduleWork() may be called from any
// thread; ScheduleDelayedWork() only from the loop's thread.

#ifndef BASE_MESSAGE_LOOP_MESSAGE_PUMP_H_
#define BASE_MESSAGE_LOOP_MESSAGE_PUMP_H_

#include "base/macros.h"
#include "base/time/time.h"

namespace base {

class MessagePump {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;

    // Runs one immediate task; true when it did something.
    virtual bool DoWork() = 0;
    // Runs one due delayed task; sets |next_delayed_work_time| to when the
    // next one is due (null when there is none).
    virtual bool DoDelayedWork(TimeTicks* next_delayed_work_time) = 0;
    // Called when there was nothing else to do; true when it did work.
    virtual bool DoIdleWork() = 0;
    // For a pump about to sleep inside a native loop nested in a task:
    // the loop's last look at its queue came before that task, and posts
    // made since sent no wake-up. Looks again, taking posted tasks in;
    // true when immediate tasks wait, so the pump wakes itself for them.
    // False when none do: a post from now on wakes the pump.
    virtual bool ReloadWorkQueueBeforeSleep() = 0;
  };

  MessagePump();
  virtual ~MessagePump();

  virtual void Run(Delegate* delegate) = 0;
  virtual void Quit() = 0;
  virtual void ScheduleWork() = 0;
  virtual void ScheduleDelayedWork(const TimeTicks& delayed_work_time) = 0;

  // Pumps driven by someone else's event loop hand the delegate over here
  // instead of running. The default refuses (fatal).
  virtual void Attach(Delegate* delegate);

 private:
  DISALLOW_COPY_AND_ASSIGN(MessagePump);
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_MESSAGE_PUMP_H_
