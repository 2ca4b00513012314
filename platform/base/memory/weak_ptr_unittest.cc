/*
 * Checks when weak pointers turn null: after their factory or target is destroyed, after an
 * explicit invalidation, and when read from another thread. Target gets its pointers from a
 * separate WeakPtrFactory, while Base and Derived inherit theirs from SupportsWeakPtr. Two tests
 * also take a new pointer after an invalidation and find it valid.
 */
#include "base/memory/weak_ptr.h"

#include <memory>
#include <thread>

#include "gtest/gtest.h"

namespace base {
namespace {

struct Target {
  int value = 7;
};

struct Base : public SupportsWeakPtr<Base> {
  virtual ~Base() = default;
  // InvalidateWeakPtrs() and HasWeakPtrs() are protected in SupportsWeakPtr, so these wrappers
  // open them to the tests.
  void Invalidate() { InvalidateWeakPtrs(); }
  bool Has() const { return HasWeakPtrs(); }
};

struct Derived : public Base {
  int extra = 3;
};

TEST(WeakPtrTest, FactoryPointersDieWithFactory) {
  Target target;
  WeakPtr<Target> weak;
  {
    WeakPtrFactory<Target> factory(&target);
    weak = factory.GetWeakPtr();
    EXPECT_EQ(&target, weak.get());
    EXPECT_EQ(7, weak->value);
    EXPECT_TRUE(factory.HasWeakPtrs());
  }
  EXPECT_EQ(nullptr, weak.get());
  EXPECT_FALSE(weak);
  EXPECT_TRUE(weak == nullptr);
}

TEST(WeakPtrTest, InvalidateKillsOldPointersOnly) {
  Target target;
  WeakPtrFactory<Target> factory(&target);
  WeakPtr<Target> old_ptr = factory.GetWeakPtr();
  WeakPtr<Target> copy = old_ptr;
  factory.InvalidateWeakPtrs();
  EXPECT_FALSE(old_ptr);
  EXPECT_FALSE(copy);
  // False although old_ptr and copy still exist: the factory dropped its flag, and they hold the
  // old one.
  EXPECT_FALSE(factory.HasWeakPtrs());

  WeakPtr<Target> new_ptr = factory.GetWeakPtr();
  EXPECT_EQ(&target, new_ptr.get());
  EXPECT_FALSE(old_ptr);
}

TEST(WeakPtrTest, HasWeakPtrsFollowsLiveCopies) {
  Target target;
  WeakPtrFactory<Target> factory(&target);
  EXPECT_FALSE(factory.HasWeakPtrs());
  {
    WeakPtr<Target> a = factory.GetWeakPtr();
    EXPECT_TRUE(factory.HasWeakPtrs());
  }
  EXPECT_FALSE(factory.HasWeakPtrs());
}

TEST(WeakPtrTest, SupportsWeakPtrAndDerivedConversions) {
  auto derived = std::make_unique<Derived>();
  // Goes through Base's AsWeakPtr() and casts down, so one Invalidate() on the object ends both
  // as_derived and as_base.
  WeakPtr<Derived> as_derived = AsWeakPtr(derived.get());
  WeakPtr<Base> as_base = as_derived;  // upcast
  EXPECT_EQ(3, as_derived->extra);
  EXPECT_EQ(derived.get(), as_base.get());
  EXPECT_TRUE(derived->Has());

  derived->Invalidate();
  EXPECT_FALSE(as_derived);
  EXPECT_FALSE(as_base);
  WeakPtr<Base> again = derived->AsWeakPtr();
  EXPECT_TRUE(again);

  derived.reset();
  EXPECT_FALSE(again);
}

TEST(WeakPtrTest, CopiedToAnotherThreadSeesInvalidation) {
  auto target = std::make_unique<Target>();
  WeakPtrFactory<Target> factory(target.get());
  WeakPtr<Target> weak = factory.GetWeakPtr();
  factory.InvalidateWeakPtrs();
  // Starts as true so that the test fails unless the thread really writes false.
  bool seen_alive = true;
  std::thread other([weak, &seen_alive] { seen_alive = static_cast<bool>(weak); });
  other.join();
  EXPECT_FALSE(seen_alive);
}

}  // namespace
}  // namespace base
