// Internals of base::Callback; include base/callback.h instead.

#ifndef BASE_CALLBACK_INTERNAL_H_
#define BASE_CALLBACK_INTERNAL_H_

#include <stddef.h>

#include "base/memory/ref_counted.h"

namespace base {
namespace internal {

class CallbackBase;

// The reference-counted state behind a callback: the functor, the bound
// arguments and the function that runs them. It is shared by all copies
// of a callback and destroyed, with its bound arguments, on the thread
// that drops the last copy.
class BindStateBase : public RefCountedThreadSafe<BindStateBase> {
 public:
  using InvokeFuncStorage = void (*)();

  // Small states come from a recycling pool: a posted task's state is made
  // on one thread and dropped on another, which the heap serves poorly.
  static void* operator new(size_t size);
  static void operator delete(void* memory, size_t size);

 protected:
  explicit BindStateBase(InvokeFuncStorage polymorphic_invoke)
      : polymorphic_invoke_(polymorphic_invoke) {}
  virtual ~BindStateBase() = default;

 private:
  friend class base::RefCountedThreadSafe<BindStateBase>;
  friend class CallbackBase;

  // True when running would do nothing: a method bound to a WeakPtr whose
  // target is gone.
  virtual bool IsCancelled() const = 0;

  // Typed by the Callback that owns the state; stored untyped here.
  InvokeFuncStorage polymorphic_invoke_;

  DISALLOW_COPY_AND_ASSIGN(BindStateBase);
};

class CallbackBase {
 public:
  // Inline: every posted task copies, moves and drops a callback.
  CallbackBase(const CallbackBase& c) = default;
  CallbackBase& operator=(const CallbackBase& c) = default;
  CallbackBase(CallbackBase&& c) noexcept = default;
  CallbackBase& operator=(CallbackBase&& c) noexcept = default;

  bool is_null() const { return !bind_state_; }
  explicit operator bool() const { return !is_null(); }

  // Drops the bound state (and with it the bound arguments) now.
  void Reset();

  bool IsCancelled() const;

 protected:
  CallbackBase() = default;
  explicit CallbackBase(BindStateBase* bind_state) : bind_state_(bind_state) {}
  ~CallbackBase() = default;

  bool EqualsInternal(const CallbackBase& other) const {
    return bind_state_ == other.bind_state_;
  }

  BindStateBase::InvokeFuncStorage polymorphic_invoke() const {
    return bind_state_->polymorphic_invoke_;
  }

  scoped_refptr<BindStateBase> bind_state_;
};

}  // namespace internal
}  // namespace base

#endif  // BASE_CALLBACK_INTERNAL_H_
