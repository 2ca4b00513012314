/*
 * Runs QafVideoDevice against synthetic cameras and checks what reaches a recording delegate.
 * Frames get in by two routes: a camera that delivers them through a running session, or a quiet
 * camera whose session is open while the test hands samples to the session queue itself. The
 * delegate copies what it receives, and the test thread polls those copies or waits for the queue.
 * Start() sets up the session, attaches the delegate and starts, in that order; tear-down stops
 * the session before the objects it uses go away. A derived fixture installs a fake enhancement
 * library and takes it out again.
 */
#include "logic/voiptalk/voip_impl/voip_common/qaf_video_device.h"

#include <string.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "camera/synthetic_camera.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/video_enhance.h"
#include "logic/voiptalk/voip_impl/voip_common/camera_test_util.h"

namespace {

using camera::FrameSize;
using camera::PixelBuffer;
using camera::PixelFormat;
using camera::SyntheticCameraOptions;
using camera_test::WaitUntil;

// A copy of one delivered picture, kept because the planes are not the delegate's to hold after
// the callback returns.
struct DeliveredFrame {
  uint32_t width;
  uint32_t height;
  std::vector<uint8_t> i420;
  // True if U starts exactly width * height bytes after Y, so that the planes lie in one block.
  bool u_follows_y;
};

// Callbacks may arrive on the session thread while the test thread reads, so the vectors are
// guarded by lock_ and the counters are atomic.
class RecordingVideoDelegate : public QafVideoDeviceDelegate {
 public:
  void videoDeviceSessionBegan(QafVideoDevice*) override { ++began_; }
  void videoDeviceCountChanged(QafVideoDevice*) override { ++count_changes_; }
  void videoDeviceDidFailWithError(QafVideoDevice*, const QafVideoError* error) override {
    std::lock_guard<std::mutex> hold(lock_);
    // A null error is recorded as "(nil)", which lets a test tell it from an error with an empty
    // description.
    failures_.push_back(error ? error->description : std::string("(nil)"));
  }
  int32_t videoDevicePutData(QafVideoDevice*, uint8_t* planes, uint32_t width, uint32_t height, bool) override {
    // The argument is declared as bytes but carries an array of plane pointers. The copy below
    // takes one run from the Y pointer: for 1280x720 that is 1382400 bytes, Y, U and V together.
    uint8_t** pointers = reinterpret_cast<uint8_t**>(planes);
    DeliveredFrame frame{width, height,
                         std::vector<uint8_t>(pointers[0], pointers[0] + (3 * width * height) / 2),
                         pointers[1] == pointers[0] + width * height};
    {
      // The frame is recorded before the hold below, so frame_count() already includes a frame
      // that is blocked.
      std::lock_guard<std::mutex> hold(lock_);
      frames_.push_back(std::move(frame));
    }
    if (hold_frames_) {
      std::unique_lock<std::mutex> hold(lock_);
      in_frame_ = true;
      changed_.notify_all();
      // Waiting gives up the lock, so the test can still read the records meanwhile. If Release()
      // came first, the condition already holds and the wait ends at once.
      changed_.wait(hold, [this] { return !hold_frames_; });
    }
    return 0;
  }

  // Returns a copy made under the lock, so frames arriving later do not change what the test is
  // looking at.
  std::vector<DeliveredFrame> frames() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_;
  }
  size_t frame_count() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_.size();
  }
  std::vector<std::string> failures() {
    std::lock_guard<std::mutex> hold(lock_);
    return failures_;
  }
  // Frames block inside the delegate until Release().
  void HoldFrames() { hold_frames_ = true; }
  // Returns once a held frame is inside the delegate. in_frame_ is not cleared again, so this
  // works for the first held frame of a delegate, not for later ones.
  void WaitInFrame() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return in_frame_; });
  }
  // The flag changes under the lock; otherwise the change could fall between the waiter's test and
  // its sleep, and the wake-up would be lost.
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    hold_frames_ = false;
    changed_.notify_all();
  }

  std::atomic<int> began_{0};
  std::atomic<int> count_changes_{0};

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<DeliveredFrame> frames_;
  std::vector<std::string> failures_;
  // Atomic because videoDevicePutData() tests it before taking the lock; in_frame_ is touched only
  // with the lock held.
  std::atomic<bool> hold_frames_{false};
  bool in_frame_ = false;
};

