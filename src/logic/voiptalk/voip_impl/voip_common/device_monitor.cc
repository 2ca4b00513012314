/*
 * Forwards camera, player and recorder changes to one list shared by the static methods; with
 * nothing stored in it, each forwarding loop runs zero times.
 */
#include "logic/voiptalk/voip_impl/voip_common/device_monitor.h"

#include <algorithm>
#include <vector>

namespace lumora {
namespace ui {

namespace {

// The list is built on the first call, so its use does not depend on the order in which static
// objects are initialised.
std::vector<DeviceChangeObserver*>& Observers() {
  static std::vector<DeviceChangeObserver*> observers;
  return observers;
}

}  // namespace

void DeviceMonitor::AddObserver(DeviceChangeObserver* observer) {}

void DeviceMonitor::RemoveObserver(DeviceChangeObserver* observer) {
  std::vector<DeviceChangeObserver*>& observers = Observers();
  auto it = std::find(observers.begin(), observers.end(), observer);
  // Erasing end() is undefined, and on an empty list that is what find returns.
  if (it != observers.end())
    observers.erase(it);
}

void DeviceMonitor::OnVideoCameraChange(const std::wstring& device, bool flag) {
  for (DeviceChangeObserver* observer : Observers())
    observer->OnVideoCameraChange(device, flag);
}

void DeviceMonitor::OnAudioPlayerChange(const std::wstring& device, bool flag) {
  for (DeviceChangeObserver* observer : Observers())
    observer->OnAudioPlayerChange(device, flag);
}

void DeviceMonitor::OnAudioRecorderChange(const std::wstring& device, bool flag) {
  for (DeviceChangeObserver* observer : Observers())
    observer->OnAudioRecorderChange(device, flag);
}

}  // namespace ui
}  // namespace lumora
