// Helpers for std::unique_ptr.
//
//   auto writer = base::WrapUnique(new Writer(path));   // takes ownership
//   auto timer = base::MakeUnique<base::OneShotTimer>();

#ifndef BASE_MEMORY_PTR_UTIL_H_
#define BASE_MEMORY_PTR_UTIL_H_

#include <memory>
#include <utility>

namespace base {

template <typename T>
std::unique_ptr<T> WrapUnique(T* ptr) {
  return std::unique_ptr<T>(ptr);
}

template <typename T, typename... Args>
std::unique_ptr<T> MakeUnique(Args&&... args) {
  return std::make_unique<T>(std::forward<Args>(args)...);
}

}  // namespace base

#endif  // BASE_MEMORY_PTR_UTIL_H_
