#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "base/threading/thread.h"
#include "common/app_state/app_notification_center.h"
#include "common/app_state/app_state_manager.h"
#include "common/app_state/app_state_proxy.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"

namespace {

using lumora::AppNotificationCenter;

// Records the state codes a proxy hands it. Declared before its proxies,
// so that they are gone before it.
class StateRecorder final : public lumora::AppStateObserver {
 public:
  void OnAppStateChanged(int state) override { states.push_back(state); }

  std::vector<int> states;
};

// Records the manager's calls and the thread they ran on.
class ManagerRecorder final : public base::AppStateObserver {
 public:
  void OnEnterForeground() override { Record("foreground"); }
  void OnEnterBackground() override { Record("background"); }

  std::vector<std::string> events;
  base::PlatformThreadId thread = 0;

 private:
  void Record(const std::string& event) {
    events.push_back(event);
    thread = base::PlatformThread::CurrentId();
  }
};

// Thread 0 is this thread; Qt reports the application inactive at start.
class AppStateTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, loop_.task_runner());
    Qt(Qt::ApplicationInactive);
  }
  void TearDown() override { LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI); }

  static void Qt(Qt::ApplicationState state) {
    AppNotificationCenter::GetInstance()->InjectApplicationStateForTesting(state);
  }
  static void RunPosted() { base::RunLoop().RunUntilIdle(); }

  base::MessageLoop loop_;
};

TEST_F(AppStateTest, ProxyCodesFollowLaunchActivationAndResignation) {
  StateRecorder early;
  StateRecorder late;
  lumora::AppStateProxyImpl early_proxy;
  early_proxy.AddObserver(&early);

  // Launch finished, then the application becomes active: 4 once, then 0.
  AppNotificationCenter::GetInstance()->DidFinishLaunching();
  Qt(Qt::ApplicationActive);
  EXPECT_EQ((std::vector<int>{4, 0}), early.states);

  // A proxy made after the launch: a resignation is 1 as for the others,
  // and its first activation is 4.
  lumora::AppStateProxyImpl late_proxy;
  late_proxy.AddObserver(&late);
  Qt(Qt::ApplicationInactive);
  Qt(Qt::ApplicationActive);
  EXPECT_EQ((std::vector<int>{4, 0, 1, 0}), early.states);
  EXPECT_EQ((std::vector<int>{1, 4}), late.states);

  // A later launch notice or profile change is no first activation any more.
  AppNotificationCenter::GetInstance()->DidFinishLaunching();
  AppNotificationCenter::GetInstance()->ProfileChanged();
  EXPECT_EQ(4u, early.states.size());
  EXPECT_EQ(2u, late.states.size());
}

TEST_F(AppStateTest, ProfileChangeCountsAsFirstActivation) {
  StateRecorder recorder;
  lumora::AppStateProxyImpl proxy;
  proxy.AddObserver(&recorder);
  AppNotificationCenter::GetInstance()->ProfileChanged();
  AppNotificationCenter::GetInstance()->ProfileChanged();
  Qt(Qt::ApplicationActive);
  EXPECT_EQ((std::vector<int>{4, 0}), recorder.states);
}

TEST_F(AppStateTest, QtStatesThatStayInactiveAreOneResignation) {
  StateRecorder recorder;
  lumora::AppStateProxyImpl proxy;
  proxy.AddObserver(&recorder);
  const Qt::ApplicationState states[] = {
      Qt::ApplicationActive, Qt::ApplicationInactive, Qt::ApplicationHidden,
      Qt::ApplicationSuspended, Qt::ApplicationActive, Qt::ApplicationActive,
      Qt::ApplicationHidden};
  std::vector<int> current;
  for (Qt::ApplicationState state : states) {
    Qt(state);
    current.push_back(proxy.GetCurrentState());
  }
  EXPECT_EQ((std::vector<int>{4, 1, 0, 1}), recorder.states);
  EXPECT_EQ((std::vector<int>{0, 1, 1, 1, 0, 0, 1}), current);
}

TEST_F(AppStateTest, GoneProxiesAndReceiversWithoutDelegateHearNothing) {
  StateRecorder recorder;
  {
    lumora::AppStateProxyImpl proxy;
    proxy.AddObserver(&recorder);
  }  // unregistered with it, though its observer never left
  Qt(Qt::ApplicationActive);
  EXPECT_TRUE(recorder.states.empty());

  // Without a delegate a receiver ignores everything and keeps its first
  // activation for later.
  lumora::AppStateNotificationReceiver receiver;
  Qt(Qt::ApplicationInactive);
  Qt(Qt::ApplicationActive);
  lumora::AppStateProxyImpl proxy;
  proxy.AddObserver(&recorder);
  receiver.set_delegate(&proxy);
  AppNotificationCenter::GetInstance()->DidFinishLaunching();
  EXPECT_EQ((std::vector<int>{4, 4}), recorder.states) << "the proxy's own, then the receiver's";

  // After Reset() only the proxy's own receiver is left.
  receiver.Reset();
  EXPECT_EQ(nullptr, receiver.delegate());
  Qt(Qt::ApplicationInactive);
  EXPECT_EQ((std::vector<int>{4, 4, 1}), recorder.states);
}

