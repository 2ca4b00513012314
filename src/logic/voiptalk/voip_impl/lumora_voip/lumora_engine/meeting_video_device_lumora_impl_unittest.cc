/*
 * Exercises the video device against a fake engine: a fixture test builds a meeting engine from
 * the factory, gives the device a recording camera, usually joins, then reads back the commands
 * and frames the fake engine received. Calls go from the test through the device to the engine;
 * announcements come back to the room as tasks, so a test runs the message loop before it checks
 * them or a preview. The tests that capture a screen do so on a private X server. The video
 * switches are global, so a scoped object sets them and clears them again.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_device_lumora_impl.h"

#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/test_timeouts.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/voip_impl/imeeting/meeting_factory.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/fake_live_con_engine.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_channel_lumora_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_render_lumora_impl.h"
#include "camera/synthetic_camera.h"
#include "logic/voiptalk/voip_impl/voip_common/camera_device_mac_impl.h"
#include "logic/voiptalk/voip_impl/voip_common/private_x_server_test_util.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_video_talk_manager.h"
#include "profile/account_config.h"

namespace imeeting {
namespace {

using test::FakeLiveConEngine;
using test::FakeLiveConEngineMaker;

// Joined as the own member, so the own camera is announced as "video-out/3".
constexpr uint32_t kOwnMember = 3;

// The room's side: counts the announcements and answers the stage count.
class StageRoom final : public IMeetingVideoDevice::ICallback, public IMeetingChannel::ICallback {
 public:
  void OnJoinSuccess() override {}
  void OnError(int) override {}
  void OnReport(const std::string&, uint64_t) override {}
  void OnNetworkState(uint64_t, int) override {}
  void OnReportRecv(const std::string&, uint64_t) override {}
  void OnReportSend(const std::string&) override {}
  void OnReportChannel(const std::string&) override {}

  // Keeps one entry per announcement, stream first and member second, so one comparison checks
  // both values and how often the announcement came.
  void OnCameraVideoReceived(uint64_t member_id, const std::string& stream_id) override {
    received.push_back(stream_id + "/" + std::to_string(member_id));
  }
  void OnCameraVideoPaused(uint64_t, const std::string&) override {}
  void OnScreenVideoReceived(uint64_t, const std::string&) override {}
  void OnScreenVideoPaused(uint64_t, const std::string&) override {}
  void OnCameraDeviceChanged(const std::vector<std::string>&) override {}
  // The device chooses the camera's send mode from this count; tests change on_stage to cross the
  // limit of five.
  int GetOnStageMembersCount() override { return on_stage; }

  // Needs no lock: the device announces from a task on thread 0, which is the thread the test
  // itself runs on.
  std::vector<std::string> received;
  int on_stage = 0;
};

// A camera bridge that records its calls and hands frames on request.
class RecordingCamera final : public ICameraDevice {
 public:
  // Keeps the callback whatever init_result says. 1 is the success value; 0 and -1 both make the
  // device's start fail.
  int Init(int index, int width, int height, ICallback* callback) override {
    calls.push_back("init " + std::to_string(index) + " " + std::to_string(width) + "x" + std::to_string(height));
    callback_ = callback;
    return init_result;
  }
  int Startup() override {
    calls.push_back("startup");
    return startup_result;
  }
  // Drops the callback too, so a Deliver after a stop reaches nobody, as with a closed camera.
  int Shutdown() override {
    calls.push_back("shutdown");
    callback_ = nullptr;
    return 1;
  }
  int Uninit() override {
    calls.push_back("uninit");
    callback_ = nullptr;
    return 1;
  }
  std::list<std::string> GetCameraList() override { return names; }
  void SetVideoProfile(unsigned int profile) override { calls.push_back("profile " + std::to_string(profile)); }
  void ApplySkinSmooth(int level) override { calls.push_back("smooth " + std::to_string(level)); }
  void ApplySkinBright(int level) override { calls.push_back("bright " + std::to_string(level)); }

  // Runs the device's frame handler directly on the calling thread. The byte vector is empty and
  // the pixels travel only through the raw pointer, which is why the engine is expected to see
  // length 0 together with real luma. Does nothing before Init or after Shutdown.
  void Deliver(std::vector<uint8_t>* i420, int width, int height) {
    static const std::vector<uint8_t> empty;
    if (callback_)
      callback_->OnVideoFrameReady(empty, width, height, 0, 0.0, i420->data());
  }

  // The position in this list is the index passed to Init, so "USB Camera" is 1.
  std::list<std::string> names{"Front Camera", "USB Camera"};
  // One string per call in call order, so whole sequences can be compared. Listing the cameras is
  // not recorded.
  std::vector<std::string> calls;
  int init_result = 1;
  int startup_result = 1;

 private:
  ICallback* callback_ = nullptr;
};

// Replaces the global options for its lifetime. The destructor sets an empty map, not the options
// that were there before, so two objects must not overlap: the end of the inner one would clear
// the outer one's switches.
class ScopedVideoSwitches {
 public:
  explicit ScopedVideoSwitches(const lumora::OptionMap& switches) { lumora::GlobalOptionsSnapshot().Set(switches); }
  ~ScopedVideoSwitches() { lumora::GlobalOptionsSnapshot().Set(lumora::OptionMap()); }
};

// Reads the low byte first: bytes 0x00 0x14 give 0x14 << 8 = 5120. The caller must keep offset + 1
// inside the vector, as nothing is checked here.
uint16_t ReadVideoUint16(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Owns a whole meeting engine on the test's thread. channel(), device() and render() hand out
// plain pointers that are good only while engine_ still holds that part.
class MeetingVideoDeviceLumoraImplTest : public testing::Test {
 protected:
  MeetingVideoDeviceLumoraImplTest()
      : ui_thread_(LumoraThread::UI, &loop_),
        engine_(IMeetingFactory::CreateMeetingEngine(kMeetingTypeLumora)),
        camera_(std::make_shared<RecordingCamera>()) {
    device()->SetCamera(camera_);
  }
  ~MeetingVideoDeviceLumoraImplTest() override {
    // The device keeps a plain pointer to room_, which is declared last and so is the first member
    // destroyed. Letting go of the engine's parts here ends their use while room_ still exists;
    // the static engine reset follows once the fixture has released its channel.
    engine_ = MeetingEngine();
    MeetingChannelLumoraImpl::ResetEngineForTesting();
  }

  // This cast and the two below are unchecked and rely on the constructor asking the factory for
  // kMeetingTypeLumora.
  MeetingChannelLumoraImpl* channel() { return static_cast<MeetingChannelLumoraImpl*>(engine_.channel.get()); }
  MeetingVideoDeviceLumoraImpl* device() {
    return static_cast<MeetingVideoDeviceLumoraImpl*>(engine_.video_device.get());
  }
  MeetingVideoRenderLumoraImpl* render() {
    return static_cast<MeetingVideoRenderLumoraImpl*>(engine_.render.get());
  }

  // Brings the channel to the joined state with room_ as the callback of both channel and device,
  // and returns the fake engine for inspection. It uses EXPECT because gtest's ASSERT macros
  // cannot be used in a function that returns a value, so a failed join is reported and the test
  // goes on.
  std::shared_ptr<FakeLiveConEngine> StartAndJoin() {
    EXPECT_EQ(0, channel()->Startup(nullptr));
    channel()->SetCallback(&room_);
    device()->SetCallback(&room_);
    IMeetingChannel::QdxJoinConfig config;
    config.own_member_id = kOwnMember;
    EXPECT_EQ(0, channel()->Join(config));
    return maker_.last();
  }

  // The 602 blocks the engine received, in order.
  static std::vector<std::vector<uint8_t>> ScreenShareBlocks(const FakeLiveConEngine& engine) {
    std::vector<std::vector<uint8_t>> blocks;
    for (const auto& command : engine.app_commands()) {
      // Other commands are skipped, so positions in the result count only the screen-share
      // commands.
      if (command.command == kAppCmdScreenShare) {
        EXPECT_EQ(76, command.length);
        blocks.push_back(command.payload);
      }
    }
    return blocks;
  }

  base::MessageLoopForUI loop_;
  LumoraThreadImpl ui_thread_;
  // Constructed before engine_ because it is declared first, although the constructor's
  // initializer list does not name it.
  FakeLiveConEngineMaker maker_;
  MeetingEngine engine_;
  std::shared_ptr<RecordingCamera> camera_;
  StageRoom room_;
};

TEST(ScreenShareEngineInfoTest, BlockLayout) {
  const ScreenShareInfoBlock block = GetScreenShareEngineInfo(0, false);
  const std::vector<uint8_t> bytes(block.begin(), block.end());
  // These 25 values cover bytes 0 to 49 and the loop after them expects zeros in bytes 50 to 75,
  // so together they pin the whole block.
  const uint16_t expected[] = {1, 5120, 2880, 5, 6, 0, 500, 4, 0, 1084, 0, 4,
                               8, 96, 96, 4, 50, 8, 96, 96, 4, 50, 1, 4, 400};
  for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
    EXPECT_EQ(expected[i], ReadVideoUint16(bytes, i * 2)) << "offset " << i * 2;
  for (size_t offset = 50; offset < 76; ++offset)
    EXPECT_EQ(0, bytes[offset]) << offset;

  // Offset 22 follows the ability and offset 6 the machine. 0x204 has both the 0x200 and the 0x4
  // bit and gives 32769, so 0x200 wins; 0x1 has neither and keeps 4. Offset 6 goes from 5 to 3 on
  // a new MacBook.
  const struct {
    int32_t ability;
    bool new_macbook;
    uint16_t codec;
    uint16_t offset6;
  } cases[] = {{0x4, false, 32768, 5}, {0x200, false, 32769, 5}, {0x204, true, 32769, 3}, {0x1, true, 4, 3}};
  for (const auto& c : cases) {
    const ScreenShareInfoBlock with = GetScreenShareEngineInfo(c.ability, c.new_macbook);
    const std::vector<uint8_t> b(with.begin(), with.end());
    EXPECT_EQ(c.codec, ReadVideoUint16(b, 22)) << c.ability;
    EXPECT_EQ(c.offset6, ReadVideoUint16(b, 6)) << c.ability;
    // The ability fills the last four bytes, low byte first. b[75] is widened before the shift
    // because a byte of 128 or more shifted left by 24 does not fit in an int.
    EXPECT_EQ(static_cast<uint32_t>(c.ability),
              b[72] | (b[73] << 8) | (b[74] << 16) | (static_cast<uint32_t>(b[75]) << 24));
  }
}

TEST_F(MeetingVideoDeviceLumoraImplTest, SharedSizesAboveThreeThousandWideAreHalved) {
  ScopedVideoSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  // The limit is exclusive: 3000 stays as it is and 3002 is halved. The width alone decides, the
  // height follows it, and halves round down: 1999 / 2 = 999.
  const struct {
    int width;
    int height;
    uint16_t sent_width;
    uint16_t sent_height;
  } cases[] = {{3840, 2160, 1920, 1080}, {2560, 1440, 2560, 1440}, {3000, 2000, 3000, 2000}, {3002, 1999, 1501, 999}};
  for (const auto& c : cases) {
    device()->UpdateScreenShareEngineConfig(c.width, c.height);
    const std::vector<uint8_t> block = ScreenShareBlocks(*engine).back();
    EXPECT_EQ(c.sent_width, ReadVideoUint16(block, 2)) << c.width;
    EXPECT_EQ(c.sent_height, ReadVideoUint16(block, 4)) << c.width;
    // The size changes only its own two fields; this one keeps the block's default.
    EXPECT_EQ(500, ReadVideoUint16(block, 12));
  }
}

TEST_F(MeetingVideoDeviceLumoraImplTest, StopVideoSendsTheCameraProfileBackEachTime) {
  ScopedVideoSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  // No share was started, yet each stop sends the whole camera block, so a repeated stop is not
  // skipped.
  EXPECT_EQ(0, device()->StopVideo(IMeetingVideoDevice::kVideoTypeScreen));
  EXPECT_EQ(0, device()->StopVideo(IMeetingVideoDevice::kVideoTypeScreen));
  const EngineInfoBlock camera = GetDefaultEngineInfo();
  const std::vector<std::vector<uint8_t>> blocks = ScreenShareBlocks(*engine);
  ASSERT_EQ(2u, blocks.size());
  for (const auto& block : blocks)
    EXPECT_EQ(std::vector<uint8_t>(camera.begin(), camera.end()), block);
  EXPECT_FALSE(device()->screen_sharing());
}

TEST_F(MeetingVideoDeviceLumoraImplTest, WithoutAnEngineTheShareOperationsDoNothing) {
  // Nothing was started or joined, so the device finds no engine. Both calls still return 0, which
  // means that 0 alone does not prove a share is running; screen_sharing() tells.
  EXPECT_EQ(0, device()->StartVideo(IMeetingVideoDevice::kVideoTypeScreen));
  EXPECT_EQ(0, device()->StopVideo(IMeetingVideoDevice::kVideoTypeScreen));
  EXPECT_FALSE(device()->screen_sharing());
}

TEST_F(MeetingVideoDeviceLumoraImplTest, AShareWithoutATargetFailsAndSharesNothing) {
  ScopedVideoSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  // Window 0 with monitor "0" is accepted as a selection; the missing target only shows at the
  // start, which fails without sending a profile. In the list below, "99999999999" is a decimal
  // number but too large for the 32-bit monitor id.
  ASSERT_EQ(0, device()->SelectScreenShare(0, "0"));
  EXPECT_EQ(-1, device()->StartVideo(IMeetingVideoDevice::kVideoTypeScreen));
  EXPECT_FALSE(device()->screen_sharing());
  EXPECT_TRUE(ScreenShareBlocks(*engine).empty());
  // Monitor ids that are not decimal numbers select nothing.
  for (const char* text : {"", "one", "1x", "99999999999"})
    EXPECT_EQ(-1, device()->SelectScreenShare(7, text)) << text;
}

TEST_F(MeetingVideoDeviceLumoraImplTest, SendModes) {
  ScopedVideoSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  // Without a callback there is nobody to ask, so nine on stage still give 7. Four and five
  // members sit on either side of the limit, and a received screen gives 16 even with nine on
  // stage.
  const struct {
    bool callback;
    int on_stage;
    bool remote_screen;
    uint8_t mode;
  } cases[] = {{false, 9, false, 7}, {true, 4, false, 7}, {true, 5, false, 3}, {true, 9, true, 16}};
  for (const auto& c : cases) {
    device()->SetCallback(c.callback ? &room_ : nullptr);
    room_.on_stage = c.on_stage;
    // Another member's screen share starts or stops.
    channel()->OnVideoStatusChange(9, c.remote_screen, true);
    EXPECT_EQ(c.mode, device()->GetSendMode()) << c.on_stage << " " << c.remote_screen;
  }
  // The device holds the channel weakly and outlives it. The mode then falls back to 7, although
  // the room still reports nine on stage and a remote screen was being received.
  engine_.channel.reset();
  EXPECT_EQ(7, device()->GetSendMode());
}

TEST_F(MeetingVideoDeviceLumoraImplTest, CameraProfileFromTheSwitches) {
  {
    // Kept in its own scope so that its destructor, which clears the options, runs before the next
    // object sets its switches.
    ScopedVideoSwitches switches({});
    EXPECT_EQ(0u, GetCameraVideoProfile());
  }
  ScopedVideoSwitches switches({{"self_meeting_enable_beauty", "1"},
                           {"close_voip_video_denoise", "1"},
                           {"close_voip_lowlight_enhance", "2"},
                           {"close_voip_beauty_win14393sys32_special", "1"},
                           {"close_voip_beauty_win14393sys32_all", "-1"}});
  // 63 has all six low bits set. The beauty switch alone gives 3, as the camera frame test below
  // expects.
  EXPECT_EQ(63u, GetCameraVideoProfile());
}

TEST_F(MeetingVideoDeviceLumoraImplTest, CameraFramesGoToTheEngineAndThePreviewAndAnnounceOnce) {
  ScopedVideoSwitches switches(lumora::OptionMap{{"self_meeting_enable_beauty", "1"}});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  render()->CreateRenderView("video-out");
  // Six on stage is past the limit of five, so the frames must go out in mode 3.
  room_.on_stage = 6;
  ASSERT_EQ(0, device()->StartVideo(IMeetingVideoDevice::kVideoTypeCamera));
  // The profile is set only after the camera has started; a maintainer who moves it changes this
  // sequence.
  EXPECT_EQ((std::vector<std::string>{"init 0 640x480", "startup", "profile 3"}), camera_->calls);
  EXPECT_EQ(IMeetingVideoDevice::kCameraOpen, device()->IsOpenCamera());
  EXPECT_EQ("Front Camera", device()->GetCurrentCamera());

  // An I420 frame of 32 × 16 has 512 luma bytes and 2 × 128 chroma bytes, 768 in all.
  std::vector<uint8_t> frame(32 * 16 * 3 / 2);
  for (size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<uint8_t>(i);
  camera_->Deliver(&frame, 32, 16);
  camera_->Deliver(&frame, 32, 16);
  // The announcement waits as a task until the loop runs. Two frames were delivered but only one
  // entry is expected, since only the first frame after a start announces.
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"video-out/3"}), room_.received);
  const std::vector<FakeLiveConEngine::VideoSend> sends = engine->video_sends();
  ASSERT_EQ(2u, sends.size());
  // The bridge hands no byte vector: length 0.
  EXPECT_EQ(3, sends[0].mode);
  EXPECT_EQ(0, sends[0].length);
  EXPECT_EQ(32, sends[0].width);
  EXPECT_EQ(16, sends[0].height);
  EXPECT_EQ(1, sends[0].kind);
  // The luma plane arrives complete even though the length was 0.
  EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 512), engine->last_sent_luma());
  uint32_t width = 0;
  uint32_t height = 0;
  EXPECT_EQ(frame, render()->GetView("video-out")->CopyLastFrame(&width, &height));

  EXPECT_EQ(0, device()->StopVideo(IMeetingVideoDevice::kVideoTypeCamera));
  // 1 is the closed state, also expected after the failed starts below.
  EXPECT_EQ(1, device()->IsOpenCamera());
  camera_->Deliver(&frame, 32, 16);
  EXPECT_EQ(2u, engine->video_sends().size());
  // A new start announces again.
  ASSERT_EQ(0, device()->StartupCamera());
  camera_->Deliver(&frame, 32, 16);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(2u, room_.received.size());
}

TEST_F(MeetingVideoDeviceLumoraImplTest, CameraChoiceAndFailedStarts) {
  // An unknown name is refused and changes nothing. With no choice made yet, the first camera in
  // the list counts as the current one.
  EXPECT_EQ(-1, device()->SelectCamera("Rear Camera"));
  EXPECT_EQ("Front Camera", device()->GetCurrentCamera());
  EXPECT_EQ(0, device()->SelectCamera("USB Camera"));
  EXPECT_EQ("USB Camera", device()->GetCurrentCamera());
  EXPECT_TRUE(camera_->calls.empty());  // closed: no restart

  ASSERT_EQ(0, device()->StartupCamera());
  EXPECT_EQ("init 1 640x480", camera_->calls[0]);
  camera_->calls.clear();
  // Open: the new choice restarts the camera.
  EXPECT_EQ(0, device()->SelectCamera("Front Camera"));
  // The old camera is shut down and released before the new one is initialised, and the profile is
  // set again because every successful start sends it.
  EXPECT_EQ((std::vector<std::string>{"shutdown", "uninit", "init 0 640x480", "startup", "profile 0"}),
            camera_->calls);

  const struct {
    int init;
    int startup;
  } failures[] = {{0, 1}, {1, 0}, {-1, 1}};
  // The camera is still open when the first round begins. Whichever of the two steps fails, the
  // device must end up closed, not half open.
  for (const auto& f : failures) {
    camera_->init_result = f.init;
    camera_->startup_result = f.startup;
    EXPECT_EQ(-1, device()->StartupCamera()) << f.init << " " << f.startup;
    EXPECT_EQ(1, device()->IsOpenCamera());
  }
  device()->SetFaceBeautyLevel(4);
  // One level drives both effects, brightness first and smoothing second, and it reaches the
  // bridge even while the camera is closed.
  EXPECT_EQ("smooth 4", camera_->calls.back());
  EXPECT_EQ("bright 4", camera_->calls[camera_->calls.size() - 2]);
  EXPECT_EQ(-1, device()->GetCameraIndexByName("none"));
  EXPECT_EQ("", device()->GetCameraNameByIndex(2));
  EXPECT_EQ("", device()->GetCameraNameByIndex(-1));
  EXPECT_EQ("USB Camera", device()->GetCameraNameByIndex(1));
}

// The device over the real camera bridge and a synthetic camera.
TEST_F(MeetingVideoDeviceLumoraImplTest, TheCameraBridgesFramesReachTheEngineUntilShutdown) {
  auto cameras = std::make_shared<camera::SyntheticCaptureDeviceProvider>();
  QafVideoTalkManager* manager = QafVideoTalkManager::sharedInstace();
  manager->setCaptureDeviceProvider(cameras);
  camera::SyntheticCameraOptions options;
  options.name = "Desk";
  cameras->AddCamera(options);
  device()->SetCamera(std::make_shared<CameraDeviceMacImpl>());
  ScopedVideoSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  render()->CreateRenderView("video-out");
  EXPECT_EQ((std::list<std::string>{"Desk"}), device()->GetCameraList());
  ASSERT_EQ(0, device()->StartVideo(IMeetingVideoDevice::kVideoTypeCamera));
  // Waits up to 1000 rounds of at least 5 ms. The frames come on the camera's thread, but the
  // announcement needs this thread's loop, so the wait has to run it.
  for (int i = 0; i < 1000 && (engine->video_sends().size() < 2 || room_.received.empty()); ++i) {
    base::RunLoop().RunUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(0, device()->StopVideo(IMeetingVideoDevice::kVideoTypeCamera));
  ASSERT_GE(engine->video_sends().size(), 2u);
  const FakeLiveConEngine::VideoSend send = engine->video_sends()[0];
  EXPECT_EQ(7, send.mode);
  // The size sent is the frame's own, not the 640x480 the device asks for when it starts a camera.
  EXPECT_EQ(1280, send.width);
  EXPECT_EQ(720, send.height);
  EXPECT_EQ(1, send.kind);
  EXPECT_EQ((std::vector<std::string>{"video-out/3"}), room_.received);
  base::RunLoop().RunUntilIdle();
  uint32_t width = 0;
  uint32_t height = 0;
  EXPECT_EQ(1280u * 720 * 3 / 2, render()->GetView("video-out")->CopyLastFrame(&width, &height).size());
  // Counted after the stop, so the 200 ms pause shows that no late frame gets through.
  const size_t sent = engine->video_sends().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(sent, engine->video_sends().size());
  // The manager is a shared instance that the test does not own, so the synthetic provider has to
  // be taken out by hand.
  manager->setCaptureDeviceProvider(nullptr);
}

class MeetingVideoDeviceOnXvfbTest : public MeetingVideoDeviceLumoraImplTest {
 protected:
  // Waits until the engine got |count| frames.
  // Capturing a large screen is slow in a sanitizer build on a busy
  // machine: the wait has the scaled test deadline.
  static bool WaitForSends(const FakeLiveConEngine& engine, size_t count) {
    // Polls every 10 ms without running the message loop, so a test must run the loop itself
    // before it reads a preview.
    const auto deadline = base::test::DeadlineFromNow();
    while (engine.video_sends().size() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return engine.video_sends().size() >= count;
  }
};

TEST_F(MeetingVideoDeviceOnXvfbTest, AUhdDisplayIsSharedWithAHalvedProfile) {
  test::PrivateXServer server(3840, 2160);
  ASSERT_TRUE(server.ok()) << server.error();
  // Set before the share starts, so that the capture meets this server. Declared after the server,
  // it is also undone first when the test ends.
  test::ScopedDisplay display(server.name());
  ScopedVideoSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  render()->CreateRenderView("sub-video-out");
  ASSERT_EQ(0, device()->SelectScreenShare(0, "1"));
  ASSERT_EQ(0, device()->StartVideo(IMeetingVideoDevice::kVideoTypeScreen));
  EXPECT_TRUE(device()->screen_sharing());
  // The device reports 17 while sharing, but the screen frames themselves are sent with mode 14,
  // as checked below.
  EXPECT_EQ(17, device()->GetSendMode());
  ASSERT_TRUE(WaitForSends(*engine, 2));
  EXPECT_EQ(0, device()->StopVideo(IMeetingVideoDevice::kVideoTypeScreen));
  const size_t sent = engine->video_sends().size();

  const FakeLiveConEngine::VideoSend first = engine->video_sends()[0];
  EXPECT_EQ(14, first.mode);
  // Only the profile is halved; the frame goes out at full size, 3840 × 2160 × 3 / 2 = 12,441,600
  // bytes.
  EXPECT_EQ(3840 * 2160 * 3 / 2, first.length);
  EXPECT_EQ(3840, first.width);
  EXPECT_EQ(2160, first.height);
  EXPECT_EQ(10, first.kind);
  // The start's profile, the capture's size halved, the camera profile back.
  const std::vector<std::vector<uint8_t>> blocks = ScreenShareBlocks(*engine);
  // Three blocks for at least two frames: the profile goes out at the start, on a change of size
  // and at the stop, not with each frame.
  ASSERT_EQ(3u, blocks.size());
  EXPECT_EQ(2560, ReadVideoUint16(blocks[0], 2));
  EXPECT_EQ(1440, ReadVideoUint16(blocks[0], 4));
  EXPECT_EQ(1920, ReadVideoUint16(blocks[1], 2));
  EXPECT_EQ(1080, ReadVideoUint16(blocks[1], 4));
  // Here 512 marks the camera's block, since a share's block carries its width at this offset.
  EXPECT_EQ(512, ReadVideoUint16(blocks[2], 2));
  // The preview got the frame as I420.
  base::RunLoop().RunUntilIdle();
  uint32_t width = 0;
  uint32_t height = 0;
  EXPECT_EQ(3840u * 2160 * 3 / 2, render()->GetView("sub-video-out")->CopyLastFrame(&width, &height).size());
  EXPECT_EQ(3840u, width);
  // Stopped: nothing more is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(sent, engine->video_sends().size());
  EXPECT_FALSE(device()->screen_sharing());
}

TEST_F(MeetingVideoDeviceOnXvfbTest, A1366WideDisplayIsSentAsNv12AndDrawnAsI420) {
  test::PrivateXServer server(1366, 768);
  ASSERT_TRUE(server.ok()) << server.error();
  test::ScopedDisplay display(server.name());
  test::TestWindows windows(server.name());
  ASSERT_TRUE(windows.ok());
  // Puts the pointer in the bottom right corner, away from the pixels sampled below.
  windows.MovePointer(1365, 767);
  windows.Make(0, 0, 1366, 768, 0x00FF00);  // the whole screen green
  ScopedVideoSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  render()->CreateRenderView("sub-video-out");
  // Frames before a share are dropped.
  std::vector<uint8_t> early(16 * 16 * 3 / 2);
  // Called directly, without a capture: the device itself must refuse a frame while no share is
  // running.
  device()->OnScreenFrameReady(early.data(), 16, 16);
  EXPECT_TRUE(engine->video_sends().empty());

  ASSERT_EQ(0, device()->SelectScreenShare(0, "1"));
  ASSERT_EQ(0, device()->StartVideo(IMeetingVideoDevice::kVideoTypeScreen));
  ASSERT_TRUE(WaitForSends(*engine, 2));
  EXPECT_EQ(0, device()->StopVideo(IMeetingVideoDevice::kVideoTypeScreen));
  for (const auto& send : engine->video_sends()) {
    // Sides are rounded up to a multiple of 16: 1366 becomes 86 × 16 = 1376 and 768 = 48 × 16
    // stays. 1376 × 768 × 3 / 2 = 1,585,152.
    EXPECT_EQ(1585152, send.length);
    EXPECT_EQ(1376, send.width);
    EXPECT_EQ(768, send.height);
  }
  base::RunLoop().RunUntilIdle();
  uint32_t width = 0;
  uint32_t height = 0;
  const std::vector<uint8_t> i420 = render()->GetView("sub-video-out")->CopyLastFrame(&width, &height);
  ASSERT_EQ(1585152u, i420.size());
  // The luma plane takes 1376 × 768 = 1,056,768 bytes; the two chroma planes follow with 688 × 384
  // = 264,192 bytes each.
  const uint8_t* u = i420.data() + 1376 * 768;
  const uint8_t* v = u + 1376 * 768 / 4;
  // The row counts chroma lines, so the luma line is twice that. Padding begins at luma column
  // 1366 and chroma column 683, which puts columns 1370 and 685 inside it; it must be black, with
  // luma 0 and chroma 128.
  for (int row = 0; row < 384; row += 50) {
    EXPECT_NEAR(150, i420[static_cast<size_t>(row) * 2 * 1376 + 100], 2) << row;
    EXPECT_EQ(0, i420[static_cast<size_t>(row) * 2 * 1376 + 1370]) << row;
    EXPECT_NEAR(44, u[row * 688 + 10], 2) << row;  // green's chroma, split
    EXPECT_NEAR(21, v[row * 688 + 10], 2) << row;
    EXPECT_EQ(128, u[row * 688 + 685]) << row;     // padding
    EXPECT_EQ(128, v[row * 688 + 685]) << row;
  }
}

TEST_F(MeetingVideoDeviceOnXvfbTest, AWindowShareSendsAlignedFramesAndAMinimizedOneNone) {
  test::PrivateXServer server(1366, 768);
  ASSERT_TRUE(server.ok()) << server.error();
  test::ScopedDisplay display(server.name());
  test::TestWindows windows(server.name());
  ASSERT_TRUE(windows.ok());
  ScopedVideoSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  render()->CreateRenderView("sub-video-out");
  const uint32_t window = windows.Make(10, 10, 300, 200, 0x00FF00);
  // A window id together with monitor "0" selects the window instead of a display.
  ASSERT_EQ(0, device()->SelectScreenShare(window, "0"));
  ASSERT_EQ(0, device()->StartVideo(IMeetingVideoDevice::kVideoTypeScreen));
  ASSERT_TRUE(WaitForSends(*engine, 1));
  const FakeLiveConEngine::VideoSend first = engine->video_sends()[0];
  // 300 rounds up to 19 × 16 = 304 and 200 to 13 × 16 = 208.
  EXPECT_EQ(304, first.width);
  EXPECT_EQ(208, first.height);
  EXPECT_EQ(304 * 208 * 3 / 2, first.length);
  const std::vector<uint8_t> luma = engine->last_sent_luma();
  EXPECT_NEAR(150, luma[0], 2);          // green, full range
  EXPECT_EQ(0, luma[199 * 304 + 300]);   // padding

  // Minimized, nothing more is sent once the capture has seen it, which a
  // busy machine may put off (a capture begun before, a late look): the
  // sends stop for 400 ms on end.
  windows.Unmap(window);
  // At ten frames a second, 400 ms without a send means about four frames left out in a row.
  bool quiet = false;
  for (const auto deadline = base::test::DeadlineFromNow();
       !quiet && std::chrono::steady_clock::now() < deadline;) {
    const size_t sent = engine->video_sends().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    quiet = engine->video_sends().size() == sent;
  }
  EXPECT_TRUE(quiet) << "frames are still sent for the minimized window";
  EXPECT_EQ(0, device()->StopVideo(IMeetingVideoDevice::kVideoTypeScreen));
}

TEST_F(MeetingVideoDeviceOnXvfbTest, ANewShareReplacesARunningOne) {
  test::PrivateXServer server(640, 480);
  ASSERT_TRUE(server.ok()) << server.error();
  test::ScopedDisplay display(server.name());
  test::TestWindows windows(server.name());
  ASSERT_TRUE(windows.ok());
  ScopedVideoSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  const uint32_t window = windows.Make(10, 10, 100, 50, 0xFFFFFF);
  ASSERT_EQ(0, device()->SelectScreenShare(0, "1"));
  ASSERT_EQ(0, device()->StartVideo(IMeetingVideoDevice::kVideoTypeScreen));
  ASSERT_TRUE(WaitForSends(*engine, 1));
  ASSERT_EQ(0, device()->SelectScreenShare(window, "0"));
  // Started without a stop in between: the device has to end the display's capture itself. The
  // count is read after this call returns, so frames before that index may come from either source
  // and those from it on only from the window.
  ASSERT_EQ(0, device()->StartVideo(IMeetingVideoDevice::kVideoTypeScreen));
  const size_t switched = engine->video_sends().size();
  ASSERT_TRUE(WaitForSends(*engine, switched + 3));
  EXPECT_EQ(0, device()->StopVideo(IMeetingVideoDevice::kVideoTypeScreen));
  const std::vector<FakeLiveConEngine::VideoSend> sends = engine->video_sends();
  // 640 is already a multiple of 16, while the window's 100 becomes 7 × 16 = 112, so the width
  // tells which capture made a frame.
  EXPECT_EQ(640, sends.front().width);
  // Once the window share runs, the display's capture sends nothing more.
  for (size_t i = switched; i < sends.size(); ++i)
    EXPECT_EQ(112, sends[i].width) << i;
}

}  // namespace
}  // namespace imeeting
