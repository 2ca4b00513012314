// Weak pointers: references that become null when their target goes away,
// so that callbacks and posted tasks aimed at an object are dropped once
// it is destroyed.
//
//   class Pump : public base::SupportsWeakPtr<Pump> {
//    public:
//     void Start() {
//       runner_->PostDelayedTask(FROM_HERE,
//                                base::Bind(&Pump::Beat, AsWeakPtr()),
//                                base::TimeDelta::FromSeconds(5));
//     }
//     void Beat();
//   };
//
// or, when the class should not expose AsWeakPtr(), a member factory
// declared last so that it is destroyed (and invalidates) first:
//
//   base::WeakPtrFactory<Controller> weak_factory_{this};
//   auto cb = base::Bind(&Controller::OnReply, weak_factory_.GetWeakPtr());
//
// A member function bound to a WeakPtr does nothing once the target is
// gone. To turn SupportsWeakPtr<Base> into a WeakPtr<Derived> use
// base::AsWeakPtr(this).
//
// Threading: WeakPtrs may be copied and passed between threads freely, but
// a WeakPtr must only be dereferenced (or tested) on the thread where its
// target is destroyed or invalidated; otherwise the target may die between
// the test and the use. Invalidation itself is safe from any thread.

#ifndef BASE_MEMORY_WEAK_PTR_H_
#define BASE_MEMORY_WEAK_PTR_H_

#include <atomic>
#include <cstddef>
#include <type_traits>

#include "base/logging.h"
#include "base/macros.h"
#include "base/memory/ref_counted.h"

namespace base {

template <typename T>
class SupportsWeakPtr;
template <typename T>
class WeakPtr;

namespace internal {

// A reference to the shared validity flag of one owner.
class WeakReference final {
 public:
  // Shared by an owner and all its weak references; the owner clears it.
  class Flag final : public RefCountedThreadSafe<Flag> {
   public:
    Flag() = default;

    void Invalidate() { valid_.store(false, std::memory_order_release); }
    bool IsValid() const { return valid_.load(std::memory_order_acquire); }

   private:
    friend class base::RefCountedThreadSafe<Flag>;
    ~Flag() = default;

    std::atomic<bool> valid_{true};
  };

  WeakReference();
  explicit WeakReference(const Flag* flag);
  ~WeakReference();

  WeakReference(const WeakReference& other);
  WeakReference& operator=(const WeakReference& other);
  WeakReference(WeakReference&& other) noexcept;
  WeakReference& operator=(WeakReference&& other) noexcept;

  bool is_valid() const;

 private:
  scoped_refptr<const Flag> flag_;
};

class WeakReferenceOwner final {
 public:
  WeakReferenceOwner();
  ~WeakReferenceOwner();

  WeakReference GetRef() const;

  bool HasRefs() const { return flag_ && !flag_->HasOneRef(); }

  void Invalidate();

 private:
  mutable scoped_refptr<WeakReference::Flag> flag_;

  DISALLOW_COPY_AND_ASSIGN(WeakReferenceOwner);
};

// Untyped part of WeakPtr, so that conversions between WeakPtr<T> types
// stay cheap.
class WeakPtrBase {
 public:
  WeakPtrBase();
  ~WeakPtrBase();

  WeakPtrBase(const WeakPtrBase& other) = default;
  WeakPtrBase(WeakPtrBase&& other) noexcept = default;
  WeakPtrBase& operator=(const WeakPtrBase& other) = default;
  WeakPtrBase& operator=(WeakPtrBase&& other) noexcept = default;

 protected:
  explicit WeakPtrBase(const WeakReference& ref);

  WeakReference ref_;
};

// Finds the SupportsWeakPtr<Base> of a derived type for base::AsWeakPtr().
class SupportsWeakPtrBase {
 public:
  template <typename Derived>
  static WeakPtr<Derived> StaticAsWeakPtr(Derived* t) {
    static_assert(
        std::is_base_of<internal::SupportsWeakPtrBase, Derived>::value,
        "AsWeakPtr argument must inherit from SupportsWeakPtr");
    return AsWeakPtrImpl<Derived>(t, *t);
  }

 private:
  template <typename Derived, typename Base>
  static WeakPtr<Derived> AsWeakPtrImpl(Derived* t,
                                        const SupportsWeakPtr<Base>&) {
    WeakPtr<Base> ptr = t->Base::AsWeakPtr();
    return WeakPtr<Derived>(ptr.ref_, static_cast<Derived*>(ptr.ptr_));
  }
};

}  // namespace internal

template <typename T>
class WeakPtrFactory;

template <typename T>
class WeakPtr : public internal::WeakPtrBase {
 public:
  WeakPtr() = default;
  WeakPtr(std::nullptr_t) {}

