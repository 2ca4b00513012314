#include "base/at_exit.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/bind.h"
#include "base/lazy_instance.h"
#include "base/memory/singleton.h"
#include "gtest/gtest.h"

namespace base {
namespace {

std::vector<std::string>* g_order = nullptr;

void Record(void* text) {
  g_order->push_back(static_cast<const char*>(text));
}

class AtExitTest : public ::testing::Test {
 protected:
  AtExitTest() { g_order = &order_; }
  ~AtExitTest() override { g_order = nullptr; }

  std::vector<std::string> order_;
};

TEST_F(AtExitTest, CallbacksRunNewestFirstSecondListBeforeFirst) {
  {
    ShadowingAtExitManager manager;
    AtExitManager::RegisterCallback(&Record, const_cast<char*>("first-1"));
    AtExitManager::RegisterCallback(&Record, const_cast<char*>("second-1"), true);
    AtExitManager::RegisterTask(Bind(&Record, const_cast<char*>("first-2")));
    AtExitManager::RegisterCallback(&Record, const_cast<char*>("second-2"), true);
  }
  EXPECT_EQ((std::vector<std::string>{"second-2", "second-1", "first-2", "first-1"}),
            order_);
}

TEST_F(AtExitTest, ProcessCallbacksNowRunsOnlyTheChosenList) {
  ShadowingAtExitManager manager;
  AtExitManager::RegisterCallback(&Record, const_cast<char*>("framework"));
  AtExitManager::RegisterCallback(&Record, const_cast<char*>("kit"), true);
  AtExitManager::ProcessCallbacksNow(true);
  EXPECT_EQ((std::vector<std::string>{"kit"}), order_);
  AtExitManager::ProcessCallbacksNow(true);  // already empty
  EXPECT_EQ(1u, order_.size());
  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ((std::vector<std::string>{"kit", "framework"}), order_);
}

TEST_F(AtExitTest, CallbackRegisteredWhileProcessingRunsNext) {
  ShadowingAtExitManager manager;
  AtExitManager::RegisterCallback(&Record, const_cast<char*>("oldest"));
  AtExitManager::RegisterTask(Bind([] {
    g_order->push_back("outer");
    AtExitManager::RegisterCallback(&Record, const_cast<char*>("inner"));
  }));
  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ((std::vector<std::string>{"outer", "inner", "oldest"}), order_);
}

TEST_F(AtExitTest, ShadowingManagerHidesTheOuterOne) {
  ShadowingAtExitManager outer;
  AtExitManager::RegisterCallback(&Record, const_cast<char*>("outer"));
  {
    ShadowingAtExitManager inner;
    AtExitManager::RegisterCallback(&Record, const_cast<char*>("inner"));
  }
  EXPECT_EQ((std::vector<std::string>{"inner"}), order_);
  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ((std::vector<std::string>{"inner", "outer"}), order_);
}

std::atomic<int> g_constructed{0};
std::atomic<int> g_destroyed{0};

class Lonely {
 public:
  static Lonely* GetInstance() { return Singleton<Lonely>::get(); }

 private:
  friend struct DefaultSingletonTraits<Lonely>;
  Lonely() { ++g_constructed; }
  ~Lonely() { ++g_destroyed; }
};

struct Tracked {
  Tracked() { ++g_constructed; }
  ~Tracked() { ++g_destroyed; }
  int value = 42;
};

std::atomic<int> g_leaky_constructed{0};
std::atomic<int> g_leaky_destroyed{0};

struct LeakyTracked {
  LeakyTracked() { ++g_leaky_constructed; }
  ~LeakyTracked() { ++g_leaky_destroyed; }
  int value = 43;
};

LazyInstance<Tracked>::DestructorAtExit g_tracked = LAZY_INSTANCE_INITIALIZER;
LazyInstance<LeakyTracked>::Leaky g_leaky = LAZY_INSTANCE_INITIALIZER;

TEST(SingletonTest, OneInstanceAcrossThreadsDeletedAtExitThenRemade) {
  g_constructed = 0;
  g_destroyed = 0;
  {
    ShadowingAtExitManager manager;
    std::vector<Lonely*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([i, &seen] { seen[i] = Lonely::GetInstance(); });
    for (auto& t : threads)
      t.join();
    for (Lonely* p : seen)
      EXPECT_EQ(seen[0], p);
    EXPECT_EQ(1, g_constructed.load());
    EXPECT_EQ(0, g_destroyed.load());
  }
  EXPECT_EQ(1, g_destroyed.load());
  {
    ShadowingAtExitManager manager;
    EXPECT_NE(nullptr, Lonely::GetInstance());
    EXPECT_EQ(2, g_constructed.load());
  }
  EXPECT_EQ(2, g_destroyed.load());
}

TEST(LazyInstanceTest, BuiltOnceOnFirstUseAndDestroyedAtExitUnlessLeaky) {
  g_constructed = 0;
  g_destroyed = 0;
  {
    ShadowingAtExitManager manager;
    EXPECT_FALSE(g_tracked.IsCreated());
    std::vector<Tracked*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([i, &seen] { seen[i] = g_tracked.Pointer(); });
    for (auto& t : threads)
      t.join();
    for (Tracked* p : seen)
      EXPECT_EQ(seen[0], p);
    EXPECT_EQ(42, g_tracked.Get().value);
    EXPECT_EQ(1, g_constructed.load());
    EXPECT_EQ(43, g_leaky.Get().value);
  }
  EXPECT_EQ(1, g_destroyed.load());
  EXPECT_FALSE(g_tracked.IsCreated());
  // The leaky one survives every manager and is built once per process.
  EXPECT_TRUE(g_leaky.IsCreated());
  EXPECT_EQ(1, g_leaky_constructed.load());
  EXPECT_EQ(0, g_leaky_destroyed.load());
}

}  // namespace
}  // namespace base
