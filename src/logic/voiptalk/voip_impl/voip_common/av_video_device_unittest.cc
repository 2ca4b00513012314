#include "logic/voiptalk/voip_impl/voip_common/av_video_device.h"

#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/test/test_timeouts.h"
#include "camera/synthetic_camera.h"
#include "gtest/gtest.h"

namespace {

class RecordingSource final : public AVVideoDataSource {
 public:
  void VideoDevPutData(uint8_t** planes, uint32_t width, uint32_t height) override {
    Record(planes, width, height, false);
  }
  void VideoDevPutData_MP(uint8_t** planes, uint32_t width, uint32_t height) override {
    Record(planes, width, height, true);
  }
  void HeartRateFrameOut(const std::shared_ptr<const camera::PixelBuffer>& sample) override {
    std::lock_guard<std::mutex> hold(lock_);
    heart_rate_format = sample->format();
    ++heart_rate_frames;
    changed_.notify_all();
  }

  bool WaitForFrames(int count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, base::test::ScaledTimeout(),
                             [&] { return frames + heart_rate_frames >= count; });
  }

  std::mutex lock_;
  std::condition_variable changed_;
  int frames = 0;
  int heart_rate_frames = 0;
  bool multi = false;
  uint32_t width = 0, height = 0;
  ptrdiff_t chroma_offset = 0;
  std::vector<uint8_t> last;
  camera::PixelFormat heart_rate_format = camera::PixelFormat::kNV12;

 private:
  void Record(uint8_t** planes, uint32_t w, uint32_t h, bool mp) {
    std::lock_guard<std::mutex> hold(lock_);
    width = w;
    height = h;
    multi = mp;
    chroma_offset = planes[1] - planes[0];
    last.assign(planes[0], planes[0] + w * h);
    last.insert(last.end(), planes[1], planes[1] + w * h / 2);
    ++frames;
    changed_.notify_all();
  }
};

class RecordingDelegate final : public AVVideoDeviceDelegate {
 public:
  void videoDeviceCameraFront(AVVideoDevice*) override { events.push_back("front"); }
  void videoDeviceCameraBack(AVVideoDevice*) override { events.push_back("back"); }
  void videoDeviceSessionBegan(AVVideoDevice*) override { events.push_back("began"); }
  std::vector<std::string> events;
};

// Whether |frame| is one of the synthetic camera's tight 640x480 NV12 frames.
bool IsASyntheticFrame(const std::vector<uint8_t>& frame) {
  camera::PixelBuffer tight(camera::PixelFormat::kNV12, {640, 480});
  for (int64_t index = 0; index < 400; ++index) {
    camera::PaintSyntheticFrame(&tight, index, 24);
    if (memcmp(frame.data(), tight.plane(0), 640 * 480) == 0 &&
        memcmp(frame.data() + 640 * 480, tight.plane(1), 640 * 240) == 0) {
      return true;
    }
  }
  return false;
}

class AVVideoDeviceTest : public testing::Test {
 protected:
  std::string AddCamera(const char* name, int row_padding = 0, bool opens = true) {
    camera::SyntheticCameraOptions options;
    options.name = name;
    options.row_padding = row_padding;
    options.fails_to_open = !opens;
    return cameras_->AddCamera(options);
  }

  std::shared_ptr<camera::SyntheticCaptureDeviceProvider> cameras_ =
      std::make_shared<camera::SyntheticCaptureDeviceProvider>();
  RecordingSource source_;
  RecordingDelegate delegate_;
};

