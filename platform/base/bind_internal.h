// Internals of base::Bind; include base/bind.h instead.

#ifndef BASE_BIND_INTERNAL_H_
#define BASE_BIND_INTERNAL_H_

#include <stddef.h>

#include <cstddef>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/callback.h"
#include "base/logging.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"

namespace base {
namespace internal {

// Argument wrappers -------------------------------------------------------

template <typename T>
class UnretainedWrapper {
 public:
  explicit UnretainedWrapper(T* o) : ptr_(o) {}
  T* get() const { return ptr_; }

 private:
  T* ptr_;
};

template <typename T>
class ConstRefWrapper {
 public:
  explicit ConstRefWrapper(const T& o) : ptr_(&o) {}
  const T& get() const { return *ptr_; }

 private:
  const T* ptr_;
};

template <typename T>
class RetainedRefWrapper {
 public:
  explicit RetainedRefWrapper(T* o) : ptr_(o) {}
  explicit RetainedRefWrapper(scoped_refptr<T> o) : ptr_(std::move(o)) {}
  T* get() const { return ptr_.get(); }

 private:
  scoped_refptr<T> ptr_;
};

template <typename T>
class OwnedWrapper {
 public:
  explicit OwnedWrapper(T* o) : ptr_(o) {}
  ~OwnedWrapper() { delete ptr_; }
  OwnedWrapper(OwnedWrapper&& other) noexcept : ptr_(other.ptr_) {
    other.ptr_ = nullptr;
  }
  OwnedWrapper(const OwnedWrapper&) = delete;
  OwnedWrapper& operator=(const OwnedWrapper&) = delete;
  T* get() const { return ptr_; }

 private:
  T* ptr_;
};

// Moves a move-only value into the call. It can be taken once: running
// the callback a second time is a fatal error.
template <typename T>
class PassedWrapper {
 public:
  explicit PassedWrapper(T&& scoper)
      : is_valid_(true), scoper_(std::move(scoper)) {}
  PassedWrapper(PassedWrapper&& other) noexcept
      : is_valid_(other.is_valid_), scoper_(std::move(other.scoper_)) {}
  PassedWrapper(const PassedWrapper&) = delete;
  PassedWrapper& operator=(const PassedWrapper&) = delete;

  T Take() const {
    CHECK(is_valid_) << "a Passed() argument was taken twice";
    is_valid_ = false;
    return std::move(scoper_);
  }

 private:
  mutable bool is_valid_;
  mutable T scoper_;
};

template <typename T>
struct IgnoreResultHelper {
  explicit IgnoreResultHelper(T functor) : functor_(std::move(functor)) {}
  explicit operator bool() const { return !!functor_; }

