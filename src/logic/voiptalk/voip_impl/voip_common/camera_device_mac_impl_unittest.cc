/*
 * Drives the camera bridge from end to end against synthetic cameras: a test adds cameras to a
 * provider, the manager opens one, and its frames pass through the receiver and the bridge into a
 * callback that records them. The manager and the receiver are process-wide, so state would leak
 * from one test into the next; the fixture installs a fresh provider at the start and takes the
 * session, delegate and device pointer away at the end. Captured frames arrive on another thread,
 * so tests wait by pumping the main loop rather than by checking at once.
 */
#include "logic/voiptalk/voip_impl/voip_common/camera_device_mac_impl.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "camera/synthetic_camera.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/voip_impl/voip_common/camera_test_util.h"

namespace imeeting {
namespace {

using camera_test::WaitUntil;

// Filled on the camera's session thread and read on the test's thread, so the list is guarded by a
// lock and the accessors return copies, not references into a vector that may grow meanwhile.
class RecordingCameraCallback : public ICameraDevice::ICallback {
 public:
  struct Frame {
    bool frame_empty;
    int width;
    int height;
    int fourth;
    double sample_time;
    std::vector<uint8_t> i420;
  };

  void OnVideoFrameReady(const std::vector<uint8_t>& frame, int width, int height, int fourth, double dblSampleTime,
                         uint8_t* data) override {
    std::lock_guard<std::mutex> hold(lock_);
    // Copies the picture out, so that later checks don't depend on the buffer behind data. An I420
    // picture has 3 * w * h / 2 bytes: 6 for 2 × 2, 1382400 for 1280 × 720.
    frames_.push_back(Frame{frame.empty(), width, height, fourth, dblSampleTime,
                            std::vector<uint8_t>(data, data + (3 * width * height) / 2)});
  }

  size_t count() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_.size();
  }
  // Needs at least one recorded frame, as does last(): front() and back() of an empty vector are
  // undefined. Tests check count() first.
  Frame first() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_.front();
  }
  Frame last() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_.back();
  }

 private:
  std::mutex lock_;
  std::vector<Frame> frames_;
};

class CameraBridgeTest : public testing::Test {
 protected:
  CameraBridgeTest()
      : ui_thread_(LumoraThread::UI, &loop_), cameras_(std::make_shared<camera::SyntheticCaptureDeviceProvider>()) {
    manager()->setCaptureDeviceProvider(cameras_, camera_test::CountingDisplayAwakeMaker(awake_));
  }
  // The session stops first, while its delegate and device pointer are still set. The final loop
  // run lets tasks already posted finish while loop_, cameras_ and callback_ still exist, since
  // members go only after this body.
  ~CameraBridgeTest() override {
    manager()->stopVideoSession();
    manager()->setVideoDelegate(nullptr);
    YbqAUVideoDataSourceImpl::SharedInstance()->set_video_device_impl(nullptr);
    base::RunLoop().RunUntilIdle();
  }

  static QafVideoTalkManager* manager() { return QafVideoTalkManager::sharedInstace(); }

  // Returns what the provider's AddCamera gives back, which open_count() takes as its key;
  // selection goes by the name instead.
  std::string AddCamera(const std::string& name) {
    camera::SyntheticCameraOptions options;
    options.name = name;
    return cameras_->AddCamera(options);
  }

  // The placeholder tells a manager without a current camera apart from one that reports a name.
  std::string Current() {
    std::string name;
    return manager()->currentVideoCameraDevice(&name) ? name : std::string("(none)");
  }

  // loop_ stays ahead of ui_thread_, which is built with its address and so has to be destroyed
  // before it.
  base::MessageLoopForUI loop_;
  LumoraThreadImpl ui_thread_;
  std::shared_ptr<camera::SyntheticCaptureDeviceProvider> cameras_;
  std::shared_ptr<camera_test::DisplayAwakeCount> awake_ = std::make_shared<camera_test::DisplayAwakeCount>();
  RecordingCameraCallback callback_;
};

