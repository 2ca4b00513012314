// The toolbar over the registry's meeting service: its buttons and texts,
// when they are enabled, the device clicks without devices, and how PV
// control refusals are explained.

#include "ui/toolbar/zuv_toolbar_widget.h"

#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QSignalSpy>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "ui/base/toast_widget2.h"
#include "ui/base/zuv_css_class.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/test/ui_test_util.h"
#include "ui/toolbar/zuv_invite_popup_menu.h"
#include "ui/toolbar/zuv_ui_utils.h"
#include "ui/widgets/toolbar_button.h"

namespace meeting_ui_test {
namespace {

using meeting::MemberStatus;
using zuv::UiUtils;
using zuv::ZuvToolBarWidget;

// Must differ from the fixture's own id, or the host's events would pass for the user's.
constexpr uint64_t kHost = 2000;

// Each test calls Make() for a controller and toolbar over the fixture's live record. Message
// boxes are replaced by a hook that notes their text and answers at once, so no test waits for a
// user.
class ToolBarTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    UiUtils::setMessageBoxHookForTesting([this](const UiUtils::Box& box) {
      // A box without a cancel text is noted by its title alone; one with a choice gets both
      // captions added, as in "... mic and camera. [Disable|Not now]".
      boxes_.push_back(box.title.toStdString() + (box.cancel.isEmpty() ? "" : " [" + box.ok.toStdString() + "|" + box.cancel.toStdString() + "]"));
      return box_result_;
    });
  }
  void TearDown() override {
    // The toolbar goes before the fixture's controller so that it can still deregister, and the
    // hook is cleared because it captures this fixture.
    toolbar_.reset();
    controller_.reset();
    UiUtils::setMessageBoxHookForTesting(nullptr);
  }

  // The user and the host in a meeting of |type| (1 video); |self_in| puts
  // the user's own member into the record.
  ZuvToolBarWidget* Make(uint8_t type, uint64_t presenter = kHost, bool self_in = true,
                         MemberStatus host_status = MemberStatus::kInRoom) {
    // The record has to be complete before the objects are made: the toolbar's constructor reads
    // the own member, the device states and the meeting type from it.
    auto record = live();
    record->members.clear();
    if (self_in)
      record->members[kSelfVid] = MakeMember(kSelfVid, MemberStatus::kInRoom);
    record->members[kHost] = MakeMember(kHost, host_status);
    record->meeting_type = type;
    record->conference.set_presenter_vid(presenter);
    // A second Make() destroys the earlier toolbar, so pointers returned before, and the buttons
    // found in it, are no longer valid.
    toolbar_.reset();
    controller_ = std::make_shared<zuv::MainController>(record);
    toolbar_ = std::make_unique<ZuvToolBarWidget>(controller_, nullptr);
    return toolbar_.get();
  }
  // Looks among the children by object name, since findButton() knows only four of the eight.
  ToolBarButton* Button(const char* name) { return toolbar_->findChild<ToolBarButton*>(name); }

  std::shared_ptr<zuv::MainController> controller_;
  std::unique_ptr<ZuvToolBarWidget> toolbar_;
  std::vector<std::string> boxes_;
  // With 0 the presenter's box counts as not confirmed, so the member manager is not opened.
  int box_result_ = 0;
  ScopedLogCapture log_;
};

TEST_F(ToolBarTest, HoldsEightButtonsAndNamesFourOfThem) {
  ZuvToolBarWidget* toolbar = Make(1);
  const char* names[] = {"voice_button", "video_button", "share_screen_button", "share_docs_button",
                         "invite_button", "manage_button", "more_button", "exit_button"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ToolBarButton* button = Button(name);
    ASSERT_TRUE(button);
    // Holds just after creation; changeExitButton() can later give the two different texts.
    EXPECT_EQ(button->text(), button->toolTip());
    EXPECT_TRUE(button->property("css-class").toStringList().contains("toolbar-button"));
  }
  // The false rows cover buttons that exist but are not offered, a name with the wrong case, and
  // an empty name.
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"manage_button", true}, {"more_button", true},  {"invite_button", true},
               {"exit_button", true},   {"voice_button", false}, {"video_button", false},
               {"share_screen_button", false}, {"Manage_button", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.found ? static_cast<QWidget*>(Button(c.name)) : nullptr, toolbar->findButton(c.name));
  }
  EXPECT_EQ("End", Button("exit_button")->text());
  EXPECT_EQ("Screen Sharing", Button("share_screen_button")->text());
  EXPECT_EQ("Doc presentation", Button("share_docs_button")->text());
}

