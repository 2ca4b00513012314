// Screen and window capture against a private Xvfb.

#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "base/test/test_timeouts.h"
#include "logic/voiptalk/voip_impl/voip_common/private_x_server_test_util.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_av_screen_capture.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_window_capture.h"

namespace imeeting {
namespace {

using test::PrivateXServer;
using test::ScopedDisplay;
using test::TestWindows;

// Records what a capture delivers; keeps the planes of the last frame.
class RecordingReceiver final : public QafAVScreenCaptureDelegate, public QafWindowCaptureDelegate {
 public:
  struct Frame {
    uint32_t width;
    uint32_t height;
  };

  int OnScreenCaptureData(uint8_t** planes, uint32_t width, uint32_t height) override {
    return Keep(planes, width, height);
  }
  // Sizes are stored without waking a waiter; the tests read them after a wait for frames.
  void OnUpdateScreenCaptureEngineInfo(int16_t width, int16_t height) override { KeepSize(width, height); }
  // The state is kept for whichever window it concerns; the id is ignored.
  void DidCaptureWindowImageStateChanged(uint32_t window_id, bool minimized) override {
    std::lock_guard<std::mutex> hold(lock_);
    states_.push_back(minimized);
    changed_.notify_all();
  }
  int OnWindowCaptureData(uint8_t** planes, uint32_t width, uint32_t height) override {
    return Keep(planes, width, height);
  }
  void OnUpdateWindowCaptureEngineInfo(int16_t width, int16_t height) override { KeepSize(width, height); }

  // Waits until |count| frames (or states) arrived.
  bool WaitForFrames(size_t count) {
    // The predicate is tested before the first sleep, so frames that came before the call count
    // too. False means the time ran out.
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, base::test::ScaledTimeout(), [&] { return frames_.size() >= count; });
  }
  bool WaitForStates(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, base::test::ScaledTimeout(), [&] { return states_.size() >= count; });
  }
  // The getters return copies made under the lock, because a running capture may still append to
  // the vectors.
  std::vector<Frame> frames() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_;
  }
  std::vector<std::pair<int, int>> sizes() {
    std::lock_guard<std::mutex> hold(lock_);
    return sizes_;
  }
  std::vector<bool> states() {
    std::lock_guard<std::mutex> hold(lock_);
    return states_;
  }
  std::vector<uint8_t> luma() {
    std::lock_guard<std::mutex> hold(lock_);
    return luma_;
  }
  std::vector<uint8_t> chroma() {
    std::lock_guard<std::mutex> hold(lock_);
    return chroma_;
  }

 private:
  // Reads two planes without row padding: width * height bytes of luma and half as many of
  // interleaved chroma. For 1376 × 768 that is 1056768 and 528384 bytes. Copying them lets a test
  // look at the picture after the callback has returned.
  int Keep(uint8_t** planes, uint32_t width, uint32_t height) {
    std::lock_guard<std::mutex> hold(lock_);
    const size_t luma = static_cast<size_t>(width) * height;
    luma_.assign(planes[0], planes[0] + luma);
    chroma_.assign(planes[1], planes[1] + luma / 2);
    frames_.push_back(Frame{width, height});
    changed_.notify_all();
    return 0;
  }
  void KeepSize(int16_t width, int16_t height) {
    std::lock_guard<std::mutex> hold(lock_);
    sizes_.emplace_back(width, height);
  }

  // Guards all the vectors below; the callbacks and the test body may run on different threads.
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Frame> frames_;
  std::vector<std::pair<int, int>> sizes_;
  std::vector<bool> states_;
  std::vector<uint8_t> luma_;
  std::vector<uint8_t> chroma_;
};

TEST(QafAVScreenCaptureTest, A1366WideDisplayIsDeliveredAt1376WithBlackPadding) {
  // A white root window, so that the padding stands out.
  PrivateXServer server(1366, 768, {"-wr"});
  ASSERT_TRUE(server.ok()) << server.error();
  ScopedDisplay display(server.name());
  // Declared before the capture and therefore destroyed after it, so the delegate outlives its
  // user.
  RecordingReceiver receiver;
  QafAVScreenCapture capture;
  capture.setFps(50);
  capture.setDelegate(&receiver);
  // The width goes up to the next multiple of 16: 1366 becomes 86 * 16 = 1376. The height of 768
  // is already 48 * 16.
  ASSERT_TRUE(capture.setupSession(1, std::string()));
  capture.startSession();
  // More than one frame is needed to show below that the size is not announced again.
  ASSERT_TRUE(receiver.WaitForFrames(3));
  capture.setDelegate(nullptr);
  capture.stopSession();

  for (const auto& frame : receiver.frames()) {
    EXPECT_EQ(1376u, frame.width);
    EXPECT_EQ(768u, frame.height);
  }
  // Only the first frame tells the new size.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{1376, 768}}), receiver.sizes());
  const std::vector<uint8_t> luma = receiver.luma();
  const std::vector<uint8_t> chroma = receiver.chroma();
  // The odd step samples both even and odd rows, 0 to 679. Column 1365 is the last one of the
  // display and 1366 the first of the padding.
  for (size_t row = 0; row < 768; row += 97) {
    EXPECT_EQ(255, luma[row * 1376]) << row;
    EXPECT_EQ(255, luma[row * 1376 + 1365]) << row;
    for (size_t col = 1366; col < 1376; ++col)
      ASSERT_EQ(0, luma[row * 1376 + col]) << row << "," << col;
  }
  // 384 chroma rows of 1376 bytes each. Byte 1366 is even and so starts a pair that lies wholly in
  // the padding; 128 means no colour, which with luma 0 makes black.
  for (size_t row = 0; row < 384; row += 97) {
    EXPECT_EQ(128, chroma[row * 1376 + 1366]) << row;
    EXPECT_EQ(128, chroma[row * 1376 + 1375]) << row;
  }
  // After stopSession no frame arrives.
  const size_t delivered = receiver.frames().size();
  // About five frame periods at 50 frames a second, enough for a session that still ran to show
  // itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(delivered, receiver.frames().size());
}