class QafVideoDeviceTest : public testing::Test {
 protected:
  QafVideoDeviceTest()
      : ui_thread_(LumoraThread::UI, &loop_), cameras_(std::make_shared<camera::SyntheticCaptureDeviceProvider>()) {}

  // Stops the session and detaches the delegate while both still exist. The loop is then drained,
  // so tasks already posted to the UI thread run before the members are destroyed.
  ~QafVideoDeviceTest() override {
    if (device_) {
      device_->stopSession();
      device_->setDeviceDelegate(nullptr);
      device_.reset();
    }
    base::RunLoop().RunUntilIdle();
  }

  // Returns the camera's id, which last_request() and RemoveCamera() take. With delivers_frames
  // false the session opens but the camera sends no pictures.
  std::string AddCamera(const std::string& name, std::vector<FrameSize> sizes = {{1280, 720}, {640, 480}},
                        bool delivers_frames = true, int row_padding = 0) {
    SyntheticCameraOptions options;
    options.name = name;
    options.frame_sizes = std::move(sizes);
    options.delivers_frames = delivers_frames;
    options.row_padding = row_padding;
    return cameras_->AddCamera(options);
  }

  // The device is given the provider that cameras_ holds now. A test that replaces cameras_ must
  // therefore reset device_ as well, or it keeps testing the old provider.
  void MakeDevice() { device_ = QafVideoDevice::Create(cameras_, camera_test::CountingDisplayAwakeMaker(awake_)); }

  // Set-up, delegate and start, as the manager does; waits for the session.
  void Start() {
    // A device made earlier is kept, so a test can configure it before starting.
    if (!device_)
      MakeDevice();
    device_->setupSession();
    device_->setDeviceDelegate(&delegate_);
    device_->startSession();
    // A failed ASSERT leaves Start() but not the test that called it.
    ASSERT_TRUE(WaitUntil([this] { return device_->isRunning(); }));
  }

  // Asks which camera is really attached, unlike selectedCameraName(), which gives the recorded
  // name. "(none)" stays distinct from "", the name of an attached camera without one.
  std::string AttachedName() {
    camera::CaptureDeviceInfo attached;
    return device_->selectedVideoDevice(&attached) ? attached.localized_name : std::string("(none)");
  }

  // Declaration order matters: ui_thread_ takes the address of loop_, and in reverse destruction
  // device_ goes first, before the delegate and the provider.
  base::MessageLoopForUI loop_;
  LumoraThreadImpl ui_thread_;
  std::shared_ptr<camera::SyntheticCaptureDeviceProvider> cameras_;
  std::shared_ptr<camera_test::DisplayAwakeCount> awake_ = std::make_shared<camera_test::DisplayAwakeCount>();
  RecordingVideoDelegate delegate_;
  std::shared_ptr<QafVideoDevice> device_;
};

TEST(QafVideoDeviceModelTest, OnlyTheNamedModelCapturesInBgra) {
  const struct {
    const char* model;
    // Text after the model name is accepted, as "MacBook8,1 (late)" shows, but a shorter name or
    // another number after the comma is not.
    bool bgra;
  } cases[] = {{"MacBook8,1", true}, {"MacBook8,1 (late)", true}, {"MacBook8,2", false},
               {"MacBook8", false},  {"", false},                 {"ThinkPad X1", false}};
  for (const auto& c : cases)
    EXPECT_EQ(c.bgra, QafVideoDevice::IsBgraMachineModel(c.model)) << c.model;
}

