// zuv::MainWindowDelegate: what the main controller asks of the meeting main
// window. The window sits above the controller (it builds its frames from
// the video, voice and panel libraries, which themselves use the
// controller), so the controller never includes it: the window implements
// this interface and installs itself with MainController::setMainWindow.
//
//   class ZuvVoipMeetingMainWindow : public CustomTitleBarWindow, ...,
//                                    public zuv::MainWindowDelegate { ... };
//   controller->setMainWindow(window);   // right after making the controller
//
// The controller guards the window's QWidget: once the window is destroyed
// it stops calling the delegate. Threading: the Qt main thread only.

#ifndef UI_MAIN_CONTROLLER_MAIN_WINDOW_DELEGATE_H_
#define UI_MAIN_CONTROLLER_MAIN_WINDOW_DELEGATE_H_

#include <stdint.h>

#include <memory>

#include "ui/main_controller/control_message_handler.h"

class QObject;
class QString;
class QWidget;

namespace zuv {

class MainController;
class ZuvToolBarWidget;
class ZuvVoipDocumentSharedocInfoManager;
class ZuvVoipMeetingMainWindow;
class ZuvVoipVideoWidget;

class MainWindowDelegate {
 public:
  // The window itself, as its own type and as a widget.
  virtual ZuvVoipMeetingMainWindow* meetingMainWindow() = 0;
  virtual QWidget* windowWidget() = 0;
  // Its frame switcher and tool bar; null until built.
  virtual QWidget* mainWidgetOfWindow() = 0;
  virtual ZuvToolBarWidget* toolBarOfWindow() = 0;
  // The meeting has not been started yet.
  virtual bool isUnstartMeeting() const = 0;

  // The main widget's current frame when it is the video widget, else null.
  virtual ZuvVoipVideoWidget* currentVideoWidget() = 0;
  // Forwarded to the current video widget; nothing without one.
  virtual void switchMyselfVideoToLargeMode() = 0;
  virtual void switchToSmallVideoMode() = 0;
  // Makes the shared-document state of the document panels, owned by
  // |parent|; null while those panels are not linked.
  virtual ZuvVoipDocumentSharedocInfoManager* makeSharedocInfoManager(QObject* parent) = 0;
  // Makes the handler of the host's controls and of the requests to speak
  // for |controller|; null while those panels are not linked.
  virtual std::unique_ptr<ControlMessageHandler> makeControlMessageHandler(MainController& controller) {
    (void)controller;
    return nullptr;
  }

  virtual void updateInviteShareButtons(bool show) = 0;
  virtual void setMeetingVideoSettings(bool withBeauty) = 0;
  virtual void setMemberListWindowVisible(bool toggle, bool visible) = 0;

  // Sharing: who shares the screen or a document as the window shows it
  // (0: nobody); whether the next end of a share shows no "Sharing
  // stopped" tip; the document the user picked is uploaded, or its upload
  // failed.
  virtual uint64_t currentScreenSharerVid() const = 0;
  virtual uint64_t currentDocSharerVid() const = 0;
  virtual void setSuppressShareStoppedTip(bool suppress) = 0;
  virtual void switchToUploadDocumentFrame(const QString& path) = 0;
  virtual void handleUploadFileFailed() = 0;

 protected:
  virtual ~MainWindowDelegate() = default;
};

}  // namespace zuv

#endif  // UI_MAIN_CONTROLLER_MAIN_WINDOW_DELEGATE_H_
