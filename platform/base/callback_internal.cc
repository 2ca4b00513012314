#include "base/callback_internal.h"

namespace base {
namespace internal {

CallbackBase::CallbackBase() = default;

CallbackBase::CallbackBase(BindStateBase* bind_state)
    : bind_state_(bind_state) {}

CallbackBase::CallbackBase(const CallbackBase& c) = default;
CallbackBase& CallbackBase::operator=(const CallbackBase& c) = default;
CallbackBase::CallbackBase(CallbackBase&& c) noexcept = default;
CallbackBase& CallbackBase::operator=(CallbackBase&& c) noexcept = default;

CallbackBase::~CallbackBase() = default;

void CallbackBase::Reset() {
  // Move out first: destroying bound arguments may re-enter this object.
  scoped_refptr<BindStateBase> old = std::move(bind_state_);
}

bool CallbackBase::IsCancelled() const {
  return !bind_state_ || bind_state_->IsCancelled();
}

}  // namespace internal
}  // namespace base