// The first preset the camera accepts decides the size it is opened at.
TEST_F(QafVideoDeviceTest, PresetLadderPicksTheFirstAcceptedPreset) {
  const struct {
    std::vector<FrameSize> offered;
    FrameSize opened;
  } cases[] = {
      {{{1920, 1080}, {1280, 720}, {640, 480}}, {1280, 720}},
      {{{960, 540}, {640, 480}}, {960, 540}},
      // Medium comes before 640x480: the smallest size of at least 480x360.
      {{{800, 600}, {640, 480}, {320, 240}}, {640, 480}},
      // Low: too small for Medium.
      {{{352, 288}, {320, 240}}, {320, 240}},
      {{{160, 120}}, {160, 120}},
  };
  // Each case gets a new provider and a new device, so the camera of the case before cannot be
  // chosen.
  for (const auto& c : cases) {
    cameras_ = std::make_shared<camera::SyntheticCaptureDeviceProvider>();
    const std::string id = AddCamera("Cam", c.offered);
    device_.reset();
    Start();
    // Compares the size the device asked the camera for, not the size delivered. With 960x540 and
    // 640x480 on offer, 1280x720 is refused and 960x540 is the next preset that fits.
    EXPECT_EQ(c.opened, cameras_->last_request(id).size) << c.opened.width;
    EXPECT_EQ(24, cameras_->last_request(id).frames_per_second);
    // Every picture reaches the delegate at 1280x720.
    ASSERT_TRUE(WaitUntil([this] { return delegate_.frame_count() > 0; }));
    EXPECT_EQ(1280u, delegate_.frames().back().width);
    EXPECT_EQ(720u, delegate_.frames().back().height);
    device_->stopSession();
    device_->setDeviceDelegate(nullptr);
  }
}

TEST_F(QafVideoDeviceTest, CameraChosenByNameOrElseTheFirst) {
  // The nameless camera is added first on purpose: it is the one that unknown names fall back to.
  AddCamera("");
  AddCamera("Desk");
  AddCamera("Side");
  SyntheticCameraOptions muxed;
  muxed.name = "Capture Box";
  muxed.media_type = camera::MediaType::kMuxed;
  cameras_->AddCamera(muxed);
  MakeDevice();
  // Of four devices, the name list holds two, leaving out the nameless camera and the muxed
  // device. The count is three, because it leaves out the muxed device alone.
  EXPECT_EQ((std::vector<std::string>{"Desk", "Side"}), QafVideoDevice::allVideoDeviceName(cameras_.get()));
  EXPECT_EQ(3, QafVideoDevice::cameraCount(cameras_.get()));

  const struct {
    const char* asked;
    const char* attached;
  } cases[] = {{"Side", "Side"}, {"Desk", "Desk"}, {"Unknown", ""}, {"Capture Box", ""}, {"", ""}};
  // "Unknown", the muxed "Capture Box" and the empty name all end at the first camera. The
  // recorded name then follows the attached camera, not the text asked for.
  for (const auto& c : cases) {
    device_->setSelectedCameraName(c.asked);
    EXPECT_EQ(c.attached, AttachedName()) << c.asked;
    EXPECT_EQ(c.attached, device_->selectedCameraName()) << c.asked;
  }
  // The refreshed list holds the muxed device after the cameras.
  ASSERT_EQ(4u, device_->videoDevices().size());
  EXPECT_EQ("Capture Box", device_->videoDevices().back().localized_name);

  // Recording a name touches no session.
  device_->setSelectedCameraName("Desk");
  device_->onlyUpdateCameraName("Side");
  EXPECT_EQ("Side", device_->selectedCameraName());
  EXPECT_EQ("Desk", AttachedName());
  // A name that no camera has is not recorded as given; the recorded name becomes empty.
  device_->onlyUpdateCameraName("Unknown");
  EXPECT_EQ("", device_->selectedCameraName());
}

TEST_F(QafVideoDeviceTest, WithoutCamerasNothingIsChosenAndTheSessionStillRuns) {
  MakeDevice();
  // Neither call has a camera to match, so both leave the name empty.
  device_->onlyUpdateCameraName("Desk");
  device_->setSelectedCameraName("Desk");
  EXPECT_EQ("", device_->selectedCameraName());
  // The capture has to exist before Start(), since the warning is expected while the session is
  // being set up and started.
  ScopedLogCapture log;
  Start();
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[VIDEODEVICE]videoInput nil"));
  EXPECT_EQ("(none)", AttachedName());
  EXPECT_EQ(1, delegate_.began_.load());
  // The display stays awake while capturing.
  EXPECT_EQ(1, awake_->holds.load());
  EXPECT_EQ(0, awake_->releases.load());
  device_->stopSession();
  EXPECT_EQ(1, awake_->releases.load());
}

