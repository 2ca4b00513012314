// What the controller tells the user itself on the way through its events:
// joins, quits and removals, and missing or vanished devices. The toasts,
// sounds and questions these show come with the toast widgets; until then
// the events pass without a notice.

#include "ui/main_controller/main_controller.h"

namespace zuv {

void MainController::showStatusNotice(const MemberPtr& /*member*/,
                                      meeting::MemberStatus /*previous*/) {}

void MainController::showDeviceErrorNotice(const meeting::DeviceErrorType& /*type*/) {}

void MainController::showMicrophoneNotice(const std::vector<std::string>& /*devices*/,
                                          bool /*device_changed*/) {}

void MainController::showCameraNotices(const std::vector<std::string>& /*devices*/,
                                       bool /*device_changed*/) {}

}  // namespace zuv
