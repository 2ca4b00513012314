// zuv::ZuvTitleBarLayout: the centre strip of the meeting window's title
// bar: the topic, "Host: " and the host's name, what is being shared, and
// the meeting clock with an optional media-engine suffix.
//
//   auto* strip = new zuv::ZuvTitleBarLayout(window, controller);
//   titleBar->centerLayout()->addWidget(strip);
//   strip->setMeetingInfoVisible(meeting.isVideoMeeting());
//   strip->setEngineInfo("Drovan");   // debug builds only
//   strip->setStartTime(0);           // shows and starts the clock
//
// The owner drives the texts and what is visible; the strip keeps the host
// line current itself (group changes, the host's user information) and the
// clock ticking once a second. The clock reads the talk's start from the
// meeting record at every tick, so a start that arrives late still shows.
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_ZUV_TITLE_BAR_LAYOUT_H_
#define UI_MAIN_ZUV_TITLE_BAR_LAYOUT_H_

#include <memory>

#include <QString>

#include "ui/main/zuv_meeting_clock.h"
#include "ui/main_controller/meeting_observer.h"
#include "ui/widgets/base_widget.h"

class MutiStyleWLabel;
class QHBoxLayout;
class QLabel;
class QTimer;

namespace zuv {

class MainController;

class ZuvTitleBarLayout : public BaseWidget, public MeetingObserver {
  Q_OBJECT

 public:
  ZuvTitleBarLayout(QWidget* parent, const std::shared_ptr<MainController>& controller);
  ~ZuvTitleBarLayout() override;

  // Also the title of the window that holds the strip.
  void setTitleText(const QString& text);
  // Shown as given, without the "Host: " prefix, until the host line is
  // next refreshed.
  void setHostText(const QString& text);
  // Topic and host together.
  void setMeetingInfoVisible(bool visible);
  // Sets and shows the share title.
  void setShareTitle(const QString& text);
  void setShareTitleVisible(bool visible);
  // Shows the clock and starts it; the argument is not used (the start
  // comes from the meeting record). A second call changes nothing.
  void setStartTime(int ignored);
  // Follows the clock after " - "; empty: nothing follows.
  void setEngineInfo(const QString& text);
  void updateMeetingHost();

  // Where the clock reads the time; the system clock by default.
  void setClockForTesting(EpochSecondsClock clock) { clock_ = std::move(clock); }
  QLabel* timeLabelForTesting() const { return timeLabel_; }
  MutiStyleWLabel* topicLabelForTesting() const { return topicLabel_; }
  MutiStyleWLabel* hostLabelForTesting() const { return hostLabel_; }
  QLabel* shareTitleLabelForTesting() const { return shareTitleLabel_; }
  QTimer* clockTimerForTesting() const { return timer_; }

  // MeetingObserver:
  void OnGroupChanged() override;
  void OnLumoraMemberInfoChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                                 const meeting::LumoraMemberInfo& info) override;

 public slots:
  void onTimerTimeout();

 private:
  void initControls();

  std::shared_ptr<MainController> controller_;
  QHBoxLayout* layout_ = nullptr;
  MutiStyleWLabel* topicLabel_ = nullptr;
  MutiStyleWLabel* hostLabel_ = nullptr;
  QLabel* shareTitleLabel_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  QTimer* timer_ = nullptr;
  QString engineInfo_;
  EpochSecondsClock clock_ = SystemEpochSecondsClock();
};

}  // namespace zuv

#endif  // UI_MAIN_ZUV_TITLE_BAR_LAYOUT_H_
