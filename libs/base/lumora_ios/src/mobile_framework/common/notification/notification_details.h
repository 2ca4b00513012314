// The details of a notification: an untyped pointer handed to observers
// untouched. What it points to is agreed between the sender and the
// observers of each notification type; it lives only for the Notify() call.
//
//   void Observe(int type, const content::NotificationSource& source,
//                const content::NotificationDetails& details) override {
//     const auto* change = content::Details<const NetworkChangeDetails>(details).ptr();
//   }

#ifndef COMMON_NOTIFICATION_NOTIFICATION_DETAILS_H_
#define COMMON_NOTIFICATION_NOTIFICATION_DETAILS_H_

#include <stdint.h>

namespace content {

class NotificationDetails {
 public:
  NotificationDetails() : ptr_(nullptr) {}
  explicit NotificationDetails(const void* ptr) : ptr_(ptr) {}
  NotificationDetails(const NotificationDetails& other) = default;
  ~NotificationDetails() = default;

  uintptr_t map_key() const { return reinterpret_cast<uintptr_t>(ptr_); }

  bool operator==(const NotificationDetails& other) const { return ptr_ == other.ptr_; }
  bool operator!=(const NotificationDetails& other) const { return ptr_ != other.ptr_; }

 protected:
  const void* ptr_;
};

template <class T>
class Details final : public NotificationDetails {
 public:
  Details(T* ptr) : NotificationDetails(ptr) {}  // NOLINT: implicit by design
  explicit Details(const NotificationDetails& other) : NotificationDetails(other) {}

  T* operator->() const { return ptr(); }
  T* ptr() const { return static_cast<T*>(const_cast<void*>(ptr_)); }
};

}  // namespace content

#endif  // COMMON_NOTIFICATION_NOTIFICATION_DETAILS_H_
