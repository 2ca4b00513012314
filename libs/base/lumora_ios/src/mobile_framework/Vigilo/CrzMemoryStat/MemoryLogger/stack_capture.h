// The memory logger's stack capture: the return addresses of the calling
// thread, innermost first, as backtrace(3) gives them, through the
// project's stack walker and its table of worked-out frame rules
// (thread_stack/stack_unwinder.h), so a capture is a few loads per frame.
//
//   uint64_t frames[64];
//   int count = memstat::capture_stack(frames, 64);
//
// Frame 0 is the return address into the caller of capture_stack(). Frames
// the walker cannot follow (an expression rule, a signal frame, a frame
// pointer kept in another register) make the capture fall back to
// backtrace() whole.
//
// x86-64 only (elsewhere it is backtrace()). It allocates nothing after a
// thread's first capture, which asks for the thread's stack bounds.
//
// Threading: any thread; the table is shared, written without a lock (a
// torn entry is detected and worked out again).

#ifndef VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_STACK_CAPTURE_H_
#define VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_STACK_CAPTURE_H_

#include <stdint.h>

namespace memstat {

int capture_stack(uint64_t* frames, int max);

// Tests: how many captures fell back to backtrace() in this process.
uint64_t stack_capture_fallbacks();

}  // namespace memstat

#endif  // VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_STACK_CAPTURE_H_
