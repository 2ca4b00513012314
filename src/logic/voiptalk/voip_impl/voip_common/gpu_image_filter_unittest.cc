// The camera's GPU toolbox drawn for real: Mesa's software OpenGL on a
// private Xvfb, in a child process (test::RunsOnXvfb).

#include "logic/voiptalk/voip_impl/voip_common/gpu_image_filter.h"

#include <stdlib.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "camera/synthetic_camera.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "libyuv/convert_argb.h"
#include "libyuv/convert_from_argb.h"
#include "logic/voiptalk/voip_impl/voip_common/camera_test_util.h"
#include "logic/voiptalk/voip_impl/voip_common/gpu_color_convert.h"
#include "logic/voiptalk/voip_impl/voip_common/private_x_server_test_util.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_video_device.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_camera_opengl_view.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_gpu_filter_mgr.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_gpu_rgba_to_yuv_conv_filter.h"

namespace imeeting {
namespace {

// Saves |image| under LUMORA_SAVE_GRABS as <test>_<what>.png.
void SaveGrab(const QImage& image, const char* what) {
  const char* dir = getenv("LUMORA_SAVE_GRABS");
  if (!dir)
    return;
  image.save(QDir(dir).filePath(
      QString("%1_%2.png").arg(testing::UnitTest::GetInstance()->current_test_info()->name()).arg(what)));
}

QImage RgbaImage(const std::vector<uint8_t>& rgba, QSize size) {
  QImage image(size, QImage::Format_RGBA8888);
  for (int row = 0; row < size.height(); ++row)
    memcpy(image.scanLine(row), rgba.data() + static_cast<size_t>(row) * size.width() * 4, size.width() * 4);
  return image;
}

// A BGRA pixel buffer of |image| (any format).
std::unique_ptr<camera::PixelBuffer> BgraOf(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  auto buffer = std::make_unique<camera::PixelBuffer>(camera::PixelFormat::kBGRA,
                                                      camera::FrameSize{argb.width(), argb.height()});
  for (int row = 0; row < argb.height(); ++row)
    memcpy(buffer->mutable_plane(0) + static_cast<size_t>(row) * buffer->stride(0), argb.constScanLine(row),
           argb.width() * 4);
  return buffer;
}

// Collects what reaches the end of a chain.
struct Collected {
  std::vector<uint8_t> rgba;
  QSize size;
  int frames = 0;
};

class GpuToolboxTest : public testing::Test {
 protected:
  GpuToolboxTest()
      : ui_thread_(LumoraThread::UI, &loop_),
        cameras_(std::make_shared<camera::SyntheticCaptureDeviceProvider>()),
        awake_(std::make_shared<camera_test::DisplayAwakeCount>()),
        raw_([this](const std::vector<uint8_t>& rgba, QSize size) {
          collected_.rgba = rgba;
          collected_.size = size;
          ++collected_.frames;
        }) {}
  ~GpuToolboxTest() override {
    device_.reset();
    base::RunLoop().RunUntilIdle();
  }

  // In the child: the device and a current GPU context; false to skip.
  bool SetUpGpu() {
    if (!QvxGPUImageContext::sharedImageProcessingContext()->useImageProcessingContext())
      return false;
    device_ = QafVideoDevice::Create(cameras_, camera_test::CountingDisplayAwakeMaker(awake_));
    return true;
  }

  // Eight full-range colour bars as I420 (libyuv's J420) and as NV12.
  static void ColourBars(int width, int height, std::vector<uint8_t>* i420, std::vector<uint8_t>* nv12) {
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
    i420->resize(static_cast<size_t>(width) * height * 3 / 2);
    uint8_t* u = i420->data() + width * height;
    uint8_t* v = u + width * height / 4;
    libyuv::ARGBToJ420(argb.data(), width * 4, i420->data(), width, u, width / 2, v, width / 2, width, height);
    nv12->assign(i420->begin(), i420->begin() + width * height);
    for (int i = 0; i < width * height / 4; ++i) {
      nv12->push_back(u[i]);
      nv12->push_back(v[i]);
    }
  }

