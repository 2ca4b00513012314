// ThreadChecker tells whether a call happens on the thread an object
// belongs to. The object binds to the thread that first asks (or that
// constructed it); DetachFromThread() lets it rebind to the next caller,
// for objects created on one thread and handed to another.
//
//   class MeetingPanel : public base::ThreadChecker {
//    public:
//     void Refresh() {
//       DCHECK(CalledOnValidThread());
//       ...
//     }
//   };
//
// It costs a lock and a comparison; it is on in every build so that code
// may also act on the answer.

#ifndef BASE_THREADING_THREAD_CHECKER_H_
#define BASE_THREADING_THREAD_CHECKER_H_

#include "base/synchronization/lock.h"
#include "base/threading/platform_thread.h"

namespace base {

class ThreadChecker {
 public:
  ThreadChecker();
  ~ThreadChecker();

  ThreadChecker(const ThreadChecker&) = delete;
  ThreadChecker& operator=(const ThreadChecker&) = delete;

  bool CalledOnValidThread() const;

  // The next CalledOnValidThread() binds to its caller's thread.
  void DetachFromThread();

 private:
  mutable Lock lock_;
  mutable PlatformThreadRef valid_thread_;
};

}  // namespace base

#endif  // BASE_THREADING_THREAD_CHECKER_H_
