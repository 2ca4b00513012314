// Marks for ThreadSanitizer where Qt hands a task between threads.
//
// Qt's thread pool and its posted-event queue pass work on under Qt's own
// mutexes. Our Qt is not built with TSan, so it never sees those locks and
// takes every write made before a hand-off for a race with every read after
// it. The sender marks the object it hands over, the receiver marks taking
// it over; in other builds both compile to nothing.
//
//   HandOver(task);       // UI thread, before pool->start(task)
//   TakeOver(this);       // worker thread, first thing in run()
//
// The pool's own queue, which its caller fills and its worker empties, is
// Qt's memory behind the same locks: ScopedQtPoolCall leaves the caller's
// accesses inside pool->start() unrecorded.

#ifndef UI_BASE_ASYNC_TASKS_TSAN_HAND_OFF_H_
#define UI_BASE_ASYNC_TASKS_TSAN_HAND_OFF_H_

#if defined(LUMORA_TSAN)
#include <sanitizer/tsan_interface.h>

// Exported by the TSan runtime; its header does not declare them.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace zuv {

inline void HandOver(void* object) {
#if defined(LUMORA_TSAN)
  __tsan_release(object);
#else
  (void)object;
#endif
}

inline void TakeOver(void* object) {
#if defined(LUMORA_TSAN)
  __tsan_acquire(object);
#else
  (void)object;
#endif
}

class ScopedQtPoolCall {
 public:
  ScopedQtPoolCall() {
#if defined(LUMORA_TSAN)
    __tsan_ignore_thread_begin();
#endif
  }
  ~ScopedQtPoolCall() {
#if defined(LUMORA_TSAN)
    __tsan_ignore_thread_end();
#endif
  }
  ScopedQtPoolCall(const ScopedQtPoolCall&) = delete;
  ScopedQtPoolCall& operator=(const ScopedQtPoolCall&) = delete;
};

}  // namespace zuv

#endif  // UI_BASE_ASYNC_TASKS_TSAN_HAND_OFF_H_
