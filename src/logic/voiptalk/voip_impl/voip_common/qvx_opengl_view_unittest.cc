#include "logic/voiptalk/voip_impl/voip_common/qvx_opengl_view.h"

#include <stdlib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"
#include "libyuv/convert_argb.h"
#include "libyuv/convert_from_argb.h"
#include "logic/voiptalk/voip_impl/voip_common/private_x_server_test_util.h"

namespace imeeting {
namespace {


TEST(QvxOpenGLViewTest, QuadExtentsOfTheScaleModes) {
  const struct {
    int32_t mode;
    float view_width;
    float view_height;
    int32_t frame_width;
    int32_t frame_height;
    float x;
    float y;
  } cases[] = {
      {QvxOpenGLView::kScaleFit, 100, 100, 1280, 720, 1, 0.5625f},
      {QvxOpenGLView::kScaleFill, 100, 100, 1280, 720, 1.7777778f, 1},
      {QvxOpenGLView::kScaleStretch, 100, 100, 1280, 720, 1, 1},
      {QvxOpenGLView::kScaleFit, 100, 100, 720, 1280, 0.5625f, 1},
      {QvxOpenGLView::kScaleFill, 100, 100, 720, 1280, 1, 1.7777778f},
      {7, 100, 100, 1280, 720, 1, 1},                                  // unknown: stretch
      {QvxOpenGLView::kScaleFit, 0, 100, 1280, 720, 1, 1},             // no view yet
      {QvxOpenGLView::kScaleFit, 160, 90, 1280, 720, 1, 1},            // same aspect
  };
  for (const auto& c : cases) {
    const QvxOpenGLView::QuadExtent extent =
        QvxOpenGLView::ComputeQuadExtent(c.mode, c.view_width, c.view_height, c.frame_width, c.frame_height);
    EXPECT_NEAR(c.x, extent.x, 1e-5) << c.mode << " " << c.frame_width << "x" << c.frame_height;
    EXPECT_NEAR(c.y, extent.y, 1e-5) << c.mode << " " << c.frame_width << "x" << c.frame_height;
  }
}

TEST(QvxOpenGLViewTest, OnlyALeftPressCallsTheClickHandler) {
  QvxOpenGLView view;
  int clicks = 0;
  view.setClickHandler([&clicks] { ++clicks; });
  const struct {
    Qt::MouseButton button;
    int clicks;
  } cases[] = {{Qt::RightButton, 0}, {Qt::MiddleButton, 0}, {Qt::LeftButton, 1}};
  for (const auto& c : cases) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), c.button, c.button, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    EXPECT_EQ(c.clicks, clicks) << c.button;
  }
  // Without a handler a press does nothing.
  view.setClickHandler(nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &press);
}

// The flag is set on thread 0 and read by the thread that hands a frame
// over; under ThreadSanitizer a plain flag would be reported here.
TEST(QvxOpenGLViewTest, TheThreadRenderFlagIsReadSafelyFromAnotherThread) {
  QvxOpenGLView view;
  std::atomic<bool> stop{false};
  std::atomic<int> seen_on{0};
  std::thread reader([&] {
    while (!stop.load())
      seen_on += view.supportThreadRender() ? 1 : 0;
  });
  for (int i = 0; i < 2000; ++i)
    view.setSupportThreadRender(i % 2 == 0);
  stop = true;
  reader.join();
  EXPECT_FALSE(view.supportThreadRender());
}

// Mesa's software OpenGL comes with Qt's own dependencies (libgl1, through
// libglx-mesa0), so Xvfb always offers a context.
constexpr char kNoContext[] = "no OpenGL context on Xvfb (Mesa's software OpenGL is missing)";

// Eight colour bars of |bar| pixels each: white, yellow, cyan, green,
// magenta, red, blue, black; full-range I420.
std::vector<uint8_t> ColourBars(int width, int height) {
  const uint32_t colours[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  std::vector<uint8_t> argb(static_cast<size_t>(width) * height * 4);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const uint32_t rgb = colours[col * 8 / width];
      uint8_t* pixel = &argb[(static_cast<size_t>(row) * width + col) * 4];
      pixel[0] = static_cast<uint8_t>(rgb);
      pixel[1] = static_cast<uint8_t>(rgb >> 8);
      pixel[2] = static_cast<uint8_t>(rgb >> 16);
      pixel[3] = 255;
    }
  }
  std::vector<uint8_t> i420(static_cast<size_t>(width) * height * 3 / 2);
  uint8_t* u = i420.data() + width * height;
  uint8_t* v = u + width * height / 4;
  libyuv::ARGBToJ420(argb.data(), width * 4, i420.data(), width, u, width / 2, v, width / 2, width, height);
  return i420;
}

