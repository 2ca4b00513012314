#include "logic/voiptalk/voip_impl/voip_common/qvx_opengl_view.h"

#include <stdlib.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>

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

constexpr char kChildFlag[] = "LUMORA_GL_VIEW_CHILD";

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

// Mesa's software OpenGL comes with Qt's own dependencies (libgl1, through
// libglx-mesa0), so Xvfb always offers a context.
constexpr char kNoContext[] = "no OpenGL context on Xvfb (Mesa's software OpenGL is missing)";

// Runs the calling test again in a child process whose Qt draws on a private
// Xvfb with software OpenGL. True in that child, where the test does its
// work; false in the parent, which has recorded the child's result.
bool RunsOnXvfb() {
  if (getenv(kChildFlag))
    return true;
  test::PrivateXServer server(640, 480);
  if (!server.ok()) {
    ADD_FAILURE() << server.error();
    return false;
  }
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", QString::fromStdString(server.name()));
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
  environment.insert(kChildFlag, "1");
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QString("--gtest_filter=%1.%2").arg(info->test_suite_name()).arg(info->name())});
  if (!child.waitForFinished(
          static_cast<int>(base::test::ScaledTimeout(std::chrono::seconds(120)).count()))) {
    child.kill();
    child.waitForFinished();
    ADD_FAILURE() << "the drawing child did not finish";
    return false;
  }
  const QString output = QString::fromUtf8(child.readAll());
  EXPECT_EQ(0, child.exitCode()) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
  return false;
}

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
  QImage Grab() {
    base::RunLoop().RunUntilIdle();
    QImage image = view_.grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
    if (const char* dir = getenv("LUMORA_SAVE_GRABS"))
      image.save(QDir(dir).filePath(QString("%1.png").arg(
          testing::UnitTest::GetInstance()->current_test_info()->name())));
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
  if (!RunsOnXvfb())
    return;
  ASSERT_TRUE(ShowView(256, 64)) << kNoContext;
  const std::vector<uint8_t> bars = ColourBars(256, 64);
  view_.renderImage(bars.data(), 256, 64, 1, false, false);
  ExpectBars(Grab(), ReferenceArgb(bars, 256, 64), 256, 64, false);
  EXPECT_GE(view_.frames_drawn(), 1);
}

TEST_F(QvxOpenGLViewOnXvfbTest, MirroringFlipsLeftToRight) {
  if (!RunsOnXvfb())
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
  if (!RunsOnXvfb())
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
  if (!RunsOnXvfb())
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

}  // namespace
}  // namespace imeeting
