/*
 * Reports that there is no meeting UI: instance() and mainWindow() return null.
 */
#include "ui/main/main_controller.h"

namespace zuv {

MainController::MainController() = default;

// static
MainController* MainController::instance() {
  return nullptr;
}

QPointer<QWidget> MainController::mainWindow() const {
  return QPointer<QWidget>();
}

}  // namespace zuv