TEST_F(AppStateTest, ManagerFollowsChangesOnlyAndLogsThem) {
  base::AppStateManagerIOS manager;
  ManagerRecorder observer;
  ASSERT_TRUE(manager.AddObserver(&observer));
  ScopedLogCapture log;

  // Starts in the foreground: the first activation sends nothing.
  Qt(Qt::ApplicationActive);
  RunPosted();
  EXPECT_TRUE(observer.events.empty());
  EXPECT_TRUE(manager.IsForeground());

  Qt(Qt::ApplicationInactive);
  Qt(Qt::ApplicationActive);
  RunPosted();
  EXPECT_EQ((std::vector<std::string>{"background", "foreground"}), observer.events);
  ASSERT_EQ(2u, log.lines().size());
  EXPECT_EQ("EnterBackground", log.lines()[0].message);
  EXPECT_EQ("EnterForeground", log.lines()[1].message);
  EXPECT_EQ(logging::LOG_WARNING, log.lines()[0].severity);

  // Two resignations in a row: one call, one line.
  manager.EnterBackground();
  manager.EnterBackground();
  RunPosted();
  EXPECT_EQ(3u, observer.events.size());
  EXPECT_EQ(3u, log.lines().size());
  manager.RemoveObserver(&observer);
}

TEST_F(AppStateTest, ManagerCallsObserversOnTheirOwnThreadUnlessRemovedMeanwhile) {
  base::AppStateManagerIOS manager;
  ManagerRecorder here;
  ManagerRecorder there;
  ManagerRecorder removed;
  base::Thread worker("AppStateWorker");
  ASSERT_TRUE(worker.Start());
  base::WaitableEvent added(base::WaitableEvent::ResetPolicy::MANUAL,
                            base::WaitableEvent::InitialState::NOT_SIGNALED);
  worker.task_runner()->PostTask(FROM_HERE, base::Bind(
                                                [](base::AppStateManager* manager,
                                                   ManagerRecorder* there,
                                                   base::WaitableEvent* added) {
                                                  manager->AddObserver(there);
                                                  added->Signal();
                                                },
                                                &manager, &there, &added));
  added.Wait();
  ASSERT_TRUE(manager.AddObserver(&here));
  ASSERT_TRUE(manager.AddObserver(&removed));

  manager.EnterBackground();
  manager.RemoveObserver(&removed);  // after the post, before it runs
  RunPosted();
  worker.Stop();  // runs what was posted there

  EXPECT_EQ(std::vector<std::string>{"background"}, here.events);
  EXPECT_EQ(base::PlatformThread::CurrentId(), here.thread);
  EXPECT_EQ(std::vector<std::string>{"background"}, there.events);
  EXPECT_NE(base::PlatformThread::CurrentId(), there.thread);
  EXPECT_TRUE(removed.events.empty());

  // A thread without a loop registers nothing.
  ManagerRecorder loopless;
  bool added_there = true;
  std::thread([&] { added_there = manager.AddObserver(&loopless); }).join();
  EXPECT_FALSE(added_there);
  manager.RemoveObserver(&here);
}

TEST_F(AppStateTest, StaticObserversWaitForTheManager) {
  std::vector<bool> early_calls;
  std::vector<bool> late_calls;
  base::StaticAppStateObserver early(
      base::Bind([](std::vector<bool>* calls, bool foreground) { calls->push_back(foreground); },
                 &early_calls));
  base::AppStateManagerIOS manager;
  base::StaticAppStateObserver late(
      base::Bind([](std::vector<bool>* calls, bool foreground) { calls->push_back(foreground); },
                 &late_calls));

  Qt(Qt::ApplicationActive);
  Qt(Qt::ApplicationInactive);
  Qt(Qt::ApplicationActive);
  RunPosted();
  EXPECT_EQ((std::vector<bool>{false, true}), early_calls);
  EXPECT_TRUE(late_calls.empty());

  // The third notification slot also reads as foreground.
  early.OnAppStateUnknown();
  EXPECT_EQ((std::vector<bool>{false, true, true}), early_calls);
  manager.RemoveObserver(&early);
}

}  // namespace
