// zuv::VoipMeetingAskWindow: the small window of an incoming meeting call.
// It says that a meeting invites the user and offers "Not now" and "Join
// meeting". Joining hands the meeting ticket to the meeting service and,
// once the join succeeds, brings up the meeting main window.
//
//   auto* ask = new zuv::VoipMeetingAskWindow(ticket, info);
//   ask->show();   // every call gets a window of its own
//
// The window owns itself: "Not now" and Escape close and delete it at
// once; "Join meeting" hides it at once and deletes it when the join reply
// has arrived (or at once when there is no meeting service to ask). A
// reply that arrives after the window is gone is dropped.
//
// Threading: the Qt main thread only; the join reply arrives there.

#ifndef UI_MAIN_ZUV_VOIP_ASK_WINDOW_H_
#define UI_MAIN_ZUV_VOIP_ASK_WINDOW_H_

#include <memory>
#include <string>

#include "base/weak_bind.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "ui/ui_meeting.h"
#include "ui/widgets/frameless_window.h"

class QCommandLinkButton;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zuv {

class VoipMeetingAskWindow final : public FramelessWindow,
                                   public base::WeakBindHost,
                                   public UiMeeting {
  Q_OBJECT

 public:
  VoipMeetingAskWindow(const std::string& ticket, const std::shared_ptr<meeting::MeetingInfo>& info);
  ~VoipMeetingAskWindow() override;

  VoipMeetingAskWindow(const VoipMeetingAskWindow&) = delete;
  VoipMeetingAskWindow& operator=(const VoipMeetingAskWindow&) = delete;

  void doEnterMeeting();
  void onJoinMeetingCallback(int result, const std::shared_ptr<meeting::MeetingInfo>& info);

  // The form's widgets, by their object names.
  QLabel* iconLabel() const { return icon_label_; }
  QLabel* meetingNameLabel() const { return meeting_name_; }
  QPushButton* laterButton() const { return enter_later_button_; }
  QPushButton* nowButton() const { return enter_now_button_; }

 public slots:
  void on_enter_later_button_clicked(bool checked);
  void on_enter_now_button_clicked(bool checked);

 private:
  void setupUi();
  void retranslateUi();

  std::string ticket_;
  QGridLayout* grid_layout_ = nullptr;
  QVBoxLayout* vertical_layout_ = nullptr;
  QHBoxLayout* horizontal_layout_ = nullptr;
  QLabel* icon_label_ = nullptr;
  QLabel* meeting_name_ = nullptr;
  QHBoxLayout* member_layout_ = nullptr;
  QLabel* host_name_ = nullptr;
  QFrame* line_ = nullptr;
  QLabel* participant_count_ = nullptr;
  QCommandLinkButton* show_detail_ = nullptr;
  QWidget* meeting_detail_ = nullptr;
  QFrame* line_2_ = nullptr;
  QHBoxLayout* button_layout_ = nullptr;
  QPushButton* enter_later_button_ = nullptr;
  QPushButton* enter_now_button_ = nullptr;
};

}  // namespace zuv

#endif  // UI_MAIN_ZUV_VOIP_ASK_WINDOW_H_
