/*
 * Tests the synthetic provider through its public calls: the painted pattern, the device list and
 * its news, streaming with unplugging, refused opens and buffer reuse. Two helpers gather results.
 * The observer needs no lock, since news arrives on the test's own thread, while StreamSink locks
 * because its callbacks run on the stream's thread as the test waits. Whatever a callback captures
 * must outlive the stream, so streams are declared after it.
 */
#include "camera/synthetic_camera.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"

namespace camera {
namespace {

class RecordingProviderObserver : public CaptureDeviceProvider::Observer {
 public:
  void OnCaptureDeviceConnected(const CaptureDeviceInfo& device) override {
    events.push_back("+" + device.localized_name);
  }
  void OnCaptureDeviceDisconnected(const CaptureDeviceInfo& device) override {
    events.push_back("-" + device.localized_name);
  }
  std::vector<std::string> events;
};

// Collects what a stream delivers, and waits for it.
class StreamSink {
 public:
  // The callback holds a bare pointer to the sink, so the sink must outlive the stream. Storing
  // the frames keeps them out of the pool, so frame(0) still holds its own picture later.
  FrameCallback OnFrame() {
    return [this](std::shared_ptr<const PixelBuffer> frame) {
      std::lock_guard<std::mutex> hold(lock_);
      frames_.push_back(std::move(frame));
      changed_.notify_all();
    };
  }
  StreamErrorCallback OnError() {
    return [this](const std::string& error) {
      std::lock_guard<std::mutex> hold(lock_);
      errors_.push_back(error);
      changed_.notify_all();
    };
  }
  // Returns true once at least that many frames and errors have come, false after the scaled
  // timeout. The counts are totals since the start, not new arrivals.
  bool WaitFor(size_t frames, size_t errors = 0) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, base::test::ScaledTimeout(),
                             [&] { return frames_.size() >= frames && errors_.size() >= errors; });
  }
  std::shared_ptr<const PixelBuffer> frame(size_t index) {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_[index];
  }
  std::vector<std::string> errors() {
    std::lock_guard<std::mutex> hold(lock_);
    return errors_;
  }
  size_t frame_count() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<const PixelBuffer>> frames_;
  std::vector<std::string> errors_;
};

TEST(SyntheticCameraTest, PatternIsTheSameBarsInBothFormats) {
  const int kWidth = 64;
  PixelBuffer nv12(PixelFormat::kNV12, {kWidth, 4}, /*row_padding=*/5);
  PixelBuffer bgra(PixelFormat::kBGRA, {kWidth, 4}, /*row_padding=*/5);
  PaintSyntheticFrame(&nv12, 0, 24);
  PaintSyntheticFrame(&bgra, 0, 24);
  for (int bar = 0; bar < 8; ++bar) {
    // The middles run 4, 12 and so on up to 60. They are even, which lets x serve as the byte
    // offset of a Cb as well, with its Cr at x + 1.
    const int x = bar * 8 + 4;  // middle of the bar, width 8
    const SyntheticBar& expected = kSyntheticBars[bar];
    for (int row = 0; row < 4; ++row) {
      EXPECT_EQ(expected.y, nv12.plane(0)[row * nv12.stride(0) + x]) << bar;
      EXPECT_EQ(expected.b, bgra.plane(0)[row * bgra.stride(0) + x * 4]) << bar;
      EXPECT_EQ(expected.g, bgra.plane(0)[row * bgra.stride(0) + x * 4 + 1]) << bar;
      EXPECT_EQ(expected.r, bgra.plane(0)[row * bgra.stride(0) + x * 4 + 2]) << bar;
    }
    // Row 1 of the chroma plane is read, so a stride that ignored the padding would show up here.
    EXPECT_EQ(expected.cb, nv12.plane(1)[nv12.stride(1) + x]) << bar;
    EXPECT_EQ(expected.cr, nv12.plane(1)[nv12.stride(1) + x + 1]) << bar;
  }
  // Padding stays untouched.
  EXPECT_EQ(0, nv12.plane(0)[kWidth]);
  EXPECT_EQ(0, bgra.plane(0)[kWidth * 4]);

  // One second later the bars have moved one bar to the left.
  PixelBuffer later(PixelFormat::kNV12, {kWidth, 2});
  // Frame 24 at 24 per second shifts by 24 * 8 / 24 = 8 columns: column 4 now shows bar 1, and
  // column 60 wraps, (60 + 8) % 64 = 4, to bar 0.
  PaintSyntheticFrame(&later, 24, 24);
  EXPECT_EQ(kSyntheticBars[1].y, later.plane(0)[4]);
  EXPECT_EQ(kSyntheticBars[0].y, later.plane(0)[7 * 8 + 4]);
}