  base::MessageLoopForUI loop_;
  LumoraThreadImpl ui_thread_;
  std::shared_ptr<camera::SyntheticCaptureDeviceProvider> cameras_;
  std::shared_ptr<camera_test::DisplayAwakeCount> awake_;
  std::shared_ptr<QafVideoDevice> device_;
  Collected collected_;
  QvxGPURawDataOutput raw_;
};

TEST_F(GpuToolboxTest, Nv12ShaderMatchesTheFullRangeConversion) {
  if (!test::RunsOnXvfb())
    return;
  if (!SetUpGpu())
    FAIL() << "no OpenGL context on Xvfb (Mesa's software OpenGL is missing)";
  const int width = 256, height = 64;
  std::vector<uint8_t> i420, nv12;
  ColourBars(width, height, &i420, &nv12);
  device_->convertYUVToRBGOutput(nv12.data(), nv12.data() + width * height, width, height);
  const std::shared_ptr<QvxGPUFramebuffer>& output = device_->gpuOutput()->framebufferForOutput();
  ASSERT_TRUE(output);
  ASSERT_EQ(QSize(width, height), output->size());
  const std::vector<uint8_t> rgba = output->ReadRgba();
  SaveGrab(RgbaImage(rgba, output->size()), "bars");

  std::vector<uint8_t> reference(static_cast<size_t>(width) * height * 4);
  const uint8_t* u = i420.data() + width * height;
  libyuv::J420ToARGB(i420.data(), width, u, width / 2, u + width * height / 4, width / 2, reference.data(), width * 4,
                     width, height);
  // Away from the bars' edges, where the linear chroma filter blends two.
  const int bar = width / 8;
  int worst = 0;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      if (col % bar < 3 || col % bar >= bar - 3)
        continue;
      const uint8_t* got = &rgba[(static_cast<size_t>(row) * width + col) * 4];
      const uint8_t* want = &reference[(static_cast<size_t>(row) * width + col) * 4];  // B, G, R, A
      worst = std::max({worst, std::abs(got[0] - want[2]), std::abs(got[1] - want[1]), std::abs(got[2] - want[0])});
      ASSERT_EQ(255, got[3]);
    }
  }
  EXPECT_LE(worst, 2);

  // The same frame again updates the planes in place; another size makes
  // them again.
  device_->convertYUVToRBGOutput(nv12.data(), nv12.data() + width * height, width, height);
  EXPECT_EQ(rgba, device_->gpuOutput()->framebufferForOutput()->ReadRgba());
  std::vector<uint8_t> small_i420, small_nv12;
  ColourBars(16, 8, &small_i420, &small_nv12);
  device_->convertYUVToRBGOutput(small_nv12.data(), small_nv12.data() + 16 * 8, 16, 8);
  EXPECT_EQ(QSize(16, 8), device_->gpuOutput()->framebufferForOutput()->size());
  const std::vector<uint8_t> small = device_->gpuOutput()->framebufferForOutput()->ReadRgba();
  EXPECT_GT(small[0], 250);                  // white at the left
  EXPECT_LT(small[(16 * 4 + 15) * 4], 5);    // black at the right
}

// A 5 x 5 frame has 3 x 3 chroma samples: the last column and row of
// pixels take theirs from the last chroma column and row.
TEST_F(GpuToolboxTest, OddFramesKeepTheirLastChromaRowAndColumn) {
  if (!test::RunsOnXvfb())
    return;
  if (!SetUpGpu())
    FAIL() << "no OpenGL context on Xvfb (Mesa's software OpenGL is missing)";
  const int width = 5, height = 5;
  std::vector<uint8_t> nv12(Nv12FrameBytes(width, height), 128);
  std::fill(nv12.begin(), nv12.begin() + width * height, 128);  // mid grey
  uint8_t* uv = nv12.data() + width * height;
  // Chroma pair (2, row) and (col, 2): strong red (V high).
  for (int i = 0; i < 3; ++i) {
    uv[(i * 3 + 2) * 2 + 1] = 255;
    uv[(2 * 3 + i) * 2 + 1] = 255;
  }
  device_->convertYUVToRBGOutput(nv12.data(), uv, width, height);
  const std::vector<uint8_t> rgba = device_->gpuOutput()->framebufferForOutput()->ReadRgba();
  ASSERT_EQ(static_cast<size_t>(width * height * 4), rgba.size());
  SaveGrab(RgbaImage(rgba, QSize(width, height)).scaled(100, 100), "odd");
  const auto red = [&](int x, int y) { return rgba[(y * width + x) * 4]; };
  EXPECT_GT(red(4, 0), 240);   // last column
  EXPECT_GT(red(0, 4), 240);   // last row
  EXPECT_LT(red(0, 0), 140);   // grey away from them
}