TEST_F(ToolBarTest, DeviceButtonsShowTheDevicesState) {
  ZuvToolBarWidget* toolbar = Make(1);
  // No room: muted and camera closed.
  EXPECT_EQ("Unmute", Button("voice_button")->text());
  // The class is checked next to the caption because the click handlers decide by the class.
  EXPECT_TRUE(zuv::hasOffStateCssClass(Button("voice_button")));
  EXPECT_EQ("Enable Camera", Button("video_button")->text());
  toolbar->setVoiceButtonOpen(true);
  EXPECT_EQ("Mute", Button("voice_button")->text());
  EXPECT_EQ("Mute", Button("voice_button")->toolTip());
  EXPECT_FALSE(zuv::hasOffStateCssClass(Button("voice_button")));
  // Events of the own member move the buttons; another member's do not.
  auto self = live()->members[kSelfVid];
  // The own camera is opened first, so that the host's "closed" event that follows would show if
  // it were wrongly applied.
  toolbar->OnCameraChanged(self, true);
  EXPECT_EQ("Disable Camera", Button("video_button")->text());
  toolbar->OnCameraChanged(live()->members[kHost], false);
  EXPECT_EQ("Disable Camera", Button("video_button")->text());
  // Muted true must give "Unmute": the event's flag is the opposite of the open state that the
  // button shows.
  toolbar->OnMuteChanged(self, true);
  EXPECT_EQ("Unmute", Button("voice_button")->text());
}

TEST_F(ToolBarTest, AVoiceMeetingHasNoCameraButton) {
  Make(0);
  // isVisible() is true only when the parents are shown as well. Without this the voice check
  // would pass for any button, and the video check below would fail.
  toolbar_->show();
  EXPECT_FALSE(Button("video_button")->isVisible());
  Make(1);
  toolbar_->show();
  EXPECT_TRUE(Button("video_button")->isVisible());
  EXPECT_TRUE(Button("video_button")->extBtnVisible());
}

TEST_F(ToolBarTest, ButtonsWaitForTheOwnMembersInformation) {
  ZuvToolBarWidget* toolbar = Make(1, kHost, /*self_in=*/false);
  // Exit is the exception to the waiting, so it is checked before any member event arrives.
  EXPECT_TRUE(Button("exit_button")->isEnabled());
  EXPECT_FALSE(Button("voice_button")->isEnabled());
  EXPECT_FALSE(Button("manage_button")->isEnabled());
  meeting::LumoraMemberInfo info;
  // Information about the host must not unlock anything, although the host is a member of the
  // record.
  toolbar->OnLumoraMemberInfoChanged(live()->members[kHost], info);
  EXPECT_FALSE(Button("voice_button")->isEnabled());
  // This member object is new and was not put into the record, which shows that the match goes by
  // id.
  toolbar->OnLumoraMemberInfoChanged(MakeMember(kSelfVid, MemberStatus::kInRoom), info);
  // Takes buttons from both the left and the middle layout, as each layout is enabled by a pass of
  // its own.
  for (const char* name : {"voice_button", "video_button", "share_docs_button", "manage_button", "more_button"})
    EXPECT_TRUE(Button(name)->isEnabled()) << name;
  // With the own member known at creation, all start enabled.
  Make(1);
  EXPECT_TRUE(Button("invite_button")->isEnabled());
}