  T functor_;
};

template <typename T>
const T& Unwrap(const T& o) {
  return o;
}
template <typename T>
T* Unwrap(const UnretainedWrapper<T>& unretained) {
  return unretained.get();
}
template <typename T>
const T& Unwrap(const ConstRefWrapper<T>& const_ref) {
  return const_ref.get();
}
template <typename T>
T* Unwrap(const RetainedRefWrapper<T>& o) {
  return o.get();
}
template <typename T>
T* Unwrap(const OwnedWrapper<T>& o) {
  return o.get();
}
template <typename T>
T Unwrap(const PassedWrapper<T>& o) {
  return o.Take();
}

// Type traits -------------------------------------------------------------

template <typename T, typename = void>
struct IsRefCountedType : std::false_type {};
template <typename T>
struct IsRefCountedType<T,
                        std::void_t<decltype(std::declval<T*>()->AddRef()),
                                    decltype(std::declval<T*>()->Release())>>
    : std::true_type {};

// How a bound argument is kept: by value, except that raw pointers to
// reference-counted objects take a reference for the callback's life.
template <typename T>
struct StorageTraits {
  using Type = T;
};
template <typename T>
struct StorageTraits<T*> {
  using Type = std::conditional_t<IsRefCountedType<T>::value,
                                  RetainedRefWrapper<T>,
                                  T*>;
};
template <typename T>
using BoundStorageType = typename StorageTraits<std::decay_t<T>>::Type;

template <typename T>
struct IsWeakReceiver : std::false_type {};
template <typename T>
struct IsWeakReceiver<WeakPtr<T>> : std::true_type {};

template <bool is_method, typename... Args>
struct IsWeakMethod : std::false_type {};
template <typename T, typename... Args>
struct IsWeakMethod<true, T, Args...> : IsWeakReceiver<T> {};

// The object a member function is called on.
template <typename T>
T* ReceiverPointer(T* p) {
  return p;
}
template <typename T>
T* ReceiverPointer(const scoped_refptr<T>& p) {
  return p.get();
}
template <typename T>
T* ReceiverPointer(const WeakPtr<T>& p) {
  return p.get();
}
template <typename T>
T* ReceiverPointer(const std::shared_ptr<T>& p) {
  return p.get();
}
template <typename T, typename D>
T* ReceiverPointer(const std::unique_ptr<T, D>& p) {
  return p.get();
}

template <typename... Types>
struct TypeList {};

template <size_t n, typename List>
struct DropTypeListItem;
template <size_t n, typename T, typename... List>
struct DropTypeListItem<n, TypeList<T, List...>>
    : DropTypeListItem<n - 1, TypeList<List...>> {};
template <typename T, typename... List>
struct DropTypeListItem<0, TypeList<T, List...>> {
  using Type = TypeList<T, List...>;
};
template <>
struct DropTypeListItem<0, TypeList<>> {
  using Type = TypeList<>;
};

template <typename R, typename List>
struct MakeFunctionTypeImpl;
template <typename R, typename... Args>
struct MakeFunctionTypeImpl<R, TypeList<Args...>> {
  using Type = R(Args...);
};

template <typename Signature>
struct ExtractArgsImpl;
template <typename R, typename... Args>
struct ExtractArgsImpl<R(Args...)> {
  using ReturnType = R;
  using Args_ = TypeList<Args...>;
  static constexpr size_t arity = sizeof...(Args);
};

// The run type of a callable class (a lambda): its operator()'s signature.
template <typename Method>
struct CallOperatorSignature;
template <typename R, typename C, typename... Args>
struct CallOperatorSignature<R (C::*)(Args...)> {
  using Type = R(Args...);
};
template <typename R, typename C, typename... Args>
struct CallOperatorSignature<R (C::*)(Args...) const> {
  using Type = R(Args...);
};
template <typename R, typename C, typename... Args>
struct CallOperatorSignature<R (C::*)(Args...) noexcept> {
  using Type = R(Args...);
};
template <typename R, typename C, typename... Args>
struct CallOperatorSignature<R (C::*)(Args...) const noexcept> {
  using Type = R(Args...);
};

template <typename F, typename = void>
struct IsCallableObject : std::false_type {};
template <typename F>
struct IsCallableObject<F, std::void_t<decltype(&F::operator())>>
    : std::is_class<F> {};

// Functor traits ----------------------------------------------------------

template <typename Functor, typename = void>
struct FunctorTraits;

// Lambdas and other classes with one operator().
template <typename Functor>
struct FunctorTraits<Functor,
                     std::enable_if_t<IsCallableObject<Functor>::value>> {
  using RunType =
      typename CallOperatorSignature<decltype(&Functor::operator())>::Type;
  static constexpr bool is_method = false;

  template <typename F, typename... RunArgs>
  static decltype(auto) Invoke(F& functor, RunArgs&&... args) {
    return functor(std::forward<RunArgs>(args)...);
  }
};

template <typename R, typename... Args>
struct FunctorTraits<R (*)(Args...)> {
  using RunType = R(Args...);
  static constexpr bool is_method = false;

  template <typename... RunArgs>
  static R Invoke(R (*function)(Args...), RunArgs&&... args) {
    return function(std::forward<RunArgs>(args)...);
  }
};

template <typename R, typename... Args>
struct FunctorTraits<R (*)(Args...) noexcept> {
  using RunType = R(Args...);
  static constexpr bool is_method = false;

  template <typename... RunArgs>
  static R Invoke(R (*function)(Args...) noexcept, RunArgs&&... args) {
    return function(std::forward<RunArgs>(args)...);
  }
};

template <typename R, typename Receiver, typename... Args>
struct FunctorTraits<R (Receiver::*)(Args...)> {
  using RunType = R(Receiver*, Args...);
  static constexpr bool is_method = true;

  template <typename ReceiverRef, typename... RunArgs>
  static R Invoke(R (Receiver::*method)(Args...),
                  ReceiverRef&& receiver,
                  RunArgs&&... args) {
    Receiver* target = ReceiverPointer(receiver);
    return (target->*method)(std::forward<RunArgs>(args)...);
  }
};

template <typename R, typename Receiver, typename... Args>
struct FunctorTraits<R (Receiver::*)(Args...) const> {
  using RunType = R(const Receiver*, Args...);
  static constexpr bool is_method = true;

