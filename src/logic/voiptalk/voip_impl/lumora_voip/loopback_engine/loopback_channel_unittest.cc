// Two programs in one room over the loopback engine, through the whole
// family binding: one films with the synthetic camera, the other sees the
// picture in its render view.

#include <arpa/inet.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "camera/synthetic_camera.h"
#include "common/lumora_thread_impl.h"
#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/media_relay_test_util.h"
#include "logic/voiptalk/voip_impl/imeeting/meeting_factory.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_live_con_engine.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_channel_lumora_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_device_lumora_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_render_lumora_impl.h"
#include "logic/voiptalk/voip_impl/voip_common/camera_device_mac_impl.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_video_talk_manager.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_opengl_view.h"

namespace imeeting {
namespace {

// The relay in the parent test is started with these same numbers spelled out as text, so a change
// here needs one there.
constexpr uint32_t kRoomId = 3100;
constexpr uint64_t kRoomKey = 3101;
constexpr uint32_t kFilmingMember = 21;
constexpr uint32_t kWatchingMember = 22;

// Records how a join ended. RoomMember::Join polls the two fields between runs of the loop, and
// the other notifications are dropped.
class JoinWatcher final : public IMeetingChannel::ICallback, public IMeetingVideoDevice::ICallback {
 public:
  void OnJoinSuccess() override { joined = true; }
  void OnError(int code) override { error = code; }
  void OnReport(const std::string&, uint64_t) override {}
  void OnNetworkState(uint64_t, int) override {}
  void OnReportRecv(const std::string&, uint64_t) override {}
  void OnReportSend(const std::string&) override {}
  void OnReportChannel(const std::string&) override {}
  void OnCameraVideoReceived(uint64_t, const std::string&) override {}
  void OnCameraVideoPaused(uint64_t, const std::string&) override {}
  void OnScreenVideoReceived(uint64_t, const std::string&) override {}
  void OnScreenVideoPaused(uint64_t, const std::string&) override {}
  void OnCameraDeviceChanged(const std::vector<std::string>&) override {}
  int GetOnStageMembersCount() override { return 2; }

  bool joined = false;
  int error = 0;
};

// One program's side of the room: the family engine's four objects on the
// loopback engine, with thread 0 on this test's loop.
class RoomMember {
 public:
  // The maker is installed before the factory runs, so that the engine objects are created with
  // the loopback engine already in place.
  RoomMember() : ui_thread_(LumoraThread::UI, &loop_) {
    MultiMediaComponent::SetLiveConEngineMaker(loopback::LoopbackEngineMaker());
    engine_ = IMeetingFactory::CreateMeetingEngine(kMeetingTypeLumora);
  }
  // Takes down in the reverse order of the set-up: leave the room, release the four objects, reset
  // the engine, and only then remove the maker.
  ~RoomMember() {
    if (engine_.channel)
      engine_.channel->Leave();
    engine_ = MeetingEngine();
    MeetingChannelLumoraImpl::ResetEngineForTesting();
    MultiMediaComponent::SetLiveConEngineMaker(nullptr);
  }

  // Both callbacks are set before the join starts, so an early success or error is not missed.
  // Returns false when the join is refused at once, when an error is reported, or when the wait
  // times out.
  bool Join(uint16_t relay_port, uint32_t member_id) {
    engine_.channel->Startup(nullptr);
    engine_.channel->SetCallback(&watcher_);
    engine_.video_device->SetCallback(&watcher_);
    IMeetingChannel::QdxJoinConfig config;
    config.room_id = kRoomId;
    config.room_key = kRoomKey;
    config.own_member_id = member_id;
    config.member_ids = {static_cast<int32_t>(kFilmingMember), static_cast<int32_t>(kWatchingMember)};
    IMeetingChannel::RelayAddress relay;
    relay.ipv4 = 0x7F000001;
    relay.port = relay_port;
    config.relay_addresses.push_back(relay);
    if (engine_.channel->Join(config) != 0)
      return false;
    // An error ends the wait as well, so a failed join does not use up the whole timeout; the
    // second test then tells the two outcomes apart.
    return PumpUntil([this] { return watcher_.joined || watcher_.error != 0; }) &&
           watcher_.joined;
  }

