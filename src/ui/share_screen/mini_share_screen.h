// zuv::MiniShareScreen: the small frameless window that floats at the top
// right of the screen while the user shares the screen, in place of the
// meeting window, which hides meanwhile. It shows a thumbnail of the shared
// screen, "Sharing screen", a "Stop Sharing" button and, at its right edge,
// a button that brings the meeting window back. It is dragged by a left
// press anywhere on it.
//
//   miniShareScreen_ = new zuv::MiniShareScreen(controller);   // a QPointer
//   miniShareScreen_->initShowArea(selfVid);
//   miniShareScreen_->show();
//   ...
//   miniShareScreen_->close();   // the share ended: closing deletes it
//
// Ownership: the window deletes itself when closed (Qt::WA_DeleteOnClose)
// and has no other owner; the meeting window keeps only a guarded pointer,
// which Qt clears when the window goes.
//
// "Stop Sharing" only asks the meeting service to stop: the window stays
// until the meeting window closes it at the share's end.
//
// Threading: the Qt main thread only.

#ifndef UI_SHARE_SCREEN_MINI_SHARE_SCREEN_H_
#define UI_SHARE_SCREEN_MINI_SHARE_SCREEN_H_

#include <stdint.h>

#include <memory>

#include <QFrame>
#include <QPoint>

#include "ui/main_controller/meeting_observer.h"

class QLabel;
class QPushButton;
class VideoRenderWidget;

namespace zuv {

class MainController;

class MiniShareScreen : public QFrame, public MeetingObserver {
  Q_OBJECT

 public:
  // Without parent; placed at once (adjustPosition()).
  explicit MiniShareScreen(const std::shared_ptr<MainController>& controller);
  ~MiniShareScreen() override;

  MiniShareScreen(const MiniShareScreen&) = delete;
  MiniShareScreen& operator=(const MiniShareScreen&) = delete;

  // Points the thumbnail at |vid|'s shared screen; left detached while the
  // member or its screen stream is not known yet.
  void initShowArea(uint64_t vid);
  // 21 pixels in from the right and 40 down from the top of the available
  // area of the meeting window's screen (the primary screen without a
  // meeting window, the cursor's when the window is on none); not moved
  // when there is no screen at all.
  void adjustPosition();

  uint64_t sharedVid() const { return sharedVid_; }
  bool isDragging() const { return dragging_; }
  VideoRenderWidget* showArea() const { return showArea_; }
  QLabel* label() const { return label_; }
  QPushButton* stopButton() const { return btnStopShare_; }
  QPushButton* switchBackButton() const { return btnSwitchBack_; }

  // MeetingObserver:
  void OnScreenShareDataReceived(uint64_t vid) override;
  void OnD2DRedraw(const std::shared_ptr<meeting::MeetingMember>& member,
                   meeting::VideoType type) override;

 private slots:
  void on_btnStopShare_clicked();
  void on_btnSwitchBack_clicked();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setupUi();
  void retranslateUi();

  std::shared_ptr<MainController> controller_;
  uint64_t sharedVid_ = 0;
  bool dragging_ = false;
  QPoint lastCursorPos_;

  VideoRenderWidget* showArea_ = nullptr;
  QLabel* label_ = nullptr;
  QPushButton* btnStopShare_ = nullptr;
  QPushButton* btnSwitchBack_ = nullptr;
};

}  // namespace zuv

#endif  // UI_SHARE_SCREEN_MINI_SHARE_SCREEN_H_
