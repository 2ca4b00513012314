// Capture of another thread's stack: a busy thread's stack starts in its
// busy function and matches what the walker and backtrace() agree on, and
// a walk that gets stuck never holds the capturer: the capture gives up
// within its bound, later captures return at once until the stuck walk has
// ended, and then they work again. A late answer to a request given up is
// never taken by the next one, a thread still leaving the handler is not
// taken for one that blocks the signal, and a thread near the end of its
// stack is captured without overflowing it. What may hang or crash runs in a child
// (the test binary started again), so that it ends in the deadline, not in
// a hung or lost test.

#include "thread_stack/thread_stack.h"

#include <alloca.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "base/test/peer_process.h"
#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"

namespace {

class BusyThread;
__attribute__((noinline)) void BusyInAKnownFunction(BusyThread* self);

// Stands for a walk stuck on a lock: holds the handler until released.
std::atomic<bool> g_release_walk{false};
void HoldTheWalk() {
  while (!g_release_walk.load()) {
    const struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

// A thread that turns in |busy| until it is destroyed.
class BusyThread {
 public:
  explicit BusyThread(void (*busy)(BusyThread*) = &BusyInAKnownFunction) {
    thread_ = std::thread([this, busy] {
      id_.store(thread_stack::CurrentThreadId());
      busy(this);
    });
    while (id_.load() == 0)
      std::this_thread::yield();
  }
  ~BusyThread() {
    stop_.store(true);
    thread_.join();
  }
  pid_t id() const { return id_.load(); }
  uint64_t turns() const { return turns_.load(); }

  // For the busy function: one turn, and whether to go on.
  bool Turn() {
    turns_.fetch_add(1, std::memory_order_relaxed);
    return !stop_.load(std::memory_order_relaxed);
  }

 private:
  std::atomic<pid_t> id_{0};
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> turns_{0};
  std::thread thread_;
};

// Each spends its time in its own instructions, between turns.
__attribute__((noinline)) void BusyInAKnownFunction(BusyThread* self) {
  do {
    for (volatile int i = 0; i < 1000; i = i + 1) {
    }
  } while (self->Turn());
}

__attribute__((noinline)) void BusyInAnotherFunction(BusyThread* self) {
  do {
    for (volatile int i = 0; i < 999; i = i + 1) {
    }
  } while (self->Turn());
}

// The test binary started again for the current test only, with
// |variable| set: the test's body in the child. True when it exited 0.
void ExpectPassesInAChild(const char* variable) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  base::test::ChildProcess child;
  ASSERT_TRUE(base::test::RunThisBinaryInAChild(std::string(info->test_suite_name()) + "." + info->name(),
                                                variable, dir.GetPath().Append("child.log").value(), &child))
      << "the child did not end: " << child.ExitDescription();
  EXPECT_EQ("exited with status 0", child.ExitDescription()) << child.OutputTail();
}

TEST(ThreadStackTest, ABusyThreadsStackStartsInItsBusyFunction) {
  BusyThread busy;
  uintptr_t frames[64];
  int count = 0;
  bool by_table = false;
  const auto deadline = base::test::DeadlineFromNow();
  // The thread may not have reached its loop yet.
  do {
    count = thread_stack::CaptureThreadStack(busy.id(), frames, 64, &by_table);
  } while ((count < 2 || thread_stack::FunctionStartOf(frames[0]) !=
                             reinterpret_cast<uintptr_t>(&BusyInAKnownFunction)) &&
           std::chrono::steady_clock::now() < deadline);
  ASSERT_GE(count, 2);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&BusyInAKnownFunction), thread_stack::FunctionStartOf(frames[0]));
  // The table walk knows our own code: backtrace() is only for frames it
  // cannot follow.
  EXPECT_TRUE(by_table);
  // A capture of the calling thread gives nothing.
  EXPECT_EQ(0, thread_stack::CaptureThreadStack(thread_stack::CurrentThreadId(), frames, 64));
}

// Exit codes of the child.
enum ChildResult {
  kPassed = 0,
  kStuckCaptureGaveFrames = 10,
  kStuckCaptureTooLong = 11,
  kCaptureDuringStuckWalkGaveFrames = 12,
  kCaptureDuringStuckWalkTooLong = 13,
  kNoFramesAfterRelease = 14,
};

