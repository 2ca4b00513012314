// What the controller tells the user itself on the way through its events:
// joins, quits and removals, and missing or vanished devices
// (controller_notices.h).

#include "ui/main_controller/controller_notices.h"
#include "ui/main_controller/main_controller.h"

namespace zuv {

void MainController::showStatusNotice(const MemberPtr& member, meeting::MemberStatus previous) {
  ControllerNotices(service_, meeting(), windowDelegate()).showStatusNotice(member, previous);
}

void MainController::showDeviceErrorNotice(const meeting::DeviceErrorType& type) {
  ControllerNotices(service_, meeting(), windowDelegate()).showDeviceErrorNotice(type);
}

void MainController::showMicrophoneNotice(const std::vector<std::string>& devices,
                                          bool device_changed) {
  ControllerNotices(service_, meeting(), windowDelegate())
      .showMicrophoneNotice(devices, device_changed);
}

void MainController::showCameraNotices(const std::vector<std::string>& devices,
                                       bool device_changed) {
  ControllerNotices(service_, meeting(), windowDelegate()).showCameraNotices(devices, device_changed);
}

}  // namespace zuv
