// The cross-platform device-change monitor: a process-wide list of
// observers told when cameras, speakers or microphones come and go. This
// platform watches nothing: AddObserver stores nothing, so no observer is
// ever told; the window and notification operations are stubs.
//
// Threading: the list takes no lock; it never changes here.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_DEVICE_MONITOR_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_DEVICE_MONITOR_H_

#include <string>

namespace lumora {
namespace ui {

class DeviceChangeObserver {
 public:
  virtual void OnVideoCameraChange(const std::wstring& device, bool flag) = 0;
  virtual void OnAudioPlayerChange(const std::wstring& device, bool flag) = 0;
  virtual void OnAudioRecorderChange(const std::wstring& device, bool flag) = 0;

 protected:
  ~DeviceChangeObserver() = default;
};

class DeviceMonitor {
 public:
  DeviceMonitor() = delete;

  static void Initialize() {}
  static void Uninitialize() {}
  // No window: 0.
  static int CreateMonitorWindow() { return 0; }
  static void CloseMonitorWindow() {}
  static bool RegisterNotification() { return true; }
  static void UnregisterNotification() {}

  // Stores nothing on this platform.
  static void AddObserver(DeviceChangeObserver* observer);
  // Removes the first entry equal to |observer|; an absent one is ignored.
  static void RemoveObserver(DeviceChangeObserver* observer);

  // Tell every listed observer, in list order.
  static void OnVideoCameraChange(const std::wstring& device, bool flag);
  static void OnAudioPlayerChange(const std::wstring& device, bool flag);
  static void OnAudioRecorderChange(const std::wstring& device, bool flag);
};

}  // namespace ui
}  // namespace lumora

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_DEVICE_MONITOR_H_
