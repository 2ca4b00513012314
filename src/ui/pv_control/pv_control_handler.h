// zuv::PvControlHandler: turns the host's controls (PV control messages)
// into what a member who does not present sees, and into changes of the
// member's own microphone and camera; keeps the host's request-to-speak
// bubble in step with the pending requests.
//
//   auto handler = std::make_unique<zuv::PvControlHandler>(*controller);
//   handler->handleControlMsg(message);   // MainController::OnControlMsg, first
//   handler->handleControlApplyMsg();     // OnPVControlApplyMessageChange, first
//
// A message counts only when it is for the current meeting and its sender
// is the presenter; the presenter's own window ignores them all (the
// meeting service carries them out itself). Closing a device happens at
// once; opening one, the microphone as the camera, waits for the user's
// "Enable now" in a box. A member not yet on the stage asks the server
// first (scene 1) and changes the device only on its consent.
//
// Threading: the Qt main thread only. Control replies are bound to a weak
// pointer of the handler; boxes are deferred to the event loop and carry a
// copy of their message.

#ifndef UI_PV_CONTROL_PV_CONTROL_HANDLER_H_
#define UI_PV_CONTROL_PV_CONTROL_HANDLER_H_

#include <stdint.h>

#include <functional>

#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include "base/memory/weak_ptr.h"
#include "meeting_cgi.pb.h"
#include "ui/main_controller/control_message_handler.h"

namespace zuv {

class MainController;
class ZuvApplyBubbleWidget;

class PvControlHandler final : public ControlMessageHandler,
                               public base::SupportsWeakPtr<PvControlHandler> {
  Q_DECLARE_TR_FUNCTIONS(zuv::PvControlHandler)

 public:
  // Control types and values of a control message.
  static constexpr uint32_t kOpenAudio = 1;
  static constexpr uint32_t kCloseAudio = 2;
  static constexpr uint32_t kOpenCamera = 3;
  static constexpr uint32_t kCloseCamera = 4;
  static constexpr uint32_t kAdminRejectApply = 13;
  static constexpr uint32_t kSubtypeAudio = 1;
  static constexpr uint32_t kSubtypeCamera = 2;
  static constexpr uint32_t kSceneAdminPositive = 10;
  static constexpr uint32_t kSceneAdminAgreeApply = 11;
  static constexpr int32_t kSceneMemberReceiveControl = 1;
  static constexpr uint32_t kApplyResultSucc = 1;

  explicit PvControlHandler(MainController& controller);
  ~PvControlHandler() override;

  PvControlHandler(const PvControlHandler&) = delete;
  PvControlHandler& operator=(const PvControlHandler&) = delete;

  // ControlMessageHandler:
  void handleControlMsg(const meeting::cgi::pb::PVControlMsg& msg) override;
  void handleControlApplyMsg() override;

  // The steps of handleControlMsg, in its order. showControlMsgBox is
  // true when a box (now or deferred) took the message or nothing more is
  // due.
  bool showControlMsgBox(const meeting::cgi::pb::PVControlMsg& msg);
  void showControlMsgToast(const meeting::cgi::pb::PVControlMsg& msg);
  void handleDevice(const meeting::cgi::pb::PVControlMsg& msg);
  void doPvControlReq(const meeting::cgi::pb::PVControlMsg& msg, const std::function<void()>& continuation);
  // Acts on the current meeting service; no handler state.
  static void doHandleDevice(uint32_t control_type, uint32_t sub_type);

  // The toast a message shows a member, by the message and the member's
  // ability flag and devices; empty for none.
  static QString toastTextFor(const meeting::cgi::pb::PVControlMsg& msg, uint32_t ability, bool micMuted,
                              bool cameraOn);

  // Null until the request list first changed.
  ZuvApplyBubbleWidget* bubble() const;

 private:
  // Whether |msg| is for the current meeting and came from its presenter.
  bool isFromPresenter(const meeting::cgi::pb::PVControlMsg& msg) const;
  // Asks "Enable now" / "Don't enable" with |title| after the current
  // event; "Enable now" runs handleDevice(msg).
  void deferConfirmation(const meeting::cgi::pb::PVControlMsg& msg, const QString& title,
                         bool dropUnderModal);
  void showToast(const QString& text);

  MainController& controller_;
  QPointer<ZuvApplyBubbleWidget> bubble_;
};

}  // namespace zuv

#endif  // UI_PV_CONTROL_PV_CONTROL_HANDLER_H_