  // Runs thread 0's tasks until |done|, for at most
  // base::test::ScaledTimeout() of real time.
  bool PumpUntil(const std::function<bool()>& done) {
    // The deadline is fixed once on entry, and the condition is tested before it, so one that
    // already holds returns true without running the loop.
    const auto deadline = base::test::DeadlineFromNow();
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      base::RunLoop().RunUntilIdle();
      // The loop returns as soon as it has nothing to do; without the sleep this would spin a core
      // while the other program needs it to encode.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  MeetingEngine& engine() { return engine_; }
  MeetingVideoRenderLumoraImpl* render() {
    return static_cast<MeetingVideoRenderLumoraImpl*>(engine_.render.get());
  }

 private:
  // Members are destroyed from the bottom up, so the loop outlives the thread object built on it.
  // The watcher goes before engine_, which is why the destructor body empties engine_ first.
  base::MessageLoopForUI loop_;
  LumoraThreadImpl ui_thread_;
  MeetingEngine engine_;
  JoinWatcher watcher_;
};

// Runs as a child of the test below: films with the synthetic camera in
// the room named by the environment until the file named there appears.
TEST(LoopbackRoomChild, DISABLED_FilmingMember) {
  const char* port = getenv("LOOPBACK_RELAY_PORT");
  const char* stop_file = getenv("LOOPBACK_STOP_FILE");
  ASSERT_TRUE(port && stop_file);
  auto cameras = std::make_shared<camera::SyntheticCaptureDeviceProvider>();
  camera::SyntheticCameraOptions options;
  options.name = "Desk";
  cameras->AddCamera(options);
  // The provider is set before the camera device is created and taken away only after the inner
  // scope has destroyed the room member.
  QafVideoTalkManager::sharedInstace()->setCaptureDeviceProvider(cameras);
  {
    RoomMember member;
    static_cast<MeetingVideoDeviceLumoraImpl*>(member.engine().video_device.get())
        ->SetCamera(std::make_shared<CameraDeviceMacImpl>());
    ASSERT_TRUE(member.Join(static_cast<uint16_t>(atoi(port)), kFilmingMember));
    ASSERT_EQ(0, member.engine().video_device->StartVideo(IMeetingVideoDevice::kVideoTypeCamera));
    printf("FILMING\n");
    fflush(stdout);
    // The result is ignored on purpose of ending: if the file never appears, the timeout stops the
    // filming too, and the child does not linger.
    member.PumpUntil([stop_file] { return access(stop_file, F_OK) == 0; });
    member.engine().video_device->StopVideo(IMeetingVideoDevice::kVideoTypeCamera);
  }
  QafVideoTalkManager::sharedInstace()->setCaptureDeviceProvider(nullptr);
}

// The parent watches while a child process, started from this same test binary, films. The child
// learns the relay port and the stop file from its environment, and its exit status carries its
// own test result back.
TEST(LoopbackRoomTest, TheOtherProgramsCameraReachesThisRenderView) {
  ::test::MediaRelayPeer relay;
  ASSERT_TRUE(relay.Start({"3100:3101:21,22"})) << "the media relay did not start: " << relay.error();
  const uint16_t port = relay.port();

  RoomMember watching;
  // The view's name ends in the filming member's id, and the same name finds the view again after
  // the fork.
  watching.render()->CreateRenderView("video-in-" + std::to_string(kFilmingMember));
  ASSERT_TRUE(watching.Join(port, kWatchingMember));

  const std::string port_setting = "LOOPBACK_RELAY_PORT=" + std::to_string(port);
  base::ScopedTempDir stop_dir;
  ASSERT_TRUE(stop_dir.CreateUniqueTempDir());
  const std::string stop_file = stop_dir.GetPath().Append("stop").value();
  const std::string stop_setting = "LOOPBACK_STOP_FILE=" + stop_file;
  // The strings are built before the fork, since putenv keeps the pointer it is given and they
  // must still be there when execl copies the environment.
  const pid_t filming = fork();
  if (filming == 0) {
    putenv(const_cast<char*>(port_setting.c_str()));
    putenv(const_cast<char*>(stop_setting.c_str()));
    execl("/proc/self/exe", "voip_impl_unittests", "--gtest_also_run_disabled_tests",
          "--gtest_filter=LoopbackRoomChild.DISABLED_FilmingMember", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers inherited from the parent, and
    // the 127 fails the status check below.
    _exit(127);
  }

  QvxOpenGLView* view = watching.render()->GetView("video-in-" + std::to_string(kFilmingMember));
  ASSERT_TRUE(view);
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> frame;
  // The outcome is kept rather than asserted here, because an early return would leave the child
  // filming and unreaped.
  const bool seen = watching.PumpUntil(
      [&] {
        frame = view->CopyLastFrame(&width, &height);
        return !frame.empty();
      });
  // The other program films until it is told to stop.
  ASSERT_TRUE(base::WriteFile(base::FilePath(stop_file), "", 0) == 0);
  int status = 0;
  waitpid(filming, &status, 0);
  ASSERT_TRUE(seen) << "no picture of the other program's camera";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(1280u, width);
  EXPECT_EQ(720u, height);
  // The synthetic camera paints bars whose luma values are known; most of a
  // middle row of the decoded picture must be one of them.
  int near_a_bar = 0;
  // The luma plane comes first, one byte per pixel, so the middle row of a 1280x720 picture starts
  // at 360 * 1280 = 460800.
  const uint8_t* row = frame.data() + (height / 2) * width;
  for (uint32_t x = 0; x < width; ++x) {
    for (const camera::SyntheticBar& bar : camera::kSyntheticBars) {
      // The tolerance of 12 allows for what lossy coding does to the values. The break counts a
      // pixel once even if it lies near two bars.
      if (std::abs(static_cast<int>(row[x]) - bar.y) <= 12) {
        ++near_a_bar;
        break;
      }
    }
  }
  // For a width of 1280 this asks for more than 1024 matching pixels, which leaves room for
  // blurred edges between bars.
  EXPECT_GT(near_a_bar, static_cast<int>(width) * 8 / 10);
}

}  // namespace
}  // namespace imeeting