  template <typename ReceiverRef, typename... RunArgs>
  static R Invoke(R (Receiver::*method)(Args...) const,
                  ReceiverRef&& receiver,
                  RunArgs&&... args) {
    const Receiver* target = ReceiverPointer(receiver);
    return (target->*method)(std::forward<RunArgs>(args)...);
  }
};

template <typename R, typename... Args>
struct FunctorTraits<Callback<R(Args...)>> {
  using RunType = R(Args...);
  static constexpr bool is_method = false;

  template <typename... RunArgs>
  static R Invoke(const Callback<R(Args...)>& callback, RunArgs&&... args) {
    return callback.Run(std::forward<RunArgs>(args)...);
  }
};

template <typename T>
struct FunctorTraits<IgnoreResultHelper<T>> {
  using RunType = typename MakeFunctionTypeImpl<
      void,
      typename ExtractArgsImpl<typename FunctorTraits<T>::RunType>::Args_>::
      Type;
  static constexpr bool is_method = FunctorTraits<T>::is_method;

  template <typename IgnoreResultType, typename... RunArgs>
  static void Invoke(IgnoreResultType&& ignore_result_helper,
                     RunArgs&&... args) {
    FunctorTraits<T>::Invoke(ignore_result_helper.functor_,
                             std::forward<RunArgs>(args)...);
  }
};

template <typename Functor>
struct BoundFunctorTraits : FunctorTraits<std::decay_t<Functor>> {};

// The run type left after binding |num_bound| leading arguments.
template <typename Functor, size_t num_bound>
struct MakeUnboundRunTypeImpl {
  using RunType = typename BoundFunctorTraits<Functor>::RunType;
  using Extracted = ExtractArgsImpl<RunType>;
  static_assert(num_bound <= Extracted::arity,
                "too many arguments bound for this function");
  using Type = typename MakeFunctionTypeImpl<
      typename Extracted::ReturnType,
      typename DropTypeListItem<num_bound,
                                typename Extracted::Args_>::Type>::Type;
};
template <typename Functor, typename... BoundArgs>
using MakeUnboundRunType =
    typename MakeUnboundRunTypeImpl<Functor, sizeof...(BoundArgs)>::Type;

// Bound state -------------------------------------------------------------

template <typename Functor, typename... BoundArgs>
struct BindState final : BindStateBase {
  using Traits = FunctorTraits<Functor>;
  static constexpr bool is_weak_call =
      IsWeakMethod<Traits::is_method, BoundArgs...>::value;

  template <typename ForwardFunctor, typename... ForwardBoundArgs>
  BindState(InvokeFuncStorage invoke_func,
            ForwardFunctor&& functor,
            ForwardBoundArgs&&... bound_args)
      : BindStateBase(invoke_func),
        functor_(std::forward<ForwardFunctor>(functor)),
        bound_args_(std::forward<ForwardBoundArgs>(bound_args)...) {
    static_assert(alignof(BindState) <= alignof(std::max_align_t),
                  "the bound-state pool serves the default alignment only");
  }

  // Mutable so that a lambda with a mutable body can be run through a
  // const callback.
  mutable Functor functor_;
  std::tuple<BoundArgs...> bound_args_;

 private:
  ~BindState() override = default;

  bool IsCancelled() const override {
    if constexpr (is_weak_call)
      return !std::get<0>(bound_args_);
    else
      return false;
  }
};

template <typename StorageType, typename UnboundRunType>
struct Invoker;

template <typename StorageType, typename R, typename... UnboundArgs>
struct Invoker<StorageType, R(UnboundArgs...)> {
  static R Run(BindStateBase* base, UnboundArgs&&... unbound_args) {
    const StorageType* storage = static_cast<const StorageType*>(base);
    constexpr size_t num_bound =
        std::tuple_size<decltype(storage->bound_args_)>::value;
    return RunImpl(storage->functor_, storage->bound_args_,
                   std::make_index_sequence<num_bound>(),
                   std::forward<UnboundArgs>(unbound_args)...);
  }

 private:
  template <typename Functor, typename BoundArgsTuple, size_t... indices>
  static R RunImpl(Functor& functor,
                   const BoundArgsTuple& bound,
                   std::index_sequence<indices...>,
                   UnboundArgs&&... unbound_args) {
    if constexpr (StorageType::is_weak_call) {
      static_assert(std::is_void<R>::value,
                    "a method bound to a WeakPtr must return void");
      // The target is gone: the call is dropped.
      if (!std::get<0>(bound))
        return;
    }
    return static_cast<R>(StorageType::Traits::Invoke(
        functor, Unwrap(std::get<indices>(bound))...,
        std::forward<UnboundArgs>(unbound_args)...));
  }
};

}  // namespace internal
}  // namespace base

#endif  // BASE_BIND_INTERNAL_H_
