// base::Bind makes a base::Callback from a function and some of its
// leading arguments; the rest are given to Run().
//
//   // A free function, one argument bound now and one given later.
//   base::Callback<void(int)> cb = base::Bind(&Log, std::string("beat"));
//   cb.Run(3);                                    // Log("beat", 3)
//
//   // A member function on a weak receiver: dropped once |this| is gone.
//   timer_.Start(FROM_HERE, delay, base::Bind(&Pump::Beat, AsWeakPtr()));
//
//   // A lambda, with or without captures, and bound arguments.
//   base::Bind([](const std::string& name, int code) { ... }, name);
//
// Bound arguments are copied (or moved) into the callback and handed to
// the function as const references on every run. The receiver and the
// arguments decide how the target is held:
//
//   T* to a reference-counted T     a reference is kept for the callback's
//                                   life (as with scoped_refptr<T>)
//   scoped_refptr<T>                the same
//   WeakPtr<T> receiver             the call does nothing once T is gone
//                                   (only for methods returning void)
//   base::Unretained(p)             a plain pointer; the caller guarantees
//                                   that p outlives every run
//   base::Owned(p)                  the callback deletes p when it dies
//   base::Passed(std::move(x))      moves x into the call; one run only
//   base::ConstRef(x)               a reference to x; x must outlive runs
//   base::RetainedRef(ref)          keeps a reference, passes a raw T*
//   base::IgnoreResult(&f)          runs f and drops its result
//
// Binding a raw pointer to a reference-counted object from inside that
// object's constructor takes and drops the first reference, which deletes
// it; bind after construction.

#ifndef BASE_BIND_H_
#define BASE_BIND_H_

#include <utility>

#include "base/bind_helpers.h"
#include "base/bind_internal.h"
#include "base/callback.h"

namespace base {

template <typename Functor, typename... Args>
inline Callback<internal::MakeUnboundRunType<Functor, Args...>> Bind(
    Functor&& functor,
    Args&&... args) {
  using UnboundRunType = internal::MakeUnboundRunType<Functor, Args...>;
  using BindState = internal::BindState<std::decay_t<Functor>,
                                        internal::BoundStorageType<Args>...>;
  using Invoker = internal::Invoker<BindState, UnboundRunType>;
  using CallbackType = Callback<UnboundRunType>;

  typename CallbackType::PolymorphicInvoke invoke_func = &Invoker::Run;
  return CallbackType(new BindState(
      reinterpret_cast<internal::BindStateBase::InvokeFuncStorage>(
          invoke_func),
      std::forward<Functor>(functor), std::forward<Args>(args)...));
}

}  // namespace base

#endif  // BASE_BIND_H_
