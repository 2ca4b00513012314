// zuv::ZuvMeetingFloatingMiniWindow: the small frameless bar that floats at
// the top right of the screen while the meeting window is out of sight:
// the topic, the running meeting clock and a button that brings the
// window back.
//
//   miniWindow = std::make_shared<zuv::ZuvMeetingFloatingMiniWindow>(this);
//   connect(miniWindow->resumeButton(), &QPushButton::clicked, this, restore);
//   miniWindow->show();   // refreshes the clock at once, then every second
//   miniWindow->hide();   // the clock stops
//
// The owner shows and hides it; the bar fills in its texts, keeps its clock
// running while visible and places itself 20 pixels in from the top right
// corner of the available area of the reference's screen. It is dragged by
// a press anywhere on it and closed by Escape.
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_ZUV_MEETING_FLOATING_MINI_WINDOW_H_
#define UI_MAIN_ZUV_MEETING_FLOATING_MINI_WINDOW_H_

#include "ui/main/zuv_meeting_clock.h"
#include "ui/widgets/frameless_window.h"

class MutiStyleWLabel;
class QLabel;
class QPushButton;
class QTimer;

namespace zuv {

class ZuvMeetingFloatingMiniWindow : public FramelessWindow {
  Q_OBJECT

 public:
  // |reference| (normally the meeting window) only chooses the screen; the
  // bar is a top-level window without parent.
  explicit ZuvMeetingFloatingMiniWindow(QWidget* reference);
  ~ZuvMeetingFloatingMiniWindow() override;

  QPushButton* resumeButton() const { return resumeButton_; }

  // Fills the topic, shows the clock and starts its timer; without a
  // meeting record nothing is filled and no timer exists.
  void initData();
  // Places the bar on the screen at the reference's position, else on the
  // screen under the cursor, else leaves it where it is.
  void adjustGeometry(QWidget* reference);
  // Leaves the text as it is while the talk has not begun.
  void updateTimeText();

  void setClockForTesting(EpochSecondsClock clock) { clock_ = std::move(clock); }
  MutiStyleWLabel* topicLabelForTesting() const { return topicLabel_; }
  QLabel* timeLabelForTesting() const { return timeLabel_; }
  QTimer* clockTimerForTesting() const { return timer_; }

 public slots:
  void onTimerFired();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* panel_ = nullptr;
  MutiStyleWLabel* topicLabel_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  QPushButton* resumeButton_ = nullptr;
  QTimer* timer_ = nullptr;
  EpochSecondsClock clock_ = SystemEpochSecondsClock();
};

}  // namespace zuv

#endif  // UI_MAIN_ZUV_MEETING_FLOATING_MINI_WINDOW_H_