TEST(SyntheticCameraTest, PluggingIsHeardAndListedVideoFirst) {
  SyntheticCaptureDeviceProvider cameras;
  RecordingProviderObserver observer;
  cameras.AddObserver(&observer);
  // The muxed camera is added first, so finding Desk at index 0 shows that the list is ordered by
  // media type.
  SyntheticCameraOptions box;
  box.name = "Box";
  box.media_type = MediaType::kMuxed;
  cameras.AddCamera(box);
  const std::string desk = cameras.AddCamera({"Desk"});
  ASSERT_EQ(2u, cameras.Devices().size());
  EXPECT_EQ("Desk", cameras.Devices()[0].localized_name);
  EXPECT_EQ("Box", cameras.Devices()[1].localized_name);
  cameras.RemoveCamera(desk);
  // An unknown id gives no news, and neither does the camera added after RemoveObserver().
  cameras.RemoveCamera("synthetic:unknown");
  cameras.RemoveObserver(&observer);
  cameras.AddCamera({"Late"});
  EXPECT_EQ((std::vector<std::string>{"+Box", "+Desk", "-Desk"}), observer.events);
}

TEST(SyntheticCameraTest, StreamDeliversTheRequestAndReportsUnplugging) {
  SyntheticCaptureDeviceProvider cameras;
  SyntheticCameraOptions options;
  options.name = "Desk";
  options.row_padding = 12;
  const std::string desk = cameras.AddCamera(options);
  StreamSink sink;
  std::string error;
  std::unique_ptr<CaptureStream> stream =
      cameras.Open(desk, {{320, 240}, PixelFormat::kBGRA, 60}, sink.OnFrame(), sink.OnError(), &error);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(sink.WaitFor(2));
  EXPECT_EQ(PixelFormat::kBGRA, sink.frame(0)->format());
  EXPECT_EQ((FrameSize{320, 240}), sink.frame(0)->size());
  EXPECT_EQ(320 * 4 + 12, sink.frame(0)->stride(0));
  EXPECT_EQ(1, cameras.open_count(desk));
  EXPECT_EQ(60, cameras.last_request(desk).frames_per_second);

  cameras.RemoveCamera(desk);
  ASSERT_TRUE(sink.WaitFor(0, 1));
  EXPECT_EQ((std::vector<std::string>{"device disconnected"}), sink.errors());
  const size_t delivered = sink.frame_count();
  // 50 ms would hold about three more frames at 60 per second if the thread still ran.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(delivered, sink.frame_count());
}

TEST(SyntheticCameraTest, OpenFailures) {
  SyntheticCaptureDeviceProvider cameras;
  SyntheticCameraOptions busy;
  busy.name = "Busy";
  busy.fails_to_open = true;
  const std::string id = cameras.AddCamera(busy);
  StreamSink sink;
  // Only one camera exists here, with the id synthetic:1, so synthetic:99 is unknown.
  const struct {
    std::string id;
    const char* error;
  } cases[] = {{id, "device busy"}, {"synthetic:99", "no such device"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(cameras.Open(c.id, {}, sink.OnFrame(), sink.OnError(), &error)) << c.id;
    EXPECT_EQ(c.error, error);
  }
}

// A stream hands the same few buffers out again once they are let go.
TEST(SyntheticCameraTest, BuffersAreReused) {
  SyntheticCaptureDeviceProvider cameras;
  const std::string id = cameras.AddCamera({"Desk"});
  std::atomic<int> frames{0};
  std::mutex lock;
  std::vector<const PixelBuffer*> seen;
  std::unique_ptr<CaptureStream> stream = cameras.Open(
      id, {{64, 48}, PixelFormat::kNV12, 200},
      [&](std::shared_ptr<const PixelBuffer> frame) {
        // The frame is let go when the callback returns, before the stream asks the pool again, so
        // one buffer can serve every picture.
        std::lock_guard<std::mutex> hold(lock);
        seen.push_back(frame.get());
        ++frames;
      },
      nullptr, nullptr);
  while (frames < 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Dropping the handle joins the stream's thread, so no callback adds to the list during the
  // comparison.
  stream.reset();
  std::lock_guard<std::mutex> hold(lock);
  for (const PixelBuffer* buffer : seen)
    EXPECT_EQ(seen.front(), buffer);
}

}  // namespace
}  // namespace camera
