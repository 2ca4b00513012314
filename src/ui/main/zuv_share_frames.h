// What the meeting main window shows while a screen is shared, until the
// sharing layouts take over (they replace these where zuv_main_frames.cc
// makes them):
//
// - ShareScreenFrame: the main widget's frame for a screen share. For
//   another member's share it asks the meeting for the sharer's screen
//   stream and shows it in a video render widget as soon as the first
//   screen data arrives; for the user's own share it says so.
// - MiniShareScreen: the small control window that stands in for the
//   hidden main window while the user shares the screen, with the share's
//   title and a button that stops the share.
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_ZUV_SHARE_FRAMES_H_
#define UI_MAIN_ZUV_SHARE_FRAMES_H_

#include <stdint.h>

#include <memory>
#include <string>

#include <QWidget>

#include "ui/main_controller/meeting_observer.h"

class QLabel;
class QPushButton;
class VideoRenderWidget;

namespace zuv {

class MainController;

class ShareScreenFrame final : public QWidget, public MeetingObserver {
  Q_OBJECT

 public:
  ShareScreenFrame(QWidget* parent, const std::shared_ptr<MainController>& controller, uint64_t vid,
                   const std::string& title);
  ~ShareScreenFrame() override;

  uint64_t sharerVid() const { return vid_; }
  // The stream shown, empty until the first screen data.
  QString streamId() const;
  VideoRenderWidget* renderWidget() const { return render_; }

  // MeetingObserver:
  void OnScreenShareDataReceived(uint64_t vid) override;

 private:
  // Shows the sharer's screen stream once the room knows it.
  void attachStream();

  std::shared_ptr<MainController> controller_;
  uint64_t vid_;
  QLabel* status_ = nullptr;
  VideoRenderWidget* render_ = nullptr;
};

class MiniShareScreen final : public QWidget {
  Q_OBJECT

 public:
  explicit MiniShareScreen(const std::shared_ptr<MainController>& controller);
  ~MiniShareScreen() override;

  // Places the window at the top of the screen the share comes from.
  void initShowArea(uint64_t vid);
  QPushButton* stopButton() const { return stop_; }

 private:
  std::shared_ptr<MainController> controller_;
  QLabel* title_ = nullptr;
  QPushButton* stop_ = nullptr;
};

}  // namespace zuv

#endif  // UI_MAIN_ZUV_SHARE_FRAMES_H_