// libyuv's full-range conversion of the frame, as B, G, R, A bytes.
std::vector<uint8_t> ReferenceArgb(const std::vector<uint8_t>& i420, int width, int height) {
  std::vector<uint8_t> argb(static_cast<size_t>(width) * height * 4);
  const uint8_t* u = i420.data() + width * height;
  const uint8_t* v = u + width * height / 4;
  libyuv::J420ToARGB(i420.data(), width, u, width / 2, v, width / 2, argb.data(), width * 4, width, height);
  return argb;
}

class QvxOpenGLViewOnXvfbTest : public testing::Test {
 protected:
  QvxOpenGLViewOnXvfbTest() : ui_thread_(LumoraThread::UI, &loop_) {}

  // Shows the view at |width| × |height| and waits until it has a context.
  bool ShowView(int width, int height) {
    view_.resize(width, height);
    view_.show();
    for (int i = 0; i < 200 && !view_.isValid(); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return view_.isValid() && view_.has_program();
  }
  // Saved as <test>.png, or <test>_<suffix>.png.
  QImage Grab(const char* suffix = nullptr) {
    base::RunLoop().RunUntilIdle();
    QImage image = view_.grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
    if (const char* dir = getenv("LUMORA_SAVE_GRABS")) {
      QString name = testing::UnitTest::GetInstance()->current_test_info()->name();
      if (suffix)
        name += QString("_") + suffix;
      image.save(QDir(dir).filePath(name + ".png"));
    }
    return image;
  }

  base::MessageLoopForUI loop_;
  LumoraThreadImpl ui_thread_;
  QvxOpenGLView view_;
};

// Compares a grabbed view with the reference away from the bars' edges,
// where the chroma's linear filter blends two bars.
void ExpectBars(const QImage& image, const std::vector<uint8_t>& reference, int width, int height, bool mirrored) {
  ASSERT_EQ(QSize(width, height), image.size());
  const int bar = width / 8;
  int worst = 0;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      if (col % bar < 3 || col % bar >= bar - 3)
        continue;
      const int source = mirrored ? width - 1 - col : col;
      const uint8_t* expected = &reference[(static_cast<size_t>(row) * width + source) * 4];
      const QRgb got = image.pixel(col, row);
      worst = std::max({worst, std::abs(qBlue(got) - expected[0]), std::abs(qGreen(got) - expected[1]),
                        std::abs(qRed(got) - expected[2])});
    }
  }
  EXPECT_LE(worst, 2);
}

TEST_F(QvxOpenGLViewOnXvfbTest, ColourBarsMatchTheFullRangeConversion) {
  if (!test::RunsOnXvfb())
    return;
  ASSERT_TRUE(ShowView(256, 64)) << kNoContext;
  const std::vector<uint8_t> bars = ColourBars(256, 64);
  view_.renderImage(bars.data(), 256, 64, 1, false, false);
  ExpectBars(Grab(), ReferenceArgb(bars, 256, 64), 256, 64, false);
  EXPECT_GE(view_.frames_drawn(), 1);
}

TEST_F(QvxOpenGLViewOnXvfbTest, MirroringFlipsLeftToRight) {
  if (!test::RunsOnXvfb())
    return;
  ASSERT_TRUE(ShowView(256, 64)) << kNoContext;
  const std::vector<uint8_t> bars = ColourBars(256, 64);
  view_.switchMirror(true);
  view_.renderImage(bars.data(), 256, 64, 1, false, false);
  ExpectBars(Grab(), ReferenceArgb(bars, 256, 64), 256, 64, true);
  view_.switchMirror(false);
  ExpectBars(Grab(), ReferenceArgb(bars, 256, 64), 256, 64, false);
}

TEST_F(QvxOpenGLViewOnXvfbTest, BeforeAFrameAndAfterAClearTheViewIsTransparentBlack) {
  if (!test::RunsOnXvfb())
    return;
  ASSERT_TRUE(ShowView(64, 32)) << kNoContext;
  const auto all_clear = [](const QImage& image) {
    for (int row = 0; row < image.height(); ++row)
      for (int col = 0; col < image.width(); ++col)
        if (image.pixel(col, row) != 0)
          return false;
    return true;
  };
  EXPECT_TRUE(all_clear(Grab()));
  const std::vector<uint8_t> bars = ColourBars(64, 32);
  view_.renderImage(bars.data(), 64, 32, 1, false, false);
  EXPECT_FALSE(all_clear(Grab()));
  view_.clearLastFrame();
  EXPECT_TRUE(all_clear(Grab()));
  // The stored frame comes back with the next redraw, here a resize.
  view_.resize(64, 32);
  view_.update();
  EXPECT_FALSE(all_clear(Grab()));
  // A frame without bytes or size is refused; the old one stays.
  view_.renderImage(nullptr, 64, 32, 1, false, false);
  view_.renderImage(bars.data(), 0, 32, 1, false, false);
  EXPECT_FALSE(all_clear(Grab()));
}

