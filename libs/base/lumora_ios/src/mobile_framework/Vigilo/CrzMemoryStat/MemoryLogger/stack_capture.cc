#include "Vigilo/CrzMemoryStat/MemoryLogger/stack_capture.h"

#include <execinfo.h>
#include <pthread.h>

#include <atomic>

#include "thread_stack/stack_unwinder.h"

namespace memstat {
namespace {

std::atomic<uint64_t> g_fallbacks{0};

#if defined(__x86_64__)

// The capture from |first| (the return address into capture_stack()'s
// caller) on. backtrace()'s first two frames are this function's and
// capture_stack()'s (neither is inlined nor left by a jump: the file is
// built without sibling calls); a sanitizer's interceptor of backtrace()
// adds its own in front, so the frames are found by |first|.
__attribute__((noinline)) int Fallback(uint64_t first, uint64_t* frames, int max) {
  g_fallbacks.fetch_add(1, std::memory_order_relaxed);
  constexpr int kOwnFrames = 2;
  constexpr int kInterceptorFrames = 2;
  void* buffer[128];
  const int limit = max + kOwnFrames + kInterceptorFrames < 128 ? max + kOwnFrames + kInterceptorFrames : 128;
  const int count = backtrace(buffer, limit);
  return thread_stack::FramesFrom(buffer, count, first, kOwnFrames, frames, max);
}

thread_local uint64_t t_stack_top = 0;

uint64_t StackTop() {
  if (t_stack_top == 0) {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      void* base = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attributes, &base, &size) == 0)
        t_stack_top = reinterpret_cast<uint64_t>(base) + size;
      pthread_attr_destroy(&attributes);
    }
  }
  return t_stack_top;
}

#endif  // __x86_64__

}  // namespace

#if defined(__x86_64__)

// It reads its own frame record, which sanitizers would take for an
// out-of-bounds read.
__attribute__((noinline, no_sanitize("address", "thread"))) int capture_stack(uint64_t* frames, int max) {
  if (max <= 0)
    return 0;
  // This function keeps a frame pointer (the file is built with them): its
  // caller's frame starts from here.
  const uint64_t* own = static_cast<const uint64_t*>(__builtin_frame_address(0));
  const uint64_t low = reinterpret_cast<uint64_t>(own);
  thread_stack::FrameStart start;
  start.pc = own[1];
  start.sp = low + 16;
  start.fp = own[0];
  const int count = thread_stack::UnwindWithTable(start, low, StackTop(), frames, max);
  return count == thread_stack::kUnwindUnsupported ? Fallback(start.pc, frames, max) : count;
}

#else  // !__x86_64__

__attribute__((noinline)) int capture_stack(uint64_t* frames, int max) {
  void* buffer[128];
  const int limit = max + 1 < 128 ? max + 1 : 128;
  const int count = backtrace(buffer, limit);
  int written = 0;
  // backtrace()'s frame 0 is this function's.
  for (int i = 1; i < count && written < max; ++i)
    frames[written++] = reinterpret_cast<uint64_t>(buffer[i]);
  return written;
}

#endif  // __x86_64__

uint64_t stack_capture_fallbacks() {
  return g_fallbacks.load(std::memory_order_relaxed);
}

}  // namespace memstat
