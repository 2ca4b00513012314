#include "logic/voiptalk/voip_impl/voip_common/gpu_color_convert.h"

#include <stdlib.h>

#include <QProcess>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "libyuv/convert_from_argb.h"

namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kReferenceScript[] = LUMORA_VOIP_COMMON_TESTDATA "/nv12_reference.py";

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

// Odd sizes keep their last chroma column and row: the plane holds
// ChromaWidth x ChromaHeight pairs, all written, and nothing past it.
TEST(GpuColorConvertTest, OddSizesKeepTheLastChromaColumnAndRow) {
  const struct {
    uint64_t width, height;
  } cases[] = {{3, 3}, {5, 2}, {1, 1}, {2, 1}, {7, 5}};
  for (const auto& c : cases) {
    const uint64_t pairs = ChromaWidth(c.width) * ChromaHeight(c.height);
    // Every pixel tells its place: U = row x 40, V = column x 30.
    std::vector<uint8_t> yuv444;
    for (uint64_t row = 0; row < c.height; ++row)
      for (uint64_t col = 0; col < c.width; ++col)
        yuv444.insert(yuv444.end(), {100, static_cast<uint8_t>(row * 40), static_cast<uint8_t>(col * 30), 0});
    std::vector<uint8_t> y(c.width * c.height), uv(pairs * 2 + 8, 0xEE);
    yuv444toYuv420(yuv444.data(), y.data(), uv.data(), c.width, c.height);
    // Pair k is pixel (2 (k % ChromaWidth), 2 (k / ChromaWidth)); the last
    // one is the last even pixel of the last even row.
    for (uint64_t pair = 0; pair < pairs; ++pair) {
      EXPECT_EQ(pair / ChromaWidth(c.width) * 2 * 40, uv[pair * 2]) << c.width << "x" << c.height << " " << pair;
      EXPECT_EQ(pair % ChromaWidth(c.width) * 2 * 30, uv[pair * 2 + 1]) << c.width << "x" << c.height << " " << pair;
    }
    for (size_t i = pairs * 2; i < uv.size(); ++i)
      EXPECT_EQ(0xEE, uv[i]) << c.width << "x" << c.height;
    std::fill(uv.begin(), uv.end(), 0xEE);
    Bitmap2Yuv420p_calc2(y.data(), uv.data(), yuv444.data(), c.width, c.height);
    for (size_t i = pairs * 2; i < uv.size(); ++i)
      EXPECT_EQ(0xEE, uv[i]) << c.width << "x" << c.height;
    EXPECT_EQ(c.width * c.height + pairs * 2, Nv12FrameBytes(c.width, c.height));
  }
}

TEST(GpuColorConvertTest, SplitInterleavedChroma) {
  const struct {
    uint64_t width, height;
    std::vector<uint8_t> u, v;
  } cases[] = {
      {1, 1, {1}, {2}},  // one pixel keeps its chroma
      {4, 4, {1, 3, 5, 7}, {2, 4, 6, 8}},
      {3, 2, {1, 3}, {2, 4}},  // the odd last column
      {2, 3, {1, 3}, {2, 4}},  // the odd last row
  };
  const std::vector<uint8_t> uv = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const auto& c : cases) {
    std::vector<uint8_t> u(c.u.size() + 2, 0xEE), v(c.v.size() + 2, 0xEE);
    SplitInterleavedChroma(uv.data(), u.data(), v.data(), c.width, c.height);
    EXPECT_EQ(c.u, std::vector<uint8_t>(u.begin(), u.begin() + c.u.size())) << c.width << "x" << c.height;
    EXPECT_EQ(c.v, std::vector<uint8_t>(v.begin(), v.begin() + c.v.size())) << c.width << "x" << c.height;
    EXPECT_EQ(0xEE, u[c.u.size()]) << c.width << "x" << c.height;
    EXPECT_EQ(0xEE, v[c.v.size()]) << c.width << "x" << c.height;
  }
}

