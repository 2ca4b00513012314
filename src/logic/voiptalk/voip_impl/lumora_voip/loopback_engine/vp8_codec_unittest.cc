#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/vp8_codec.h"

#include <malloc.h>
#include <stdint.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/time/time.h"
#include "common/test/log_capture_test_util.h"

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace loopback {
namespace {

constexpr int kSide = 4096;
// When the frames of a test that does not look at time come.
const base::TimeTicks kFrameTime = base::TimeTicks() + base::TimeDelta::FromSeconds(100);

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

// A key frame of |width| x |height| and |interframes| frames after it, as
// one stream's encoder makes them.
std::vector<std::vector<uint8_t>> EncodedStream(int width, int height, int interframes) {
  const std::vector<uint8_t> picture = Bars(width, height);
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
  Vp8Encoder encoder(1000, 1000);
  std::vector<std::vector<uint8_t>> packets(1 + interframes);
  for (std::vector<uint8_t>& packet : packets) {
    EXPECT_TRUE(encoder.Encode(picture.data(), picture.data() + luma,
                               picture.data() + luma + chroma, width, (width + 1) / 2, width,
                               height, &packet));
  }
  return packets;
}

// What the heap holds now, as the allocator counts it.
size_t AllocatedBytes() {
  if (__sanitizer_get_current_allocated_bytes)
    return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

int VpxLines(const ScopedLogCapture& log, const std::string& stream) {
  int lines = 0;
  for (const ScopedLogCapture::Line& line : log.lines())
    lines += line.message.rfind("vp8 decoder of " + stream + ": ", 0) == 0;
  return lines;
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
    ASSERT_TRUE(decoder.Decode(frame.data(), frame.size(), kFrameTime, &decoded));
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

// A key frame beyond the largest side, or of no size, never reaches
// libvpx: the stream says so once, keeps its size, shows none of the
// interframes that follow, and decodes its next sound key frame.
TEST(Vp8DecoderTest, AKeyFrameBeyondTheLargestSideIsRefusedAndTheStreamGoesOn) {
  const std::pair<int, int> sizes[] = {{16383, 16383}, {kSide + 1, 16}, {16, kSide + 1},
                                       {0, 0},         {0, 48},         {64, 0}};
  const std::vector<std::vector<uint8_t>> stream = EncodedStream(64, 48, 1);
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    Vp8PixelBudget budget(Vp8PixelBudget::kUnbounded);
    Vp8Decoder decoder(kSide, &budget, "member 3 screen");
    I420Frame decoded;
    ASSERT_TRUE(decoder.Decode(stream[0].data(), stream[0].size(), kFrameTime, &decoded));
    ScopedLogCapture log;
    const std::vector<uint8_t> huge = KeyFrameHeader(size.first, size.second);
    for (int i = 0; i < 5; ++i) {
      EXPECT_FALSE(decoder.Decode(huge.data(), huge.size(), kFrameTime, &decoded));
      EXPECT_FALSE(decoder.Decode(stream[1].data(), stream[1].size(), kFrameTime, &decoded))
          << "an interframe after a refused key frame";
    }
    EXPECT_EQ(5u, decoder.refused_key_frames());
    EXPECT_EQ(Vp8PixelBudget::kUnbounded - 64 * 48, budget.left()) << "it holds its old size";
    EXPECT_EQ(64 * 48, decoder.held_pixels());
    EXPECT_EQ(1, VpxLines(log, "member 3 screen")) << "one line for the stream";
    ASSERT_TRUE(decoder.Decode(stream[0].data(), stream[0].size(), kFrameTime, &decoded));
    EXPECT_EQ(64, decoded.width);
    ASSERT_TRUE(decoder.Decode(stream[1].data(), stream[1].size(), kFrameTime, &decoded));
  }
}

// What a decoder counts is what libvpx holds for it, read from the heap:
// after a refused key frame, a size change up and down, a key frame libvpx
// fails on and a release.
TEST(Vp8DecoderTest, TheHeldPixelsAreWhatLibvpxHolds) {
  struct Step {
    const char* name;
    std::vector<uint8_t> frame;  // empty: Release
    bool decodes;
    int64_t held;
  };
  // Its first partition would go on past the header.
  std::vector<uint8_t> truncated = KeyFrameHeader(2048, 2048);
  truncated.resize(10);
  const Step steps[] = {
      {"a key frame", KeyFrame(1280, 720), true, 1280 * 720},
      {"a key frame of 0x0", KeyFrameHeader(0, 0), false, 1280 * 720},
      {"a key frame of 1280x0", KeyFrameHeader(1280, 0), false, 1280 * 720},
      {"a key frame beyond the largest side", KeyFrameHeader(kSide + 16, 720), false, 1280 * 720},
      {"a larger key frame", KeyFrame(1920, 1080), true, 1920 * 1080},
      {"a smaller key frame", KeyFrame(640, 360), true, 640 * 360},
      {"a key frame libvpx fails on", truncated, false, 0},
      {"a key frame after it", KeyFrame(1280, 720), true, 1280 * 720},
      {"a release", {}, false, 0},
  };
  Vp8PixelBudget budget(Vp8PixelBudget::kUnbounded);
  I420Frame decoded;
  decoded.data.reserve(1920 * 1080 * 3 / 2);
  const size_t heap_before = AllocatedBytes();
  {
    Vp8Decoder decoder(kSide, &budget, "member 2 camera");
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      if (step.frame.empty())
        decoder.Release();
      else
        EXPECT_EQ(step.decodes, decoder.Decode(step.frame.data(), step.frame.size(), kFrameTime, &decoded));
      EXPECT_EQ(step.held, decoder.held_pixels());
      EXPECT_EQ(Vp8PixelBudget::kUnbounded - step.held, budget.left());
      // libvpx keeps four pictures of the size with their borders (about
      // 8.5 bytes a pixel in all), and a little besides.
      const double held_bytes =
          static_cast<double>(AllocatedBytes()) - static_cast<double>(heap_before);
      EXPECT_LE(held_bytes, 10.0 * static_cast<double>(step.held) + 1024 * 1024);
      EXPECT_GE(held_bytes, 6.0 * static_cast<double>(step.held));
    }
  }
  EXPECT_EQ(Vp8PixelBudget::kUnbounded, budget.left());
}

// A key frame that finds no room takes it from the streams that have sent
// nothing for a second or more, the longest quiet first, and never from
// one that sends; one that would not fit even then lets nobody go. A
// stream let go shows again from its next key frame.
TEST(Vp8DecoderTest, QuietStreamsGiveWayTheLongestQuietFirst) {
  const int64_t slot = 320 * 240;
  const std::vector<std::vector<uint8_t>> small = EncodedStream(320, 240, 1);
  const std::vector<std::vector<uint8_t>> wide = EncodedStream(640, 240, 0);
  // Four slots, beyond the whole bound: a sender's header alone.
  const std::vector<uint8_t> huge_header = KeyFrameHeader(640, 480);
  enum Packet { kKey, kInter, kWideKey, kHugeHeader };
  struct Step {
    int stream;
    Packet packet;
    int at_ms;
    bool decodes;
    std::vector<int64_t> held;  // of streams 0 to 4, in slots
  };
  const Step steps[] = {
      {0, kKey, 0, true, {1, 0, 0, 0, 0}},
      {1, kKey, 200, true, {1, 1, 0, 0, 0}},
      {2, kKey, 400, true, {1, 1, 1, 0, 0}},
      // Stream 0 has been quiet longest.
      {3, kKey, 1300, true, {0, 1, 1, 1, 0}},
      {4, kKey, 1350, true, {0, 0, 1, 1, 1}},
      {0, kInter, 1350, false, {0, 0, 1, 1, 1}},
      // Stream 2 has sent within the second: nobody gives way.
      {0, kKey, 1350, false, {0, 0, 1, 1, 1}},
      {2, kInter, 1400, true, {0, 0, 1, 1, 1}},
      {0, kKey, 2500, true, {1, 0, 1, 0, 1}},
      {0, kInter, 2500, true, {1, 0, 1, 0, 1}},
      // Two slots: the two quiet longest give way, stream 0 keeps its own.
      {1, kWideKey, 3600, true, {1, 2, 0, 0, 0}},
      {0, kInter, 3600, true, {1, 2, 0, 0, 0}},
      // Streams 0 and 1 quiet 1.1 s hold all three slots: too few for four,
      // so both keep them and stream 0 goes on from its last picture.
      {2, kHugeHeader, 4700, false, {1, 2, 0, 0, 0}},
      {0, kInter, 4700, true, {1, 2, 0, 0, 0}},
      // Both are quiet again: only stream 1, quiet longest, gives way for
      // one slot.
      {3, kKey, 5800, true, {1, 0, 0, 1, 0}},
      {0, kInter, 5800, true, {1, 0, 0, 1, 0}},
  };
  Vp8PixelBudget budget(3 * slot);
  std::vector<std::unique_ptr<Vp8Decoder>> decoders;
  for (int i = 0; i < 5; ++i)
    decoders.emplace_back(new Vp8Decoder(kSide, &budget, "member " + std::to_string(i) + " camera"));
  I420Frame decoded;
  for (const Step& step : steps) {
    SCOPED_TRACE("stream " + std::to_string(step.stream) + " at " + std::to_string(step.at_ms));
    const std::vector<uint8_t>& packet =
        step.packet == kHugeHeader ? huge_header
        : step.packet == kWideKey  ? wide[0]
                                   : small[step.packet == kKey ? 0 : 1];
    EXPECT_EQ(step.decodes,
              decoders[step.stream]->Decode(packet.data(), packet.size(),
                                            kFrameTime + base::TimeDelta::FromMilliseconds(step.at_ms),
                                            &decoded));
    int64_t held = 0;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(step.held[i] * slot, decoders[i]->held_pixels()) << "stream " << i;
      held += decoders[i]->held_pixels();
    }
    EXPECT_EQ(3 * slot - held, budget.left());
  }
}

// A released stream gives its pixels back, shows none of its interframes,
// and decodes again from its next key frame.
TEST(Vp8DecoderTest, AReleasedStreamShowsAgainFromItsNextKeyFrame) {
  const std::vector<std::vector<uint8_t>> stream = EncodedStream(320, 240, 2);
  Vp8PixelBudget budget(320 * 240);
  Vp8Decoder decoder(kSide, &budget, "member 2 screen");
  I420Frame decoded;
  ASSERT_TRUE(decoder.Decode(stream[0].data(), stream[0].size(), kFrameTime, &decoded));
  ASSERT_TRUE(decoder.Decode(stream[1].data(), stream[1].size(), kFrameTime, &decoded));
  EXPECT_EQ(0, budget.left());
  decoder.Release();
  EXPECT_EQ(320 * 240, budget.left());
  EXPECT_EQ(0, decoder.held_pixels());
  ScopedLogCapture log;
  EXPECT_FALSE(decoder.Decode(stream[2].data(), stream[2].size(), kFrameTime, &decoded));
  EXPECT_EQ(0, VpxLines(log, "member 2 screen")) << "an interframe waits, nothing is wrong";
  ASSERT_TRUE(decoder.Decode(stream[0].data(), stream[0].size(), kFrameTime, &decoded));
  EXPECT_EQ(320, decoded.width);
  ASSERT_TRUE(decoder.Decode(stream[1].data(), stream[1].size(), kFrameTime, &decoded));
  EXPECT_EQ(0, budget.left());
  EXPECT_EQ(0u, decoder.refused_key_frames());
}

// Decoders sharing a budget hold no more than it together; a decoder gives
// its pixels back when its size shrinks and when it goes.
TEST(Vp8DecoderTest, DecodersSharingABudgetHoldNoMoreThanItTogether) {
  Vp8PixelBudget budget(640 * 480);
  const std::vector<uint8_t> large = KeyFrame(640, 480);
  const std::vector<uint8_t> small = KeyFrame(320, 240);
  I420Frame decoded;
  Vp8Decoder first(kSide, &budget, "member 2 camera");
  ASSERT_TRUE(first.Decode(large.data(), large.size(), kFrameTime, &decoded));
  EXPECT_EQ(0, budget.left());
  {
    Vp8Decoder second(kSide, &budget, "member 3 camera");
    EXPECT_FALSE(second.Decode(small.data(), small.size(), kFrameTime, &decoded));
    EXPECT_EQ(1u, second.refused_key_frames());
    ASSERT_TRUE(first.Decode(small.data(), small.size(), kFrameTime, &decoded));
    EXPECT_EQ(640 * 480 - 320 * 240, budget.left());
    ASSERT_TRUE(second.Decode(small.data(), small.size(), kFrameTime, &decoded));
    EXPECT_EQ(640 * 480 - 2 * 320 * 240, budget.left());
    EXPECT_FALSE(second.Decode(large.data(), large.size(), kFrameTime, &decoded));
    ASSERT_TRUE(second.Decode(small.data(), small.size(), kFrameTime, &decoded)) << "the refused one kept its size";
  }
  EXPECT_EQ(640 * 480 - 320 * 240, budget.left());
  ASSERT_TRUE(first.Decode(large.data(), large.size(), kFrameTime, &decoded));
  EXPECT_EQ(0, budget.left());
}

// A key frame too short to hold its size is refused before libvpx reads it.
TEST(Vp8DecoderTest, AShortKeyFrameIsRefused) {
  Vp8PixelBudget budget(Vp8PixelBudget::kUnbounded);
  Vp8Decoder decoder(kSide, &budget, "member 2 camera");
  const std::vector<uint8_t> header = KeyFrameHeader(16383, 16383);
  I420Frame decoded;
  for (size_t size = 1; size < 10; ++size)
    EXPECT_FALSE(decoder.Decode(header.data(), size, kFrameTime, &decoded)) << size;
  EXPECT_EQ(Vp8PixelBudget::kUnbounded, budget.left());
}

}  // namespace
}  // namespace loopback
