/*
 * Implements weak references as a ref-counted validity flag shared by an owner and the references
 * it hands out: GetRef() creates the flag on demand, and Invalidate() clears it for all holders at
 * once.
 */
#include "base/memory/weak_ptr.h"

namespace base {
namespace internal {

WeakReference::WeakReference() = default;

WeakReference::WeakReference(const Flag* flag) : flag_(flag) {}

WeakReference::~WeakReference() = default;

WeakReference::WeakReference(const WeakReference& other) = default;
WeakReference& WeakReference::operator=(const WeakReference& other) = default;
WeakReference::WeakReference(WeakReference&& other) noexcept = default;
WeakReference& WeakReference::operator=(WeakReference&& other) noexcept =
    default;

bool WeakReference::is_valid() const {
  // A default-constructed reference has no flag and counts as invalid.
  return flag_ && flag_->IsValid();
}

WeakReferenceOwner::WeakReferenceOwner() = default;

WeakReferenceOwner::~WeakReferenceOwner() {
  Invalidate();
}

WeakReference WeakReferenceOwner::GetRef() const {
  // Invalidate() drops the flag, so references made after it get a fresh,
  // valid one.
  if (!flag_)
    flag_ = new WeakReference::Flag();
  return WeakReference(flag_.get());
}

void WeakReferenceOwner::Invalidate() {
  if (flag_) {
    // Cleared before it is dropped: existing references keep the flag alive and would otherwise
    // still read true.
    flag_->Invalidate();
    flag_ = nullptr;
  }
}

WeakPtrBase::WeakPtrBase() = default;

WeakPtrBase::~WeakPtrBase() = default;

WeakPtrBase::WeakPtrBase(const WeakReference& ref) : ref_(ref) {}

}  // namespace internal
}  // namespace base
