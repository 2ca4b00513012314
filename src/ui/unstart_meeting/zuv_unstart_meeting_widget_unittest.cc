// The layout of a meeting not yet started over the registry's real meeting
// service and the meeting window: the appointment reply gating the start
// button and the invitees, the start reminder for the host only, the host
// line, the tile lists following the room, and the invitee strip with its
// member records.

#include "ui/unstart_meeting/zuv_unstart_meeting_widget.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QThread>
#include <QVBoxLayout>

#include "base/run_loop.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/room/lumora_user_info.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "meeting_model.pb.h"
#include "profile/app_common.h"
#include "ui/component/voip_item_list.h"
#include "ui/main/zuv_main_widget.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/test/ui_test_util.h"
#include "ui/unstart_meeting/unstart_member.h"
#include "ui/unstart_meeting/unstart_test_util.h"
#include "ui/unstart_meeting/zuv_unstart_layout_controller.h"
#include "ui/unstart_meeting/zuv_unstart_member_item.h"
#include "ui/unstart_meeting/zuv_unstart_member_list.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/custom_message_box.h"
#include "ui/widgets/ui_tool.h"
#include "ui/widgets/wlabel.h"

namespace meeting_ui_test {

// The meeting window with the start button it carries, recording how it is
// asked to start the meeting.
class StartRecordingWindow : public zuv::ZuvVoipMeetingMainWindow {
  Q_OBJECT

 public:
  explicit StartRecordingWindow(const zuv::ZuvVoipMeetingMainWindowShowOptions& options)
      : ZuvVoipMeetingMainWindow(options) {
    // The window's own button, as the layout finds it.
    startButton = startMeetingButton();
    startButton->hide();
    // The test's layout stands alone: the window's own frame goes.
    if (mainWidget)
      mainWidget->removeOldWidgets(true);
  }

  QPushButton* startButton = nullptr;
  std::vector<bool> starts;

 public slots:
  void onStartMeetingClicked(bool flag) { starts.push_back(flag); }
};

namespace {

using meeting::MemberStatus;
using zuv::UnstartMeetingWidget;
using zuv::ZuvUnstartMemeberList;

constexpr uint64_t kQdxMeetingId = 880001;
meeting::cgi::pb::GetMeetingInfoByIdRsp Appointment(uint32_t status, const std::vector<uint64_t>& vids) {
  meeting::cgi::pb::GetMeetingInfoByIdRsp rsp;
  rsp.mutable_appoint()->set_meeting_id(kQdxMeetingId);
  rsp.mutable_appoint()->set_status(status);
  for (uint64_t vid : vids)
    rsp.mutable_appoint()->add_members()->set_member_vid(vid);
  return rsp;
}

// Answers the next modal message box with the button of |text| (or closes
// it for an empty text) and keeps what it saw.
struct BoxAnswer {
  void Arm(const QString& text) {
    QTimer::singleShot(0, [this, text] {
      auto* box = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget());
      if (!box)
        return;
      shown = true;
      for (QLabel* label : box->findChildren<QLabel*>())
        texts << label->text();
      for (QPushButton* button : box->findChildren<QPushButton*>())
        buttons << button->text();
      if (!grab_name.isEmpty())
        ui_test::SaveGrab(box, grab_name);
      for (QPushButton* button : box->findChildren<QPushButton*>()) {
        if (!text.isEmpty() && button->text() == text) {
          button->click();
          return;
        }
      }
      box->reject();
    });
  }
  bool shown = false;
  QStringList texts;
  QStringList buttons;
  QString grab_name;
};

class UnstartMeetingTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    SupplyUserInfo(R"([{"vid": "1000", "name": "Ada Host"}, {"vid": "3000", "name": "Bo"}])");
    self_ = MakeMember({kSelfVid, MemberStatus::kInRoom, 2, 0, false, false, 10, ""});
    live()->topic = "Design review";
    live()->start_now = false;
    live()->creator = kSelfVid;
    live()->meeting_type = 1;
    live()->begin_time_ms = static_cast<uint64_t>(QDateTime(QDate(2026, 12, 17), QTime(9, 30)).toMSecsSinceEpoch());
    live()->members[kSelfVid] = self_;
    live()->conference.set_presenter_vid(kSelfVid);
    live()->conference.set_qdx_meeting_id(kQdxMeetingId);
    live()->conversation_id = "conv-design";
    live()->voip_group_id = "group-design";
  }
  void TearDown() override {
    widget_.reset();
    window_.reset();
  }

  // The window and, inside a dark frame, the layout.
  void Open() {
    zuv::ZuvVoipMeetingMainWindowShowOptions options;
    options.meetingInfo = live();
    window_ = std::make_unique<StartRecordingWindow>(options);
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    widget_ = std::make_unique<UnstartMeetingWidget>(nullptr, window_->controller());
  }

  // A host-control message of this meeting, pushed to the service as a
  // meeting message of the host.
  void Remind(meeting::cgi::pb::PVControlMsg message) {
    message.set_groupid(live()->voip_group_id);
    service()->HandleControlMsg(message.SerializeAsString(), live()->conference.presenter_vid());
  }

  std::shared_ptr<meeting::VoipMember> self_;
  std::unique_ptr<StartRecordingWindow> window_;
  std::unique_ptr<UnstartMeetingWidget> widget_;
};

