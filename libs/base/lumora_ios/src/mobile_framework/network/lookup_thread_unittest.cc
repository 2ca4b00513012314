#include "network/lookup_thread.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "base/bind.h"
#include "base/location.h"
#include "base/synchronization/waitable_event.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "base/test/test_timeouts.h"

namespace net {
namespace {

void Join(scoped_refptr<LookupThread> /*thread*/) {}

// The last reference may go on any thread, and that thread joins the
// lookup thread.
TEST(LookupThreadTest, TheLastReferenceElsewhereJoinsIt) {
  std::atomic<int> live{0};
  scoped_refptr<LookupThread> thread = new LookupThread("LookupThreadTest", &live);
  ASSERT_TRUE(thread->Start());
  EXPECT_EQ(1, live.load());
  thread = nullptr;
  EXPECT_EQ(0, live.load());
}

// A task that was to join the thread elsewhere can be dropped unrun; the
// lookup thread then lets the last reference go itself. It cannot join
// itself: it is left to end with the process, and says so.
TEST(LookupThreadTest, TheLastReferenceOnItselfLeavesItRunning) {
  ScopedLogCapture log;
  std::atomic<int> live{0};
  scoped_refptr<LookupThread> thread = new LookupThread("LookupThreadTest", &live);
  ASSERT_TRUE(thread->Start());
  base::WaitableEvent released(base::WaitableEvent::ResetPolicy::MANUAL,
                               base::WaitableEvent::InitialState::NOT_SIGNALED);
  base::Thread* own = thread->thread();
  // The task holds the only reference once this one goes; it waits for that.
  own->task_runner()->PostTask(
      FROM_HERE, base::Bind(
                     [](base::WaitableEvent* go, scoped_refptr<LookupThread> last) {
                       go->Wait();
                       Join(std::move(last));
                     },
                     base::Unretained(&released), thread));
  thread = nullptr;
  released.Signal();
  const auto deadline = base::test::DeadlineFromNow();
  while (!log.Contains(logging::LOG_WARNING, "let its last reference go itself") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "let its last reference go itself"));
  EXPECT_EQ(1, live.load()) << "still running, never joined";
}

}  // namespace
}  // namespace net