TEST_F(ToolBarTest, TheManageButtonTextChangesButTheListTitleStaysParticipant) {
  ZuvToolBarWidget* toolbar = Make(1);
  QSignalSpy spy(toolbar, &ZuvToolBarWidget::presenterTransfered);
  // Uses a text that differs from the fixed title, so that the button's caption and the signal's
  // argument cannot be confused.
  toolbar->changeManageMemberButton("Participants");
  EXPECT_EQ("Participants", Button("manage_button")->text());
  EXPECT_EQ("Participants", Button("manage_button")->toolTip());
  ASSERT_EQ(1, spy.count());
  EXPECT_EQ("Participant", spy.at(0).at(0).toString());
  toolbar->changeExitButton("Exit", "Quit meeting");
  EXPECT_EQ("Exit", Button("exit_button")->text());
  EXPECT_EQ("Quit meeting", Button("exit_button")->toolTip());
  QSignalSpy quit(toolbar, &ZuvToolBarWidget::quitMeetingButtonClicked);
  // Emitting the signal runs the connected slot directly, with no mouse event and regardless of
  // whether the button is enabled.
  emit Button("exit_button")->clicked();
  EXPECT_EQ(1, quit.count());
}

TEST_F(ToolBarTest, OpeningADeviceThatIsNotThereShowsWhyAndAsksNothing) {
  Make(1);
  // The registry's room has neither microphone nor camera.
  ASSERT_TRUE(service()->GetAudioRecordDeviceList().empty());
  ASSERT_TRUE(service()->GetCameraList().empty());
  // After Make() both buttons are in the off state, so these clicks ask to open and stop at the
  // device check.
  emit Button("voice_button")->clicked();
  zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER);
  ASSERT_TRUE(toast);
  EXPECT_EQ("Unable to play audio. Microphone not detected.", toast->text());
  emit Button("video_button")->clicked();
  // The pointer from the first toast is reused: the second message is expected in the same toast
  // at the centre position.
  EXPECT_EQ("Unable to open video. Camera not detected.", toast->text());
  // The service logs a warning line for a request, so a missing line shows that the click ended
  // before the service was asked.
  EXPECT_FALSE(log_.Contains(logging::LOG_WARNING, "ControlSetMuteWithAck"));
  EXPECT_FALSE(log_.Contains(logging::LOG_WARNING, "ControlSetCamaraWithAck"));
  // Closing a device always asks, device or not.
  toolbar_->setVoiceButtonOpen(true);
  // The setter has just removed the off-state class, so this click means close and passes the
  // empty device list; is_mute:1 in the log confirms the direction.
  emit Button("voice_button")->clicked();
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "ControlSetMuteWithAck， is_mute:1"));
}