// Colour bars from a camera whose rows are padded arrive as the I420 that
// libyuv makes of the same picture.
TEST_F(QafVideoDeviceTest, PaddedFramesUseTheirRealRowStride) {
  AddCamera("Padded", {{1280, 720}}, true, /*row_padding=*/96);
  Start();
  ASSERT_TRUE(WaitUntil([this] { return delegate_.frame_count() > 0; }));
  // The first frame is taken, not the latest, because it is compared with the picture painted for
  // frame index 0.
  const DeliveredFrame frame = delegate_.frames().front();
  // The reference has no padding. If the device assumed rows of 1280 bytes, each row would start
  // 96 bytes further off than the one before, and the pictures would differ.
  PixelBuffer expected_picture(PixelFormat::kNV12, {1280, 720});
  camera::PaintSyntheticFrame(&expected_picture, 0, 24);
  EXPECT_TRUE(frame.u_follows_y);
  EXPECT_TRUE(frame.i420 == camera_test::ReferenceI420(expected_picture));
}

// Samples of changing sizes and formats, with and without padding, reach
// the delegate converted at their own size.
TEST_F(QafVideoDeviceTest, BufferFollowsTheFrameSize) {
  // The camera stays silent, so the delegate's count rises by the test's own samples and nothing
  // else.
  AddCamera("Quiet", {{1280, 720}}, /*delivers_frames=*/false);
  Start();
  // The sizes both grow and shrink. As I420 they need 115200, 1382400, 345600, 3110400 and 38016
  // bytes, so a buffer kept from the previous frame never has the right size.
  const struct {
    PixelFormat format;
    FrameSize size;
    int padding;
  } cases[] = {{PixelFormat::kNV12, {320, 240}, 0},  {PixelFormat::kNV12, {1280, 720}, 32},
               {PixelFormat::kBGRA, {640, 360}, 16}, {PixelFormat::kNV12, {1920, 1080}, 0},
               {PixelFormat::kNV12, {176, 144}, 8}};
  int index = 0;
  for (const auto& c : cases) {
    PixelBuffer sample(c.format, c.size, c.padding);
    // Each sample is painted with another frame index: 0, 7, 14 and so on.
    camera::PaintSyntheticFrame(&sample, index * 7, 24);
    // Calls newVideoSample() on the session queue, past captureOutput() and its permit. Because
    // the call waits, the frame has arrived when it returns, and the sample on the stack outlives
    // the unretained pointer.
    device_->RunOnSessionQueueAndWait(base::Bind(
        [](QafVideoDevice* device, PixelBuffer* picture) { device->newVideoSample(*picture); },
        base::Unretained(device_.get()), base::Unretained(&sample)));
    ASSERT_EQ(static_cast<size_t>(index + 1), delegate_.frame_count());
    const DeliveredFrame frame = delegate_.frames().back();
    EXPECT_EQ(static_cast<uint32_t>(c.size.width), frame.width);
    EXPECT_EQ(static_cast<uint32_t>(c.size.height), frame.height);
    EXPECT_TRUE(frame.i420 == camera_test::ReferenceI420(sample)) << c.size.width << "x" << c.size.height;
    ++index;
  }
}