TEST_F(QvxOpenGLViewOnXvfbTest, FitLeavesBarsAndASizeChangeRemakesTheTextures) {
  if (!test::RunsOnXvfb())
    return;
  ASSERT_TRUE(ShowView(128, 128)) << kNoContext;
  view_.setScaleMode(QvxOpenGLView::kScaleFit);
  const std::vector<uint8_t> wide = ColourBars(128, 32);
  view_.renderImage(wide.data(), 128, 32, 1, false, false);
  QImage image = Grab();
  // 128 × 32 fits as a band of 32 rows in the middle.
  EXPECT_EQ(0u, image.pixel(64, 10));
  EXPECT_EQ(0u, image.pixel(64, 117));
  EXPECT_GT(qRed(image.pixel(8, 64)), 250);   // white bar
  EXPECT_LT(qRed(image.pixel(120, 64)), 5);   // black bar, opaque
  EXPECT_EQ(255, qAlpha(image.pixel(120, 64)));

  // A frame of another size: 16 × 16 with one colour, stretched by fit to
  // the whole square view.
  std::vector<uint8_t> square(16 * 16 * 3 / 2);
  std::fill(square.begin(), square.begin() + 256, 76);   // red in full range
  std::fill(square.begin() + 256, square.begin() + 320, 85);
  std::fill(square.begin() + 320, square.end(), 255);
  view_.renderImage(square.data(), 16, 16, 1, false, false);
  image = Grab();
  for (QPoint point : {QPoint(2, 2), QPoint(64, 64), QPoint(125, 125)}) {
    const QRgb pixel = image.pixel(point);
    EXPECT_GT(qRed(pixel), 240) << point.x();
    EXPECT_LT(qGreen(pixel), 10) << point.x();
    EXPECT_LT(qBlue(pixel), 10) << point.x();
  }
}

// Four quadrants, full-range I420: red, green / blue, white.
std::vector<uint8_t> Quadrants(int width, int height) {
  std::vector<uint8_t> argb(static_cast<size_t>(width) * height * 4);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const bool right = col >= width / 2;
      const bool bottom = row >= height / 2;
      const uint32_t rgb = bottom ? (right ? 0xFFFFFF : 0x0000FF) : (right ? 0x00FF00 : 0xFF0000);
      uint8_t* pixel = &argb[(static_cast<size_t>(row) * width + col) * 4];
      pixel[0] = static_cast<uint8_t>(rgb);
      pixel[1] = static_cast<uint8_t>(rgb >> 8);
      pixel[2] = static_cast<uint8_t>(rgb >> 16);
      pixel[3] = 255;
    }
  }
  std::vector<uint8_t> i420(static_cast<size_t>(width) * height * 3 / 2);
  uint8_t* u = i420.data() + width * height;
  uint8_t* v = u + width * height / 4;
  libyuv::ARGBToJ420(argb.data(), width * 4, i420.data(), width, u, width / 2, v, width / 2, width, height);
  return i420;
}

// The colour nearest to |pixel| among the quadrants' four.
char Nearest(QRgb pixel) {
  const struct {
    char name;
    int r, g, b;
  } colours[] = {{'R', 255, 0, 0}, {'G', 0, 255, 0}, {'B', 0, 0, 255}, {'W', 255, 255, 255}};
  char best = '?';
  int best_distance = 3 * 40 * 40;
  for (const auto& c : colours) {
    const int dr = qRed(pixel) - c.r, dg = qGreen(pixel) - c.g, db = qBlue(pixel) - c.b;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best_distance = distance;
      best = c.name;
    }
  }
  return best;
}

// Top-left, top-right, bottom-left, bottom-right, sampled inside each
// quadrant of the grab.
std::string QuadrantsOf(const QImage& image) {
  const int w = image.width(), h = image.height();
  return {Nearest(image.pixel(w / 4, h / 4)), Nearest(image.pixel(3 * w / 4, h / 4)),
          Nearest(image.pixel(w / 4, 3 * h / 4)), Nearest(image.pixel(3 * w / 4, 3 * h / 4))};
}