// BGRA through the RGBA-to-YUV filter and back with yuv444toYuv420 gives
// the CPU conversion's NV12, within the float shader's rounding.
TEST_F(GpuToolboxTest, RgbaToYuvFilterGivesTheCpuConversion) {
  if (!test::RunsOnXvfb())
    return;
  if (!SetUpGpu())
    FAIL() << "no OpenGL context on Xvfb (Mesa's software OpenGL is missing)";
  const int width = 64, height = 32;
  QImage picture(width, height, QImage::Format_RGBA8888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixel(x, y, qRgb(x * 4, y * 8, 255 - x * 4));
  picture.setPixel(0, 0, qRgb(255, 255, 255));
  picture.setPixel(2, 0, qRgb(0, 0, 0));
  QvxGPURgbaToYuvConvFilter convert(QSizeF(width, height));
  EXPECT_EQ(QSize(width, height), convert.maximumOutputSize());
  device_->gpuOutput()->addTarget(&convert);
  convert.addTarget(&raw_);
  device_->doGpuConvert(*BgraOf(picture), 1000);
  ASSERT_EQ(1, collected_.frames);
  ASSERT_EQ(QSize(width, height), collected_.size);

  std::vector<uint8_t> gpu(Nv12FrameBytes(width, height)), cpu(gpu.size());
  yuv444toYuv420(collected_.rgba.data(), gpu.data(), gpu.data() + width * height, width, height);
  Bitmap2Yuv420p_calc2(cpu.data(), cpu.data() + width * height, picture.constBits(), width, height);
  EXPECT_EQ(235, gpu[0]);   // white
  EXPECT_EQ(16, gpu[2]);    // black
  // White's chroma is 0.5 exactly: 127.5 rounds either way on the GPU.
  EXPECT_NEAR(128, gpu[width * height], 1);
  EXPECT_NEAR(128, gpu[width * height + 1], 1);
  int worst = 0;
  for (size_t i = 0; i < gpu.size(); ++i)
    worst = std::max(worst, std::abs(gpu[i] - cpu[i]));
  // The integer conversion drops fractions that the shader rounds.
  EXPECT_LE(worst, 2);
}

TEST_F(GpuToolboxTest, ReadBackIsSizedFromTheFramebuffer) {
  if (!test::RunsOnXvfb())
    return;
  if (!SetUpGpu())
    FAIL() << "no OpenGL context on Xvfb (Mesa's software OpenGL is missing)";
  std::vector<uint8_t> data;
  // Nothing drawn yet: nothing to read.
  EXPECT_FALSE(device_->readOutputPixelsToYUVData(&data, 16, 16));
  EXPECT_TRUE(data.empty());

  QImage white(33, 17, QImage::Format_RGBA8888);
  white.fill(Qt::white);
  device_->doGpuConvert(*BgraOf(white), 0);
  // A caller that believes in a larger frame still gets the real one.
  ASSERT_TRUE(device_->readOutputPixelsToYUVData(&data, 1280, 720));
  ASSERT_EQ(Nv12FrameBytes(33, 17), data.size());
  EXPECT_TRUE(std::all_of(data.begin(), data.begin() + 33 * 17, [](uint8_t y) { return y == 235; }));
  EXPECT_TRUE(std::all_of(data.begin() + 33 * 17, data.end(), [](uint8_t c) { return c == 128; }));
  EXPECT_TRUE(device_->readOutputPixelsToYUVData(nullptr, 33, 17));
}

// Each mode's filter on a picture with a hard edge, noise and a gradient;
// the grabs show them.
TEST_F(GpuToolboxTest, TheFourModesFilterThePicture) {
  if (!test::RunsOnXvfb())
    return;
  if (!SetUpGpu())
    FAIL() << "no OpenGL context on Xvfb (Mesa's software OpenGL is missing)";
  const int width = 128, height = 128;
  QImage picture(width, height, QImage::Format_RGBA8888);
  uint32_t seed = 7;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) % 9) - 4;
      // Top half: a dark and a light field with noise; bottom: a ramp.
      const int level = y < 64 ? (x < 64 ? 60 : 190) + noise : x * 2;
      picture.setPixel(x, y, qRgb(level, level, level));
    }
  }
  SaveGrab(picture, "input");
  const auto at = [&](int x, int y) { return static_cast<int>(collected_.rgba[(y * width + x) * 4]); };

  QTemporaryDir folder;
  QvxGPUFilterMgr modes(folder.path());
  for (int mode = 0; mode < 4; ++mode) {
    std::unique_ptr<QvxGPUFilter> filter = modes.createCurrModeFilter();
    ASSERT_TRUE(filter) << modes.currFilterClassName().toStdString();
    device_->gpuOutput()->removeAllTargets();
    device_->gpuOutput()->addTarget(filter.get());
    filter->addTarget(&raw_);
    collected_ = Collected();
    device_->doGpuConvert(*BgraOf(picture), mode);
    ASSERT_TRUE(filter->ok()) << modes.currFilterClassName().toStdString();
    ASSERT_EQ(1, collected_.frames) << modes.currFilterClassName().toStdString();
    ASSERT_EQ(QSize(width, height), collected_.size);
    SaveGrab(RgbaImage(collected_.rgba, collected_.size), modes.currFilterClassName().toUtf8().constData());
    const QString name = modes.currFilterClassName();
    if (name == "QvxGPUPassThroughFilter") {
      for (int y = 0; y < height; y += 7)
        for (int x = 0; x < width; x += 5)
          ASSERT_EQ(qRed(picture.pixel(x, y)), at(x, y)) << x << "," << y;
    } else if (name == "QvxGPUBilateralFilter") {
      // The noise is smoothed away, the edge stays hard.
      int spread_in = 0, spread_out = 0;
      for (int x = 10; x < 50; ++x) {
        spread_in = std::max(spread_in, std::abs(qRed(picture.pixel(x, 30)) - 60));
        spread_out = std::max(spread_out, std::abs(at(x, 30) - 60));
      }
      EXPECT_LT(spread_out, spread_in);
      EXPECT_LT(at(62, 30), 75);
      EXPECT_GT(at(65, 30), 175);
    } else if (name == "QvxGPUSketchFilter") {
      // White paper, a dark line along the edge.
      EXPECT_GT(at(30, 30), 200);
      EXPECT_LT(std::min(at(63, 30), at(64, 30)), 60);
    } else {
      // The centre stays; inside the disc the ramp is pulled in towards it.
      // The disc: 32 pixels around (64, 64); row 66 is on the ramp.
      EXPECT_NEAR(qRed(picture.pixel(64, 66)), at(64, 66), 3);
      EXPECT_GT(at(74, 66), at(64, 66));
      EXPECT_LT(at(74, 66), qRed(picture.pixel(74, 66)) - 4);
      // Outside the disc nothing moves.
      EXPECT_NEAR(qRed(picture.pixel(4, 120)), at(4, 120), 2);
      // A grid shows the bulge in the grab.
      QImage grid(width, height, QImage::Format_RGBA8888);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          grid.setPixel(x, y, (x % 16 < 2 || y % 16 < 2) ? qRgb(20, 20, 20) : qRgb(240, 240, 240));
      device_->doGpuConvert(*BgraOf(grid), mode);
      SaveGrab(RgbaImage(collected_.rgba, collected_.size), "bulge_grid");
      // The grid line at x = 80 is pushed outwards on the centre row.
      EXPECT_GT(at(80, 72), 200);
    }
    modes.switchFilter();
  }
}

