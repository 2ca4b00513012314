// base::Callback<R(Args...)> is a copyable, reference-counted function
// object made by base::Bind() (base/bind.h). base::Closure is
// Callback<void()>, the form that message loops run.
//
//   void Greet(const std::string& who, int times);
//
//   base::Callback<void(int)> greet_bob = base::Bind(&Greet, "bob");
//   greet_bob.Run(3);
//
//   base::Closure task = base::Bind(&Pump::Beat, weak_pump);  // dropped when
//   task.Run();                                              // the pump died
//
// A default-constructed callback is null: test with is_null() (or as a
// bool) before running one that may be empty; running a null callback is a
// fatal error. Copies share the bound state; the bound arguments are
// destroyed with the last copy, on that copy's thread. Running a callback
// keeps its state alive for the duration of the run, so a callback may
// reset or destroy its own holder while it runs.
//
// Callbacks may be copied and run on any thread; what they call decides
// whether that is safe.

#ifndef BASE_CALLBACK_H_
#define BASE_CALLBACK_H_

#include <utility>

#include "base/callback_forward.h"
#include "base/callback_internal.h"
#include "base/logging.h"

namespace base {

template <typename R, typename... Args>
class Callback<R(Args...)> : public internal::CallbackBase {
 public:
  using RunType = R(Args...);
  using PolymorphicInvoke = R (*)(internal::BindStateBase*, Args&&...);

  Callback() = default;

  // Used by base::Bind().
  explicit Callback(internal::BindStateBase* bind_state)
      : internal::CallbackBase(bind_state) {}

  bool Equals(const Callback& other) const { return EqualsInternal(other); }
  bool operator==(const Callback& other) const { return Equals(other); }
  bool operator!=(const Callback& other) const { return !Equals(other); }

  R Run(Args... args) const {
    CHECK(bind_state_) << "Run() on a null callback";
    scoped_refptr<internal::BindStateBase> keep_alive = bind_state_;
    PolymorphicInvoke f =
        reinterpret_cast<PolymorphicInvoke>(polymorphic_invoke());
    return f(keep_alive.get(), std::forward<Args>(args)...);
  }
};

}  // namespace base

#endif  // BASE_CALLBACK_H_