TEST_F(QafVideoDeviceTest, PausedOrStoppedFramesAreNotDelivered) {
  AddCamera("Quiet", {{1280, 720}}, /*delivers_frames=*/false);
  Start();
  // The sample is never painted, as this test only counts deliveries.
  PixelBuffer sample(PixelFormat::kNV12, {64, 48});
  auto feed = [this, &sample] {
    device_->RunOnSessionQueueAndWait(base::Bind(
        [](QafVideoDevice* device, PixelBuffer* picture) { device->newVideoSample(*picture); },
        base::Unretained(device_.get()), base::Unretained(&sample)));
  };
  EXPECT_FALSE(device_->hasOutput());
  device_->setPaused(true);
  feed();
  EXPECT_EQ(0u, delegate_.frame_count());
  // A paused device still notes that the camera produces output, though it passes nothing on.
  // hasOutput() was false before the first sample.
  EXPECT_TRUE(device_->hasOutput());
  device_->setPaused(false);
  feed();
  EXPECT_EQ(1u, delegate_.frame_count());

  ScopedLogCapture log;
  device_->stopSession();
  // The queue still runs tasks after the stop, so the sample does reach newVideoSample(), which
  // turns it away with the warning checked below.
  feed();
  EXPECT_EQ(1u, delegate_.frame_count());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[VIDEODEVICE]newVideoSample:session closed"));
}

// While one sample is queued or in processing, the next ones are dropped.
TEST_F(QafVideoDeviceTest, OnePermitDropsSamplesWhileOneIsInProcessing) {
  AddCamera("Quiet", {{1280, 720}}, /*delivers_frames=*/false);
  Start();
  auto sample = std::make_shared<PixelBuffer>(PixelFormat::kNV12, FrameSize{64, 48});
  delegate_.HoldFrames();
  EXPECT_TRUE(device_->captureOutput(sample));
  // Makes sure the first sample is inside the delegate, and so still holds the permit, when the
  // next two are offered.
  delegate_.WaitInFrame();
  EXPECT_FALSE(device_->captureOutput(sample));
  EXPECT_FALSE(device_->captureOutput(sample));
  delegate_.Release();
  // An empty task queued behind the sample: once it has run, the sample is finished and the permit
  // is free again.
  device_->RunOnSessionQueueAndWait(base::Bind([] {}));
  // One, not three: the refused samples were dropped, not kept for later.
  EXPECT_EQ(1u, delegate_.frame_count());
  EXPECT_TRUE(device_->captureOutput(sample));
  device_->RunOnSessionQueueAndWait(base::Bind([] {}));
  EXPECT_EQ(2u, delegate_.frame_count());
}

// Writes each call and its arguments down as text, so a test can compare the whole sequence at
// once. The list belongs to the fixture and must outlive the enhancer.
class FakeEnhancer : public IVPPVideoEnhance {
 public:
  explicit FakeEnhancer(std::vector<std::string>* calls) : calls_(calls) {}
  int PrepareStep1() override { return Note("PrepareStep1"); }
  int PrepareStep2() override { return Note("PrepareStep2"); }
  int PrepareStep3() override { return Note("PrepareStep3"); }
  int PrepareStep4() override { return Note("PrepareStep4"); }
  int SetConfigText(const std::string& text) override { return Note("SetConfigText(" + text + ")"); }
  int SetSkinSmooth(float level) override { return Note("SetSkinSmooth(" + std::to_string(level) + ")"); }
  int SetSkinBright(float level) override { return Note("SetSkinBright(" + std::to_string(level) + ")"); }
  int SetBackgroundMask(bool enable, const std::string& path, const std::string& extra) override {
    return Note("SetBackgroundMask(" + std::to_string(enable) + "," + path + "," + extra + ")");
  }
  int EnhanceFrame(uint8_t* frame, int, int) override {
    frame[0] = 7;  // visible in the delivered picture
    return Note("EnhanceFrame");
  }
  int FinishFrame(uint8_t*, int, int, uint8_t** planes) override {
    // Clears the caller's plane pointers, so the test notices if the device passes them on without
    // setting them again.
    planes[0] = nullptr;  // replaced before delivery
    planes[1] = nullptr;
    return Note("FinishFrame");
  }

 private:
  int Note(const std::string& call) {
    calls_->push_back(call);
    return 0;
  }
  std::vector<std::string>* calls_;
};

