// Argument wrappers for base::Bind (see base/bind.h for what each does) and
// small helpers around callbacks.
//
//   base::Bind(&Worker::Run, base::Unretained(worker));   // worker outlives
//   base::Bind(&Consume, base::Passed(std::move(buffer)));
//   base::Bind(&base::_RunWeakCallbackInternal<Room, int>, weak_room, handler)

#ifndef BASE_BIND_HELPERS_H_
#define BASE_BIND_HELPERS_H_

#include <type_traits>
#include <utility>

#include "base/bind_internal.h"
#include "base/callback.h"
#include "base/memory/weak_ptr.h"

namespace base {

template <typename T>
inline internal::UnretainedWrapper<T> Unretained(T* o) {
  return internal::UnretainedWrapper<T>(o);
}

template <typename T>
inline internal::RetainedRefWrapper<T> RetainedRef(T* o) {
  return internal::RetainedRefWrapper<T>(o);
}

template <typename T>
inline internal::RetainedRefWrapper<T> RetainedRef(scoped_refptr<T> o) {
  return internal::RetainedRefWrapper<T>(std::move(o));
}

template <typename T>
inline internal::ConstRefWrapper<T> ConstRef(const T& o) {
  return internal::ConstRefWrapper<T>(o);
}

template <typename T>
inline internal::OwnedWrapper<T> Owned(T* o) {
  return internal::OwnedWrapper<T>(o);
}

// Only for rvalues: base::Passed(std::move(scoper)).
template <typename T,
          std::enable_if_t<!std::is_lvalue_reference<T>::value>* = nullptr>
inline internal::PassedWrapper<T> Passed(T&& scoper) {
  return internal::PassedWrapper<T>(std::move(scoper));
}

// The pointer form moves out of *scoper when the callback is made.
template <typename T>
inline internal::PassedWrapper<T> Passed(T* scoper) {
  return internal::PassedWrapper<T>(std::move(*scoper));
}

template <typename T>
inline internal::IgnoreResultHelper<T> IgnoreResult(T data) {
  return internal::IgnoreResultHelper<T>(std::move(data));
}

// A function that does nothing, for places that need some closure.
inline void DoNothing() {}

// Runs |callback| with |args| only while |obj| still exists; otherwise
// the call is dropped silently. Bound with a WeakPtr in front of a
// callback, it guards a callback that is not itself a method of |obj|.
template <typename T, typename... Args>
void _RunWeakCallbackInternal(const WeakPtr<T>& obj,
                              const Callback<void(Args...)>& callback,
                              Args... args) {
  if (obj && !callback.is_null())
    callback.Run(std::forward<Args>(args)...);
}

}  // namespace base

#endif  // BASE_BIND_HELPERS_H_