TEST_F(UnstartMeetingTest, AppointmentStatusGatesTheStartButtonAndTheInvitees) {
  struct Case {
    uint32_t status;
    bool shown;
  } cases[] = {{0, true}, {5, true}, {1, false}, {3, false}, {4, false}, {6, false}};
  for (const Case& c : cases) {
    Open();
    widget_->updateUnstartList(0, "", Appointment(c.status, Invitees(3)));
    EXPECT_EQ(c.shown, !window_->startButton->isHidden()) << c.status;
    EXPECT_EQ(c.shown ? 3u : 0u, widget_->inviteeIds().size()) << c.status;
  }
}

TEST_F(UnstartMeetingTest, AFailedOrEmptyReplyChangesNothing) {
  Open();
  ScopedLogCapture log;
  // A failed request's reply carries an empty appointment (status 0).
  widget_->updateUnstartList(-1, "timeout", meeting::cgi::pb::GetMeetingInfoByIdRsp());
  EXPECT_TRUE(window_->startButton->isHidden());
  EXPECT_TRUE(widget_->inviteeIds().empty());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[UnstartMeetingWidget::updateUnstartList errCode:-1]"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[UnstartMeetingWidget::updateUnstartList size:0]"));
}

TEST_F(UnstartMeetingTest, TheOwnRecordIsNoInviteeAndAsksForNobody) {
  Open();
  ScopedLogCapture log;
  widget_->updateUnstartList(0, "", Appointment(0, {kSelfVid}));
  EXPECT_FALSE(window_->startButton->isHidden());
  EXPECT_TRUE(widget_->inviteeIds().empty());
  EXPECT_TRUE(widget_->inviteeList()->tiles().empty());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[ZuvUnstartMemeberList::updateList size:0]"));
  EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "GetUserInfoByIPC"));
}

TEST_F(UnstartMeetingTest, RepeatedGroupChangesKeepEachInviteeOnce) {
  Open();
  const auto reply = Appointment(5, {kFirstInvitee, kSelfVid, kFirstInvitee + 1});
  service()->OnGroupChanged();  // asks again, and rewrites the host line
  widget_->updateUnstartList(0, "", reply);
  service()->OnGroupChanged();
  widget_->updateUnstartList(0, "", reply);
  EXPECT_EQ((std::vector<unsigned long long>{kFirstInvitee, kFirstInvitee + 1}), widget_->inviteeIds());
  EXPECT_EQ("Design review", widget_->titleLabel()->text());
}

TEST_F(UnstartMeetingTest, TheReminderAsksTheHostAndStartsOnStart) {
  Open();
  meeting::cgi::pb::PVControlMsg reminder;
  reminder.set_control_type(10);

  BoxAnswer start;
  start.grab_name = "unstart_reminder_box";
  start.Arm("Start");
  // The box as the program shows it, under the application sheet.
  qApp->setStyleSheet(ui_test::DarkStyleSheet());
  Remind(reminder);  // as the meeting messages bring it
  qApp->setStyleSheet(QString());
  EXPECT_TRUE(start.shown);
  EXPECT_TRUE(start.texts.contains("Reminder")) << start.texts.join("|").toStdString();
  EXPECT_TRUE(start.texts.contains("It's time to start your meeting. Tap to start."));
  EXPECT_TRUE(start.buttons.contains("Not now"));
  EXPECT_EQ(std::vector<bool>{false}, window_->starts);

  BoxAnswer later;
  later.Arm("Not now");
  Remind(reminder);
  EXPECT_TRUE(later.shown);
  EXPECT_EQ(std::vector<bool>{false}, window_->starts);

  // Other host controls are not for this layout.
  BoxAnswer none;
  none.Arm(QString());
  reminder.set_control_type(11);
  Remind(reminder);
  QApplication::processEvents();
  EXPECT_FALSE(none.shown);
}

TEST_F(UnstartMeetingTest, TheReminderIsOnlyForTheHost) {
  live()->members[3000] = MakeMember(3000, MemberStatus::kInRoom, 2);
  live()->conference.set_presenter_vid(3000);
  Open();
  meeting::cgi::pb::PVControlMsg reminder;
  reminder.set_control_type(10);
  BoxAnswer box;
  box.Arm(QString());  // would close one, so a fault cannot hang the test
  ScopedLogCapture log;
  Remind(reminder);
  QApplication::processEvents();
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[UnstartMeetingWidget::OnControlMsg control_type:10]"));
  EXPECT_FALSE(box.shown);
  EXPECT_TRUE(window_->starts.empty());
}

