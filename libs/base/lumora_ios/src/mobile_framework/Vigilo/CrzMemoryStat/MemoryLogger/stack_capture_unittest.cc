// The memory logger's stack capture against backtrace(3) from the same
// call site: the same frames through plain and recursive code, frames that
// keep a frame pointer for a variable-length array, the C library's own
// frames, another thread, a signal handler (which takes the fallback) and
// a stack deeper than the capture.

#include "Vigilo/CrzMemoryStat/MemoryLogger/stack_capture.h"

#include <execinfo.h>
#include <signal.h>
#include <stdlib.h>

#include <cstring>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "thread_stack/thread_stack.h"

namespace memstat {
namespace {

struct Captures {
  std::vector<uint64_t> fast;
  std::vector<uint64_t> slow;
};

// Both captures from here; their frame 0 differs (two call sites in this
// function), everything from frame 1 on must be the same.
__attribute__((noinline)) void CaptureBoth(Captures* out, int max) {
  uint64_t fast[128];
  void* slow[131];
  const int fast_count = capture_stack(fast, max);
  const int slow_count = backtrace(slow, max + 2);
  out->fast.assign(fast, fast + fast_count);
  out->slow.clear();
  // A sanitizer's interceptor of backtrace() puts its own frames first:
  // the list starts in this function, as the capture's does.
  const uintptr_t here = thread_stack::FunctionStartOf(reinterpret_cast<uintptr_t>(&CaptureBoth) + 1);
  int first = 0;
  while (first < slow_count &&
         thread_stack::FunctionStartOf(reinterpret_cast<uintptr_t>(slow[first]) - 1) != here)
    ++first;
  if (first == slow_count)
    first = 0;
  for (int i = first; i < slow_count && static_cast<int>(out->slow.size()) < max; ++i)
    out->slow.push_back(reinterpret_cast<uint64_t>(slow[i]));
  asm volatile("" : : "r"(out) : "memory");
}

void ExpectSameStack(const Captures& captures) {
  ASSERT_GE(captures.fast.size(), 2u);
  ASSERT_EQ(captures.slow.size(), captures.fast.size());
  for (size_t i = 1; i < captures.fast.size(); ++i)
    EXPECT_EQ(captures.slow[i], captures.fast[i]) << "frame " << i;
}

__attribute__((noinline)) void Recurse(int depth, Captures* out, int max) {
  if (depth == 0)
    CaptureBoth(out, max);
  else
    Recurse(depth - 1, out, max);
  asm volatile("" : : "r"(depth) : "memory");
}

// A variable-length array makes the compiler keep a frame pointer and
// describe the frame relative to it.
__attribute__((noinline)) void WithVariableArray(int length, Captures* out) {
  char* buffer = static_cast<char*>(alloca(static_cast<size_t>(length)));
  memset(buffer, 1, static_cast<size_t>(length));
  asm volatile("" : : "r"(buffer) : "memory");
  Recurse(3, out, 64);
  asm volatile("" : : "r"(buffer) : "memory");
}

Captures* g_sort_captures = nullptr;

int CompareAndCapture(const void* a, const void* b) {
  if (g_sort_captures) {
    CaptureBoth(g_sort_captures, 64);
    g_sort_captures = nullptr;
  }
  return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

TEST(StackCaptureTest, MatchesBacktraceThroughOurCodeAndTheCLibrary) {
  const uint64_t fallbacks = stack_capture_fallbacks();
  Captures captures;
  Recurse(12, &captures, 64);
  ExpectSameStack(captures);

  WithVariableArray(300, &captures);
  ExpectSameStack(captures);

  // qsort's own frames lie between the comparison and this test.
  std::vector<int> values = {5, 3, 9, 1, 7, 2, 8};
  g_sort_captures = &captures;
  qsort(values.data(), values.size(), sizeof(int), &CompareAndCapture);
  ExpectSameStack(captures);

  std::thread([&captures] { Recurse(4, &captures, 64); }).join();
  ExpectSameStack(captures);
  EXPECT_EQ(fallbacks, stack_capture_fallbacks());
}

TEST(StackCaptureTest, ADeepStackIsCutAtTheLimit) {
  Captures captures;
  Recurse(200, &captures, 64);
  ASSERT_EQ(64u, captures.fast.size());
  ExpectSameStack(captures);
  Recurse(200, &captures, 5);
  ASSERT_EQ(5u, captures.fast.size());
  ExpectSameStack(captures);
}

Captures* g_signal_captures = nullptr;

void CaptureInHandler(int) {
  CaptureBoth(g_signal_captures, 64);
}

TEST(StackCaptureTest, ASignalFrameTakesTheFallbackAndStillMatches) {
  Captures captures;
  // A signal handler must not allocate: the lists already hold the most
  // the handler puts in them.
  captures.fast.reserve(64);
  captures.slow.reserve(64);
  g_signal_captures = &captures;
  struct sigaction action = {};
  struct sigaction previous = {};
  action.sa_handler = &CaptureInHandler;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(0, sigaction(SIGUSR2, &action, &previous));
  const uint64_t fallbacks = stack_capture_fallbacks();
  raise(SIGUSR2);
  sigaction(SIGUSR2, &previous, nullptr);
  ExpectSameStack(captures);
  EXPECT_EQ(fallbacks + 1, stack_capture_fallbacks());
}

}  // namespace
}  // namespace memstat
