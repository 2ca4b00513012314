// zuv::ControlMessageHandler: what the main controller calls first when
// the host's controls arrive (OnControlMsg) and when the list of requests
// to speak changes (OnPVControlApplyMessageChange), before its observers
// hear of either. The handler (zuv::PvControlHandler of the panels) sits
// above the controller, so the window makes it for the controller through
// MainWindowDelegate::makeControlMessageHandler.
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_CONTROLLER_CONTROL_MESSAGE_HANDLER_H_
#define UI_MAIN_CONTROLLER_CONTROL_MESSAGE_HANDLER_H_

namespace meeting {
namespace cgi {
namespace pb {
class PVControlMsg;
}  // namespace pb
}  // namespace cgi
}  // namespace meeting

namespace zuv {

class ControlMessageHandler {
 public:
  virtual ~ControlMessageHandler() = default;

  virtual void handleControlMsg(const meeting::cgi::pb::PVControlMsg& message) = 0;
  virtual void handleControlApplyMsg() = 0;
};

}  // namespace zuv

#endif  // UI_MAIN_CONTROLLER_CONTROL_MESSAGE_HANDLER_H_
