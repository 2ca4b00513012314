// Marks for ThreadSanitizer where a library not built with it hands work
// between threads.
//
// Qt's thread pool and its posted-event queue pass work on under Qt's own
// mutexes, PulseAudio's mainloop thread runs our callbacks under its loop
// lock. Those libraries are not built with TSan, so it may not see their
// locks and takes every write made before a hand-off for a race with every
// read after it. The sender marks the object it hands over, the receiver
// marks taking it over; in other builds both compile to nothing.
//
//   HandOver(task);       // UI thread, before pool->start(task)
//   TakeOver(this);       // worker thread, first thing in run()
//
// The pool's queue and the posted-event list are Qt's memory behind the
// same locks, filled by one thread and emptied by the other: ScopedQtCall
// leaves the caller's accesses inside such a call (pool->start(),
// QCoreApplication::postEvent()) unrecorded.

#ifndef BASE_DEBUG_TSAN_HAND_OFF_H_
#define BASE_DEBUG_TSAN_HAND_OFF_H_

#if defined(LUMORA_TSAN)
#include <sanitizer/tsan_interface.h>

// Exported by the TSan runtime; its header does not declare them.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace base {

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

class ScopedQtCall {
 public:
  ScopedQtCall() {
#if defined(LUMORA_TSAN)
    __tsan_ignore_thread_begin();
#endif
  }
  ~ScopedQtCall() {
#if defined(LUMORA_TSAN)
    __tsan_ignore_thread_end();
#endif
  }
  ScopedQtCall(const ScopedQtCall&) = delete;
  ScopedQtCall& operator=(const ScopedQtCall&) = delete;
};

}  // namespace base

#endif  // BASE_DEBUG_TSAN_HAND_OFF_H_
