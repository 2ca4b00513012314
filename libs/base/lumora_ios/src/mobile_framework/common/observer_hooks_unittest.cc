#include "common/observer_hooks.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "gtest/gtest.h"

namespace {

class Listener {
 public:
  virtual ~Listener() = default;
  virtual void OnEvent(int value) = 0;
};

class RecordingListener final : public Listener {
 public:
  explicit RecordingListener(std::function<void(int)> action = nullptr)
      : action_(std::move(action)) {}
  void OnEvent(int value) override {
    values.push_back(value);
    if (action_)
      action_(value);
  }
  std::vector<int> values;

 private:
  std::function<void(int)> action_;
};

using TestHook = lumora::ObserverHook<Listener, int>;

class ObserverHookTest : public testing::Test {
 protected:
  void SetUp() override { lumora::SetObserverHooksEnabled(true); }
  void TearDown() override { lumora::SetObserverHooksEnabled(false); }

  TestHook hook_{&Listener::OnEvent};
};

TEST_F(ObserverHookTest, EnableFlagGovernsHasObservers) {
  RecordingListener listener;
  EXPECT_FALSE(hook_.HasObservers());
  hook_.AddObserver(&listener);
  hook_.AddObserver(&listener);  // held once
  EXPECT_TRUE(hook_.HasObservers());
  lumora::SetObserverHooksEnabled(false);
  EXPECT_FALSE(hook_.HasObservers()) << "the flag is off, observers or not";
  lumora::SetObserverHooksEnabled(true);

  EXPECT_TRUE(hook_.Notify(1));
  EXPECT_EQ(std::vector<int>{1}, listener.values);
  hook_.RemoveObserver(&listener);
  EXPECT_FALSE(hook_.HasObservers());
  EXPECT_FALSE(hook_.Notify(2)) << "nobody was called";
}

TEST_F(ObserverHookTest, ChangesDuringADeliveryFollowTheSnapshot) {
  RecordingListener late;
  auto victim = std::make_unique<RecordingListener>();
  RecordingListener* victim_ptr = victim.get();
  RecordingListener first([&](int) {
    hook_.AddObserver(&late);
    hook_.RemoveObserver(victim_ptr);
    victim.reset();  // removed and destroyed: it must not be called
  });
  hook_.AddObserver(&first);
  hook_.AddObserver(victim_ptr);

  EXPECT_TRUE(hook_.Notify(1));
  EXPECT_TRUE(late.values.empty()) << "added during the delivery";
  EXPECT_TRUE(hook_.Notify(2));
  EXPECT_EQ(std::vector<int>{2}, late.values);
  EXPECT_EQ((std::vector<int>{1, 2}), first.values);
}

TEST_F(ObserverHookTest, NestedNotificationIsDropped) {
  bool nested_result = true;
  RecordingListener listener([&](int value) {
    if (value == 1)
      nested_result = hook_.Notify(99);
  });
  hook_.AddObserver(&listener);
  EXPECT_TRUE(hook_.Notify(1));
  EXPECT_FALSE(nested_result);
  EXPECT_EQ(std::vector<int>{1}, listener.values);
}

TEST_F(ObserverHookTest, ConcurrentNotificationIsDroppedNotQueued) {
  base::WaitableEvent inside(base::WaitableEvent::ResetPolicy::MANUAL,
                             base::WaitableEvent::InitialState::NOT_SIGNALED);
  base::WaitableEvent release(base::WaitableEvent::ResetPolicy::MANUAL,
                              base::WaitableEvent::InitialState::NOT_SIGNALED);
  RecordingListener listener([&](int value) {
    if (value == 1) {
      inside.Signal();
      release.Wait();
    }
  });
  hook_.AddObserver(&listener);
  bool first_result = false;
  std::thread deliverer([&] { first_result = hook_.Notify(1); });
  inside.Wait();
  EXPECT_FALSE(hook_.Notify(2)) << "another thread is delivering";
  release.Signal();
  deliverer.join();
  EXPECT_TRUE(first_result);
  EXPECT_EQ(std::vector<int>{1}, listener.values);
}

}  // namespace
