// What the controller's tests reach inside it.

#ifndef UI_MAIN_CONTROLLER_TEST_MAIN_CONTROLLER_TEST_PEER_H_
#define UI_MAIN_CONTROLLER_TEST_MAIN_CONTROLLER_TEST_PEER_H_

#include "ui/main_controller/main_controller.h"

namespace zuv {

// Stands in for the share flow that marks the user's own screen share.
class MainControllerTestPeer {
 public:
  static void MarkOwnScreenShareStarted(MainController* controller) {
    controller->ownScreenShareStarted_ = true;
  }
};

}  // namespace zuv

#endif  // UI_MAIN_CONTROLLER_TEST_MAIN_CONTROLLER_TEST_PEER_H_
