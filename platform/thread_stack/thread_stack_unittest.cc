// Capture of another thread's stack: a busy thread's stack starts in its
// busy function and matches what the walker and backtrace() agree on, and
// a walk that gets stuck never holds the capturer: the capture gives up
// within its bound, later captures return at once until the stuck walk has
// ended, and then they work again. The stuck walk runs in a child (the
// test binary started again), so that a capture that does hang ends in the
// deadline, not in a hung test.

#include "thread_stack/thread_stack.h"

#include <stdlib.h>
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

std::atomic<bool> g_stop_busy{false};

__attribute__((noinline)) void BusyInAKnownFunction() {
  volatile uint64_t turns = 0;
  while (!g_stop_busy.load(std::memory_order_relaxed))
    turns = turns + 1;
}

// Stands for a walk stuck on a lock: holds the handler until released.
std::atomic<bool> g_release_walk{false};
void HoldTheWalk() {
  while (!g_release_walk.load()) {
    const struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

class BusyThread {
 public:
  BusyThread() {
    g_stop_busy.store(false);
    thread_ = std::thread([this] {
      id_.store(thread_stack::CurrentThreadId());
      BusyInAKnownFunction();
    });
    while (id_.load() == 0)
      std::this_thread::yield();
  }
  ~BusyThread() {
    g_stop_busy.store(true);
    thread_.join();
  }
  pid_t id() const { return id_.load(); }

 private:
  std::atomic<pid_t> id_{0};
  std::thread thread_;
};

TEST(ThreadStackTest, ABusyThreadsStackStartsInItsBusyFunction) {
  BusyThread busy;
  uintptr_t frames[64];
  int count = 0;
  const auto deadline = base::test::DeadlineFromNow();
  // The thread may not have reached its loop yet.
  do {
    count = thread_stack::CaptureThreadStack(busy.id(), frames, 64);
  } while ((count < 2 || thread_stack::FunctionStartOf(frames[0]) !=
                             reinterpret_cast<uintptr_t>(&BusyInAKnownFunction)) &&
           std::chrono::steady_clock::now() < deadline);
  ASSERT_GE(count, 2);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&BusyInAKnownFunction), thread_stack::FunctionStartOf(frames[0]));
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

constexpr char kChildVariable[] = "LUMORA_THREAD_STACK_STUCK_WALK_CHILD";

TEST(ThreadStackTest, AStuckWalkNeverHoldsTheCapturer) {
  // The test binary started again runs the stuck walk.
  if (getenv(kChildVariable))
    _exit(StuckWalkInChild());
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry)
    env.push_back(*entry);
  env.push_back(std::string(kChildVariable) + "=1");
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(length, 0);
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  base::test::ChildProcess child;
  ASSERT_TRUE(child.Start({std::string(self, static_cast<size_t>(length)),
                           std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
                          dir.GetPath().Append("child.log").value(), &env));
  const auto deadline = base::test::DeadlineFromNow();
  while (child.IsRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool ended = !child.IsRunning();
  child.Stop();
  ASSERT_TRUE(ended) << "the capture of a thread whose walk is stuck did not return";
  EXPECT_EQ("exited with status 0", child.ExitDescription()) << child.OutputTail();
}

}  // namespace
