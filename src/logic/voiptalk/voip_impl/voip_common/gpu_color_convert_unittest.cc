#include "logic/voiptalk/voip_impl/voip_common/gpu_color_convert.h"

#include <vector>

#include "gtest/gtest.h"

namespace {

TEST(GpuColorConvertTest, RgbaToNv12OfPlainColours) {
  const struct {
    uint8_t r, g, b;
    uint8_t y, u, v;
  } cases[] = {
      {255, 255, 255, 235, 128, 128},
      {0, 0, 0, 16, 128, 128},
      // Negative sums shift towards minus infinity: red's U is
      // (-9690 >> 8) + 128 = -38 + 128.
      {255, 0, 0, 81, 90, 239},
      {0, 255, 0, 144, 54, 34},
      {0, 0, 255, 40, 239, 110},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 4 * 2; ++i)
      rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
    std::vector<uint8_t> y(8, 0), uv(4, 0);
    Bitmap2Yuv420p_calc2(y.data(), uv.data(), rgba.data(), 4, 2);
    EXPECT_EQ(std::vector<uint8_t>(8, c.y), y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ((std::vector<uint8_t>{c.u, c.v, c.u, c.v}), uv) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// Chroma comes from the even pixel of each even row, not from an average.
TEST(GpuColorConvertTest, ChromaIsSampledNotAveraged) {
  // Row 0: red, white; row 1: white, white.
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  std::vector<uint8_t> y(4), uv(2);
  Bitmap2Yuv420p_calc2(y.data(), uv.data(), rgba.data(), 2, 2);
  EXPECT_EQ((std::vector<uint8_t>{81, 235, 235, 235}), y);
  EXPECT_EQ((std::vector<uint8_t>{90, 239}), uv);

  // The same picture in packed 4:4:4: Y of every pixel, U and V of (0, 0).
  const std::vector<uint8_t> yuv444 = {10, 20, 30, 0, 11, 21, 31, 0, 12, 22, 32, 0, 13, 23, 33, 0};
  yuv444toYuv420(yuv444.data(), y.data(), uv.data(), 2, 2);
  EXPECT_EQ((std::vector<uint8_t>{10, 11, 12, 13}), y);
  EXPECT_EQ((std::vector<uint8_t>{20, 30}), uv);
}

// Odd sizes have more even pixels than the chroma plane has pairs: the
// plane is filled and nothing is written past it.
TEST(GpuColorConvertTest, OddSizesStayInsideTheChromaPlane) {
  const struct {
    uint64_t width, height;
  } cases[] = {{3, 3}, {5, 2}, {1, 1}, {2, 1}, {7, 5}};
  for (const auto& c : cases) {
    const uint64_t pairs = (c.width / 2) * (c.height / 2);
    std::vector<uint8_t> rgba(c.width * c.height * 4, 200);
    std::vector<uint8_t> y(c.width * c.height), uv(pairs * 2 + 8, 0xEE);
    Bitmap2Yuv420p_calc2(y.data(), uv.data(), rgba.data(), c.width, c.height);
    for (size_t i = pairs * 2; i < uv.size(); ++i)
      EXPECT_EQ(0xEE, uv[i]) << c.width << "x" << c.height;
    std::fill(uv.begin(), uv.end(), 0xEE);
    yuv444toYuv420(rgba.data(), y.data(), uv.data(), c.width, c.height);
    for (size_t i = pairs * 2; i < uv.size(); ++i)
      EXPECT_EQ(0xEE, uv[i]) << c.width << "x" << c.height;
  }
}

TEST(GpuColorConvertTest, SplitInterleavedChroma) {
  const struct {
    int64_t pixels;
    std::vector<uint8_t> u, v;
  } cases[] = {
      {1, {}, {}},               // no chroma at all
      {16, {1, 3, 5, 7}, {2, 4, 6, 8}},
      {6, {1}, {2}},             // 3 bytes: one whole pair
  };
  const std::vector<uint8_t> uv = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const auto& c : cases) {
    std::vector<uint8_t> u(c.pixels / 4 + 2, 0xEE), v(c.pixels / 4 + 2, 0xEE);
    SplitInterleavedChroma(uv.data(), u.data(), v.data(), c.pixels);
    EXPECT_EQ(c.u, std::vector<uint8_t>(u.begin(), u.begin() + c.u.size())) << c.pixels;
    EXPECT_EQ(c.v, std::vector<uint8_t>(v.begin(), v.begin() + c.v.size())) << c.pixels;
    EXPECT_EQ(0xEE, u[c.pixels / 4]) << c.pixels;
  }
}

}  // namespace
