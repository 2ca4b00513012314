#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/video_frame_assembler.h"

#include <string>

#include <gtest/gtest.h>

namespace loopback {
namespace {

const base::TimeTicks kNow = base::TimeTicks() + base::TimeDelta::FromSeconds(100);

TEST(VideoFrameAssemblerTest, JoinsFragmentsInAnyOrderPerMemberAndStream) {
  VideoFrameAssembler assembler;
  VideoFragmentHeader fragment;
  fragment.frame_id = 5;
  fragment.count = 3;
  fragment.width = fragment.height = 16;
  std::vector<uint8_t> frame;
  const uint8_t a[] = {'a'}, b[] = {'b'}, c[] = {'c'};
  fragment.index = 2;
  EXPECT_FALSE(assembler.Add(1, fragment, c, 1, kNow, &frame));
  // Another member's and another stream's fragments do not mix in.
  VideoFragmentHeader screen = fragment;
  screen.stream_type = 10;
  screen.index = 0;
  EXPECT_FALSE(assembler.Add(1, screen, b, 1, kNow, &frame));
  fragment.index = 0;
  EXPECT_FALSE(assembler.Add(2, fragment, b, 1, kNow, &frame));
  EXPECT_FALSE(assembler.Add(1, fragment, a, 1, kNow, &frame));
  // A repeated fragment neither completes nor corrupts the frame.
  EXPECT_FALSE(assembler.Add(1, fragment, b, 1, kNow, &frame));
  fragment.index = 1;
  ASSERT_TRUE(assembler.Add(1, fragment, b, 1, kNow, &frame));
  EXPECT_EQ("abc", std::string(frame.begin(), frame.end()));
  // The finished frame does not complete twice.
  EXPECT_FALSE(assembler.Add(1, fragment, b, 1, kNow, &frame));
}

TEST(VideoFrameAssemblerTest, NewerFrameDropsUnfinishedOlderOneAndOlderFragmentsAreIgnored) {
  VideoFrameAssembler assembler;
  VideoFragmentHeader fragment;
  fragment.width = fragment.height = 16;
  fragment.frame_id = 0xFFFFFFFF;  // the next frame id wraps to 0
  fragment.count = 2;
  fragment.index = 0;
  std::vector<uint8_t> frame;
  const uint8_t old_bytes[] = {'o'}, new_bytes[] = {'n'};
  EXPECT_FALSE(assembler.Add(1, fragment, old_bytes, 1, kNow, &frame));
  VideoFragmentHeader newer = fragment;
  newer.frame_id = 0;
  newer.count = 1;
  ASSERT_TRUE(assembler.Add(1, newer, new_bytes, 1, kNow, &frame));
  EXPECT_EQ("n", std::string(frame.begin(), frame.end()));
  fragment.index = 1;
  EXPECT_FALSE(assembler.Add(1, fragment, old_bytes, 1, kNow, &frame));
}

// One peer sending a large first fragment under ever new member ids (or
// streams) cannot make the pending frames grow without bound, and frames of
// others still complete.
TEST(VideoFrameAssemblerTest, PendingFramesStayWithinTheirCountAndBytes) {
  VideoFrameAssembler assembler;
  VideoFragmentHeader first;
  first.count = 2;
  first.width = first.height = 16;
  const std::vector<uint8_t> big(kMaxVideoFragmentPayload, 'x');
  std::vector<uint8_t> frame;
  for (uint32_t member = 1000; member < 1000 + 2048; ++member) {
    first.stream_type = member % 2 ? 0 : 10;
    EXPECT_FALSE(assembler.Add(member, first, big.data(), big.size(), kNow, &frame));
    ASSERT_LE(assembler.pending_bytes(), VideoFrameAssembler::kMaxPendingBytes);
    ASSERT_LE(assembler.pending_frames(), VideoFrameAssembler::kMaxPendingFrames);
  }
  EXPECT_GT(assembler.pending_bytes(), VideoFrameAssembler::kMaxPendingBytes / 2);

  // A frame of the room goes through after the flood.
  VideoFragmentHeader ours = first;
  ours.stream_type = 0;
  const uint8_t a[] = {'a'}, b[] = {'b'};
  ours.index = 0;
  EXPECT_FALSE(assembler.Add(1, ours, a, 1, kNow, &frame));
  ours.index = 1;
  ASSERT_TRUE(assembler.Add(1, ours, b, 1, kNow, &frame));
  EXPECT_EQ("ab", std::string(frame.begin(), frame.end()));
}

TEST(VideoFrameAssemblerTest, AnUnfinishedFrameIsDroppedOnceItIsOld) {
  VideoFrameAssembler assembler;
  VideoFragmentHeader fragment;
  fragment.count = 2;
  fragment.width = fragment.height = 16;
  std::vector<uint8_t> frame;
  const uint8_t a[] = {'a'}, b[] = {'b'};
  fragment.index = 0;
  EXPECT_FALSE(assembler.Add(1, fragment, a, 1, kNow, &frame));
  EXPECT_FALSE(assembler.Add(2, fragment, a, 1, kNow, &frame));
  EXPECT_EQ(2u, assembler.pending_bytes());

  // Just within the age: the frame still completes.
  const base::TimeDelta age = base::TimeDelta::FromMilliseconds(VideoFrameAssembler::kMaxFrameAgeMs);
  fragment.index = 1;
  ASSERT_TRUE(assembler.Add(1, fragment, b, 1, kNow + age, &frame));
  EXPECT_EQ("ab", std::string(frame.begin(), frame.end()));
  // Member 2's half frame was not touched for longer: gone with its bytes,
  // so its second half waits alone.
  EXPECT_FALSE(assembler.Add(2, fragment, b, 1, kNow + age + base::TimeDelta::FromMilliseconds(1),
                             &frame));
  EXPECT_EQ(1u, assembler.pending_bytes());
}

TEST(VideoFrameAssemblerTest, KeepOnlyDropsTheFramesOfMembersWhoLeft) {
  VideoFrameAssembler assembler;
  VideoFragmentHeader fragment;
  fragment.count = 2;
  std::vector<uint8_t> frame;
  const uint8_t a[] = {'a'};
  for (uint32_t member : {1u, 2u, 3u})
    EXPECT_FALSE(assembler.Add(member, fragment, a, 1, kNow, &frame));
  assembler.KeepOnly({2});
  EXPECT_EQ(1u, assembler.pending_frames());
  EXPECT_EQ(1u, assembler.pending_bytes());
}

}  // namespace
}  // namespace loopback
