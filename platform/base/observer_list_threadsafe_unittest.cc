/*
 * Checks that Notify() delivers through posted tasks on the thread where each observer registered.
 * Recorder notes the call count, the text and the thread. The tests with a MessageLoop run it by
 * hand, so they can look at or change things between posting and delivery; the last has no loop,
 * and registration fails there.
 */
#include "base/observer_list_threadsafe.h"

#include <atomic>
#include <string>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/test/run_until_idle.h"
#include "base/threading/platform_thread.h"
#include "base/threading/thread.h"
#include "gtest/gtest.h"

namespace base {
namespace {

class AppStateObserver {
 public:
  virtual ~AppStateObserver() = default;
  virtual void OnStateChanged(bool foreground, const std::string& why) = 0;
};

class Recorder : public AppStateObserver {
 public:
  void OnStateChanged(bool foreground, const std::string& why) override {
    ++calls;
    last_why = why;
    called_on = PlatformThread::CurrentId();
  }
  // Atomic, while the two fields below are plain and are read only after the observer's thread has
  // been run until idle.
  std::atomic<int> calls{0};
  std::string last_why;
  PlatformThreadId called_on = kInvalidThreadId;
};

TEST(ObserverListThreadSafeTest, NotifiesEachObserverOnItsOwnThread) {
  MessageLoop loop;
  auto list = MakeRefCounted<ObserverListThreadSafe<AppStateObserver>>();
  Thread other("Other");
  ASSERT_TRUE(other.Start());

  Recorder here, there;
  EXPECT_TRUE(list->AddObserver(&here));
  WaitableEvent added(WaitableEvent::ResetPolicy::MANUAL,
                      WaitableEvent::InitialState::NOT_SIGNALED);
  other.task_runner()->PostTask(
      FROM_HERE, Bind(
                     [](ObserverListThreadSafe<AppStateObserver>* list, Recorder* r,
                        WaitableEvent* added) {
                       list->AddObserver(r);
                       added->Signal();
                     },
                     RetainedRef(list), &there, &added));
  // Notify() posts only to observers already in the list; without this wait |there| might not be
  // registered yet.
  added.Wait();

  list->Notify(FROM_HERE, &AppStateObserver::OnStateChanged, true, std::string("active"));
  EXPECT_EQ(0, here.calls.load());  // posted, not called synchronously
  // Runs this thread's task; the next line does the same for the other thread, whose task could
  // otherwise still be pending at the checks.
  RunLoop().RunUntilIdle();
  ASSERT_TRUE(test::RunThreadUntilIdle(&other));
  EXPECT_EQ(1, here.calls.load());
  EXPECT_EQ(1, there.calls.load());
  EXPECT_EQ("active", there.last_why);
  EXPECT_EQ(PlatformThread::CurrentId(), here.called_on);
  EXPECT_EQ(other.GetThreadId(), there.called_on);
  other.Stop();
}

TEST(ObserverListThreadSafeTest, ObserverRemovedBeforeDeliveryIsNotCalled) {
  MessageLoop loop;
  auto list = MakeRefCounted<ObserverListThreadSafe<AppStateObserver>>();
  Recorder kept, removed;
  list->AddObserver(&kept);
  list->AddObserver(&removed);
  list->Notify(FROM_HERE, &AppStateObserver::OnStateChanged, false, std::string("x"));
  // The task for |removed| is already posted; when it runs, NotifyWrapper() no longer finds the
  // observer and returns.
  list->RemoveObserver(&removed);
  RunLoop().RunUntilIdle();
  EXPECT_EQ(1, kept.calls.load());
  EXPECT_EQ(0, removed.calls.load());
}

TEST(ObserverListThreadSafeTest, ThreadWithoutLoopAddsNothing) {
  auto list = MakeRefCounted<ObserverListThreadSafe<AppStateObserver>>();
  Recorder r;
  // No MessageLoop exists here, so ThreadTaskRunnerHandle::IsSet() is false and the list is left
  // untouched.
  EXPECT_FALSE(list->AddObserver(&r));
  EXPECT_FALSE(list->HasObserver(&r));
}

}  // namespace
}  // namespace base
