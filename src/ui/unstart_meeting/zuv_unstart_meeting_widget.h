// zuv::UnstartMeetingWidget: what the meeting window shows for a scheduled
// meeting that its host has opened before starting it: the topic, the host
// and the scheduled time, the host's tile on a small stage, a row for
// members under the stage, and the invitees who will be called when the
// meeting starts.
//
//   auto* layout = new zuv::UnstartMeetingWidget(mainWidget, controller);
//   layout->setUnstartMeetingInfo();   // else the first group change fills it
//
// It fetches the appointment to learn the invitees, and once a reply lists
// any it shows the main window's "Start meeting" button (the push button
// of CSS class "unstart_meeting_btn"). When the server reminds the host
// that the start time has come (host control 10), it asks the host and, on
// "Start", calls the window's slot onStartMeetingClicked(false), as the
// button does.
//
// Replies that arrive after the widget is gone are dropped.
//
// Threading: the Qt main thread only.

#ifndef UI_UNSTART_MEETING_ZUV_UNSTART_MEETING_WIDGET_H_
#define UI_UNSTART_MEETING_ZUV_UNSTART_MEETING_WIDGET_H_

#include <memory>
#include <string>
#include <vector>

#include "base/memory/weak_ptr.h"
#include "ui/main_controller/meeting_observer.h"
#include "ui/widgets/base_widget.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace meeting {
namespace cgi {
namespace pb {
class GetMeetingInfoByIdRsp;
}  // namespace pb
}  // namespace cgi
}  // namespace meeting

namespace zuv {

class MainController;
class ZuvUnstartLayoutController;
class ZuvUnstartMemeberList;
class ZuvVoipItemList;

class UnstartMeetingWidget : public BaseWidget,
                             public MeetingObserver,
                             public base::SupportsWeakPtr<UnstartMeetingWidget> {
  Q_OBJECT

 public:
  // The appointment statuses that show the invitees and the start button.
  static constexpr uint32_t kAppointWaiting = 0;
  static constexpr uint32_t kAppointReady = 5;
  // The host control that reminds the host of the start time.
  static constexpr uint32_t kControlStartReminder = 10;

  UnstartMeetingWidget(QWidget* parent, const std::shared_ptr<MainController>& controller);
  ~UnstartMeetingWidget() override;

  // The topic, and "host:NAME | Meeting time:hh:mm"; "Meeting time:hh:mm"
  // while the host's name is not known. Rewritten when the host's user
  // information changes.
  void setUnstartMeetingInfo();
  // Asks the server for the appointment.
  void syncUnstartMemberList();
  // Its reply.
  void updateUnstartList(long long errCode,
                         const std::string& errMsg,
                         const meeting::cgi::pb::GetMeetingInfoByIdRsp& rsp);

  const std::vector<unsigned long long>& inviteeIds() const { return unstartMemberIds_; }
  ZuvUnstartMemeberList* inviteeList() const { return memberList_; }
  ZuvVoipItemList* stageList() const { return stageList_; }
  ZuvVoipItemList* underList() const { return underList_; }
  QLabel* titleLabel() const { return meetingTitle_; }
  QLabel* presenterLabel() const { return presenterLabel_; }

  // MeetingObserver:
  void OnGroupChanged() override;
  void OnControlMsg(const meeting::cgi::pb::PVControlMsg& msg) override;
  void OnLumoraMemberInfoChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                                 const meeting::LumoraMemberInfo& info) override;

 private:
  void setupForm();

  std::shared_ptr<MainController> controller_;
  std::shared_ptr<ZuvUnstartLayoutController> layoutController_;
  // The form "UnstartMeetingLayout".
  QVBoxLayout* verticalLayout_ = nullptr;
  QLabel* meetingTitle_ = nullptr;
  QLabel* presenterLabel_ = nullptr;
  QHBoxLayout* horizontalLayout_ = nullptr;
  QVBoxLayout* verticalMembersLayout_ = nullptr;
  QHBoxLayout* horizontalLayout2_ = nullptr;
  ZuvVoipItemList* stageList_ = nullptr;
  ZuvVoipItemList* underList_ = nullptr;
  ZuvUnstartMemeberList* memberList_ = nullptr;
  bool infoShown_ = false;
  std::vector<unsigned long long> unstartMemberIds_;
};

}  // namespace zuv

#endif  // UI_UNSTART_MEETING_ZUV_UNSTART_MEETING_WIDGET_H_