TEST(QafAVScreenCaptureTest, SetUpWithoutAnInputOrWithAMissingOne) {
  PrivateXServer server(320, 240);
  ASSERT_TRUE(server.ok()) << server.error();
  ScopedDisplay display(server.name());
  RecordingReceiver receiver;
  QafAVScreenCapture capture;
  capture.setFps(50);
  capture.setDelegate(&receiver);
  // Display 0 and no device: a session that captures nothing.
  EXPECT_TRUE(capture.setupSession(0, std::string()));
  capture.startSession();
  // Set-up succeeded although there is nothing to capture, so the difference shows in running().
  EXPECT_FALSE(capture.running());
  capture.stopSession();
  EXPECT_FALSE(capture.setupSession(2, std::string()));        // one screen only
  EXPECT_FALSE(capture.setupSession(0, "usb-camera-0001"));     // no capture devices
  EXPECT_TRUE(receiver.frames().empty());
}

TEST(QafAVScreenCaptureTest, NoXServerNoSession) {
  // A display number no server of this machine uses.
  ScopedDisplay display(":247");
  QafAVScreenCapture screen;
  EXPECT_FALSE(screen.setupSession(1, std::string()));
  QafWindowCapture window;
  EXPECT_FALSE(window.setupSession(5));
}

TEST(QafWindowCaptureTest, EncodeSizeAndIntervalFromTheSetUp) {
  QafWindowCapture capture;
  capture.setFps(10);
  // 1000 ms / 10 frames. No session or X server is needed for these values.
  EXPECT_EQ(100, capture.CaptureInterval().InMilliseconds());
  capture.updateEncodeSize(CaptureSize{800.5, 600});
  // The fraction is dropped before the rounding, as 800.5 rounded up would give 816. 800 is 50 *
  // 16 and stays, 600 becomes 38 * 16 = 608.
  EXPECT_EQ((CaptureSize{800, 608}), capture.encodeSize());
  EXPECT_EQ(capture.encodeSize(), capture.windowSize());
}

class QafWindowCaptureOnXvfbTest : public testing::Test {
 protected:
  QafWindowCaptureOnXvfbTest() : server_(640, 480) {}

  // The assertions sit here and not in the constructor because a fatal one needs a function that
  // returns void. If one fails, the test body is skipped.
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    display_.reset(new ScopedDisplay(server_.name()));
    windows_.reset(new TestWindows(server_.name()));
    ASSERT_TRUE(windows_->ok());
    capture_.setFps(50);
    capture_.setDelegate(&receiver_);
  }
  // Also runs after a failed assertion in the test or in SetUp, so the session may never have been
  // set up.
  void TearDown() override {
    capture_.setDelegate(nullptr);
    capture_.stopSession();
  }

  // Members are destroyed from the last to the first: the capture goes before its receiver, and
  // the server goes after everything that was given its name.
  PrivateXServer server_;
  std::unique_ptr<ScopedDisplay> display_;
  std::unique_ptr<TestWindows> windows_;
  RecordingReceiver receiver_;
  QafWindowCapture capture_;
};

