// The host control handler in the real meeting window: control messages
// go into the registry's meeting service as the meeting message sync hands
// them over; what the member sees (notices, boxes the test answers), the
// control requests the stand-in CGI server decoded and the service's own
// device operations (its log) are checked.

#include "ui/pv_control/pv_control_handler.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/base/toast_widget2.h"
#include "ui/main_controller/main_controller.h"
#include "ui/pv_control/panels_test_util.h"

namespace meeting_ui_test {
namespace {

using meeting::MemberStatus;
using zuv::PvControlHandler;

TEST(PvControlHandlerToastTest, TheNoticeFollowsTheMessageAndTheMembersState) {
  struct Case {
    uint32_t type;
    uint32_t subtype;
    uint32_t ability;
    bool muted;
    bool camera;
    const char* toast;
  } const cases[] = {
      {1, 1, 0, true, false, "The host has turned on your mic."},
      {1, 1, 1, true, false, ""},
      {2, 1, 1, false, false, "The host has turned off your mic."},
      {2, 1, 0, false, false, ""},
      {3, 1, 0, true, false, "The host has turned on your mic."},
      {3, 2, 0, true, false, ""},
      // Closing: the camera bit of the flag counts, even for the microphone.
      {4, 1, 2, false, false, "The host has turned off your mic."},
      {4, 1, 1, false, false, ""},
      {4, 1, 2, true, false, ""},
      {4, 2, 2, true, true, "The host has disabled video for you"},
      {4, 2, 2, false, false, ""},
      {4, 3, 2, false, false, "The host has disabled video for you"},
      {4, 3, 2, true, true, "The host has disabled video for you"},
      {4, 3, 2, true, false, ""},
      {4, 0, 2, false, true, ""},
      {13, 1, 0, true, false, "The host has rejected your request to enable mic."},
      {13, 3, 0, true, false, "The host has rejected your request to enable mic and camera."},
      {13, 2, 0, true, false, "The host has rejected your request to enable camera"},
      {13, 0, 0, true, false, "The host has rejected your request to enable camera"},
      {7, 1, 2, false, true, ""},
  };
  for (const Case& c : cases) {
    meeting::cgi::pb::PVControlMsg message;
    message.set_control_type(c.type);
    message.set_subtype(c.subtype);
    EXPECT_EQ(QString::fromUtf8(c.toast), PvControlHandler::toastTextFor(message, c.ability, c.muted, c.camera))
        << c.type << "/" << c.subtype << " ability " << c.ability << " muted " << c.muted << " camera " << c.camera;
  }
}

class PvControlHandlerTest : public PanelsInWindowTest {
 protected:
  // A member (not the host) in a meeting Ada hosts.
  void OpenAsMember(bool video, uint32_t ability, bool muted, bool camera) {
    Meeting meeting;
    meeting.video = video;
    meeting.self.stage = ability;
    meeting.self.muted = muted;
    meeting.self.camera = camera;
    MemberFields ada;
    ada.vid = kAda;
    ada.stage = 2;
    meeting.others.push_back(ada);
    Open(meeting);
  }
  // Runs the deferred boxes.
  void Settle() { PumpUntil([] { return false; }, 200); }
};

TEST_F(PvControlHandlerTest, TheWindowMakesTheHandlerForItsController) {
  OpenAsMember(true, 2, true, false);
  ASSERT_TRUE(window()->controller()->pvControlHandler());
  EXPECT_TRUE(dynamic_cast<PvControlHandler*>(window()->controller()->pvControlHandler()));
}

// Closing controls of the presenter act at once, with the notice the
// member's state calls for.
TEST_F(PvControlHandlerTest, ClosingControlsActAtOnce) {
  struct Case {
    bool video;
    uint32_t ability;
    bool muted;
    bool camera;
    uint32_t type;
    uint32_t subtype;
    const char* notice;
    int mutes;
    int camera_offs;
  } const cases[] = {
      {false, 1, false, false, 2, 1, "The host has turned off your mic.", 1, 0},
      // Not on the stage in a voice meeting: nothing to close.
      {false, 0, false, false, 2, 1, "", 0, 0},
      {true, 2, false, true, 4, 3, "The host has disabled video for you", 1, 1},
      {true, 2, true, true, 4, 2, "The host has disabled video for you", 0, 1},
      {true, 2, false, false, 4, 1, "The host has turned off your mic.", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.subtype << " ability " << c.ability);
    MarkLog();
    OpenAsMember(c.video, c.ability, c.muted, c.camera);
    DeliverControl(c.type, c.subtype, 10);
    Settle();
    std::vector<std::string> expected;
    if (*c.notice)
      expected.push_back(c.notice);
    EXPECT_EQ(expected, Notices());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(c.mutes, DeviceCalls("StartupMute"));
    EXPECT_EQ(c.camera_offs, DeviceCalls("ShutdownCamera"));
    EXPECT_EQ(0, DeviceCalls("ShutdownMute"));
    EXPECT_EQ(0, DeviceCalls("StartupCamera"));
    delete window();
  }
  // Closing never asks the server first.
  EXPECT_TRUE(ControlRequests().empty());
}

TEST_F(PvControlHandlerTest, OpeningTheMicrophoneAsksTheUserFirst) {
  OpenAsMember(false, 0, true, false);
  // "Don't enable": nothing changes, nothing is sent.
  DeliverControl(1, 1, 10);
  Settle();
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("The host invites you to enable mic.", boxes_[0].title);
  EXPECT_EQ("Enable now", boxes_[0].ok);
  EXPECT_EQ("Don't enable", boxes_[0].cancel);
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(0, DeviceCalls("ShutdownMute"));
  EXPECT_TRUE(ControlRequests().empty());

  // "Enable now": off the stage, the member asks the server (scene 1) and
  // opens the microphone on its consent.
  answers_.push_back(1);
  DeliverControl(3, 1, 11);
  Settle();
  ASSERT_EQ(2u, boxes_.size());
  EXPECT_EQ("The host has approved your request to enable mic.", boxes_[1].title);
  ASSERT_TRUE(WaitForControlRequests(1));
  const meeting::cgi::pb::PVControlReq request = ControlRequests()[0];
  EXPECT_EQ(3u, request.control_type());
  EXPECT_EQ(1u, request.subtype());
  EXPECT_EQ(1, request.scene());
  EXPECT_EQ(0u, request.control_type_shadow());
  ASSERT_EQ(1, request.control_vids_size());
  EXPECT_EQ(kSelfVid, request.control_vids(0));
  EXPECT_EQ(kGroup, request.groupid());
  ASSERT_TRUE(PumpUntil([this] { return DeviceCalls("ShutdownMute") == 1; })) << "the microphone stays closed";
  EXPECT_EQ(0, DeviceCalls("StartupCamera"));
  EXPECT_TRUE(Notices().empty());
}

TEST_F(PvControlHandlerTest, AFailedRequestLeavesTheMicrophoneClosed) {
  // The server's answer: the speakers are at their limit.
  ASSERT_TRUE(cgi_server_.AddFaults(kControlCgi, R"([{"rsp_code": -1}])")) << cgi_server_.last_error();
  OpenAsMember(false, 0, true, false);
  answers_.push_back(1);
  DeliverControl(1, 1, 10);
  ASSERT_TRUE(PumpUntil([this] { return log_.Contains(logging::LOG_ERROR, "operator() errCode: "); }));
  Settle();
  EXPECT_EQ(1u, boxes_.size());
  EXPECT_EQ(0, DeviceCalls("ShutdownMute"));
}

TEST_F(PvControlHandlerTest, CameraInvitationsByScene) {
  // On the stage with the camera off.
  OpenAsMember(true, 2, true, false);
  DeliverControl(3, 2, 12);
  Settle();
  EXPECT_TRUE(boxes_.empty()) << "scene 12 asks nothing";
  DeliverControl(3, 2, 11);
  Settle();
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("The host has approved your request to enable camera.", boxes_[0].title);
  EXPECT_EQ(0, DeviceCalls("StartupCamera")) << "\"Don't enable\" leaves the camera off";
  answers_.push_back(1);
  DeliverControl(3, 3, 11);
  Settle();
  ASSERT_EQ(2u, boxes_.size());
  EXPECT_EQ("The host has approved your request to enable mic and camera. Enable now?", boxes_[1].title);
  // On the stage: at once, without a request.
  EXPECT_EQ(1, DeviceCalls("ShutdownMute"));
  EXPECT_EQ(1, DeviceCalls("StartupCamera"));
  answers_.push_back(1);
  DeliverControl(3, 2, 10);
  Settle();
  ASSERT_EQ(3u, boxes_.size());
  EXPECT_EQ("The host invites you to enable camera.", boxes_[2].title);
  EXPECT_EQ(2, DeviceCalls("StartupCamera"));
  EXPECT_TRUE(ControlRequests().empty());
  EXPECT_TRUE(Notices().empty());
}

TEST_F(PvControlHandlerTest, WithTheCameraOnOnlyTheMicrophoneIsAskedFor) {
  OpenAsMember(true, 2, true, true);
  DeliverControl(3, 2, 10);
  Settle();
  EXPECT_TRUE(boxes_.empty()) << "the camera is on already";
  answers_.push_back(1);
  DeliverControl(3, 3, 10);
  Settle();
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("The host invites you to enable mic.", boxes_[0].title);
  EXPECT_EQ(1, DeviceCalls("ShutdownMute"));
  EXPECT_EQ(0, DeviceCalls("StartupCamera"));
  EXPECT_TRUE(Notices().empty());
}

TEST_F(PvControlHandlerTest, ARejectionOnlyTellsTheMember) {
  OpenAsMember(true, 0, true, false);
  DeliverControl(13, 2, 0);
  Settle();
  EXPECT_EQ(std::vector<std::string>{"The host has rejected your request to enable camera"}, Notices());
  EXPECT_EQ(QStringLiteral("The host has rejected your request to enable camera"),
            zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_BOTTOM)->text());
  EXPECT_EQ(0, DeviceCalls("ShutdownMute") + DeviceCalls("StartupMute") + DeviceCalls("StartupCamera") +
                   DeviceCalls("ShutdownCamera"));
}

// Only the presenter's controls of this meeting reach a member's devices.
TEST_F(PvControlHandlerTest, ControlsNotFromThePresenterAreIgnored) {
  OpenAsMember(false, 1, false, false);
  DeliverControl(2, 1, 10, kBo);
  DeliverControl(1, 1, 10, kBo);
  DeliverControl(2, 1, 10, kAda, "group-other");
  Settle();
  EXPECT_TRUE(Notices().empty());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(0, DeviceCalls("StartupMute"));
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "not the presenter's control of this meeting, sender 3000"));
  // The presenter's own control is carried out.
  DeliverControl(2, 1, 10);
  Settle();
  EXPECT_EQ(std::vector<std::string>{"The host has turned off your mic."}, Notices());
}

TEST_F(PvControlHandlerTest, TheHostsWindowLeavesControlsToTheService) {
  Meeting meeting;
  meeting.presenter = kSelfVid;
  meeting.self.stage = 1;
  meeting.self.muted = false;
  Open(meeting);
  DeliverControl(2, 1, 10, kSelfVid);
  Settle();
  EXPECT_TRUE(Notices().empty());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(ControlRequests().empty());
}

}  // namespace
}  // namespace meeting_ui_test
