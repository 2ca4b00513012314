#include "base/weak_bind.h"

namespace base {

WeakBindHost::WeakBindHost() = default;

WeakBindHost::~WeakBindHost() {
  std::map<std::string, std::shared_ptr<Holder>> holders;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    holders.swap(holders_);
  }
  // Dropped here, outside the lock: every callable of this host now sees
  // an expired holder.
}

std::weak_ptr<WeakBindHost::Holder> WeakBindHost::GetWeakBindHolder(
    const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::shared_ptr<Holder>& holder = holders_[key];
  if (!holder)
    holder = std::make_shared<Holder>();
  return holder;
}

}  // namespace base