TEST_F(QafWindowCaptureOnXvfbTest, AWindowIsDeliveredAlignedWithItsOwnContent) {
  // The pointer well away from the window.
  windows_->MovePointer(600, 450);
  const uint32_t window = windows_->Make(30, 40, 200, 100, 0xFFFFFF);
  ASSERT_TRUE(capture_.setupSession(window));
  // Known right after the set-up, before any frame: 200 × 100 becomes 13 * 16 by 7 * 16.
  EXPECT_EQ((CaptureSize{208, 112}), capture_.encodeSize());
  capture_.startSession();
  ASSERT_TRUE(receiver_.WaitForFrames(2));
  EXPECT_EQ(208u, receiver_.frames().back().width);
  EXPECT_EQ(112u, receiver_.frames().back().height);
  // The size was known from the set-up: no change to tell.
  EXPECT_TRUE(receiver_.sizes().empty());
  EXPECT_FALSE(receiver_.states().front());
  const std::vector<uint8_t> luma = receiver_.luma();
  EXPECT_EQ(255, luma[0]);
  // The last pixel of the window. The next byte in the row is the first padding column, and row
  // 100 is the first padding row.
  EXPECT_EQ(255, luma[99 * 208 + 199]);
  EXPECT_EQ(0, luma[99 * 208 + 200]);
  EXPECT_EQ(0, luma[100 * 208]);
}

TEST_F(QafWindowCaptureOnXvfbTest, ACoveredWindowIsStillCaptured) {
  // A cursor over the window would be drawn into the picture and could change the pixels checked
  // below.
  windows_->MovePointer(600, 450);
  const uint32_t window = windows_->Make(30, 40, 64, 32, 0xFFFFFF);
  // Covers 0 to 199 both ways, and so the whole first window, which ends before column 94 and row
  // 72.
  windows_->Make(0, 0, 200, 200, 0x000000);  // on top of it
  ASSERT_TRUE(capture_.setupSession(window));
  capture_.startSession();
  ASSERT_TRUE(receiver_.WaitForFrames(1));
  const std::vector<uint8_t> luma = receiver_.luma();
  EXPECT_EQ(255, luma[0]);
  // Both sides are multiples of 16, so there is no padding and a row is 64 bytes long.
  EXPECT_EQ(255, luma[31 * 64 + 63]);
}

TEST_F(QafWindowCaptureOnXvfbTest, TheCursorIsDrawnInWhenItIsOverTheWindow) {
  const uint32_t window = windows_->Make(30, 40, 64, 64, 0xFFFFFF);
  // The window's origin plus half its side: the pointer stands at its centre.
  windows_->MovePointer(30 + 32, 40 + 32);
  ASSERT_TRUE(capture_.setupSession(window));
  capture_.startSession();
  ASSERT_TRUE(receiver_.WaitForFrames(1));
  const std::vector<uint8_t> luma = receiver_.luma();
  int changed = 0;
  // A 64 × 64 picture has no padding, so a value other than 255 cannot come from there.
  for (uint8_t value : luma)
    changed += value != 255;
  // The server's cursor differs from the white window somewhere.
  EXPECT_GT(changed, 0);
}

TEST_F(QafWindowCaptureOnXvfbTest, AMinimizedWindowGivesNoFrames) {
  const uint32_t window = windows_->Make(30, 40, 200, 100, 0xFFFFFF);
  windows_->Unmap(window);
  ASSERT_TRUE(capture_.setupSession(window));
  capture_.startSession();
  // Waiting for states shows that the capture is at work; without it, the empty frame list would
  // prove nothing.
  ASSERT_TRUE(receiver_.WaitForStates(3));
  for (bool minimized : receiver_.states())
    EXPECT_TRUE(minimized);
  EXPECT_TRUE(receiver_.frames().empty());
}

TEST_F(QafWindowCaptureOnXvfbTest, PicturesBelowFiftyPixelsCountAsMinimized) {
  const struct {
    int width;
    int height;
    bool minimized;
  } cases[] = {{7, 7, true}, {5, 10, false}};
  for (const auto& c : cases) {
    // A fresh receiver for each case, so the states and frames of the case before do not count.
    RecordingReceiver receiver;
    capture_.setDelegate(&receiver);
    const uint32_t window = windows_->Make(300, 300, c.width, c.height, 0xFFFFFF);
    ASSERT_TRUE(capture_.setupSession(window));
    capture_.startSession();
    ASSERT_TRUE(receiver.WaitForStates(2));
    // The receiver dies at the end of this pass, so it is detached and the session stopped first.
    capture_.setDelegate(nullptr);
    capture_.stopSession();
    EXPECT_EQ(c.minimized, receiver.states().front()) << c.width << "x" << c.height;
    EXPECT_EQ(c.minimized, receiver.frames().empty()) << c.width << "x" << c.height;
    windows_->Destroy(window);
  }
}

TEST_F(QafWindowCaptureOnXvfbTest, AWindowThatDoesNotExistIsSkipped) {
  // Set-up accepts an unknown window id. The failure shows as a size of 0 × 0 and then as a
  // minimized state without frames.
  ASSERT_TRUE(capture_.setupSession(0x7FFFFF));
  EXPECT_EQ((CaptureSize{0, 0}), capture_.encodeSize());
  capture_.startSession();
  ASSERT_TRUE(receiver_.WaitForStates(2));
  EXPECT_TRUE(receiver_.states().front());
  EXPECT_TRUE(receiver_.frames().empty());
}

}  // namespace
}  // namespace imeeting
