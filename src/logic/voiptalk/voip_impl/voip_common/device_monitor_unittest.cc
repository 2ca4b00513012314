/*
 * Checks that an observer hears nothing even after being added, and that the stubs return their
 * fixed values.
 */
#include "logic/voiptalk/voip_impl/voip_common/device_monitor.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace lumora {
namespace ui {
namespace {

// One counter serves the three callbacks, so a call to whichever one makes the zero check fail.
class CountingObserver final : public DeviceChangeObserver {
 public:
  void OnVideoCameraChange(const std::wstring& device, bool flag) override { ++calls; }
  void OnAudioPlayerChange(const std::wstring& device, bool flag) override { ++calls; }
  void OnAudioRecorderChange(const std::wstring& device, bool flag) override { ++calls; }

  int calls = 0;
};

TEST(DeviceMonitorTest, NothingIsWatchedSoNoObserverIsTold) {
  CountingObserver observer;
  CountingObserver never_added;
  // Removing an observer that was not added must be harmless, so this runs before the first
  // AddObserver.
  DeviceMonitor::RemoveObserver(&never_added);
  DeviceMonitor::AddObserver(&observer);
  DeviceMonitor::OnVideoCameraChange(L"cam", true);
  DeviceMonitor::OnAudioPlayerChange(L"spk", false);
  DeviceMonitor::OnAudioRecorderChange(L"mic", true);
  EXPECT_EQ(0, observer.calls);
  DeviceMonitor::RemoveObserver(&observer);

  EXPECT_EQ(0, DeviceMonitor::CreateMonitorWindow());
  EXPECT_TRUE(DeviceMonitor::RegisterNotification());
}

}  // namespace
}  // namespace ui
}  // namespace lumora