class QafVideoDeviceEnhanceTest : public QafVideoDeviceTest {
 protected:
  QafVideoDeviceEnhanceTest() {
    VideoEnhanceLibrary library;
    library.set_effect_profile = [this](uint32_t profile) { calls_.push_back("profile " + std::to_string(profile)); };
    library.create_video_enhance = [this] { return new FakeEnhancer(&calls_); };
    // Returns the current time and then moves the clock on. With now_ms_ 1000 and step_ms_ 31, the
    // first read gives 1000 and the next 1031, so work timed by two reads in a row costs exactly
    // one step.
    library.current_time_ms = [this] { return now_ms_ += step_ms_, now_ms_ - step_ms_; };
    SetVideoEnhanceLibrary(library);
  }
  // Runs before the base destructor, while calls_ and the clock still exist. The device is stopped
  // and released first, then an empty library replaces the one whose lambdas hold this fixture's
  // pointer.
  ~QafVideoDeviceEnhanceTest() override {
    if (device_) {
      device_->stopSession();
      device_.reset();
    }
    SetVideoEnhanceLibrary(VideoEnhanceLibrary());
  }

  // Waits for an empty task, so settings queued before it have been applied and calls_ can be
  // read.
  void Flush() { device_->RunOnSessionQueueAndWait(base::Bind([] {})); }

  std::vector<std::string> calls_;  // session thread only, read after Flush()
  int64_t now_ms_ = 1000;
  int64_t step_ms_ = 0;
};

TEST_F(QafVideoDeviceEnhanceTest, SettingsBeforeAProfileAreDroppedAndAfterItReachTheEnhancer) {
  MakeDevice();
  device_->applySkinSmooth(50);
  device_->applySkinBright(20);
  Flush();
  // No enhancer exists before a profile is set. The values are not remembered either: the list
  // below holds only the calls made after setVideoProfile().
  EXPECT_TRUE(calls_.empty());

  // Setting the profile is what creates the enhancer and runs its four preparation steps in order,
  // followed by an empty configuration text.
  device_->setVideoProfile(3);
  device_->applySkinSmooth(50);
  device_->applySkinBright(100);
  // A null path reaches the enhancer as an empty string, seen below as "SetBackgroundMask(1,,)".
  // Levels are divided by 100, so 50 arrives as 0.500000.
  device_->applyBackgroundMask(true, nullptr);
  const std::string path = "/tmp/back.png";
  device_->applyBackgroundMask(false, &path);
  Flush();
  EXPECT_EQ((std::vector<std::string>{"profile 3", "PrepareStep1", "PrepareStep2", "PrepareStep3", "PrepareStep4",
                                      "SetConfigText()", "SetSkinSmooth(0.500000)", "SetSkinBright(1.000000)",
                                      "SetBackgroundMask(1,,)", "SetBackgroundMask(0,/tmp/back.png,)"}),
            calls_);
}

// The enhancer works on the converted frame in place; the plane array is
// the device's own again when delivered; more than 30 ms is logged.
TEST_F(QafVideoDeviceEnhanceTest, EnhancedFramesAreDeliveredAndSlowOnesLogged) {
  AddCamera("Quiet", {{1280, 720}}, /*delivers_frames=*/false);
  Start();
  device_->setVideoProfile(1);
  Flush();
  PixelBuffer sample(PixelFormat::kNV12, {64, 48});
  // The two sides of the limit: 30 ms is still accepted without a log line, 31 ms is not.
  for (int64_t cost : {30, 31}) {
    step_ms_ = cost;
    ScopedLogCapture log;
    device_->RunOnSessionQueueAndWait(base::Bind(
        [](QafVideoDevice* device, PixelBuffer* picture) { device->newVideoSample(*picture); },
        base::Unretained(device_.get()), base::Unretained(&sample)));
    EXPECT_EQ(cost > 30, log.Contains(logging::LOG_WARNING, "[VIDEODEVICE]newVideoSample:imgBeautyMgr cost:31 ms, it's too long"))
        << cost;
  }
  ASSERT_EQ(2u, delegate_.frame_count());
  // FinishFrame() set both pointers to null, so this holds only if the device put its own plane
  // pointers back before delivery.
  EXPECT_TRUE(delegate_.frames().back().u_follows_y);
  // The 7 that EnhanceFrame() wrote into the first luma byte.
  EXPECT_EQ(7, delegate_.frames().back().i420[0]);
}

