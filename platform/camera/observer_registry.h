// The observer list of a capture-device provider. Notify() holds the lock
// while it calls, so an observer removed on another thread is never called
// after RemoveObserver() returns; observers must not add or remove from
// inside a notification.

#ifndef CAMERA_OBSERVER_REGISTRY_H_
#define CAMERA_OBSERVER_REGISTRY_H_

#include <algorithm>
#include <mutex>
#include <vector>

#include "camera/capture_device.h"

namespace camera {

class ObserverRegistry {
 public:
  void Add(CaptureDeviceProvider::Observer* observer) {
    std::lock_guard<std::mutex> hold(lock_);
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
      observers_.push_back(observer);
  }
  void Remove(CaptureDeviceProvider::Observer* observer) {
    std::lock_guard<std::mutex> hold(lock_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
  }
  bool empty() {
    std::lock_guard<std::mutex> hold(lock_);
    return observers_.empty();
  }
  void NotifyConnected(const CaptureDeviceInfo& device) {
    std::lock_guard<std::mutex> hold(lock_);
    for (CaptureDeviceProvider::Observer* observer : observers_)
      observer->OnCaptureDeviceConnected(device);
  }
  void NotifyDisconnected(const CaptureDeviceInfo& device) {
    std::lock_guard<std::mutex> hold(lock_);
    for (CaptureDeviceProvider::Observer* observer : observers_)
      observer->OnCaptureDeviceDisconnected(device);
  }

 private:
  std::mutex lock_;
  std::vector<CaptureDeviceProvider::Observer*> observers_;
};

}  // namespace camera

#endif  // CAMERA_OBSERVER_REGISTRY_H_