// Runs the reference written in Python on |input|; empty when it failed.
std::vector<uint8_t> PythonReference(const char* kind, const std::vector<uint8_t>& input, uint64_t width,
                                     uint64_t height, std::string* error) {
  QProcess python;
  python.start(kPython, {kReferenceScript, kind, QString::number(width), QString::number(height)});
  if (!python.waitForStarted(60000)) {
    *error = "cannot start " + std::string(kPython);
    return {};
  }
  python.write(reinterpret_cast<const char*>(input.data()), static_cast<qint64>(input.size()));
  python.closeWriteChannel();
  if (!python.waitForFinished(60000) || python.exitCode() != 0) {
    *error = python.readAllStandardError().toStdString();
    return {};
  }
  const QByteArray out = python.readAllStandardOutput();
  return std::vector<uint8_t>(out.begin(), out.end());
}

// The whole byte range of every channel, in odd and even sizes, against the
// reference: negative sums, the missing rounding term and the chroma taken
// from single pixels all show here.
TEST(GpuColorConvertTest, MatchesThePythonReference) {
  const struct {
    uint64_t width, height;
  } sizes[] = {{16, 16}, {33, 17}, {1, 1}, {2, 5}, {64, 9}};
  uint32_t seed = 12345;
  for (const auto& size : sizes) {
    std::vector<uint8_t> input(size.width * size.height * 4);
    for (uint8_t& byte : input) {
      seed = seed * 1103515245u + 12345u;
      byte = static_cast<uint8_t>(seed >> 16);
    }
    // Plain white and black at the start, where the chroma is sampled.
    if (input.size() >= 8) {
      std::fill(input.begin(), input.begin() + 4, 255);
      std::fill(input.begin() + 4, input.begin() + 8, 0);
    }
    for (const char* kind : {"rgba", "yuv444"}) {
      std::string error;
      const std::vector<uint8_t> expected = PythonReference(kind, input, size.width, size.height, &error);
      ASSERT_EQ(Nv12FrameBytes(size.width, size.height), expected.size()) << kind << " " << error;
      std::vector<uint8_t> got(expected.size(), 0xEE);
      if (std::string(kind) == "rgba")
        Bitmap2Yuv420p_calc2(got.data(), got.data() + size.width * size.height, input.data(), size.width,
                             size.height);
      else
        yuv444toYuv420(input.data(), got.data(), got.data() + size.width * size.height, size.width, size.height);
      EXPECT_EQ(expected, got) << kind << " " << size.width << "x" << size.height;
    }
  }
}

// libyuv's ARGBToI420 rounds (and averages 2 x 2 blocks), so it is only
// close to these conversions, never the same: the reference above is ours.
TEST(GpuColorConvertTest, CloseToLibyuvButNotItsRounding) {
  const int width = 16, height = 2;
  std::vector<uint8_t> rgba(width * height * 4), argb(width * height * 4);
  for (int i = 0; i < width * height; ++i) {
    const uint8_t r = static_cast<uint8_t>(i * 7 + 3), g = static_cast<uint8_t>(i * 5 + 100),
                  b = static_cast<uint8_t>(250 - i * 3);
    rgba[i * 4 + 0] = argb[i * 4 + 2] = r;
    rgba[i * 4 + 1] = argb[i * 4 + 1] = g;
    rgba[i * 4 + 2] = argb[i * 4 + 0] = b;
    rgba[i * 4 + 3] = argb[i * 4 + 3] = 255;
  }
  std::vector<uint8_t> ours(Nv12FrameBytes(width, height)), theirs(width * height * 3 / 2);
  Bitmap2Yuv420p_calc2(ours.data(), ours.data() + width * height, rgba.data(), width, height);
  libyuv::ARGBToI420(argb.data(), width * 4, theirs.data(), width, theirs.data() + width * height, width / 2,
                     theirs.data() + width * height * 5 / 4, width / 2, width, height);
  int differing = 0;
  for (int i = 0; i < width * height; ++i) {
    EXPECT_LE(std::abs(ours[i] - theirs[i]), 1) << i;
    differing += ours[i] != theirs[i];
  }
  EXPECT_GT(differing, 0);
}

}  // namespace