// The preview view shows what the chain hands it.
TEST_F(GpuToolboxTest, CameraPreviewShowsTheChainsOutput) {
  if (!test::RunsOnXvfb())
    return;
  if (!SetUpGpu())
    FAIL() << "no OpenGL context on Xvfb (Mesa's software OpenGL is missing)";
  QvxCameraOpenGLView view;
  view.resize(160, 90);
  view.show();
  for (int i = 0; i < 200 && !view.isValid(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QImage picture(320, 180, QImage::Format_RGBA8888);
  picture.fill(QColor(20, 20, 200));
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 160; ++x)
      picture.setPixel(x, y, qRgb(230, 40, 40));
  ASSERT_TRUE(QvxGPUImageContext::sharedImageProcessingContext()->useImageProcessingContext());
  QvxGPUFilter pass;
  device_->gpuOutput()->addTarget(&pass);
  pass.addTarget(&view);
  device_->doGpuConvert(*BgraOf(picture), 0);
  ASSERT_EQ(QSize(320, 180), view.lastFrame().size());
  base::RunLoop().RunUntilIdle();
  QCoreApplication::processEvents();
  const QImage grab = view.grabFramebuffer();
  SaveGrab(grab, "preview");
  ASSERT_EQ(QSize(160, 90), grab.size());
  // Top-left quarter red, the rest blue, scaled to the view.
  EXPECT_GT(qRed(grab.pixel(20, 20)), 200);
  EXPECT_GT(qBlue(grab.pixel(140, 80)), 180);
  EXPECT_LT(qRed(grab.pixel(140, 80)), 40);
}

}  // namespace
}  // namespace imeeting
