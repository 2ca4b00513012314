// The meeting service's own microphone and camera over a scripted room:
// the acknowledgement table, devices that are missing, a change applied at
// once and rolled back, the check every 5 s, and the presenter's list of
// applications as the listeners hear of it. The CGI tasks are kept instead
// of being sent.

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_test_util.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/control/stub_voip_interface_test_util.h"
#include "logic/voiptalk/meeting/room/voip_member.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"

namespace meeting {
namespace {

constexpr uint64_t kSelf = 6001;
constexpr uint64_t kPresenter = 6002;
constexpr uint8_t kMeetingServiceControlVoice = 0;
constexpr uint8_t kMeetingServiceControlVideo = 1;

class FakeRoom : public test::StubVoipInterface {
 public:
  bool IsLocalAudioMute() override { return muted; }
  void SetMute(bool mute) override {
    muted = mute;
    ops.push_back(mute ? "mute:1" : "mute:0");
  }
  std::vector<std::string> GetAudioRecordDeviceList() override { return microphones; }
  int StartupCamera() override {
    camera_open = true;
    ops.push_back("camera:on");
    return 0;
  }
  int ShutdownCamera() override {
    camera_open = false;
    ops.push_back("camera:off");
    return 0;
  }
  bool IsLocalOpenCamera() override { return camera_open; }
  std::list<std::string> GetCameraList() override { return std::list<std::string>(cameras.begin(), cameras.end()); }
  bool IsSelfAudioMuteOnServer() override { return server_muted; }
  bool IsSelfCameraOpenOnServer() override { return server_camera_open; }
  int SelectCamera(const std::string& name) override {
    ops.push_back("select " + name);
    return select_result;
  }
  int StopVideo(imeeting::IMeetingVideoDevice::EVideoType type) override {
    ops.push_back("stop video " + std::to_string(type));
    return 0;
  }
  bool ScreenShareStop() override {
    ops.push_back("stop share");
    return true;
  }
  int RequestVideos(std::vector<uint64_t> small_vids, std::vector<uint64_t> big_vids) override {
    ops.push_back("videos " + std::to_string(small_vids.size()) + "/" + std::to_string(big_vids.size()) +
                  (small_vids.empty() ? "" : " " + std::to_string(small_vids[0])));
    return 0;
  }

  bool muted = true;
  bool camera_open = false;
  bool server_muted = true;
  bool server_camera_open = false;
  std::vector<std::string> microphones{"mic-1"};
  std::vector<std::string> cameras{"cam-1"};
  int select_result = 0;
  std::vector<std::string> ops;
};

// Keeps its CGI tasks.
class CapturingMeetingService final : public MeetingService {
 public:
  CapturingMeetingService(service::ServiceContext* context, std::unique_ptr<VoipInterface> room)
      : MeetingService(context, std::move(room)) {}
  std::vector<scoped_refptr<service::MeetingCgiTask>> tasks;

  // "<cmd>:<control_type>/<subtype>" of every task, in order.
  std::vector<std::string> Sent() const {
    std::vector<std::string> sent;
    for (const auto& task : tasks) {
      const google::protobuf::Message& request = *task->info()->request;
      uint32_t type = 0;
      uint32_t subtype = 0;
      if (task->info()->cmd == cgi::pb::CMD_MEETING_RKV_CONTROL_ACK) {
        cgi::pb::PVControlAckReq ack;
        ack.CopyFrom(request);
        type = ack.control_type();
        subtype = ack.subtype();
      } else {
        cgi::pb::PVControlReq control;
        control.CopyFrom(request);
        type = control.control_type();
        subtype = control.subtype();
      }
      sent.push_back(std::string(task->info()->cmd == cgi::pb::CMD_MEETING_RKV_CONTROL_ACK ? "ack:" : "req:") +
                     std::to_string(type) + "/" + std::to_string(subtype));
    }
    return sent;
  }

 protected:
  void RunCGITask(service::MeetingCgiTask* task) override { tasks.push_back(task); }
};

class Listener final : public MeetingListener {
 public:
  void OnAudioRecordDeviceChanged(const std::vector<std::string>& names, bool changed) override {
    events.push_back("mic:" + std::to_string(names.size()) + ":" + (changed ? "1" : "0"));
  }
  void OnCameraDeviceChanged(const std::vector<std::string>& names, bool changed) override {
    events.push_back("camera:" + std::to_string(names.size()) + ":" + (changed ? "1" : "0"));
  }
  void OnControlApplyMsg(const cgi::pb::PVControlApplyMsg& message) override {
    events.push_back("apply:" + std::to_string(message.apply_vid()));
  }
  void OnPVControlApplyMessageChange() override { events.push_back("list"); }
  void OnSelectCameraChanged(const std::string& name) override { events.push_back("selected " + name); }
  std::vector<std::string> events;
};

class MeetingServiceControlTest : public testing::Test {
 protected:
  MeetingServiceControlTest() {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, mock_.task_runner());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, mock_.task_runner());
    context_.mutable_user_info()->set_uin(kSelf);
    auto room = std::make_unique<FakeRoom>();
    room_ = room.get();
    service_ = std::make_unique<CapturingMeetingService>(&context_, std::move(room));
    service_->RegisterListener(&listener_);
    service_->SwitchVoipInterface(VoipType::kLumora);
    Meeting(kMeetingServiceControlVideo, kPresenter, MemberStatus::kInRoom);
  }
  ~MeetingServiceControlTest() override {
    service_->RemoveListener(&listener_);
    service_.reset();
    mock_->RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  }

