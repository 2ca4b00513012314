// The source of a notification: an untyped pointer to the object that sent
// it, compared by address. The null source stands for all sources.
//
//   service->Notify(NOTIFICATION_NETWORK_CHANGED, content::Source<NetworkMonitor>(this),
//                   content::Details<NetworkChangeDetails>(&details));

#ifndef COMMON_NOTIFICATION_NOTIFICATION_SOURCE_H_
#define COMMON_NOTIFICATION_NOTIFICATION_SOURCE_H_

#include <stdint.h>

namespace content {

class NotificationSource {
 public:
  explicit NotificationSource(const void* ptr) : ptr_(ptr) {}
  NotificationSource(const NotificationSource& other) = default;
  ~NotificationSource() = default;

  // The key under which registrations for this source are kept.
  uintptr_t map_key() const { return reinterpret_cast<uintptr_t>(ptr_); }

  bool operator==(const NotificationSource& other) const { return ptr_ == other.ptr_; }
  bool operator!=(const NotificationSource& other) const { return ptr_ != other.ptr_; }

 protected:
  const void* ptr_;
};

// A source that knows the sender's type, for senders and observers that
// agree on it.
template <class T>
class Source final : public NotificationSource {
 public:
  Source(const T* ptr) : NotificationSource(ptr) {}  // NOLINT: implicit by design
  explicit Source(const NotificationSource& other) : NotificationSource(other) {}

  T* operator->() const { return ptr(); }
  T* ptr() const { return static_cast<T*>(const_cast<void*>(ptr_)); }
};

}  // namespace content

#endif  // COMMON_NOTIFICATION_NOTIFICATION_SOURCE_H_
