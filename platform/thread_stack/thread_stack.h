// Stack capture of another thread of this process. Linux cannot suspend a
// thread from outside and walk it, so the capture sends the thread a
// signal of our own; its handler walks the interrupted stack into a shared
// buffer, from the interrupted instruction outwards, while the asking
// thread waits. For the length of the walk the target is held in the
// handler: the same as a suspension. The walk goes through the project's
// table of frame rules (stack_unwinder.h), which takes no lock for frames
// it knows, and falls back to backtrace() for frames it cannot follow.
//
//   uintptr_t frames[100];
//   int n = thread_stack::CaptureThreadStack(thread_stack::MainThreadId(), frames, 100);
//
// The handler runs on the thread's alternate signal stack where it has
// one, so a thread near the end of its stack is walked without overflowing
// it. A thread that does not answer within a second (it has the signal
// blocked, or is stopped) gives 0 frames; an answer that comes later is
// dropped, also when a newer request waits. A walk that does not end within another second (stuck on a
// lock the interrupted code holds) gives 0 frames too and is left to end
// on its own; until it has, further captures give 0 frames at once. So a
// capture never waits longer than about two seconds. Asking the calling
// thread itself gives 0 frames.
//
// Threading: any thread; captures are serialised. The handler is installed
// on the first capture (or by Prepare()), and stays.

#ifndef THREAD_STACK_THREAD_STACK_H_
#define THREAD_STACK_THREAD_STACK_H_

#include <stdint.h>
#include <sys/types.h>

namespace thread_stack {

// The kernel's id of the calling thread.
pid_t CurrentThreadId();
// The process's first thread (its id is the process id).
pid_t MainThreadId();
// Threads of the process now, from /proc/self/status; 0 when unreadable.
// Does not allocate.
uint64_t ThreadCount();

// The real-time signal a capture sends; nobody else in the program uses it.
int CaptureSignal();

// Installs the handler and loads the unwinder, so that the first capture
// does not load it inside a signal handler.
void Prepare();

// Fills |frames| with at most |max| return addresses of thread |tid|,
// innermost first (the first is the interrupted instruction). Returns
// the count; 0 on failure. With frames, |by_table| (when given) says
// whether the table walk gave them (else backtrace() did).
int CaptureThreadStack(pid_t tid, uintptr_t* frames, int max, bool* by_table = nullptr);

// Whether thread |tid| blocks the capture signal now (from its SigBlk in
// /proc): a capture of it would only wait out its second and leave the
// signal pending. False when unreadable. The thread that answered the
// last capture may still be returning from the handler, where the kernel
// blocks the signal in it: that one counts only if the signal stays
// blocked for a second.
bool BlocksCaptureSignal(pid_t tid);

// Tests: |hook| runs in the handler before each walk (nullptr: none).
void SetBeforeWalkHookForTesting(void (*hook)());
// Tests: |hook| runs in the handler of the asked thread after it read the
// request and before it claims it (nullptr: none).
void SetBeforeClaimHookForTesting(void (*hook)());
// Tests: |hook| runs in the handler of the asked thread after it has
// answered (nullptr: none).
void SetAfterAnswerHookForTesting(void (*hook)());

// The start address of the function that holds |address| (from the
// unwind tables, so functions that are not exported are found too); 0 when
// no function is known there.
uintptr_t FunctionStartOf(uintptr_t address);

}  // namespace thread_stack

#endif  // THREAD_STACK_THREAD_STACK_H_