  void Meeting(uint8_t type, uint64_t presenter, MemberStatus self_status) {
    std::shared_ptr<MeetingInfo> info = service_->GetMeetingInfo();
    info->meeting_type = type;
    info->voip_group_id = "group-7";
    info->conference.set_presenter_vid(presenter);
    voipsdk::pb::VoiceGroupMem record;
    record.set_status(static_cast<uint32_t>(self_status));
    info->members[kSelf] = std::make_shared<VoipMember>(record, true);
  }
  void Clear() {
    service_->tasks.clear();
    room_->ops.clear();
    listener_.events.clear();
  }

  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  FakeServiceContext context_;
  FakeRoom* room_ = nullptr;
  std::unique_ptr<CapturingMeetingService> service_;
  Listener listener_;
};

TEST_F(MeetingServiceControlTest, AcknowledgementsCarryTheTypeAndDevicesOfTheTable) {
  struct Case {
    bool camera;  // else the microphone
    uint8_t meeting;
    bool value;  // mute for the microphone, open for the camera
    bool camera_open;
    bool muted;
    const char* sent;
  } cases[] = {
      {false, kMeetingServiceControlVideo, true, true, false, "ack:4/1"},  {false, kMeetingServiceControlVideo, true, false, false, "ack:4/3"},
      {false, kMeetingServiceControlVideo, false, false, true, "ack:3/1"}, {false, kMeetingServiceControlVoice, true, false, false, "ack:2/1"},
      {false, kMeetingServiceControlVoice, false, false, true, "ack:1/1"}, {true, kMeetingServiceControlVideo, true, false, true, "ack:3/2"},
      {true, kMeetingServiceControlVoice, false, true, false, "ack:4/2"},  {true, kMeetingServiceControlVoice, false, true, true, "ack:4/3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    Clear();
    service_->GetMeetingInfo()->meeting_type = c.meeting;
    room_->camera_open = c.camera_open;
    room_->muted = c.muted;
    if (c.camera)
      service_->ControlAckCamara(c.value);
    else
      service_->ControlAckMute(c.value);
    EXPECT_EQ((std::vector<std::string>{c.sent}), service_->Sent());
    EXPECT_TRUE(service_->tasks[0]->transport_option() == 2);
  }
}

TEST_F(MeetingServiceControlTest, WithoutADeviceTheDeviceStaysOffAndTheListenersAreTold) {
  for (uint8_t meeting : {kMeetingServiceControlVoice, kMeetingServiceControlVideo}) {
    Clear();
    service_->GetMeetingInfo()->meeting_type = meeting;
    room_->microphones.clear();
    service_->ShutdownMute();  // asks to unmute
    EXPECT_EQ((std::vector<std::string>{"mic:0:0"}), listener_.events);
    EXPECT_EQ((std::vector<std::string>{"mute:1"}), room_->ops);
    EXPECT_EQ((std::vector<std::string>{meeting == kMeetingServiceControlVideo ? "ack:4/3" : "ack:2/1"}), service_->Sent());
  }
  Clear();
  room_->cameras.clear();
  service_->StartupCamera();
  EXPECT_EQ((std::vector<std::string>{"camera:0:0"}), listener_.events);
  EXPECT_EQ((std::vector<std::string>{"camera:off"}), room_->ops);
  EXPECT_EQ((std::vector<std::string>{"ack:4/3"}), service_->Sent());
  // The controlled form asks nothing and calls nobody back.
  Clear();
  EXPECT_EQ(-1, service_->ControlStartupCameraWithAck(true, MeetingService::ControlCallback(), 0));
  EXPECT_EQ((std::vector<std::string>{"ack:4/3"}), service_->Sent());
}

TEST_F(MeetingServiceControlTest, AChangeAppliedAtOnceIsRolledBackWhenTheRequestFails) {
  room_->muted = true;
  std::vector<long long> codes;
  EXPECT_EQ(0, service_->ControlShutdownMuteWithAck(
                   false,
                   base::Bind([](std::vector<long long>* out, long long error, const std::string&,
                                 const cgi::pb::PVControlResp&) { out->push_back(error); },
                              &codes),
                   0));
  EXPECT_EQ((std::vector<std::string>{"mute:0"}), room_->ops);
  ASSERT_EQ((std::vector<std::string>{"req:3/1"}), service_->Sent());
  service_->tasks[0]->DoCallback(false);  // no reply head: -1
  mock_->RunUntilIdle();
  EXPECT_EQ((std::vector<long long>{-1}), codes);
  EXPECT_EQ((std::vector<std::string>{"mute:0", "mute:1"}), room_->ops);
  EXPECT_EQ((std::vector<std::string>{"req:3/1", "ack:4/3"}), service_->Sent())
      << "the old state is acknowledged once";
}

TEST_F(MeetingServiceControlTest, EveryFiveSecondsTheLocalStateWinsWhereTheServerDiffers) {
  service_->StartCheckSelfStatus();
  room_->muted = false;
  room_->server_muted = true;
  room_->camera_open = true;
  room_->server_camera_open = false;
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(4999));
  EXPECT_TRUE(service_->Sent().empty());
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
  EXPECT_EQ((std::vector<std::string>{"ack:3/2", "ack:3/1"}), service_->Sent()) << "camera first";

  Clear();
  room_->server_muted = false;
  room_->server_camera_open = true;
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(5));
  EXPECT_TRUE(service_->Sent().empty());
  EXPECT_TRUE(service_->self_status_check_running());

  // A voice meeting compares the microphone only.
  service_->GetMeetingInfo()->meeting_type = kMeetingServiceControlVoice;
  room_->server_camera_open = false;
  room_->server_muted = true;
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(5));
  EXPECT_EQ((std::vector<std::string>{"ack:1/1"}), service_->Sent());

  // A waiting member is only logged.
  Clear();
  Meeting(kMeetingServiceControlVideo, kPresenter, MemberStatus::kWaiting);
  ScopedLogCapture log;
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(5));
  EXPECT_TRUE(service_->Sent().empty());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[MeetingService::CheckSelfStatus] self status. vid: 6001 status: 1"));

  service_->StopCheckSelfStatus();
  Meeting(kMeetingServiceControlVideo, kPresenter, MemberStatus::kInRoom);
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(20));
  EXPECT_TRUE(service_->Sent().empty());
}