TEST_F(AVVideoDeviceTest, PaddedRowsAreRepackedAndTightOnesPassedAsTheyAre) {
  AddCamera("Padded Front", /*row_padding=*/64);  // rows of 704 bytes
  {
    AVVideoDevice device(cameras_);
    device.setDataSource(&source_);
    device.setDelegate(&delegate_);
    ASSERT_TRUE(device.setupSessionWithCameraFront(true));
    device.startSession();
    ASSERT_TRUE(source_.WaitForFrames(2));
    EXPECT_EQ(460800u, device.cameraBufferSize());
    device.stopSession();
    EXPECT_EQ(0u, device.cameraBufferSize()) << "freed at stop";
    std::lock_guard<std::mutex> hold(source_.lock_);
    EXPECT_EQ(640u, source_.width);
    EXPECT_EQ(480u, source_.height);
    EXPECT_EQ(640 * 480, source_.chroma_offset);
    EXPECT_TRUE(IsASyntheticFrame(source_.last)) << "the repack kept every pixel in place";
    EXPECT_EQ(std::vector<std::string>({"front", "began"}), delegate_.events);
  }
  EXPECT_EQ(0, source_.heart_rate_frames);

  // A camera with rows of exactly 640 bytes: no repack buffer is made.
  auto tight = std::make_shared<camera::SyntheticCaptureDeviceProvider>();
  camera::SyntheticCameraOptions options;
  options.name = "Tight";
  tight->AddCamera(options);
  // The source outlives the device: the device's queue delivers frames
  // until the device goes.
  RecordingSource source;
  AVVideoDevice device(tight);
  device.setDataSource(&source);
  device.setMIsMultiVideo(1);
  ASSERT_TRUE(device.setupSessionWithCameraFront(false));
  device.startSession();
  ASSERT_TRUE(source.WaitForFrames(2));
  EXPECT_EQ(0u, device.cameraBufferSize());
  std::lock_guard<std::mutex> hold(source.lock_);
  EXPECT_TRUE(source.multi) << "multi-video frames go to VideoDevPutData_MP";
  EXPECT_TRUE(IsASyntheticFrame(source.last));
}

TEST_F(AVVideoDeviceTest, SetUpFailsWithoutACameraThatOpens) {
  AVVideoDevice none(cameras_);
  EXPECT_FALSE(none.setupSessionWithCameraFront(true));
  EXPECT_EQ(1, none.videoDevErrCode.load());

  AddCamera("Broken", 0, /*opens=*/false);
  AVVideoDevice broken(cameras_);
  EXPECT_FALSE(broken.setupSessionWithCameraFront(true));
  EXPECT_EQ(1, broken.videoDevErrCode.load());
  EXPECT_FALSE(broken.isRunning());
}

TEST_F(AVVideoDeviceTest, ToggleNeedsTwoCamerasAndTellsTheNewSide) {
  AddCamera("Integrated Camera");
  AVVideoDevice device(cameras_);
  device.setDelegate(&delegate_);
  ASSERT_TRUE(device.setupSessionWithCameraFront(true));
  device.startSession();
  delegate_.events.clear();
  device.toggleCamera();
  EXPECT_TRUE(delegate_.events.empty()) << "one camera: nothing happens";
  EXPECT_EQ(0, device.videoDevErrCode.load());

  AddCamera("USB back camera");
  device.toggleCamera();
  EXPECT_EQ(std::vector<std::string>({"back"}), delegate_.events)
      << "the old side was the front";
  EXPECT_TRUE(device.isRunning());
  device.stopSession();
  EXPECT_FALSE(device.isRunning());
}

TEST_F(AVVideoDeviceTest, ErrorCodesAndHeartRateFrames) {
  AddCamera("Desk");
  AVVideoDevice device(cameras_);
  const int code = -11819;
  device.onVideoError(&code);
  EXPECT_EQ(code, device.videoDevErrCode.load());
  device.onVideoError(nullptr);
  EXPECT_EQ(1, device.videoDevErrCode.load());

  device.setIsForHeartRate(true);
  device.setDataSource(&source_);
  ASSERT_TRUE(device.setupSessionWithCameraFront(true));
  device.startSession();
  EXPECT_EQ(0, device.videoDevErrCode.load()) << "the session's start clears the error";
  ASSERT_TRUE(source_.WaitForFrames(1));
  std::lock_guard<std::mutex> hold(source_.lock_);
  EXPECT_EQ(camera::PixelFormat::kBGRA, source_.heart_rate_format);
  EXPECT_EQ(0, source_.frames);
}

}  // namespace
