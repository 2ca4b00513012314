/*
 * Checks how ObserverList behaves when it changes during a walk. Each Probe appends its name to
 * the shared log, then runs its action, which can add, remove, clear or destroy in the middle of
 * the walk. The log therefore shows which observers were reached and in what order, and a second
 * walk shows the list after compaction.
 */
#include "base/observer_list.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace {

class Observer {
 public:
  virtual ~Observer() = default;
  virtual void OnEvent() = 0;
};

// Records calls into a shared log and runs an optional action once.
class Probe : public Observer {
 public:
  Probe(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}

  void OnEvent() override {
    log_->push_back(name_);
    if (action_) {
      // Taken out and cleared before the call, so a nested walk that reaches this probe again does
      // not repeat the action.
      auto action = std::move(action_);
      action_ = nullptr;
      action();
    }
  }

  std::function<void()> action_;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

void Notify(ObserverList<Observer>& list) {
  for (auto& observer : list)
    observer.OnEvent();
}

struct Fixture : public ::testing::Test {
  std::vector<std::string> log;
  Probe a{"a", &log}, b{"b", &log}, c{"c", &log}, d{"d", &log};
};

using ObserverListTest = Fixture;

TEST_F(ObserverListTest, AddIsIdempotentAndRemoveKeepsOrder) {
  ObserverList<Observer> list;
  list.AddObserver(&a);
  list.AddObserver(&b);
  list.AddObserver(&a);
  list.AddObserver(&c);
  list.RemoveObserver(&b);
  list.RemoveObserver(&d);  // absent: ignored
  Notify(list);
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), log);
  EXPECT_TRUE(list.HasObserver(&a));
  EXPECT_FALSE(list.HasObserver(&b));
}

TEST_F(ObserverListTest, RemovalDuringWalk) {
  ObserverList<Observer> list;
  list.AddObserver(&a);
  list.AddObserver(&b);
  list.AddObserver(&c);
  // a removes itself and the next one; b must not be called.
  a.action_ = [&] {
    // After both removals the slots are null, null, c; the walk steps from index 0 past 1 to 2.
    list.RemoveObserver(&a);
    list.RemoveObserver(&b);
  };
  Notify(list);
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), log);

  log.clear();
  Notify(list);
  EXPECT_EQ((std::vector<std::string>{"c"}), log);
}

TEST_F(ObserverListTest, AdditionDuringWalkFollowsTheMode) {
  ObserverList<Observer> all;
  all.AddObserver(&a);
  // The end follows the current size, which grows from 1 to 2 here, so b is reached.
  a.action_ = [&] { all.AddObserver(&b); };
  Notify(all);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), log);

  log.clear();
  ObserverList<Observer> existing(ObserverList<Observer>::NOTIFY_EXISTING_ONLY);
  existing.AddObserver(&c);
  // The walk fixed its limit at 1 when it began, so d at index 1 waits for the next walk.
  c.action_ = [&] { existing.AddObserver(&d); };
  for (auto& observer : existing)
    observer.OnEvent();
  EXPECT_EQ((std::vector<std::string>{"c"}), log);
  log.clear();
  for (auto& observer : existing)
    observer.OnEvent();
  EXPECT_EQ((std::vector<std::string>{"c", "d"}), log);
}

TEST_F(ObserverListTest, NestedWalkCompactsOnlyAfterOutermost) {
  ObserverList<Observer> list;
  list.AddObserver(&a);
  list.AddObserver(&b);
  list.AddObserver(&c);
  bool nested_done = false;
  a.action_ = [&] {
    // A nested walk in which b is removed; the outer walk must skip b too.
    b.action_ = [&] { list.RemoveObserver(&b); };
    // This walk raises the depth to 2 and its end lowers it to 1, so b's slot stays null and the
    // outer walk steps from index 0 to 2.
    for (auto& observer : list)
      observer.OnEvent();
    nested_done = true;
  };
  Notify(list);
  EXPECT_TRUE(nested_done);
  // Outer a, nested a b c, then the outer walk goes on past the empty slot.
  EXPECT_EQ((std::vector<std::string>{"a", "a", "b", "c", "c"}), log);
  EXPECT_FALSE(list.HasObserver(&b));
  log.clear();
  Notify(list);
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), log);
}

TEST_F(ObserverListTest, ListDestroyedDuringWalkEndsTheWalk) {
  auto list = std::make_unique<ObserverList<Observer>>();
  list->AddObserver(&a);
  list->AddObserver(&b);
  // The iterator holds a weak pointer, null after the reset, so it compares equal to end() without
  // touching the destroyed list.
  a.action_ = [&] { list.reset(); };
  for (auto& observer : *list)
    observer.OnEvent();
  EXPECT_EQ((std::vector<std::string>{"a"}), log);
}

TEST_F(ObserverListTest, ClearDuringWalk) {
  ObserverList<Observer> list;
  list.AddObserver(&a);
  list.AddObserver(&b);
  a.action_ = [&] { list.Clear(); };
  Notify(list);
  EXPECT_EQ((std::vector<std::string>{"a"}), log);
  // Emptied slots still count during the walk, so this needs the compaction at its end.
  EXPECT_FALSE(list.might_have_observers());
}

}  // namespace
}  // namespace base
