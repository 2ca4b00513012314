// The meeting windows' host-control request and the own camera control,
// over the registry's meeting service. Nobody is logged in here, so the
// logged-in vid is 0.

#include "model/pv_control.h"

#include <string>

#include "common/service/service_test_util.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"

namespace {

// Equals the logged-in vid in these tests, so a meeting presented by kNobody is one that the user
// presents.
constexpr uint64_t kNobody = 0;
constexpr uint64_t kOther = 8444249301320682;

class PvControlTest : public testing::Test {
 protected:
  // loop_ is a member and so exists before this body runs, which is what gives the thread a task
  // runner to redirect to.
  PvControlTest() {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
  }
  ~PvControlTest() override {
    // The order matters: the services go first, the loop then runs what they posted, and only
    // after that do the thread ids lose their redirection.
    businiss::BusinissServiceImpl::GetInstance()->Reset(nullptr);
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  }

  // The registry's meeting service in a video meeting that |presenter|
  // presents.
  meeting::MeetingService* StartMeeting(uint64_t presenter) {
    // Until this runs there is no meeting service, which the first test depends on.
    businiss::BusinissServiceImpl::GetInstance()->Reset(&context_);
    meeting::MeetingService* service = meeting::MeetingService::GetInstance();
    service->SwitchVoipInterface(meeting::VoipType::kLumora);
    std::shared_ptr<meeting::MeetingInfo> info = service->GetMeetingInfo();
    info->meeting_type = 1;
    info->voip_group_id = "group-5";
    info->conference.set_presenter_vid(presenter);
    return service;
  }

  base::MessageLoopForIO loop_;
  content::NotificationServiceImpl bus_;
  FakeServiceContext context_;
};

TEST_F(PvControlTest, WithoutAMeetingTheRequestIsEmptyAndNothingIsSent) {
  zuv::PvControlInfo info;
  info.control_type = 7;
  info.vids = {1, 2};
  // Zero bytes means that no field was set, although the record carries a control type and two
  // vids.
  EXPECT_EQ(0u, zuv::GetPvControlReq(info)->ByteSizeLong());
  zuv::SendCamaraControl(true);  // no meeting service: nothing to do
}

TEST_F(PvControlTest, TheRequestCopiesTheRecordAndTheIdentityFollowsThePresenter) {
  meeting::MeetingService* service = StartMeeting(kNobody);
  zuv::PvControlInfo info;
  info.control_type = 4;
  info.subtype = 2;
  info.vids = {30, 10, 20};
  std::shared_ptr<meeting::cgi::pb::PVControlReq> request = zuv::GetPvControlReq(info);
  // The vids keep the order 30, 10, 20. Fields left at zero in the record are still set in the
  // request, so they show up as 0 in the text.
  EXPECT_EQ("control_type: 4 control_vids: 30 control_vids: 10 control_vids: 20 groupid: \"group-5\" "
            "identity: 1 presenter_vid: 0 meeting_status: 0 subtype: 2 "
            "control_type_shadow: 0 scene: 0",
            meeting::OneLine(*request));
  service->GetMeetingInfo()->conference.set_presenter_vid(kOther);
  // The request is built anew from the meeting as it is now: with kOther presenting instead of vid
  // 0, the identity goes from 1 to 2.
  EXPECT_EQ(2u, zuv::GetPvControlReq(info)->identity());
}

TEST_F(PvControlTest, TheOwnCameraControlNamesBothDevicesWhenTheMicrophoneIsOff) {
  StartMeeting(kOther);  // a room without engine: the microphone is muted
  ScopedLogCapture log;
  zuv::SendCamaraControl(false);
  zuv::SendCamaraControl(true);
  // Closing while muted gives subtype 3, the camera and microphone bits together. The vid 0 is the
  // logged-in user's own, and identity is 2 because kOther presents.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                           "MeetingService::MeetingControl:control_type: 4 control_vids: 0 "
                           "groupid: \"group-5\" identity: 2 presenter_vid: 8444249301320682 "
                           "meeting_status: 0 subtype: 3 control_type_shadow: 0 scene: 0"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "MeetingService::MeetingControl:control_type: 3 "));
  // Opening names the camera alone, even though the microphone is just as muted as before.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "subtype: 2 control_type_shadow: 0 scene: 0"));
  // Runs whatever the two calls posted while the meeting still exists.
  base::RunLoop().RunUntilIdle();
}

}  // namespace
