/*
 * Exercises WaitableEvent under both reset policies, with a timeout and across two threads, then
 * checks that AutoUnlock gives a Lock up for one scope and takes it back. The unbounded waits on
 * the test's own thread come only after a signal, so they return at once.
 */
#include "base/synchronization/waitable_event.h"

#include <memory>
#include <thread>

#include "base/synchronization/lock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using Reset = WaitableEvent::ResetPolicy;
using Initial = WaitableEvent::InitialState;

TEST(WaitableEventTest, ManualStaysSignaledUntilReset) {
  WaitableEvent event(Reset::MANUAL, Initial::NOT_SIGNALED);
  EXPECT_FALSE(event.IsSignaled());
  event.Signal();
  EXPECT_TRUE(event.IsSignaled());
  EXPECT_TRUE(event.IsSignaled());
  event.Wait();
  EXPECT_TRUE(event.TimedWait(TimeDelta::FromSeconds(10)));
  event.Reset();
  EXPECT_FALSE(event.IsSignaled());
}

TEST(WaitableEventTest, AutomaticReleasesOneWaitAndResets) {
  WaitableEvent event(Reset::AUTOMATIC, Initial::SIGNALED);
  EXPECT_TRUE(event.IsSignaled());
  // The check above consumed the initial signal, so the second one finds none.
  EXPECT_FALSE(event.IsSignaled());
  event.Signal();
  event.Wait();
  // Wait() has already taken the one signal, so this runs out its millisecond.
  EXPECT_FALSE(event.TimedWait(TimeDelta::FromMilliseconds(1)));
}

TEST(WaitableEventTest, TimedWaitTimesOutWithoutSignal) {
  WaitableEvent event(Reset::MANUAL, Initial::NOT_SIGNALED);
  TimeTicks start = TimeTicks::Now();
  EXPECT_FALSE(event.TimedWait(TimeDelta::FromMilliseconds(20)));
  EXPECT_GE(TimeTicks::Now() - start, TimeDelta::FromMilliseconds(20));
}

TEST(WaitableEventTest, SignalFromAnotherThreadWakesWaiter) {
  // Shared, so that a waiter that never wakes can be left behind.
  struct Events {
    WaitableEvent ready{Reset::MANUAL, Initial::NOT_SIGNALED};
    WaitableEvent reply{Reset::MANUAL, Initial::NOT_SIGNALED};
  };
  auto events = std::make_shared<Events>();
  std::thread other([events] {
    events->ready.Wait();
    events->reply.Signal();
  });
  events->ready.Signal();
  // The bound turns a lost wake-up into a failed test instead of a hung one.
  const bool woken = events->reply.TimedWait(TimeDelta::FromSeconds(30));
  if (woken)
    other.join();
  else
    other.detach();
  ASSERT_TRUE(woken) << "the signal did not reach the other thread's Wait() and back";
  EXPECT_TRUE(events->reply.IsSignaled());
}

TEST(LockTest, AutoUnlockReleasesForAScope) {
  Lock lock;
  AutoLock hold(lock);
  lock.AssertAcquired();
  {
    AutoUnlock release(lock);
    // Another thread can take it now.
    bool taken = false;
    std::thread other([&] {
      taken = lock.Try();
      if (taken)
        lock.Release();
    });
    other.join();
    EXPECT_TRUE(taken);
  }
  lock.AssertAcquired();
  // The comma expression runs only if Try() wrongly succeeds: it gives back the extra hold before
  // the expectation fails.
  EXPECT_FALSE(lock.Try() && (lock.Release(), true));
}

}  // namespace
}  // namespace base