  // Upcasts: WeakPtr<Derived> converts to WeakPtr<Base>.
  template <typename U,
            typename = typename std::enable_if<
                std::is_convertible<U*, T*>::value>::type>
  WeakPtr(const WeakPtr<U>& other) : WeakPtrBase(other), ptr_(other.ptr_) {}

  // Null once the target was destroyed or invalidated.
  T* get() const { return ref_.is_valid() ? ptr_ : nullptr; }

  T& operator*() const {
    DCHECK(get() != nullptr);
    return *get();
  }
  T* operator->() const {
    DCHECK(get() != nullptr);
    return get();
  }

  void reset() {
    ref_ = internal::WeakReference();
    ptr_ = nullptr;
  }

  explicit operator bool() const { return get() != nullptr; }

 private:
  friend class internal::SupportsWeakPtrBase;
  template <typename U>
  friend class WeakPtr;
  friend class SupportsWeakPtr<T>;
  friend class WeakPtrFactory<T>;

  WeakPtr(const internal::WeakReference& ref, T* ptr)
      : WeakPtrBase(ref), ptr_(ptr) {}

  // Only meaningful while ref_ is valid.
  T* ptr_ = nullptr;
};

template <class T>
bool operator!=(const WeakPtr<T>& weak_ptr, std::nullptr_t) {
  return weak_ptr.get() != nullptr;
}
template <class T>
bool operator!=(std::nullptr_t, const WeakPtr<T>& weak_ptr) {
  return weak_ptr != nullptr;
}
template <class T>
bool operator==(const WeakPtr<T>& weak_ptr, std::nullptr_t) {
  return weak_ptr.get() == nullptr;
}
template <class T>
bool operator==(std::nullptr_t, const WeakPtr<T>& weak_ptr) {
  return weak_ptr == nullptr;
}

// Hands out WeakPtrs to an object it does not own. Declare it as the last
// member so that it invalidates before the other members are destroyed.
template <class T>
class WeakPtrFactory final {
 public:
  explicit WeakPtrFactory(T* ptr) : ptr_(ptr) {}
  ~WeakPtrFactory() { ptr_ = nullptr; }

  WeakPtr<T> GetWeakPtr() {
    DCHECK(ptr_);
    return WeakPtr<T>(weak_reference_owner_.GetRef(), ptr_);
  }

  // Turns every WeakPtr handed out so far to null. Later GetWeakPtr()
  // calls work again.
  void InvalidateWeakPtrs() {
    DCHECK(ptr_);
    weak_reference_owner_.Invalidate();
  }

  bool HasWeakPtrs() const {
    DCHECK(ptr_);
    return weak_reference_owner_.HasRefs();
  }

 private:
  internal::WeakReferenceOwner weak_reference_owner_;
  T* ptr_;

  DISALLOW_IMPLICIT_CONSTRUCTORS(WeakPtrFactory);
};

// A base class that gives an object AsWeakPtr(). Weak pointers die in this
// base's destructor, i.e. after the derived destructors have run; classes
// with asynchronous work in their destructor should use a WeakPtrFactory
// member instead, or call InvalidateWeakPtrs() first.
template <class T>
class SupportsWeakPtr : public internal::SupportsWeakPtrBase {
 public:
  SupportsWeakPtr() = default;

  WeakPtr<T> AsWeakPtr() {
    return WeakPtr<T>(weak_reference_owner_.GetRef(), static_cast<T*>(this));
  }

 protected:
  ~SupportsWeakPtr() = default;

  void InvalidateWeakPtrs() { weak_reference_owner_.Invalidate(); }
  bool HasWeakPtrs() const { return weak_reference_owner_.HasRefs(); }

 private:
  internal::WeakReferenceOwner weak_reference_owner_;

  DISALLOW_COPY_AND_ASSIGN(SupportsWeakPtr);
};

// A WeakPtr of the most derived type, for classes whose weak-pointer
// support comes from a base class:
//
//   class Derived : public Base {};   // Base : SupportsWeakPtr<Base>
//   base::WeakPtr<Derived> p = base::AsWeakPtr(derived);
template <typename T>
WeakPtr<T> AsWeakPtr(T* t) {
  return internal::SupportsWeakPtrBase::StaticAsWeakPtr<T>(t);
}

}  // namespace base

#endif  // BASE_MEMORY_WEAK_PTR_H_
