/*
 * Checks the capture helpers on small pictures whose bytes can be worked out by hand, and the
 * timer on a real thread. Buffers are filled with distinct values, so that a copied padding byte,
 * a missed chroma pair or a cursor pixel one place off shows up as a wrong number.
 */
#include "logic/voiptalk/voip_impl/voip_common/capture_frame.h"

#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/bind.h"
#include "gtest/gtest.h"

namespace imeeting {
namespace {

// Covers sides that are fractional, already aligned, tiny and zero. 15.99 truncates to 15 and
// rounds up to 16, while 16.01 truncates to 16 and stays, so a fraction never pushes a side to the
// next step.
TEST(CaptureFrameTest, AlignedEncodeSizes) {
  const struct {
    CaptureSize in;
    CaptureSize out;
  } cases[] = {
      {{1366, 768}, {1376, 768}},
      {{800.5, 600}, {800, 608}},  // truncated first, then rounded up
      {{2560, 1600}, {2560, 1600}},
      {{1, 1}, {16, 16}},
      {{0, 0}, {0, 0}},
      {{15.99, 16.01}, {16, 16}},
  };
  for (const auto& c : cases) {
    const CaptureSize got = AlignedEncodeSize(c.in);
    EXPECT_EQ(c.out.width, got.width) << c.in.width;
    EXPECT_EQ(c.out.height, got.height) << c.in.height;
  }
  EXPECT_EQ(1376u, alignedM(1366, 16));
  EXPECT_EQ(64u, alignedM(64, 16));
  EXPECT_EQ(8u, alignedM(5, 4));
}

// A picture with luma 200 and chroma pairs (60, 70) everywhere.
Nv12Picture Filled(int width, int height, int stride) {
  Nv12Picture picture;
  picture.Resize(width, height, stride);
  // Fills the whole stride, padding included. If a repack copied a row's padding, 200 would turn
  // up where black is expected.
  memset(picture.y(), 200, static_cast<size_t>(stride) * height);
  for (int row = 0; row < (height + 1) / 2; ++row) {
    uint8_t* line = picture.uv() + static_cast<size_t>(row) * stride;
    for (int col = 0; col + 1 < stride; col += 2) {
      line[col] = 60;
      line[col + 1] = 70;
    }
  }
  return picture;
}

// The sizes take different paths to the copy: an unaligned width, the same with padded rows, both
// sides odd, and an aligned size that needs repacking only because its stride is 32 instead of 16.
TEST(CaptureFrameTest, UnalignedPicturesArePaddedBlack) {
  const struct {
    int width;
    int height;
    int stride;
  } cases[] = {{1366, 768, 1366}, {1366, 768, 1408}, {17, 9, 18}, {16, 16, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " stride " << c.stride);
    const Nv12Picture picture = Filled(c.width, c.height, c.stride);
    const uint32_t width = alignedM(static_cast<uint32_t>(c.width), 16);
    const uint32_t height = alignedM(static_cast<uint32_t>(c.height), 16);
    std::vector<uint8_t> repack;
    uint8_t* planes[2] = {};
    AlignedPlanes(picture, width, height, &repack, planes);
    // Also proves that the repack path was taken; the planes must then point into this block,
    // chroma right behind luma.
    ASSERT_EQ(static_cast<size_t>(width) * height * 3 / 2, repack.size());
    ASSERT_EQ(repack.data(), planes[0]);
    ASSERT_EQ(repack.data() + width * height, planes[1]);
    for (uint32_t row = 0; row < height; ++row) {
      for (uint32_t col = 0; col < width; ++col) {
        const bool inside = row < static_cast<uint32_t>(c.height) && col < static_cast<uint32_t>(c.width);
        ASSERT_EQ(inside ? 200 : 0, planes[0][row * width + col]) << row << "," << col;
      }
    }
    // Chroma covers whole pairs, so an odd width reaches one byte further than luma does: 17 × 9
    // fills 18 bytes in each of 5 rows, and the rest of the 32 × 8 chroma block stays 128.
    const uint32_t chroma_width = alignedM(static_cast<uint32_t>(c.width), 2);
    for (uint32_t row = 0; row < height / 2; ++row) {
      for (uint32_t col = 0; col < width; ++col) {
        const bool inside = row < static_cast<uint32_t>(c.height + 1) / 2 && col < chroma_width;
        ASSERT_EQ(inside ? (col % 2 ? 70 : 60) : 128, planes[1][row * width + col]) << row << "," << col;
      }
    }
  }
}

TEST(CaptureFrameTest, AlignedUnpaddedPicturesGoOutWithTheirOwnPlanes) {
  const Nv12Picture picture = Filled(2560, 1600, 2560);
  std::vector<uint8_t> repack;
  uint8_t* planes[2] = {};
  AlignedPlanes(picture, 2560, 1600, &repack, planes);
  EXPECT_EQ(picture.y(), planes[0]);
  EXPECT_EQ(picture.uv(), planes[1]);
  // An untouched repack buffer shows that nothing was copied.
  EXPECT_TRUE(repack.empty());
}

TEST(CaptureFrameTest, BgraToFullRangeNv12) {
  // Left half white, right half black, 4 × 2.
  screen::BgraImage image;
  image.width = 4;
  image.height = 2;
  image.stride = 16;
  image.pixels.assign(32, 0);
  // 8 bytes of 255 are two opaque white pixels at the start of each 16-byte row.
  for (int row = 0; row < 2; ++row)
    memset(&image.pixels[static_cast<size_t>(row) * 16], 255, 8);
  Nv12Picture picture;
  ASSERT_TRUE(BgraToNv12(image, &picture));
  EXPECT_EQ(4, picture.stride());
  // Full range maps white to 255 and black to 0; limited range would give 235 and 16.
  const uint8_t expected_luma[] = {255, 255, 0, 0, 255, 255, 0, 0};
  EXPECT_EQ(0, memcmp(expected_luma, picture.y(), 8));
  // 4 × 2 pixels have one chroma row of two pairs. White and black carry no colour, so each byte
  // sits at the midpoint, give or take 1 for rounding.
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(128, picture.uv()[i], 1) << i;

  screen::BgraImage empty;
  EXPECT_FALSE(BgraToNv12(empty, &picture));
  // Two rows of stride 16 need 32 bytes, so 20 must be refused before libyuv reads past the end.
  image.pixels.resize(20);  // shorter than its rows
  EXPECT_FALSE(BgraToNv12(image, &picture));
}

// The bounds span x 100 to 140 and y 50 to 80, and both ends count as outside: the pointer draws
// from 101 to 139 across and from 51 to 79 down.
TEST(CaptureFrameTest, CursorIsDrawnOnlyStrictlyInsideWithItsHotSpotOnThePointer) {
  const screen::Rect bounds{100, 50, 40, 30};
  screen::CursorImage cursor;
  cursor.width = 2;
  cursor.height = 2;
  cursor.hot_x = 1;
  cursor.hot_y = 1;
  cursor.pixels.assign(16, 255);  // opaque white
  const auto blank = [] {
    screen::BgraImage image;
    image.width = 40;
    image.height = 30;
    image.stride = 160;
    image.pixels.assign(160 * 30, 0);
    return image;
  };
  const struct {
    int x;
    int y;
    bool drawn;
  } cases[] = {{100, 60, false},  // on the left edge
               {101, 60, true},  {139, 60, true},  {140, 60, false},
               {120, 50, false}, {120, 51, true},  {120, 80, false}};
  for (const auto& c : cases) {
    // A fresh image for each case, so that no cursor drawn earlier remains.
    screen::BgraImage image = blank();
    cursor.x = c.x;
    cursor.y = c.y;
    EXPECT_EQ(c.drawn, AppendMouseCursor(&image, bounds, cursor)) << c.x << "," << c.y;
  }
  screen::BgraImage image = blank();
  cursor.x = 110;
  cursor.y = 60;
  ASSERT_TRUE(AppendMouseCursor(&image, bounds, cursor));
  // The hot spot (1, 1) lands on window pixel (10, 10): the picture covers 9..10.
  const auto luma = [&image](int x, int y) { return image.pixels[static_cast<size_t>(y) * 160 + x * 4]; };
  // The top left corner is 110 - 100 - 1 = 9 across and 60 - 50 - 1 = 9 down. The two zeros below
  // lie just past the right and bottom edges.
  EXPECT_EQ(255, luma(9, 9));
  EXPECT_EQ(255, luma(10, 10));
  EXPECT_EQ(0, luma(11, 10));
  EXPECT_EQ(0, luma(10, 11));
  // A cursor hanging over the window's corner is clipped.
  image = blank();
  cursor.x = 101;
  cursor.y = 51;
  cursor.hot_x = 2;
  cursor.hot_y = 2;
  // The corner falls on 101 - 100 - 2 = -1 both ways, so only the cursor's pixel (1, 1) is
  // visible, at (0, 0). Clipping still counts as drawn.
  EXPECT_TRUE(AppendMouseCursor(&image, bounds, cursor));
  EXPECT_EQ(255, luma(0, 0));
  EXPECT_EQ(0, luma(1, 0));
  EXPECT_EQ(0, luma(0, 1));
}

TEST(CaptureTimerTest, RunsAtOnceThenAtItsIntervalAndNeverAfterStop) {
  // Declared before the timer and so destroyed after it, which keeps the unretained pointer valid
  // for as long as the task can run.
  std::atomic<int> runs{0};
  CaptureTimer timer("TestCapture");
  timer.Start(base::TimeDelta::FromMilliseconds(5),
              base::Bind([](std::atomic<int>* count) { ++*count; }, base::Unretained(&runs)));
  // One run comes from the start itself, so reaching 3 needs the repeating timer as well.
  while (runs.load() < 3)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  timer.Stop();
  // Read after Stop() has joined the thread, so the count is final. The 30 ms sleep spans six
  // intervals, enough for a surviving timer to show itself.
  const int stopped_at = runs.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(stopped_at, runs.load());
  EXPECT_FALSE(timer.running());
}

}  // namespace
}  // namespace imeeting
