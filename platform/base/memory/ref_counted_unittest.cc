/*
 * Checks when reference-counted objects are deleted, on one thread and with several threads
 * competing for the last release. Counted reports its deletion through an int owned by the test;
 * Shared is deleted by CountingTraits, which adds to the global g_destruct_calls. The threaded
 * tests zero that counter first, so they can compare exact totals.
 */
#include "base/memory/ref_counted.h"

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace {

class Counted : public RefCounted<Counted> {
 public:
  explicit Counted(int* deleted) : deleted_(deleted) {}

 private:
  friend class RefCounted<Counted>;
  // Private, so that the last Release() is what deletes the object; the int must outlive it.
  ~Counted() { ++*deleted_; }
  int* deleted_;
};

TEST(RefCountedTest, LastReleaseDeletes) {
  int deleted = 0;
  {
    scoped_refptr<Counted> a = MakeRefCounted<Counted>(&deleted);
    EXPECT_TRUE(a->HasOneRef());
    scoped_refptr<Counted> b = a;
    EXPECT_FALSE(a->HasOneRef());
    // The count stays 2, as the move hands b's reference to c; clearing a then leaves 1.
    scoped_refptr<Counted> c = std::move(b);
    EXPECT_FALSE(b);
    a = nullptr;
    EXPECT_EQ(0, deleted);
    EXPECT_TRUE(c->HasOneRef());
  }
  EXPECT_EQ(1, deleted);
}

TEST(RefCountedTest, SelfAssignmentKeepsObject) {
  int deleted = 0;
  scoped_refptr<Counted> a = MakeRefCounted<Counted>(&deleted);
  scoped_refptr<Counted>& alias = a;
  // The object has one reference here, so an assignment that released the old pointer before
  // adding the new one would go from 1 to 0 and delete it.
  a = alias;
  EXPECT_EQ(0, deleted);
  a = a.get();
  EXPECT_EQ(0, deleted);
  EXPECT_TRUE(a->HasOneRef());
}

// Counts Destruct() calls, and deletes like the default traits would.
struct CountingTraits;

class Shared : public RefCountedThreadSafe<Shared, CountingTraits> {
 public:
  Shared() = default;

 private:
  friend struct CountingTraits;
  friend class RefCountedThreadSafe<Shared, CountingTraits>;
  ~Shared() = default;
};

std::atomic<int> g_destruct_calls{0};

struct CountingTraits {
  static void Destruct(const Shared* object) {
    g_destruct_calls.fetch_add(1);
    delete object;
  }
};

TEST(RefCountedThreadSafeTest, DestructRunsExactlyOnceUnderManyReleasers) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 100;
  g_destruct_calls = 0;
  // The same threads release one reference each per round, all at about
  // the same moment, so the last release races every time.
  std::atomic<Shared*> current{nullptr};
  std::atomic<int> round{0};
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int r = 1; r <= kRounds; ++r) {
        while (round.load(std::memory_order_acquire) < r)
          std::this_thread::yield();
        current.load(std::memory_order_acquire)->Release();
        // Counted after Release() returns, so once released reaches 8 the round's Destruct() has
        // finished too.
        released.fetch_add(1, std::memory_order_acq_rel);
      }
    });
  }
  for (int r = 1; r <= kRounds; ++r) {
    Shared* object = new Shared();
    for (int i = 0; i < kThreads; ++i)
      object->AddRef();
    // The threads are all waiting for the next round here, so the counter can be reset. The object
    // is stored before the round number: a thread that reads r also sees this round's object.
    released.store(0);
    current.store(object, std::memory_order_release);
    round.store(r, std::memory_order_release);
    while (released.load(std::memory_order_acquire) < kThreads)
      std::this_thread::yield();
    EXPECT_EQ(r, g_destruct_calls.load());
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(kRounds, g_destruct_calls.load());
}

TEST(RefCountedThreadSafeTest, CopiesAcrossThreadsKeepObjectAlive) {
  g_destruct_calls = 0;
  scoped_refptr<Shared> shared = MakeRefCounted<Shared>();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // Each thread captures its own reference, so the count cannot reach 0 while the loops copy and
    // move.
    threads.emplace_back([shared] {
      for (int j = 0; j < 1000; ++j) {
        scoped_refptr<Shared> copy = shared;
        scoped_refptr<Shared> moved = std::move(copy);
      }
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(0, g_destruct_calls.load());
  EXPECT_TRUE(shared->HasOneRef());
  shared = nullptr;
  EXPECT_EQ(1, g_destruct_calls.load());
}

TEST(RefCountedDataTest, HoldsValue) {
  auto data = MakeRefCounted<RefCountedData<std::string>>("hello");
  EXPECT_EQ("hello", data->data);
}

}  // namespace
}  // namespace base