TEST_F(QafVideoDeviceTest, WatchdogReportsAPermittedStartWithoutFrames) {
  // Without frames, an authorised or undecided status gives one failure to the delegate. Denied
  // and restricted give none there, though the log line is still expected.
  const struct {
    bool delivers;
    camera::AuthorizationStatus status;
    size_t failures;
  } cases[] = {{false, camera::AuthorizationStatus::kAuthorized, 1},
               {false, camera::AuthorizationStatus::kNotDetermined, 1},
               {false, camera::AuthorizationStatus::kDenied, 0},
               {false, camera::AuthorizationStatus::kRestricted, 0},
               {true, camera::AuthorizationStatus::kAuthorized, 0}};
  for (const auto& c : cases) {
    cameras_ = std::make_shared<camera::SyntheticCaptureDeviceProvider>();
    cameras_->set_authorization(c.status);
    AddCamera("Cam", {{1280, 720}}, c.delivers);
    device_.reset();
    // A new delegate for each case starts with no failures. It lives for one pass of the loop, so
    // it has to be detached from the device at the end of the pass.
    RecordingVideoDelegate delegate;
    MakeDevice();
    // A camera that delivers gets time for its first picture even on a
    // slow machine; one that never delivers is judged quickly.
    device_->setStartWatchdogDelay(base::TimeDelta::FromMilliseconds(c.delivers ? 1000 : 50));
    device_->setupSession();
    device_->setDeviceDelegate(&delegate);
    ScopedLogCapture log;
    device_->startSession();
    if (c.delivers) {
      // The wait after this one has a condition that never holds, so it runs to its limit, beyond
      // the 1000 ms delay set above.
      ASSERT_TRUE(WaitUntil([this] { return device_->hasOutput(); }));
      // Past the watchdog: it must have stayed silent.
      WaitUntil([] { return false; }, 1.5);
      EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "[VIDEODEVICE] didFailWithError"));
    } else {
      ASSERT_TRUE(WaitUntil([&log] { return log.Contains(logging::LOG_WARNING, "[VIDEODEVICE] didFailWithError"); }));
    }
    EXPECT_EQ(c.failures, delegate.failures().size()) << static_cast<int>(c.status);
    if (c.failures) {
      // The watchdog reports with a null error, which the delegate records as "(nil)".
      EXPECT_EQ("(nil)", delegate.failures()[0]);
    }
    if (c.status == camera::AuthorizationStatus::kDenied) {
      EXPECT_TRUE(
          log.Contains(logging::LOG_WARNING, "[VIDEODEVICE]didFailWithError error AVAuthorizationStatusDenied"));
    }
    device_->stopSession();
    device_->setDeviceDelegate(nullptr);
  }
}

// Plugging and unplugging reach the delegate as count changes; a camera
// that goes away is detached and not attached again when it comes back.
TEST_F(QafVideoDeviceTest, HotPlugRefreshesTheListAndDetachesAGoneCamera) {
  const std::string desk = AddCamera("Desk");
  Start();
  ASSERT_EQ("Desk", AttachedName());

  cameras_->AddCamera({"Side"});
  ASSERT_TRUE(WaitUntil([this] { return delegate_.count_changes_ >= 1; }));
  EXPECT_EQ(2u, device_->videoDevices().size());

  cameras_->RemoveCamera(desk);
  // Waits for both effects together, since the count change and the detaching need not become
  // visible at the same moment.
  ASSERT_TRUE(WaitUntil([this] { return delegate_.count_changes_ >= 2 && AttachedName() == "(none)"; }));
  EXPECT_EQ(1u, device_->videoDevices().size());
  // Losing the attached camera is reported as a count change, not as a failure.
  EXPECT_TRUE(delegate_.failures().empty());

  cameras_->AddCamera({"Desk"});
  // Waiting for the third change first makes the next check meaningful: the device has seen the
  // camera return and still leaves it unattached, with the session running.
  ASSERT_TRUE(WaitUntil([this] { return delegate_.count_changes_ >= 3; }));
  EXPECT_EQ("(none)", AttachedName());
  EXPECT_TRUE(device_->isRunning());
}

}  // namespace