TEST_F(QvxOpenGLViewOnXvfbTest, RotationTurnsThePictureCounterClockwise) {
  if (!test::RunsOnXvfb())
    return;
  if (!ShowView(64, 64))
    FAIL() << kNoContext;
  const std::vector<uint8_t> frame = Quadrants(64, 64);
  view_.renderImage(frame.data(), 64, 64, 0, false, false);
  const struct {
    float degrees;
    const char* quadrants;
  } cases[] = {{0, "RGBW"}, {90, "GWRB"}, {180, "WBGR"}, {270, "BRWG"}, {-90, "BRWG"}};
  for (const auto& c : cases) {
    view_.applyRotation(c.degrees);
    base::RunLoop().RunUntilIdle();
    const QImage image = view_.grabFramebuffer();
    if (const char* dir = getenv("LUMORA_SAVE_GRABS"))
      image.save(QDir(dir).filePath(QString("Rotation_%1.png").arg(static_cast<int>(c.degrees))));
    EXPECT_EQ(c.quadrants, QuadrantsOf(image)) << c.degrees;
  }
  // Mirroring flips the turned picture left to right on the screen.
  view_.applyRotation(90);
  view_.switchMirror(true);
  EXPECT_EQ("WGBR", QuadrantsOf(Grab("90_mirrored")));
  view_.switchMirror(false);

  // A quarter turn of a wide frame in fit mode shows a tall band.
  const std::vector<uint8_t> wide = Quadrants(64, 32);
  view_.setScaleMode(QvxOpenGLView::kScaleFit);
  view_.doRenderImage(wide.data(), 64, 32, true, true);
  EXPECT_FLOAT_EQ(90, view_.rotation());
  const QImage band = Grab("90_fit");
  EXPECT_EQ(0u, band.pixel(4, 32));    // bars left and right
  EXPECT_EQ(0u, band.pixel(59, 32));
  EXPECT_NE(0u, band.pixel(32, 2));    // the picture from top to bottom
  EXPECT_NE(0u, band.pixel(32, 61));
}

TEST_F(QvxOpenGLViewOnXvfbTest, TheLastFrameIsRedrawnAfterAResize) {
  if (!test::RunsOnXvfb())
    return;
  if (!ShowView(64, 32))
    FAIL() << kNoContext;
  const std::vector<uint8_t> frame = Quadrants(64, 32);
  view_.renderImage(frame.data(), 64, 32, 0, false, false);
  EXPECT_EQ("RGBW", QuadrantsOf(Grab("before")));
  EXPECT_EQ(QSizeF(64, 32), view_.prevViewSize());

  view_.resize(160, 100);
  for (int i = 0; i < 100 && view_.prevViewSize() != QSizeF(160, 100); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const QImage image = Grab("resized");
  ASSERT_EQ(QSize(160, 100), image.size());
  EXPECT_EQ(QSizeF(160, 100), view_.prevViewSize());
  // Stretched over the new size, corners included.
  EXPECT_EQ("RGBW", QuadrantsOf(image));
  EXPECT_EQ('R', Nearest(image.pixel(1, 1)));
  EXPECT_EQ('W', Nearest(image.pixel(158, 98)));

  // After a clear, renderLastFrame brings the stored frame back.
  view_.clearLastFrame();
  EXPECT_EQ(0u, Grab().pixel(80, 50));
  view_.renderLastFrame();
  EXPECT_EQ("RGBW", QuadrantsOf(view_.grabFramebuffer()));

  // changeFrame moves and resizes the view.
  view_.changeFrame(QRect(0, 0, 100, 50));
  EXPECT_EQ(QSize(100, 50), view_.size());
  EXPECT_EQ(QRect(0, 0, 100, 50), view_.calcViewportRectByViewWidth(100, 50));
}

TEST_F(QvxOpenGLViewOnXvfbTest, ThreadRenderingDrawsAtOnce) {
  if (!test::RunsOnXvfb())
    return;
  if (!ShowView(64, 32))
    FAIL() << kNoContext;
  const std::vector<uint8_t> frame = Quadrants(64, 32);
  view_.setSupportThreadRender(true);
  const int drawn = view_.frames_drawn();
  // No loop turn between the hand-over and the draw.
  view_.renderImage(frame.data(), 64, 32, 0, false, false);
  EXPECT_EQ(drawn + 1, view_.frames_drawn());
  EXPECT_EQ(0, view_.redraw_requests());
  EXPECT_EQ("RGBW", QuadrantsOf(view_.grabFramebuffer()));
  // From another thread the frame still goes through a redraw request.
  const std::vector<uint8_t> other = Quadrants(32, 32);
  std::thread feeder([&] { view_.renderImage(other.data(), 32, 32, 0, false, false); });
  feeder.join();
  const QDeadlineTimer deadline(60000);
  while (view_.redraw_requests() == 0 && !deadline.hasExpired()) {
    base::RunLoop().RunUntilIdle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_EQ(1, view_.redraw_requests());
  uint32_t width = 0, height = 0;
  view_.CopyLastFrame(&width, &height);
  EXPECT_EQ(32u, width);
}

}  // namespace
}  // namespace imeeting
