#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/vp8_codec.h"

#include <stdint.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test/log_capture_test_util.h"

namespace loopback {
namespace {

constexpr int kSide = 4096;

// An I420 picture of |width| x |height| with vertical bars.
std::vector<uint8_t> Bars(int width, int height) {
  const int chroma = ((width + 1) / 2) * ((height + 1) / 2);
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height + 2 * chroma, 128);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col)
      picture[static_cast<size_t>(row) * width + col] = ((col / 16) % 2) ? 200 : 40;
  }
  return picture;
}

// A key frame of |width| x |height| as the engine's encoder makes it.
std::vector<uint8_t> KeyFrame(int width, int height) {
  const std::vector<uint8_t> picture = Bars(width, height);
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
  Vp8Encoder encoder(1000, 1);
  std::vector<uint8_t> packet;
  EXPECT_TRUE(encoder.Encode(picture.data(), picture.data() + luma, picture.data() + luma + chroma,
                             width, (width + 1) / 2, width, height, &packet));
  return packet;
}

// The ten bytes of a key frame's header declaring |width| x |height|, and
// some bytes of nothing after it: what a hostile sender needs.
std::vector<uint8_t> KeyFrameHeader(int width, int height) {
  std::vector<uint8_t> frame = {0x50, 0x00, 0x00, 0x9d, 0x01, 0x2a,
                                static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
  frame.resize(42, 0);
  return frame;
}

TEST(Vp8KeyFrameSizeTest, TheSizeIsReadFromTheHeaderAlone) {
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    bool key;
    int width;
    int height;
  };
  std::vector<uint8_t> interframe = KeyFrameHeader(64, 48);
  interframe[0] |= 1;
  std::vector<uint8_t> no_start_code = KeyFrameHeader(64, 48);
  no_start_code[4] = 0x02;
  std::vector<uint8_t> scaled = KeyFrameHeader(640 | 0x4000, 360 | 0xC000);
  const Case cases[] = {
      {"an encoded key frame", KeyFrame(321, 241), true, 321, 241},
      {"a bare header", KeyFrameHeader(16383, 16383), true, 16383, 16383},
      {"the scaling bits are no part of the size", scaled, true, 640, 360},
      {"an interframe", interframe, false, 0, 0},
      {"no start code", no_start_code, false, 0, 0},
      {"nine bytes", std::vector<uint8_t>(interframe.begin(), interframe.begin() + 9), false, 0, 0},
      {"nothing", {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int width = 0, height = 0;
    ASSERT_EQ(c.key, ReadVp8KeyFrameSize(c.frame.data(), c.frame.size(), &width, &height));
    if (c.key) {
      EXPECT_EQ(c.width, width);
      EXPECT_EQ(c.height, height);
    }
  }
}

// Every size the engine sends decodes to its own picture.
TEST(Vp8DecoderTest, EverySizeTheEngineSendsDecodes) {
  const std::pair<int, int> sizes[] = {{1, 1},     {2, 2},      {63, 47},    {320, 240},
                                       {1280, 720}, {kSide, 16}, {16, kSide}, {kSide, kSide}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    Vp8PixelBudget budget(static_cast<int64_t>(kSide) * kSide);
    Vp8Decoder decoder(kSide, &budget, "member 2 camera");
    const std::vector<uint8_t> frame = KeyFrame(size.first, size.second);
    I420Frame decoded;
    ASSERT_TRUE(decoder.Decode(frame.data(), frame.size(), &decoded));
    EXPECT_EQ(size.first, decoded.width);
    EXPECT_EQ(size.second, decoded.height);
    const std::vector<uint8_t> sent = Bars(size.first, size.second);
    double difference = 0;
    for (int i = 0; i < size.first * size.second; ++i)
      difference += std::abs(static_cast<int>(decoded.data[i]) - sent[i]);
    EXPECT_LT(difference / (size.first * size.second), 12.0);
    EXPECT_EQ(0u, decoder.refused_key_frames());
  }
}

// A key frame beyond the largest side never reaches libvpx: the stream
// says so once, keeps its size, and decodes the next sound frame.
TEST(Vp8DecoderTest, AKeyFrameBeyondTheLargestSideIsRefusedAndTheStreamGoesOn) {
  const std::pair<int, int> sizes[] = {{16383, 16383}, {kSide + 1, 16}, {16, kSide + 1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    Vp8PixelBudget budget(Vp8PixelBudget::kUnbounded);
    Vp8Decoder decoder(kSide, &budget, "member 3 screen");
    const std::vector<uint8_t> sound = KeyFrame(64, 48);
    I420Frame decoded;
    ASSERT_TRUE(decoder.Decode(sound.data(), sound.size(), &decoded));
    ScopedLogCapture log;
    const std::vector<uint8_t> huge = KeyFrameHeader(size.first, size.second);
    for (int i = 0; i < 5; ++i)
      EXPECT_FALSE(decoder.Decode(huge.data(), huge.size(), &decoded));
    EXPECT_EQ(5u, decoder.refused_key_frames());
    EXPECT_EQ(Vp8PixelBudget::kUnbounded - 64 * 48, budget.left()) << "it holds its old size";
    int lines = 0;
    for (const ScopedLogCapture::Line& line : log.lines()) {
      if (line.message.rfind("vp8 decoder of member 3 screen: a key frame of ", 0) == 0)
        ++lines;
    }
    EXPECT_EQ(1, lines) << "one line for the stream";
    ASSERT_TRUE(decoder.Decode(sound.data(), sound.size(), &decoded));
    EXPECT_EQ(64, decoded.width);
  }
}

// Decoders sharing a budget hold no more than it together; a decoder gives
// its pixels back when its size shrinks and when it goes.
TEST(Vp8DecoderTest, DecodersSharingABudgetHoldNoMoreThanItTogether) {
  Vp8PixelBudget budget(640 * 480);
  const std::vector<uint8_t> large = KeyFrame(640, 480);
  const std::vector<uint8_t> small = KeyFrame(320, 240);
  I420Frame decoded;
  Vp8Decoder first(kSide, &budget, "member 2 camera");
  ASSERT_TRUE(first.Decode(large.data(), large.size(), &decoded));
  EXPECT_EQ(0, budget.left());
  {
    Vp8Decoder second(kSide, &budget, "member 3 camera");
    EXPECT_FALSE(second.Decode(small.data(), small.size(), &decoded));
    EXPECT_EQ(1u, second.refused_key_frames());
    ASSERT_TRUE(first.Decode(small.data(), small.size(), &decoded));
    EXPECT_EQ(640 * 480 - 320 * 240, budget.left());
    ASSERT_TRUE(second.Decode(small.data(), small.size(), &decoded));
    EXPECT_EQ(640 * 480 - 2 * 320 * 240, budget.left());
    EXPECT_FALSE(second.Decode(large.data(), large.size(), &decoded));
    ASSERT_TRUE(second.Decode(small.data(), small.size(), &decoded)) << "the refused one kept its size";
  }
  EXPECT_EQ(640 * 480 - 320 * 240, budget.left());
  ASSERT_TRUE(first.Decode(large.data(), large.size(), &decoded));
  EXPECT_EQ(0, budget.left());
}

// A key frame too short to hold its size is refused before libvpx reads it.
TEST(Vp8DecoderTest, AShortKeyFrameIsRefused) {
  Vp8PixelBudget budget(Vp8PixelBudget::kUnbounded);
  Vp8Decoder decoder(kSide, &budget, "member 2 camera");
  const std::vector<uint8_t> header = KeyFrameHeader(16383, 16383);
  I420Frame decoded;
  for (size_t size = 1; size < 10; ++size)
    EXPECT_FALSE(decoder.Decode(header.data(), size, &decoded)) << size;
  EXPECT_EQ(Vp8PixelBudget::kUnbounded, budget.left());
}

}  // namespace
}  // namespace loopback
