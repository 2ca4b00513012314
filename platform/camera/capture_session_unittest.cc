#include "camera/capture_session.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/test/test_timeouts.h"
#include "camera/synthetic_camera.h"
#include "gtest/gtest.h"

namespace camera {
namespace {

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = base::test::DeadlineFromNow();
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class RecordingObserver : public CaptureSession::Observer {
 public:
  void OnSessionDidStartRunning() override { Note("started"); }
  void OnSessionDidStopRunning() override { Note("stopped"); }
  void OnSessionRuntimeError(const std::string& error) override { Note("error " + error); }
  void OnSessionDeviceDisconnected() override { Note("disconnected"); }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
  }

 private:
  void Note(const std::string& event) {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(event);
  }
  std::mutex lock_;
  std::vector<std::string> events_;
};

CaptureDeviceInfo WithSizes(std::vector<FrameSize> sizes) {
  CaptureDeviceInfo device;
  device.frame_sizes = std::move(sizes);
  return device;
}

TEST(CaptureSessionTest, PresetsAcceptedAndTheirCaptureSizes) {
  auto cameras = std::make_shared<SyntheticCaptureDeviceProvider>();
  const struct {
    std::vector<FrameSize> offered;
    SessionPreset preset;
    bool accepted;
    FrameSize size;
  } cases[] = {
      {{{1280, 720}, {640, 480}}, SessionPreset::k1280x720, true, {1280, 720}},
      {{{1920, 1080}}, SessionPreset::k1280x720, false, {0, 0}},
      {{{960, 540}}, SessionPreset::k960x540, true, {960, 540}},
      {{{1920, 1080}, {800, 600}, {320, 240}}, SessionPreset::kMedium, true, {800, 600}},
      {{{320, 240}}, SessionPreset::kMedium, false, {0, 0}},
      {{{640, 480}, {320, 240}, {160, 120}}, SessionPreset::kLow, true, {320, 240}},
      {{{160, 120}, {80, 60}}, SessionPreset::kLow, true, {160, 120}},
      {{{640, 480}}, SessionPreset::k640x480, true, {640, 480}},
      {{{352, 288}}, SessionPreset::k320x240, false, {0, 0}},
      {{{1920, 1080}, {640, 480}}, SessionPreset::kPhoto, true, {1920, 1080}},
      {{}, SessionPreset::kPhoto, true, {0, 0}},
  };
  for (const auto& c : cases) {
    SyntheticCameraOptions options;
    options.frame_sizes = c.offered;
    const std::string id = cameras->AddCamera(options);
    CaptureSession session(cameras, nullptr);
    EXPECT_TRUE(session.CanSetPreset(c.preset));  // without an input, all
    CaptureDeviceInfo device = WithSizes(c.offered);
    device.unique_id = id;
    ASSERT_TRUE(session.CanAddInput(device));
    session.AddInput(device);
    EXPECT_FALSE(session.CanAddInput(device));  // one input only
    EXPECT_EQ(c.accepted, session.CanSetPreset(c.preset)) << SessionPresetName(c.preset);
    EXPECT_EQ(c.size, CaptureSession::CaptureSize(c.preset, device)) << SessionPresetName(c.preset);
  }
}

TEST(CaptureSessionTest, RunningSessionScalesToTheOutputAndFollowsReconfiguration) {
  auto cameras = std::make_shared<SyntheticCaptureDeviceProvider>();
  SyntheticCameraOptions options;
  options.frame_sizes = {{640, 480}, {320, 240}};
  const std::string id = cameras->AddCamera(options);
  CaptureDeviceInfo device = cameras->Devices()[0];
  RecordingObserver observer;
  CaptureSession session(cameras, &observer);
  std::mutex lock;
  std::vector<FrameSize> sizes;
  session.AddOutput({{1280, 720}, PixelFormat::kNV12, [&](std::shared_ptr<const PixelBuffer> frame) {
                       std::lock_guard<std::mutex> hold(lock);
                       sizes.push_back(frame->size());
                     }});
  session.BeginConfiguration();
  session.AddInput(device);
  session.SetPreset(SessionPreset::k640x480);
  session.SetFrameRate(60);
  session.CommitConfiguration();
  session.StartRunning();
  EXPECT_TRUE(session.IsRunning());
  EXPECT_EQ((FrameSize{640, 480}), cameras->last_request(id).size);
  EXPECT_EQ(60, cameras->last_request(id).frames_per_second);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> hold(lock);
    return !sizes.empty();
  }));
  {
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ((FrameSize{1280, 720}), sizes.front());
  }
  // A new preset reopens the camera at once.
  session.SetPreset(SessionPreset::k320x240);
  EXPECT_EQ(2, cameras->open_count(id));
  EXPECT_EQ((FrameSize{320, 240}), cameras->last_request(id).size);

  cameras->RemoveCamera(id);
  ASSERT_TRUE(WaitUntil([&] { return observer.events().size() >= 2; }));
  session.StopRunning();
  EXPECT_EQ((std::vector<std::string>{"started", "disconnected", "stopped"}), observer.events());
}

TEST(CaptureSessionTest, StartWithoutInputRunsAndAFailedOpenIsARuntimeError) {
  auto cameras = std::make_shared<SyntheticCaptureDeviceProvider>();
  {
    RecordingObserver observer;
    CaptureSession session(cameras, &observer);
    session.StartRunning();
    session.StartRunning();
    EXPECT_TRUE(session.IsRunning());
    EXPECT_EQ((std::vector<std::string>{"started"}), observer.events());
  }
  SyntheticCameraOptions busy;
  busy.fails_to_open = true;
  cameras->AddCamera(busy);
  RecordingObserver observer;
  CaptureSession session(cameras, &observer);
  session.AddInput(cameras->Devices()[0]);
  session.StartRunning();
  EXPECT_EQ((std::vector<std::string>{"error device busy", "started"}), observer.events());
}

}  // namespace
}  // namespace camera
