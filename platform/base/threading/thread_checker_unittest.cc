/*
 * Each test asks the same question on two threads, the main one and a std::thread that writes its
 * answers into captured locals. The join() before the checks makes sure those writes are finished
 * and visible.
 */
#include "base/threading/thread_checker.h"

#include <string>
#include <thread>

#include "base/threading/platform_thread.h"
#include "base/threading/thread_local.h"
#include "gtest/gtest.h"

namespace base {
namespace {

TEST(ThreadCheckerTest, BoundToConstructingThread) {
  ThreadChecker checker;
  EXPECT_TRUE(checker.CalledOnValidThread());
  // Starts as the wrong answer, so the test fails if the other thread never writes it.
  bool on_other = true;
  std::thread other([&] { on_other = checker.CalledOnValidThread(); });
  other.join();
  EXPECT_FALSE(on_other);
}

TEST(ThreadCheckerTest, DetachRebindsToNextCaller) {
  ThreadChecker checker;
  checker.DetachFromThread();
  bool first = false, second = false;
  std::thread other([&] {
    // The first call binds the detached checker to this thread and the second finds it bound,
    // which leaves the constructing thread refused.
    first = checker.CalledOnValidThread();
    second = checker.CalledOnValidThread();
  });
  other.join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_FALSE(checker.CalledOnValidThread());
}

TEST(ThreadLocalTest, EachThreadSeesItsOwnValue) {
  ThreadLocalPointer<int> slot;
  ThreadLocalBoolean flag;
  int mine = 1;
  slot.Set(&mine);
  flag.Set(true);
  // Both start non-empty, so the null and false expected below can come only from the other
  // thread's own untouched slots.
  int* seen = &mine;
  bool seen_flag = true;
  std::thread other([&] {
    seen = slot.Get();
    seen_flag = flag.Get();
    int theirs = 2;
    slot.Set(&theirs);
  });
  other.join();
  EXPECT_EQ(nullptr, seen);
  EXPECT_FALSE(seen_flag);
  EXPECT_EQ(&mine, slot.Get());
  EXPECT_TRUE(flag.Get());
}

TEST(PlatformThreadTest, KernelIdAndLongNames) {
  PlatformThreadId main_id = PlatformThread::CurrentId();
  EXPECT_GT(main_id, 0);
  PlatformThreadId other_id = kInvalidThreadId;
  std::string other_name;
  std::string looked_up;
  std::thread other([&] {
    other_id = PlatformThread::CurrentId();
    PlatformThread::SetName("AsyncSocketDNSThread");  // longer than 15 bytes
    other_name = PlatformThread::GetName();
    looked_up = PlatformThread::GetNameForThread(other_id);
  });
  other.join();
  EXPECT_NE(main_id, other_id);
  // The name has 20 characters, so a full answer cannot come from the Linux kernel's copy, which
  // keeps 15.
  EXPECT_EQ("AsyncSocketDNSThread", other_name);
  EXPECT_EQ("AsyncSocketDNSThread", looked_up);
  // The thread ended, so its name left the registry.
  EXPECT_EQ("", PlatformThread::GetNameForThread(other_id));
}

}  // namespace
}  // namespace base