TEST_F(MeetingServiceControlTest, ThePresentersListReachesTheListeners) {
  Meeting(kMeetingServiceControlVideo, kSelf, MemberStatus::kInRoom);
  cgi::pb::PVControlApplyMsg apply;
  apply.set_groupid("group-7");
  apply.set_apply_vid(42);
  apply.set_apply_type(1);
  apply.set_subtype(1);
  service_->HandleControlApplyMsg(0, apply.SerializeAsString());
  EXPECT_EQ((std::vector<std::string>{"list", "apply:42"}), listener_.events);
  ASSERT_EQ(1u, service_->GetPVControlApplyMsgList().size());
  service_->ClearPVControlApplyMsgByApplyVidAndType(42, 1);
  EXPECT_TRUE(service_->GetPVControlApplyMsgList().empty());
  EXPECT_EQ(3u, listener_.events.size());
}

TEST_F(MeetingServiceControlTest, DeviceAndSharingOperationsGoToTheRoom) {
  room_->select_result = 7;  // the device refuses
  EXPECT_EQ(7, service_->SelectCamera("usb"));
  EXPECT_TRUE(listener_.events.empty());
  room_->select_result = 0;
  EXPECT_EQ(0, service_->SelectCamera("usb"));
  EXPECT_EQ((std::vector<std::string>{"selected usb"}), listener_.events);

  service_->SetFaceBeautyLevel(5);
  EXPECT_EQ(0, service_->GetFaceBeautyLevel());
  EXPECT_TRUE(service_->ScreenShareStop()) << "also when no share runs";
  EXPECT_EQ(0, service_->RequestVideo(42, imeeting::IMeetingVideoDevice::kVideoStreamSizeLarge));
  EXPECT_EQ((std::vector<std::string>{"select usb", "select usb", "stop video 2", "stop share", "videos 1/0 42"}),
            room_->ops);

  // Without a room every operation answers its empty value.
  Clear();
  service_->SwitchVoipInterface(VoipType::kSecond);  // the slot nothing fills
  EXPECT_EQ(0, service_->SelectCamera("usb"));
  EXPECT_FALSE(service_->ScreenShareStop());
  EXPECT_FALSE(service_->DocShareStart(voipsdk::cgi::pb::DSFileInfo()));
  EXPECT_TRUE(service_->GetCameraList().empty());
  EXPECT_TRUE(room_->ops.empty());
  EXPECT_TRUE(listener_.events.empty());
}

}  // namespace
}  // namespace meeting
