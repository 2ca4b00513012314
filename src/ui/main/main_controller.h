// Where the shell finds the meeting UI's controller and its window.
//
//   zuv::MainController* controller = zuv::MainController::instance();
//   QWidget* window = controller ? controller->getMainWindow() : nullptr;

#ifndef UI_MAIN_MAIN_CONTROLLER_H_
#define UI_MAIN_MAIN_CONTROLLER_H_

#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/main_controller/main_controller.h"

#endif  // UI_MAIN_MAIN_CONTROLLER_H_
