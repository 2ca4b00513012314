// WaitableEvent lets one thread wait until another signals.
//
//   base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
//                            base::WaitableEvent::InitialState::NOT_SIGNALED);
//   thread.task_runner()->PostTask(
//       FROM_HERE, base::Bind(&base::WaitableEvent::Signal,
//                             base::Unretained(&done)));
//   done.Wait();
//
// A MANUAL event stays signalled until Reset(); an AUTOMATIC one releases a
// single waiter and resets itself. All methods may be called from any
// thread; the event must outlive every call on it.

#ifndef BASE_SYNCHRONIZATION_WAITABLE_EVENT_H_
#define BASE_SYNCHRONIZATION_WAITABLE_EVENT_H_

#include "base/macros.h"
#include "base/synchronization/condition_variable.h"
#include "base/synchronization/lock.h"
#include "base/time/time.h"

namespace base {

class WaitableEvent final {
 public:
  enum class ResetPolicy { MANUAL, AUTOMATIC };
  enum class InitialState { SIGNALED, NOT_SIGNALED };

  WaitableEvent(ResetPolicy reset_policy, InitialState initial_state);
  ~WaitableEvent();

  void Reset();
  void Signal();
  // True when signalled. For an AUTOMATIC event this consumes the signal.
  bool IsSignaled();
  void Wait();
  // False when |wait_delta| passed without a signal.
  bool TimedWait(TimeDelta wait_delta);

 private:
  Lock lock_;
  ConditionVariable cv_;
  const bool manual_reset_;
  bool signaled_;

  DISALLOW_COPY_AND_ASSIGN(WaitableEvent);
};

}  // namespace base

#endif  // BASE_SYNCHRONIZATION_WAITABLE_EVENT_H_
