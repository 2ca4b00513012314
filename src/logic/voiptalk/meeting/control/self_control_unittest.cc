// The own microphone and camera against a scripted meeting service: what
// the control requests and acknowledgements carry, asking first and rolling
// back, and the check every 5 s.

#include "logic/voiptalk/meeting/control/self_control.h"

#include <string>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/control/control_test_util.h"

namespace meeting {
namespace {

using test::FakeControlHost;
using test::kPresenterVid;
using test::kSelfVid;

constexpr uint8_t kVoice = 0;
constexpr uint8_t kVideo = 1;

class SelfControlTest : public testing::Test {
 protected:
  SelfControlTest() : control_(&host_) { host_.StartMeeting(kVideo, kPresenterVid, MemberStatus::kInRoom); }

  // The callback of a controlled change; records the code it got.
  SelfControl::ControlCallback Recording() {
    return base::Bind([](std::vector<long long>* out, long long error, const std::string&,
                         const cgi::pb::PVControlResp&) { out->push_back(error); },
                      &callbacks_);
  }

  base::MessageLoop loop_;
  FakeControlHost host_;
  SelfControl control_;
  std::vector<long long> callbacks_;
};

TEST_F(SelfControlTest, RequestAndAcknowledgementCarryTheTypeAndDevicesOfTheTables) {
  enum Kind { kMicRequest, kCameraRequest, kMicAck, kCameraAck };
  struct Case {
    Kind kind;
    uint8_t meeting;
    bool value;  // mute for the microphone, open for the camera
    bool camera_open;
    bool muted;
    uint32_t type;
    uint32_t subtype;
  } cases[] = {
      {kMicRequest, kVideo, true, true, false, 4, 1},
      {kMicRequest, kVideo, true, false, false, 4, 3},
      {kMicRequest, kVideo, false, false, true, 3, 1},
      {kMicRequest, kVoice, true, true, false, 2, 1},
      {kMicRequest, kVoice, true, false, false, 2, 3},
      {kMicRequest, kVoice, false, false, true, 1, 1},
      {kCameraRequest, kVoice, true, false, true, 3, 2},
      {kCameraRequest, kVideo, false, true, false, 4, 2},
      {kCameraRequest, kVideo, false, true, true, 4, 3},
      {kMicAck, kVideo, true, true, false, 4, 1},
      {kMicAck, kVideo, true, false, false, 4, 3},
      {kMicAck, kVideo, false, false, true, 3, 1},
      {kMicAck, kVoice, true, false, false, 2, 1},
      {kMicAck, kVoice, false, false, true, 1, 1},
      {kCameraAck, kVideo, true, false, true, 3, 2},
      {kCameraAck, kVoice, false, true, false, 4, 2},
      {kCameraAck, kVoice, false, true, true, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " meeting " << int(c.meeting) << " value "
                                    << c.value << " camera " << c.camera_open << " muted " << c.muted);
    host_.info->meeting_type = c.meeting;
    host_.camera_open = c.camera_open;
    host_.muted = c.muted;
    host_.controls.clear();
    host_.acks.clear();
    switch (c.kind) {
      case kMicRequest:
        EXPECT_EQ(0, control_.ControlMute(c.value, {}, 0));
        break;
      case kCameraRequest:
        EXPECT_EQ(0, control_.ControlCamara(c.value, {}, 0));
        break;
      case kMicAck:
        control_.ControlAckMute(c.value);
        break;
      case kCameraAck:
        control_.ControlAckCamara(c.value);
        break;
    }
    if (c.kind == kMicRequest || c.kind == kCameraRequest) {
      ASSERT_EQ(1u, host_.controls.size());
      EXPECT_EQ(c.type, host_.controls[0].request.control_type());
      EXPECT_EQ(c.subtype, host_.controls[0].request.subtype());
    } else {
      ASSERT_EQ(1u, host_.acks.size());
      EXPECT_EQ(c.type, host_.acks[0].control_type());
      EXPECT_EQ(c.subtype, host_.acks[0].subtype());
      EXPECT_EQ(test::kGroupId, host_.acks[0].groupid());
    }
  }
}

TEST_F(SelfControlTest, RequestNamesOnlyThisMemberAndCarriesSceneOnlyWhenSet) {
  control_.ControlMute(true, {}, 0);
  control_.ControlCamara(true, {}, 12);
  ASSERT_EQ(2u, host_.controls.size());
  const cgi::pb::PVControlReq& plain = host_.controls[0].request;
  EXPECT_FALSE(plain.has_scene());
  EXPECT_FALSE(plain.has_meeting_status());
  EXPECT_FALSE(plain.has_control_type_shadow());
  ASSERT_EQ(1, plain.control_vids_size());
  EXPECT_EQ(kSelfVid, plain.control_vids(0));
  EXPECT_EQ(test::kGroupId, plain.groupid());
  EXPECT_EQ(kPresenterVid, plain.presenter_vid());
  EXPECT_EQ(2u, plain.identity());
  EXPECT_EQ(12, host_.controls[1].request.scene());

  host_.info->conference.set_presenter_vid(kSelfVid);
  control_.ControlMute(false, {}, 0);
  EXPECT_EQ(1u, host_.controls[2].request.identity());

  host_.EndRoom();
  EXPECT_EQ(-1, control_.ControlMute(true, {}, 0));
  EXPECT_EQ(-1, control_.ControlCamara(true, {}, 0));
  control_.ControlAckMute(true);
  EXPECT_EQ(3u, host_.controls.size());
  EXPECT_TRUE(host_.acks.empty());
}

TEST_F(SelfControlTest, WithoutADeviceTheOwnDeviceStaysOffAndTheListenersAreTold) {
  for (uint8_t meeting : {kVoice, kVideo}) {
    host_.info->meeting_type = meeting;
    host_.microphones.clear();
    host_.acks.clear();
    host_.device_events.clear();
    host_.device_ops.clear();
    EXPECT_EQ(0, control_.SetMuteWithAck(false));
    EXPECT_EQ((std::vector<std::string>{"mic:0:0"}), host_.device_events);
    EXPECT_EQ((std::vector<std::string>{"mute:1"}), host_.device_ops);
    ASSERT_EQ(1u, host_.acks.size());
    EXPECT_EQ(meeting == kVideo ? 4u : 2u, host_.acks[0].control_type());
    EXPECT_EQ(meeting == kVideo ? 3u : 1u, host_.acks[0].subtype()) << "the camera is closed as well";
  }
  host_.cameras.clear();
  host_.acks.clear();
  host_.device_ops.clear();
  host_.device_events.clear();
  control_.SetCamaraWithAck(true);
  EXPECT_EQ((std::vector<std::string>{"camera:0:0"}), host_.device_events);
  EXPECT_EQ((std::vector<std::string>{"camera:off"}), host_.device_ops);
  ASSERT_EQ(1u, host_.acks.size());
  EXPECT_EQ(4u, host_.acks[0].control_type());

  // The controlled forms send nothing and call nobody back.
  host_.controls.clear();
  EXPECT_EQ(-1, control_.ControlSetMuteWithAck(false, true, Recording(), 0));
  EXPECT_EQ(-1, control_.ControlSetCamaraWithAck(true, false, Recording(), 0));
  EXPECT_TRUE(host_.controls.empty());
  EXPECT_TRUE(callbacks_.empty());
}

TEST_F(SelfControlTest, AskingFirstAppliesOnlyWhatTheServerAllows) {
  struct Case {
    bool first_control;
    long long error;
    uint32_t result_type;
    std::vector<std::string> ops;  // device operations in order
    std::vector<uint32_t> ack_types;
  } cases[] = {
      // Asked first: nothing changes before the answer.
      {true, 0, 1, {"mute:0"}, {3}},
      {true, 0, 0, {}, {}},
      {true, 5, 1, {}, {}},
      // Applied at once: acknowledged, or rolled back and the old state told.
      {false, 0, 1, {"mute:0"}, {3}},
      {false, 0, 0, {"mute:0", "mute:1"}, {4}},
      {false, -1, 0, {"mute:0", "mute:1"}, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << c.first_control << " error " << c.error
                                    << " result " << c.result_type);
    host_.muted = true;
    host_.device_ops.clear();
    host_.acks.clear();
    callbacks_.clear();
    const size_t sent = host_.controls.size();
    EXPECT_EQ(0, control_.ControlSetMuteWithAck(false, c.first_control, Recording(), 0));
    ASSERT_EQ(sent + 1, host_.controls.size());
    EXPECT_EQ(3u, host_.controls.back().request.control_type());
    host_.AnswerControl(c.error, c.result_type);
    EXPECT_EQ(c.ops, host_.device_ops);
    std::vector<uint32_t> acks;
    for (const auto& ack : host_.acks)
      acks.push_back(ack.control_type());
    EXPECT_EQ(c.ack_types, acks);
    EXPECT_EQ((std::vector<long long>{c.error}), callbacks_);
  }
}

TEST_F(SelfControlTest, CameraChangeAppliedAtOnceIsRolledBackWhenRefused) {
  host_.muted = false;
  EXPECT_EQ(0, control_.ControlSetCamaraWithAck(true, false, Recording(), 0));
  EXPECT_EQ((std::vector<std::string>{"camera:on"}), host_.device_ops);
  host_.AnswerControl(0, 4);  // members may not open the camera
  EXPECT_EQ((std::vector<std::string>{"camera:on", "camera:off"}), host_.device_ops);
  ASSERT_EQ(1u, host_.acks.size());
  EXPECT_EQ(4u, host_.acks[0].control_type());
  EXPECT_EQ(2u, host_.acks[0].subtype());
  EXPECT_EQ((std::vector<long long>{0}), callbacks_);
}

TEST_F(SelfControlTest, AReplyAfterTheControlIsGoneIsDropped) {
  auto control = std::make_unique<SelfControl>(&host_);
  control->ControlSetMuteWithAck(false, true, Recording(), 0);
  control.reset();
  host_.AnswerControl(0, 1);
  EXPECT_TRUE(host_.device_ops.empty());
  EXPECT_TRUE(callbacks_.empty());
}

class SelfStatusCheckTest : public SelfControlTest {
 protected:
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
};

TEST_F(SelfStatusCheckTest, EveryFiveSecondsTheLocalStateWinsWhereTheServerDiffers) {
  control_.StartCheckSelfStatus();
  host_.muted = false;
  host_.server_muted = true;
  host_.camera_open = true;
  host_.server_camera_open = false;
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(4999));
  EXPECT_TRUE(host_.acks.empty());
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
  ASSERT_EQ(2u, host_.acks.size());
  EXPECT_EQ(3u, host_.acks[0].control_type()) << "the camera first";
  EXPECT_EQ(2u, host_.acks[0].subtype());
  EXPECT_EQ(3u, host_.acks[1].control_type());
  EXPECT_EQ(1u, host_.acks[1].subtype());