int StuckWalkInChild() {
  BusyThread busy;
  thread_stack::SetBeforeWalkHookForTesting(&HoldTheWalk);
  uintptr_t frames[64];
  auto started = std::chrono::steady_clock::now();
  if (thread_stack::CaptureThreadStack(busy.id(), frames, 64) != 0)
    return kStuckCaptureGaveFrames;
  // The bound is two seconds; a loaded machine gets more.
  if (std::chrono::steady_clock::now() - started > base::test::ScaledTimeout(std::chrono::seconds(10)))
    return kStuckCaptureTooLong;
  thread_stack::SetBeforeWalkHookForTesting(nullptr);
  started = std::chrono::steady_clock::now();
  if (thread_stack::CaptureThreadStack(busy.id(), frames, 64) != 0)
    return kCaptureDuringStuckWalkGaveFrames;
  // At once, not after the two-second bound a waiting capture would take;
  // a loaded machine gets some slack.
  if (std::chrono::steady_clock::now() - started >
      base::test::ScaledTimeout(std::chrono::milliseconds(1500)))
    return kCaptureDuringStuckWalkTooLong;
  g_release_walk.store(true);
  const auto deadline = base::test::DeadlineFromNow();
  while (thread_stack::CaptureThreadStack(busy.id(), frames, 64) == 0) {
    if (std::chrono::steady_clock::now() > deadline)
      return kNoFramesAfterRelease;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return kPassed;
}

TEST(ThreadStackTest, AStuckWalkNeverHoldsTheCapturer) {
  if (getenv("LUMORA_THREAD_STACK_STUCK_WALK_CHILD"))
    _exit(StuckWalkInChild());
  ExpectPassesInAChild("LUMORA_THREAD_STACK_STUCK_WALK_CHILD");
}

// The late answer: the first thread takes its signal but is held after
// reading its request, past the capturer's second; the capture of the
// second thread then releases it, and lets its own handler go on only
// once the first thread is back in its loop.
std::atomic<pid_t> g_late_thread{0};
std::atomic<pid_t> g_next_thread{0};
std::atomic<const BusyThread*> g_late_busy{nullptr};
std::atomic<bool> g_late_held{false};
std::atomic<bool> g_late_released{false};

void DelayTheLateAnswer() {
  const pid_t self = thread_stack::CurrentThreadId();
  const auto deadline = base::test::DeadlineFromNow();
  if (self == g_late_thread.load()) {
    g_late_held.store(true);
    while (!g_late_released.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
  } else if (self == g_next_thread.load()) {
    const uint64_t turns = g_late_busy.load()->turns();
    g_late_released.store(true);
    while (g_late_busy.load()->turns() == turns && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
  }
}

TEST(ThreadStackTest, ALateAnswerIsNotTakenByTheNextRequest) {
  BusyThread late(&BusyInAKnownFunction);
  BusyThread next(&BusyInAnotherFunction);
  g_late_thread.store(late.id());
  g_next_thread.store(next.id());
  g_late_busy.store(&late);
  g_late_held.store(false);
  g_late_released.store(false);
  thread_stack::SetBeforeClaimHookForTesting(&DelayTheLateAnswer);
  uintptr_t frames[64];
  EXPECT_EQ(0, thread_stack::CaptureThreadStack(late.id(), frames, 64));
  const bool late_held = g_late_held.load();
  const int count = late_held ? thread_stack::CaptureThreadStack(next.id(), frames, 64) : 0;
  thread_stack::SetBeforeClaimHookForTesting(nullptr);
  g_late_thread.store(0);
  g_next_thread.store(0);
  g_late_released.store(true);
  ASSERT_TRUE(late_held) << "the first thread never took its signal";
  ASSERT_GT(count, 0);
  bool names_late = false;
  bool names_next = false;
  for (int i = 0; i < count; ++i) {
    const uintptr_t function = thread_stack::FunctionStartOf(frames[i]);
    names_late = names_late || function == reinterpret_cast<uintptr_t>(&BusyInAKnownFunction);
    names_next = names_next || function == reinterpret_cast<uintptr_t>(&BusyInAnotherFunction);
  }
  EXPECT_FALSE(names_late) << "the second capture took the first thread's frames";
#if !defined(LUMORA_TSAN)
  // ThreadSanitizer runs the handler late, from a context the thread has
  // left: its walk may end before the busy function.
  EXPECT_TRUE(names_next);
#endif
}

// A loaded machine may hold a thread in the handler after its answer, with
// the kernel keeping the signal blocked in it there: a look at its mask
// right after the capture (as a dump of every thread takes) does not take
// it for a thread that blocks captures.
void LingerAfterTheAnswer() {
  const struct timespec pause = {0, 200000000};
  nanosleep(&pause, nullptr);
}

TEST(ThreadStackTest, AThreadHeldInTheHandlerAfterItsAnswerIsNotTakenForOneThatBlocksTheSignal) {
  BusyThread busy;
  thread_stack::SetAfterAnswerHookForTesting(&LingerAfterTheAnswer);
  uintptr_t frames[64];
  const int count = thread_stack::CaptureThreadStack(busy.id(), frames, 64);
  const bool blocks = thread_stack::BlocksCaptureSignal(busy.id());
  thread_stack::SetAfterAnswerHookForTesting(nullptr);
  ASSERT_GT(count, 0);
  EXPECT_FALSE(blocks) << "a thread still in the handler after its answer was taken for one that blocks the signal";
}

// Near the end of its stack: a thread of a small stack of its own that
// leaves less room below it than a signal's frame takes.
constexpr size_t kSmallStack = 256 * 1024;
constexpr size_t kRoomLeft = 1024;
constexpr size_t kAlternateStack = 64 * 1024;
std::atomic<bool> g_near_the_limit{false};
std::atomic<pid_t> g_near_the_limit_thread{0};
std::atomic<bool> g_leave_the_limit{false};

// Turns until |leave| is set, with |below| (the room taken) kept in use.
__attribute__((noinline)) void TurnNearTheLimit(volatile char* below,
                                                const std::atomic<bool>* leave,
                                                std::atomic<bool>* arrived) {
  arrived->store(true);
  while (!leave->load(std::memory_order_relaxed)) {
  }
  below[0] = 0;
}

// Takes |bytes| of the stack and turns below them; the stack is given back
// on return.
__attribute__((noinline)) void GoDown(size_t bytes, const std::atomic<bool>* leave, std::atomic<bool>* arrived) {
  volatile char* below = static_cast<char*>(alloca(bytes));
  TurnNearTheLimit(below, leave, arrived);
}

void* RunNearTheLimit(void*) {
  g_near_the_limit_thread.store(thread_stack::CurrentThreadId());
  // The handler runs on the alternate stack every thread has once the
  // crash kit is installed; this layer's tests give one by hand.
  stack_t current;
  void* alternate = nullptr;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    alternate = mmap(nullptr, kAlternateStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    stack_t stack;
    memset(&stack, 0, sizeof(stack));
    stack.ss_sp = alternate;
    stack.ss_size = kAlternateStack;
    if (alternate == MAP_FAILED || sigaltstack(&stack, nullptr) != 0)
      return nullptr;
  }
  pthread_attr_t attributes;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0)
    return nullptr;
  pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  // Once a little way down first, so that every function the turns call
  // is bound before: the loader's lookup of one takes kilobytes of stack.
  const std::atomic<bool> at_once{true};
  std::atomic<bool> arrived{false};
  GoDown(64, &at_once, &arrived);
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (here - reinterpret_cast<uintptr_t>(low) > kRoomLeft + 4096)
    GoDown(here - reinterpret_cast<uintptr_t>(low) - kRoomLeft, &g_leave_the_limit, &g_near_the_limit);
  if (alternate) {
    stack_t off;
    memset(&off, 0, sizeof(off));
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(alternate, kAlternateStack);
  }
  return nullptr;
}

enum NearTheLimitResult {
  kNearTheLimitPassed = 0,
  kNoThread = 20,
  kNeverNearTheLimit = 21,
  kNoFramesNearTheLimit = 22,
};

int CaptureNearTheLimitInChild() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kSmallStack);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, &RunNearTheLimit, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  if (!started)
    return kNoThread;
  const auto deadline = base::test::DeadlineFromNow();
  while (!g_near_the_limit.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  int result = kNearTheLimitPassed;
  const pid_t id = g_near_the_limit_thread.load();
  if (!g_near_the_limit.load() || id == 0) {
    result = kNeverNearTheLimit;
  } else {
    uintptr_t frames[64];
    if (thread_stack::CaptureThreadStack(id, frames, 64) <= 0)
      result = kNoFramesNearTheLimit;
  }
  g_leave_the_limit.store(true);
  pthread_join(thread, nullptr);
  return result;
}

TEST(ThreadStackTest, AThreadNearTheEndOfItsStackIsCapturedAndLives) {
  // The handler asks for the alternate stack.
  thread_stack::Prepare();
  struct sigaction installed;
  ASSERT_EQ(0, sigaction(thread_stack::CaptureSignal(), nullptr, &installed));
  EXPECT_NE(0, installed.sa_flags & SA_ONSTACK);
#if defined(LUMORA_TSAN)
  // ThreadSanitizer runs a signal's handler later, from its runtime on the
  // thread's own stack, whatever stack the signal was taken on: a thread
  // near its limit would overflow there, so only the request is checked.
  return;
#endif
  if (getenv("LUMORA_THREAD_STACK_NEAR_LIMIT_CHILD"))
    _exit(CaptureNearTheLimitInChild());
  ExpectPassesInAChild("LUMORA_THREAD_STACK_NEAR_LIMIT_CHILD");
}

}  // namespace