TEST_F(ToolBarTest, RefusalsAreExplainedByTheTable) {
  const std::string kLimitHost = "Number of speaking members reaches the limit. Disable a member's mic.";
  const std::string kLimitAsked =
      "Number of speaking members reaches the limit. A request for speaking has been submitted to the host.";
  const std::string kLimitNoHost =
      "The number of members with mic turned on has reached the limit. Unable to turn on the mic.";
  const std::string kVideoHost =
      "Number of speaking members reaches the limit. Disable a member's mic and camera. [Disable|Not now]";
  const std::string kMicBlocked =
      "Members are blocked from enabling microphone. A request for speaking has been submitted to the host.";
  const std::string kCameraBlocked =
      "Members are blocked from enabling camera. A request for speaking has been submitted to the host.";
  // One row is one answer in one situation: type 0 is a voice meeting and 1 a video meeting, and
  // host makes the user the presenter. The numbers in result are the server's result types.
  struct Case {
    const char* what;
    uint8_t type;
    bool host;
    MemberStatus host_status;
    bool camera;  // else the microphone
    uint32_t result;
    const char* message;
    std::string box;  // empty: none
  } cases[] = {
      {"granted", 0, false, MemberStatus::kInRoom, false, 1, "", ""},
      {"granted with text", 0, false, MemberStatus::kInRoom, false, 1, "x", ""},
      {"server text", 0, false, MemberStatus::kInRoom, false, 0, "Ask later", "Ask later"},
      {"voice host", 0, true, MemberStatus::kInRoom, false, 0, "", kLimitHost},
      {"voice member, host in", 0, false, MemberStatus::kInRoom, false, 0, "", kLimitAsked},
      {"voice member, host away", 0, false, MemberStatus::kLeft, false, 0, "", kLimitNoHost},
      {"video mic host", 1, true, MemberStatus::kInRoom, false, 0, "", kVideoHost},
      {"video mic member", 1, false, MemberStatus::kInRoom, false, 0, "", kLimitAsked},
      {"mic blocked", 0, false, MemberStatus::kInRoom, false, 2, "", kMicBlocked},
      {"camera blocked (mic path)", 1, false, MemberStatus::kInRoom, false, 4, "", kCameraBlocked},
      {"unknown", 1, false, MemberStatus::kInRoom, false, 3, "", ""},
      {"camera limit host", 1, true, MemberStatus::kInRoom, true, 0, "", kVideoHost},
      {"camera limit member", 1, false, MemberStatus::kInRoom, true, 0, "", kLimitAsked},
      {"camera blocked", 1, false, MemberStatus::kInRoom, true, 4, "", kCameraBlocked},
      {"camera, mic blocked", 1, false, MemberStatus::kInRoom, true, 2, "", kMicBlocked},
      {"camera granted", 1, false, MemberStatus::kInRoom, true, 1, "", ""},
  };
  // Each row gets a new toolbar. For "voice member, host away", type 0 with the host as presenter
  // but marked as left, result 0 passes the switch, goes to the microphone text and finds no host
  // in the room, which gives kLimitNoHost.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZuvToolBarWidget* toolbar = Make(c.type, c.host ? kSelfVid : kHost, true, c.host_status);
    boxes_.clear();
    meeting::cgi::pb::PVControlResp resp;
    resp.set_result_type(c.result);
    // The message field stays unset for an empty text, so that those rows reach the built-in
    // wording and not the server's.
    if (*c.message)
      resp.set_result_msg(c.message);
    if (c.camera)
      toolbar->handleCameraControlResp(0, std::string(), resp);
    else
      toolbar->handlePvControlResp(resp, true);
    // Comparing the whole list also catches a second box, which a check of the first entry would
    // miss.
    EXPECT_EQ(c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box}, boxes_);
  }
  // A camera answer with an error code shows nothing.
  ZuvToolBarWidget* toolbar = Make(1);
  boxes_.clear();
  meeting::cgi::pb::PVControlResp resp;
  // Result 4 would normally bring up the camera text, so an empty list can only come from the
  // error code being tested first.
  resp.set_result_type(4);
  toolbar->handleCameraControlResp(-1, "no server", resp);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ToolBarTest, LooksLikeAToolbar) {
  // Under the application sheet, on the window's dark bottom.
  QWidget host;
  host.setObjectName("host");
  host.setStyleSheet(ui_test::DarkStyleSheet() + "QWidget#host { background-color:#1a1a1a; }");
  host.setAttribute(Qt::WA_StyledBackground);
  Make(1);
  // Qt now counts the toolbar as a child of host, while the fixture's unique_ptr still owns it;
  // the last line of the test undoes this.
  toolbar_->setParent(&host);
  host.resize(903, 80);
  toolbar_->setGeometry(0, 0, 903, 80);
  host.show();
  ui_test::SaveGrab(&host, "toolbar_video_meeting");
  // Captions are wider than the icons; short ones read whole.
  for (ToolBarButton* button : toolbar_->findChildren<ToolBarButton*>()) {
    auto* caption = button->findChild<QLabel*>("label");
    ASSERT_TRUE(caption);
    // 64 is both the minimum and the maximum width in the toolbar's caption style, so it must
    // change together with that rule.
    EXPECT_EQ(64, caption->width()) << button->objectName().toStdString();
  }
  EXPECT_EQ("Participant", toolbar_->findChild<ToolBarButton*>("manage_button")->findChild<QLabel*>("label")->text());
  // The bar fits the narrowest meeting window.
  EXPECT_LE(toolbar_->minimumSizeHint().width(), 572);
  // Must come before host goes out of scope: host would otherwise delete its child, and the
  // fixture would delete the toolbar a second time.
  toolbar_->setParent(nullptr);
}

}  // namespace
}  // namespace meeting_ui_test
