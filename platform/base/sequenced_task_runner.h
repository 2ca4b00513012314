// SequencedTaskRunner runs its tasks one at a time in posting order (for
// equal delays), and can hold back tasks that must not run inside a
// nested loop.
//
//   runner->DeleteSoon(FROM_HERE, object);   // deleted on runner's thread
//   runner->ReleaseSoon(FROM_HERE, ref_counted_object);
//
// DeleteSoon and ReleaseSoon post non-nestable tasks. When the post is
// refused they return false and the object is neither deleted nor
// released: it is leaked rather than destroyed on the wrong thread.

#ifndef BASE_SEQUENCED_TASK_RUNNER_H_
#define BASE_SEQUENCED_TASK_RUNNER_H_

#include "base/bind.h"
#include "base/task_runner.h"

namespace base {

// The functions DeleteSoon() and ReleaseSoon() post. A class with a
// private destructor names them as friends:
//   friend class base::DeleteHelper<Session>;
template <class T>
class DeleteHelper {
 private:
  friend class SequencedTaskRunner;
  static void DoDelete(const void* object) {
    delete static_cast<const T*>(object);
  }
};

template <class T>
class ReleaseHelper {
 private:
  friend class SequencedTaskRunner;
  static void DoRelease(const void* object) {
    static_cast<const T*>(object)->Release();
  }
};

class SequencedTaskRunner : public TaskRunner {
 public:
  bool PostNonNestableTask(const tracked_objects::Location& from_here,
                           const Closure& task);

  virtual bool PostNonNestableDelayedTask(
      const tracked_objects::Location& from_here,
      const Closure& task,
      TimeDelta delay) = 0;

  template <class T>
  bool DeleteSoon(const tracked_objects::Location& from_here,
                  const T* object) {
    // Kept as an untyped pointer: binding a T* of a reference-counted T
    // would take a reference to an object that is being destroyed.
    return PostNonNestableTask(
        from_here, Bind(&DeleteHelper<T>::DoDelete,
                        static_cast<const void*>(object)));
  }

  template <class T>
  bool ReleaseSoon(const tracked_objects::Location& from_here,
                   const T* object) {
    return PostNonNestableTask(
        from_here, Bind(&ReleaseHelper<T>::DoRelease,
                        static_cast<const void*>(object)));
  }

 protected:
  ~SequencedTaskRunner() override = default;
};

}  // namespace base

#endif  // BASE_SEQUENCED_TASK_RUNNER_H_