// The cases build on each other: 1 picks Side, then -1 and 2 lie outside the two cameras and leave
// Side in place; 0 picks Desk, and 7 leaves that. A rejected index still returns 1 and still
// installs the callback, the receiver and the delegate.
TEST_F(CameraBridgeTest, InitSelectsOnlyAnExistingIndex) {
  AddCamera("Desk");
  AddCamera("Side");
  auto camera = std::make_shared<CameraDeviceMacImpl>();
  EXPECT_EQ((std::list<std::string>{"Desk", "Side"}), camera->GetCameraList());
  const struct {
    int index;
    const char* recorded;
  } cases[] = {{1, "Side"}, {-1, "Side"}, {2, "Side"}, {0, "Desk"}, {7, "Desk"}};
  for (const auto& c : cases) {
    EXPECT_EQ(1, camera->Init(c.index, 640, 480, &callback_)) << c.index;
    EXPECT_EQ(c.recorded, manager()->videoDevice()->selectedCameraName()) << c.index;
    EXPECT_EQ(YbqAUVideoDataSourceImpl::SharedInstance(), manager()->videoDelegate());
    EXPECT_EQ(camera.get(), YbqAUVideoDataSourceImpl::SharedInstance()->video_device_impl());
    EXPECT_EQ(&callback_, camera->callback());
  }
  EXPECT_EQ(1, camera->Uninit());
  EXPECT_EQ(nullptr, camera->callback());
  EXPECT_EQ(nullptr, manager()->videoDelegate());
}

TEST_F(CameraBridgeTest, NoCameraGivesAnEmptyListAndSettingsWithoutADeviceDoNothing) {
  auto camera = std::make_shared<CameraDeviceMacImpl>();
  EXPECT_TRUE(camera->GetCameraList().empty());
  EXPECT_EQ(1, camera->Init(0, 640, 480, &callback_));
  // Stopping makes the manager drop its device, so the three setters and Shutdown below run
  // against a null videoDevice().
  manager()->stopVideoSession();
  EXPECT_EQ(nullptr, manager()->videoDevice());
  camera->SetVideoProfile(2);
  camera->ApplySkinSmooth(50);
  camera->ApplySkinBright(50);
  EXPECT_EQ(1, camera->Shutdown());
}

// Frames of the chosen camera reach the callback as one I420 picture, with
// an empty vector, 0 and 0.0; after Shutdown none arrives.
TEST_F(CameraBridgeTest, FramesReachTheCallbackUntilShutdown) {
  AddCamera("Desk");
  auto camera = std::make_shared<CameraDeviceMacImpl>();
  // The 640 × 480 asked for here doesn't set the delivered size: the checks below expect the
  // camera's own 1280 × 720.
  ASSERT_EQ(1, camera->Init(0, 640, 480, &callback_));
  ASSERT_EQ(1, camera->Startup());
  ASSERT_TRUE(WaitUntil([this] { return callback_.count() > 0; }));
  const RecordingCameraCallback::Frame frame = callback_.first();
  EXPECT_TRUE(frame.frame_empty);
  EXPECT_EQ(1280, frame.width);
  EXPECT_EQ(720, frame.height);
  EXPECT_EQ(0, frame.fourth);
  EXPECT_EQ(0.0, frame.sample_time);
  // The first picture of the camera, converted.
  camera::PixelBuffer first(camera::PixelFormat::kNV12, {1280, 720});
  camera::PaintSyntheticFrame(&first, 0, 24);
  EXPECT_TRUE(camera_test::ReferenceI420(first) == frame.i420);

  EXPECT_EQ(1, camera->Shutdown());
  EXPECT_EQ(nullptr, manager()->videoDevice());
  const size_t seen = callback_.count();
  // A condition that never holds turns the wait into a fixed 0.2 s, scaled by the test time
  // factor, during which the loop keeps running and a late frame could still show up. The false
  // result is expected.
  WaitUntil([] { return false; }, 0.2);
  EXPECT_EQ(seen, callback_.count());
}