TEST_F(UnstartMeetingTest, HostLineNamesTheHostAndTheTimeAndTheEngineInDebugMode) {
  app_common::AppCommon* app = app_common::AppCommon::GetInstance();
  const bool was_debug = app->IsDebugMode();
  struct Case {
    bool debug;
    int32_t engine;
    const char* text;
  } cases[] = {
      {false, 2, "host:Ada Host | Meeting time:09:30"},
      {true, 2, "host:Ada Host | Meeting time:09:30(Drovan)"},
      {true, 1, "host:Ada Host | Meeting time:09:30(自研)"},
  };
  Open();
  for (const Case& c : cases) {
    app->SetDebugMode(c.debug);
    live()->engine_type = c.engine;
    widget_->setUnstartMeetingInfo();
    EXPECT_EQ(QString::fromUtf8(c.text), widget_->presenterLabel()->text());
  }
  // A host whose name is not known: the time alone, not "host:" with
  // nothing after it.
  app->SetDebugMode(false);
  live()->conference.set_presenter_vid(9999);
  widget_->setUnstartMeetingInfo();
  EXPECT_EQ("Meeting time:09:30", widget_->presenterLabel()->text());
  app->SetDebugMode(was_debug);
  EXPECT_EQ("Design review", widget_->titleLabel()->text());
  EXPECT_EQ(Qt::PlainText, widget_->titleLabel()->textFormat());
}

TEST_F(UnstartMeetingTest, TheHostsTileIsOnTheStageAndTheRoomMovesIt) {
  Open();
  EXPECT_EQ(0, widget_->stageList()->indexOfMember(kSelfVid));
  EXPECT_EQ(-1, widget_->underList()->indexOfMember(kSelfVid));
  self_->group_member.set_conference_ability_flag(0);
  self_->listeners().NotifyObservers(&meeting::MemberListener::OnStageStatusChanged, false);
  EXPECT_EQ(-1, widget_->stageList()->indexOfMember(kSelfVid));
  EXPECT_EQ(0, widget_->underList()->indexOfMember(kSelfVid));
}

TEST_F(UnstartMeetingTest, GrabsOfVideoAndVoiceMeetingsNotYetStarted) {
  for (uint8_t type : {1, 0}) {
    live()->meeting_type = type;
    Open();
    QWidget frame;
    frame.setStyleSheet(ui_test::DarkStyleSheet());
    UiTool::addCssClass(&frame, "voip-main-window", false);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    widget_->setParent(&frame);
    layout->addWidget(widget_.get());
    frame.resize(970, 705);
    widget_->setUnstartMeetingInfo();
    widget_->updateUnstartList(0, "", Appointment(0, Invitees(12)));
    widget_->inviteeList()->onLumoraUserInfo(Records(Invitees(12)));
    frame.show();
    ui_test::SaveGrab(&frame, type == 1 ? "unstart_meeting_video" : "unstart_meeting_voice");
    EXPECT_EQ(8u, widget_->inviteeList()->tiles().size());
    // Title, host line, the host's tile and the invitees top to bottom,
    // all inside the frame.
    const QRect stage = widget_->stageList()->geometry();
    const QRect invitees = widget_->inviteeList()->geometry();
    EXPECT_LT(widget_->presenterLabel()->geometry().bottom(), stage.top());
    EXPECT_LE(stage.bottom(), invitees.top());
    EXPECT_TRUE(frame.rect().contains(invitees));
    EXPECT_NEAR(frame.width() / 2, invitees.center().x(), 2);
    EXPECT_EQ(0, widget_->stageList()->indexOfMember(kSelfVid));
    widget_->setParent(nullptr);
    widget_.reset();
  }
}

// Runs the service's tasks and Qt's events until |done| (60 s at most).
bool PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    base::RunLoop().RunUntilIdle();
    QApplication::processEvents();
    if (timer.elapsed() > 60000)
      return false;
    QThread::msleep(5);
  }
  return true;
}

constexpr char kAppointmentFailed[] = "CGI CMD_MEETING_RKV_APPOINT_GET_INFO";

TEST_F(UnstartMeetingTest, TheAppointmentIsAskedForAtOnceAndAFailedReplyChangesNothing) {
  ScopedLogCapture log;
  Open();
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[UnstartMeetingWidget::syncUnstartMemberList]"));
  // No server here: the service's request fails and answers with an empty
  // appointment.
  ASSERT_TRUE(PumpUntil([&] {
    return log.Contains(logging::LOG_WARNING, "[UnstartMeetingWidget::updateUnstartList errCode:");
  }));
  EXPECT_TRUE(window_->startButton->isHidden());
  EXPECT_TRUE(widget_->inviteeIds().empty());
}

TEST_F(UnstartMeetingTest, AReplyAfterTheLayoutIsGoneIsDropped) {
  ScopedLogCapture log;
  Open();
  widget_.reset();
  ASSERT_TRUE(PumpUntil([&] {
    for (const auto& line : log.lines()) {
      if (line.message.find(kAppointmentFailed) != std::string::npos)
        return true;
    }
    return false;
  }));
  base::RunLoop().RunUntilIdle();
  QApplication::processEvents();
  EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "[UnstartMeetingWidget::updateUnstartList"));
}

}  // namespace
}  // namespace meeting_ui_test

#include "zuv_unstart_meeting_widget_unittest.moc"
