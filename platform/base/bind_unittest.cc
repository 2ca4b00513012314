#include "base/bind.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/threading/thread.h"
#include "gtest/gtest.h"

namespace base {
namespace {

int Add(int a, int b) {
  return a + b;
}

std::string Join(const std::string& a, const std::string& b, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += a + b;
  return out;
}

class Recorder : public SupportsWeakPtr<Recorder> {
 public:
  void Record(int value) { values.push_back(value); }
  void RecordPair(const std::string& name, int value) {
    values.push_back(value);
    names.push_back(name);
  }
  int Get() const { return values.empty() ? -1 : values.back(); }

  std::vector<int> values;
  std::vector<std::string> names;
};

// Its method touches only the counter it is given, so a call that reaches
// it after its death shows in the count, without a sanitizer.
class HitCounter : public SupportsWeakPtr<HitCounter> {
 public:
  void Hit(int* hits) { ++*hits; }
};

class Counted : public RefCountedThreadSafe<Counted> {
 public:
  explicit Counted(int* deleted) : deleted_(deleted) {}
  void Touch() { ++touched; }
  int touched = 0;

 private:
  friend class RefCountedThreadSafe<Counted>;
  ~Counted() { ++*deleted_; }
  int* deleted_;
};

struct DeleteCounter {
  explicit DeleteCounter(int* deleted) : deleted_(deleted) {}
  ~DeleteCounter() { ++*deleted_; }
  int* deleted_;
};

TEST(BindTest, FreeFunctionWithPartialApplication) {
  Callback<int(int)> add_two = Bind(&Add, 2);
  EXPECT_EQ(5, add_two.Run(3));
  Callback<int()> five = Bind(&Add, 2, 3);
  EXPECT_EQ(5, five.Run());
  Callback<int(int, int)> plain = Bind(&Add);
  EXPECT_EQ(9, plain.Run(4, 5));
}

TEST(BindTest, BoundArgumentsAreCopiedAtBindTime) {
  std::string prefix = "a";
  Callback<std::string(int)> cb = Bind(&Join, prefix, std::string("b"));
  prefix = "changed";
  EXPECT_EQ("abab", cb.Run(2));
  // Running again sees the same stored copies.
  EXPECT_EQ("ab", cb.Run(1));
}

TEST(BindTest, MemberFunctionOnWeakReceiverIsDroppedAfterDeath) {
  int hits = 0;
  auto counter = std::make_unique<HitCounter>();
  Closure hit = Bind(&HitCounter::Hit, counter->AsWeakPtr(), &hits);
  hit.Run();
  EXPECT_EQ(1, hits);
  counter.reset();
  EXPECT_TRUE(hit.IsCancelled());
  hit.Run();
  EXPECT_EQ(1, hits) << "a call reached a receiver that is gone";

  auto recorder = std::make_unique<Recorder>();
  Closure cb = Bind(&Recorder::Record, recorder->AsWeakPtr(), 1);
  Callback<void(const std::string&, int)> pair =
      Bind(&Recorder::RecordPair, recorder->AsWeakPtr());
  cb.Run();
  pair.Run("x", 2);
  EXPECT_EQ((std::vector<int>{1, 2}), recorder->values);
  EXPECT_FALSE(cb.IsCancelled());

  recorder.reset();
  EXPECT_TRUE(cb.IsCancelled());
  cb.Run();  // does nothing, does not crash
  pair.Run("y", 3);
}

TEST(BindTest, RefCountedArgumentsKeepAReference) {
  int deleted = 0;
  Closure by_refptr;
  Closure by_raw_receiver;
  {
    scoped_refptr<Counted> counted = MakeRefCounted<Counted>(&deleted);
    by_refptr = Bind([](scoped_refptr<Counted> c) { c->Touch(); }, counted);
    by_raw_receiver = Bind(&Counted::Touch, counted.get());
  }
  EXPECT_EQ(0, deleted);
  by_refptr.Run();
  by_raw_receiver.Run();
  by_refptr.Reset();
  EXPECT_EQ(0, deleted);
  by_raw_receiver.Reset();
  EXPECT_EQ(1, deleted);
}

TEST(BindTest, UnretainedTakesNoReference) {
  int deleted = 0;
  scoped_refptr<Counted> counted = MakeRefCounted<Counted>(&deleted);
  Closure cb = Bind(&Counted::Touch, Unretained(counted.get()));
  EXPECT_TRUE(counted->HasOneRef());
  cb.Run();
  EXPECT_EQ(1, counted->touched);
}

TEST(BindTest, OwnedIsDeletedWithTheLastCopy) {
  int deleted = 0;
  Closure cb = Bind([](DeleteCounter* c) { EXPECT_NE(nullptr, c); },
                    Owned(new DeleteCounter(&deleted)));
  Closure copy = cb;
  cb.Run();
  cb.Reset();
  EXPECT_EQ(0, deleted);
  copy.Run();
  copy = Closure();
  EXPECT_EQ(1, deleted);
}

TEST(BindTest, PassedMovesOwnershipIntoTheCall) {
  int deleted = 0;
  auto owned = std::make_unique<DeleteCounter>(&deleted);
  DeleteCounter* raw = owned.get();
  DeleteCounter* received = nullptr;
  Closure cb = Bind(
      [](DeleteCounter** out, std::unique_ptr<DeleteCounter> p) {
        *out = p.get();
      },
      &received, Passed(std::move(owned)));
  EXPECT_EQ(0, deleted);
  cb.Run();
  EXPECT_EQ(raw, received);
  EXPECT_EQ(1, deleted);  // the call's parameter owned it
}

TEST(BindTest, PassedTwiceIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto cb = Bind([](std::unique_ptr<int>) {}, Passed(std::make_unique<int>(1)));
  cb.Run();
  EXPECT_DEATH(cb.Run(), "taken twice");
}

TEST(BindTest, LambdasWithCapturesAndBoundArguments) {
  int total = 0;
  auto cb = Bind([&total](int bound, int given) { total += bound * given; }, 10);
  cb.Run(2);
  cb.Run(3);
  EXPECT_EQ(50, total);

  int calls = 0;
  Closure counter = Bind([calls, &total]() mutable { total = ++calls; });
  counter.Run();
  counter.Run();
  EXPECT_EQ(2, total);
}

TEST(BindTest, CallbackAsFunctorAndMoveOnlyUnboundArgument) {
  Callback<int(int, int)> add = Bind(&Add);
  Callback<int(int)> add_one = Bind(add, 1);
  EXPECT_EQ(8, add_one.Run(7));

  auto take = Bind([](std::unique_ptr<int> p) { return *p * 2; });
  EXPECT_EQ(8, take.Run(std::make_unique<int>(4)));
}

TEST(BindTest, ConstMethodAndIgnoreResult) {
  Recorder recorder;
  recorder.Record(4);
  Callback<int()> get = Bind(&Recorder::Get, Unretained(&recorder));
  EXPECT_EQ(4, get.Run());
  Closure ignored = Bind(IgnoreResult(&Add), 1, 2);
  ignored.Run();
}

TEST(BindTest, RunWeakCallbackInternalGuardsAPlainCallback) {
  auto recorder = std::make_unique<Recorder>();
  int calls = 0;
  Callback<void(int)> handler = Bind([&calls](int v) { calls += v; });
  Callback<void(int)> guarded =
      Bind(&_RunWeakCallbackInternal<Recorder, int>, recorder->AsWeakPtr(), handler);
  guarded.Run(5);
  EXPECT_EQ(5, calls);
  recorder.reset();
  guarded.Run(5);
  EXPECT_EQ(5, calls);
}

template <size_t kWords>
void CheckWords(const std::array<uint64_t, kWords>& words,
                uint64_t seed,
                std::atomic<int>* wrong,
                int* ran) {
  for (size_t i = 0; i < kWords; ++i) {
    if (words[i] != seed * 31 + i)
      ++*wrong;
  }
  ++*ran;
}

template <size_t kWords>
Closure WordsTask(uint64_t seed, std::atomic<int>* wrong, int* ran) {
  std::array<uint64_t, kWords> words;
  for (size_t i = 0; i < kWords; ++i)
    words[i] = seed * 31 + i;
  return Bind(&CheckWords<kWords>, words, seed, wrong, ran);
}

// Bound states of many sizes, made here and run and dropped on another
// thread, as posted tasks are: each keeps its own arguments, memory reused
// or not.
TEST(BindTest, StatesMadeOnOneThreadAndDroppedOnAnotherKeepTheirArguments) {
  std::atomic<int> wrong{0};
  int ran = 0;
  Thread receiver("BindReceiver");
  ASSERT_TRUE(receiver.Start());
  constexpr int kTasks = 4000;
  for (int i = 0; i < kTasks; ++i) {
    Closure task;
    switch (i % 4) {
      case 0:
        task = WordsTask<1>(i, &wrong, &ran);
        break;
      case 1:
        task = WordsTask<4>(i, &wrong, &ran);
        break;
      case 2:
        task = WordsTask<8>(i, &wrong, &ran);
        break;
      default:
        task = WordsTask<24>(i, &wrong, &ran);
        break;
    }
    receiver.task_runner()->PostTask(FROM_HERE, task);
  }
  receiver.Stop();  // runs what is queued first
  EXPECT_EQ(kTasks, ran);
  EXPECT_EQ(0, wrong.load());
}

TEST(CallbackTest, NullEqualityAndReset) {
  Closure empty;
  EXPECT_TRUE(empty.is_null());
  EXPECT_FALSE(empty);
  Closure a = Bind(&DoNothing);
  Closure b = a;
  Closure c = Bind(&DoNothing);
  EXPECT_TRUE(a.Equals(b));
  EXPECT_FALSE(a.Equals(c));
  a.Reset();
  EXPECT_TRUE(a.is_null());
  EXPECT_FALSE(b.is_null());
}

// A callback that destroys its own holder while it runs must finish safely.
TEST(CallbackTest, CallbackMayResetItsHolderWhileRunning) {
  struct Holder {
    Closure cb;
    std::string seen;
  } holder;
  std::string text = "still alive";
  holder.cb = Bind(
      [](Holder* h, const std::string& s) {
        h->cb.Reset();
        h->seen = s;  // |s| lives in the bound state being released
      },
      &holder, text);
  holder.cb.Run();
  EXPECT_TRUE(holder.cb.is_null());
  EXPECT_EQ("still alive", holder.seen);
}

}  // namespace
}  // namespace base