// Calls the receiver directly, with no camera or session, and fills in the chain link by link: no
// device, a device without a callback, then both. Only the last call may record a frame.
TEST_F(CameraBridgeTest, ReceiverDropsFramesWithoutADeviceOrCallback) {
  YbqAUVideoDataSourceImpl* receiver = YbqAUVideoDataSourceImpl::SharedInstance();
  std::vector<uint8_t> picture(6, 1);
  // The frame argument is really an array of plane pointers, hence the casts below. For 2 × 2 the
  // planes lie in one block of 6 bytes, with 4 of luma and the chroma from offset 4.
  uint8_t* planes[2] = {picture.data(), picture.data() + 4};
  receiver->set_video_device_impl(nullptr);
  receiver->OnVideoDataCome(reinterpret_cast<uint8_t*>(planes), 2, 2);
  auto camera = std::make_shared<CameraDeviceMacImpl>();
  receiver->set_video_device_impl(camera.get());
  receiver->OnVideoDataCome(reinterpret_cast<uint8_t*>(planes), 2, 2);
  EXPECT_EQ(0u, callback_.count());
  // Index -1 selects no camera, yet Init stores the callback, which is all the receiver still
  // lacked.
  camera->Init(-1, 0, 0, &callback_);
  receiver->OnVideoDataCome(reinterpret_cast<uint8_t*>(planes), 2, 2);
  ASSERT_EQ(1u, callback_.count());
  EXPECT_EQ(picture, callback_.last().i420);
  // The receiver holds a raw pointer and outlives the bridge, so the bridge's destruction has to
  // clear it, or the next frame would reach freed memory.
  camera.reset();
  // A bridge that is gone leaves no pointer behind.
  EXPECT_EQ(nullptr, receiver->video_device_impl());
}

TEST_F(CameraBridgeTest, ManagerStartsOnceRecordsNamesAndForgetsTheDeviceOnStop) {
  const std::string desk = AddCamera("Desk");
  const std::string side = AddCamera("Side");
  manager()->selectVideoDevice("");
  EXPECT_EQ("", manager()->videoDevice()->selectedCameraName());
  // An unknown name falls back to the first camera.
  manager()->selectVideoDevice("Nowhere");
  EXPECT_EQ("Desk", manager()->videoDevice()->selectedCameraName());
  manager()->selectVideoDevice("Side");
  manager()->startVideoSession();
  manager()->startVideoSession();  // before the session runs
  ASSERT_TRUE(WaitUntil([] { return manager()->videoDevice()->isRunning(); }));
  EXPECT_EQ("Side", Current());
  EXPECT_EQ(1, cameras_->open_count(side));

  // A start while running must not open the camera again. The loop runs first, so that an open
  // posted by this call would be counted.
  manager()->startVideoSession();
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, cameras_->open_count(side));
  // A choice during capture waits for the next start.
  manager()->selectVideoDevice("Desk");
  EXPECT_EQ("Side", Current());
  EXPECT_EQ(0, cameras_->open_count(desk));

  manager()->stopVideoSession();
  EXPECT_EQ("(none)", Current());
  EXPECT_EQ(nullptr, manager()->videoDevice());
  manager()->startVideoSession();
  ASSERT_TRUE(WaitUntil([] { return manager()->videoDevice()->isRunning(); }));
  // A new device starts from no choice: the first camera.
  EXPECT_EQ("Desk", Current());
}

class CountingDelegate : public QafVideoTalkManagerDelegate {
 public:
  void OnVideoDeviceSessionBegan() override { ++began; }
  void OnVideoDeviceCountChanged() override { ++count_changes; }
  std::atomic<int> began{0};
  std::atomic<int> count_changes{0};
};

// A delegate without a frame handler drops frames; the other events arrive.
TEST_F(CameraBridgeTest, ManagerRelaysTheDeviceEvents) {
  AddCamera("Desk");
  CountingDelegate delegate;
  manager()->setVideoDelegate(&delegate);
  manager()->startVideoSession();
  // Checked without running the loop: the began event arrives before startVideoSession() returns.
  // The count change below comes later and has to be waited for.
  EXPECT_EQ(1, delegate.began.load());
  AddCamera("Side");
  ASSERT_TRUE(WaitUntil([&delegate] { return delegate.count_changes >= 1; }));
  // The delegate is a local and dies before the fixture's destructor runs, so the manager must let
  // go of it here.
  manager()->setVideoDelegate(nullptr);
}

}  // namespace
}  // namespace imeeting