  // In step: nothing is sent, but the check goes on.
  host_.server_muted = false;
  host_.server_camera_open = true;
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(5));
  EXPECT_EQ(2u, host_.acks.size());
  EXPECT_TRUE(control_.IsCheckingSelfStatus());

  // A voice meeting compares the microphone only.
  host_.info->meeting_type = kVoice;
  host_.server_camera_open = false;
  host_.server_muted = true;
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(5));
  ASSERT_EQ(3u, host_.acks.size());
  EXPECT_EQ(1u, host_.acks[2].control_type());

  control_.StopCheckSelfStatus();
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(20));
  EXPECT_EQ(3u, host_.acks.size());
}

TEST_F(SelfStatusCheckTest, AWaitingMemberIsOnlyLogged) {
  host_.info->members.clear();
  host_.StartMeeting(kVideo, kPresenterVid, MemberStatus::kWaiting);
  host_.muted = false;
  ScopedLogCapture log;
  control_.CheckSelfStatus();
  EXPECT_TRUE(host_.acks.empty());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                           "[MeetingService::CheckSelfStatus] self status. vid: 7001 status: 1"));
  EXPECT_TRUE(control_.IsCheckingSelfStatus());
  // Without a room nothing is compared, and the check stays armed.
  host_.EndRoom();
  control_.CheckSelfStatus();
  EXPECT_TRUE(host_.acks.empty());
  EXPECT_TRUE(control_.IsCheckingSelfStatus());
}

}  // namespace
}  // namespace meeting
