#include "common/observer_wrapper.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "common/logging/logging_test_util.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"

namespace {

class ObserverWrapperListener {
 public:
  virtual ~ObserverWrapperListener() = default;
  virtual void OnEvent(int value, const std::string& text) = 0;
};

class Subject final : public ObserverWrapper<ObserverWrapperListener> {};

class ObserverWrapperRecordingListener final : public ObserverWrapperListener {
 public:
  ObserverWrapperRecordingListener(const std::string& name, std::vector<std::string>* journal)
      : name_(name), journal_(journal) {}
  void OnEvent(int value, const std::string& text) override {
    journal_->push_back(name_ + std::to_string(value) + text);
    // A copy: the action may replace itself.
    std::function<void()> action = action_;
    if (action)
      action();
  }
  void set_action(std::function<void()> action) { action_ = std::move(action); }

 private:
  const std::string name_;
  std::vector<std::string>* journal_;
  std::function<void()> action_;
};

class ObserverWrapperTest : public testing::Test {
 protected:
  ObserverWrapperTest() : a_("a", &journal_), b_("b", &journal_), c_("c", &journal_) {
    // This thread is client thread 0 for the test.
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, loop_.task_runner());
  }
  ~ObserverWrapperTest() override { LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI); }

  std::vector<std::string> Notify(int value) {
    journal_.clear();
    subject_->NotifyObservers(&ObserverWrapperListener::OnEvent, value, std::string("!"));
    return journal_;
  }

  base::MessageLoop loop_;
  std::vector<std::string> journal_;
  std::unique_ptr<Subject> subject_{new Subject()};
  ObserverWrapperRecordingListener a_;
  ObserverWrapperRecordingListener b_;
  ObserverWrapperRecordingListener c_;
};

TEST_F(ObserverWrapperTest, HeldOnceInOrderOfAddition) {
  subject_->AddObserver(&b_);
  subject_->AddObserver(&a_);
  subject_->AddObserver(&b_);
  EXPECT_EQ((std::vector<std::string>{"b1!", "a1!"}), Notify(1));
  subject_->RemoveObserver(&b_);
  EXPECT_FALSE(subject_->HasObserver(&b_));
  EXPECT_EQ((std::vector<std::string>{"a2!"}), Notify(2));
  subject_->RemoveObserver(&c_);  // never added: ignored
  EXPECT_EQ(1u, subject_->slot_count());
}

TEST_F(ObserverWrapperTest, RemovalsDuringANotification) {
  subject_->AddObserver(&a_);
  subject_->AddObserver(&b_);
  subject_->AddObserver(&c_);
  a_.set_action([this] { subject_->RemoveObserver(&a_); });
  EXPECT_EQ((std::vector<std::string>{"a1!", "b1!", "c1!"}), Notify(1));
  EXPECT_EQ(2u, subject_->slot_count()) << "compacted after the pass";

  b_.set_action([this] { subject_->RemoveObserver(&c_); });  // the next one
  EXPECT_EQ((std::vector<std::string>{"b2!"}), Notify(2));
  EXPECT_EQ(1u, subject_->slot_count());
}

TEST_F(ObserverWrapperTest, AdditionDuringANotificationIsReachedInTheSamePass) {
  subject_->AddObserver(&a_);
  a_.set_action([this] {
    subject_->AddObserver(&b_);
    a_.set_action(nullptr);
  });
  EXPECT_EQ((std::vector<std::string>{"a1!", "b1!"}), Notify(1));
}

TEST_F(ObserverWrapperTest, NestedNotificationCompactsOnlyAtTheOuterEnd) {
  subject_->AddObserver(&a_);
  subject_->AddObserver(&b_);
  subject_->AddObserver(&c_);
  size_t slots_after_nested = 0;
  a_.set_action([&] {
    a_.set_action(nullptr);
    b_.set_action([&] {
      b_.set_action(nullptr);
      subject_->RemoveObserver(&b_);
    });
    subject_->NotifyObservers(&ObserverWrapperListener::OnEvent, 9, std::string("?"));
    slots_after_nested = subject_->slot_count();
  });
  EXPECT_EQ((std::vector<std::string>{"a1!", "a9?", "b9?", "c9?", "c1!"}), Notify(1));
  EXPECT_EQ(3u, slots_after_nested) << "the outer notification still runs";
  EXPECT_EQ(2u, subject_->slot_count());
}

TEST_F(ObserverWrapperTest, OwnerDestroyedByAnObserverStopsTheNotification) {
  subject_->AddObserver(&a_);
  subject_->AddObserver(&b_);
  a_.set_action([this] { subject_.reset(); });
  EXPECT_EQ((std::vector<std::string>{"a1!"}), Notify(1));
  EXPECT_EQ(nullptr, subject_);
}

TEST_F(ObserverWrapperTest, AddingFromAnotherThreadIsLoggedAndDone) {
  ScopedTestLogFile log;
  subject_->AddObserver(&a_);
  EXPECT_FALSE(log.HasLine(":W:", "add observer not on ui thread"));
  std::thread other([this] { subject_->AddObserver(&b_); });
  other.join();
  EXPECT_TRUE(log.HasLine(":W:", "add observer not on ui thread. observer is " +
                                      std::string(typeid(ObserverWrapperRecordingListener).name())));
  EXPECT_EQ((std::vector<std::string>{"a1!", "b1!"}), Notify(1));
}

}  // namespace
