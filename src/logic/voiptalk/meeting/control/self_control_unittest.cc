// The own microphone and camera changes that ask the server first, against
// a scripted meeting service: what the control requests carry, asking first
// and rolling back.

#include "logic/voiptalk/meeting/control/self_control.h"

#include <string>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/control/control_test_util.h"

namespace meeting {
namespace {

using test::FakeControlHost;
using test::kPresenterVid;
using test::kSelfVid;

constexpr uint8_t kSelfControlVoice = 0;
constexpr uint8_t kSelfControlVideo = 1;

class SelfControlTest : public testing::Test {
 protected:
  SelfControlTest() : control_(&host_) { host_.StartMeeting(kSelfControlVideo, kPresenterVid, MemberStatus::kInRoom); }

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

TEST_F(SelfControlTest, RequestsCarryTheTypeAndDevicesOfTheTable) {
  struct Case {
    bool camera;  // else the microphone
    uint8_t meeting;
    bool value;  // mute for the microphone, open for the camera
    bool camera_open;
    bool muted;
    uint32_t type;
    uint32_t subtype;
  } cases[] = {
      {false, kSelfControlVideo, true, true, false, 4, 1},
      {false, kSelfControlVideo, true, false, false, 4, 3},
      {false, kSelfControlVideo, false, false, true, 3, 1},
      {false, kSelfControlVoice, true, true, false, 2, 1},
      {false, kSelfControlVoice, true, false, false, 2, 3},
      {false, kSelfControlVoice, false, false, true, 1, 1},
      {true, kSelfControlVoice, true, false, true, 3, 2},
      {true, kSelfControlVideo, true, false, false, 3, 2},
      {true, kSelfControlVideo, false, true, false, 4, 2},
      {true, kSelfControlVoice, false, true, true, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "camera " << c.camera << " meeting " << int(c.meeting) << " value "
                                    << c.value << " camera open " << c.camera_open << " muted " << c.muted);
    host_.info->meeting_type = c.meeting;
    host_.camera_open = c.camera_open;
    host_.muted = c.muted;
    host_.controls.clear();
    EXPECT_EQ(0, c.camera ? control_.ControlCamara(c.value, {}, 0) : control_.ControlMute(c.value, {}, 0));
    ASSERT_EQ(1u, host_.controls.size());
    EXPECT_EQ(c.type, host_.controls[0].request.control_type());
    EXPECT_EQ(c.subtype, host_.controls[0].request.subtype());
  }
  EXPECT_TRUE(host_.device_ops.empty()) << "a request alone changes nothing";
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
  EXPECT_EQ(3u, host_.controls.size());
}

TEST_F(SelfControlTest, WithoutADeviceNothingIsAskedAndTheDeviceStaysOff) {
  host_.microphones.clear();
  host_.cameras.clear();
  EXPECT_EQ(-1, control_.ControlSetMuteWithAck(false, true, Recording(), 0));
  EXPECT_EQ(-1, control_.ControlSetCamaraWithAck(true, false, Recording(), 0));
  // The acknowledged setters keep the devices off and tell the listeners.
  EXPECT_EQ((std::vector<std::string>{"SetMuteWithAck:0", "SetCamaraWithAck:1"}), host_.device_ops);
  EXPECT_TRUE(host_.controls.empty());
  EXPECT_TRUE(callbacks_.empty());

  // Without a room, muting has nothing to ask about either.
  host_.device_ops.clear();
  host_.EndRoom();
  EXPECT_EQ(-1, control_.ControlSetMuteWithAck(true, false, Recording(), 0));
  EXPECT_EQ(-1, control_.ControlSetCamaraWithAck(false, false, Recording(), 0));
  // Asking first finds no room to ask about: nothing is sent, no answer comes.
  EXPECT_EQ(0, control_.ControlSetMuteWithAck(true, true, Recording(), 0));
  EXPECT_EQ(0, control_.ControlSetCamaraWithAck(false, true, Recording(), 0));
  EXPECT_TRUE(host_.device_ops.empty());
  EXPECT_TRUE(host_.controls.empty());
  EXPECT_TRUE(callbacks_.empty());
  EXPECT_EQ(0, control_.DeviceOpSetCamara(true));
}

TEST_F(SelfControlTest, AskingFirstAppliesOnlyWhatTheServerAllows) {
  struct Case {
    bool first_control;
    long long error;
    uint32_t result_type;
    std::vector<std::string> ops;  // in order
  } cases[] = {
      // Asked first: nothing changes before the answer.
      {true, 0, 1, {"SetMuteWithAck:0"}},
      {true, 0, 0, {}},
      {true, 5, 1, {}},
      // Applied at once: acknowledged, or rolled back with the old state told.
      {false, 0, 1, {"mute:0", "ControlAckMute:0"}},
      {false, 0, 0, {"mute:0", "SetMuteWithAck:1"}},
      {false, -1, 0, {"mute:0", "SetMuteWithAck:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << c.first_control << " error " << c.error
                                    << " result " << c.result_type);
    host_.muted = true;
    host_.device_ops.clear();
    callbacks_.clear();
    const size_t sent = host_.controls.size();
    EXPECT_EQ(0, control_.ControlSetMuteWithAck(false, c.first_control, Recording(), 0));
    ASSERT_EQ(sent + 1, host_.controls.size());
    EXPECT_EQ(3u, host_.controls.back().request.control_type());
    host_.AnswerControl(c.error, c.result_type);
    EXPECT_EQ(c.ops, host_.device_ops);
    EXPECT_EQ((std::vector<long long>{c.error}), callbacks_);
  }
}

TEST_F(SelfControlTest, CameraChangeAppliedAtOnceIsRolledBackWhenRefused) {
  host_.muted = false;
  EXPECT_EQ(0, control_.ControlSetCamaraWithAck(true, false, Recording(), 0));
  EXPECT_EQ((std::vector<std::string>{"camera:on"}), host_.device_ops);
  host_.AnswerControl(0, 4);  // members may not open the camera
  EXPECT_EQ((std::vector<std::string>{"camera:on", "SetCamaraWithAck:0"}), host_.device_ops);
  EXPECT_EQ((std::vector<long long>{0}), callbacks_);

  host_.device_ops.clear();
  EXPECT_EQ(0, control_.ControlSetCamaraWithAck(false, true, Recording(), 0));
  EXPECT_TRUE(host_.device_ops.empty());
  host_.AnswerControl(0, 1);
  EXPECT_EQ((std::vector<std::string>{"SetCamaraWithAck:0"}), host_.device_ops);
}

TEST_F(SelfControlTest, AReplyAfterTheControlIsGoneIsDropped) {
  auto control = std::make_unique<SelfControl>(&host_);
  control->ControlSetMuteWithAck(false, true, Recording(), 0);
  control.reset();
  host_.AnswerControl(0, 1);
  EXPECT_TRUE(host_.device_ops.empty());
  EXPECT_TRUE(callbacks_.empty());
}

}  // namespace
}  // namespace meeting
