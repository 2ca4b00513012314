#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/video_frame_assembler.h"

#include <string>

#include <gtest/gtest.h>

namespace loopback {
namespace {

TEST(VideoFrameAssemblerTest, JoinsFragmentsInAnyOrderPerMemberAndStream) {
  VideoFrameAssembler assembler;
  VideoFragmentHeader fragment;
  fragment.frame_id = 5;
  fragment.count = 3;
  fragment.width = fragment.height = 16;
  std::vector<uint8_t> frame;
  const uint8_t a[] = {'a'}, b[] = {'b'}, c[] = {'c'};
  fragment.index = 2;
  EXPECT_FALSE(assembler.Add(1, fragment, c, 1, &frame));
  // Another member's and another stream's fragments do not mix in.
  VideoFragmentHeader screen = fragment;
  screen.stream_type = 10;
  screen.index = 0;
  EXPECT_FALSE(assembler.Add(1, screen, b, 1, &frame));
  fragment.index = 0;
  EXPECT_FALSE(assembler.Add(2, fragment, b, 1, &frame));
  EXPECT_FALSE(assembler.Add(1, fragment, a, 1, &frame));
  // A repeated fragment neither completes nor corrupts the frame.
  EXPECT_FALSE(assembler.Add(1, fragment, b, 1, &frame));
  fragment.index = 1;
  ASSERT_TRUE(assembler.Add(1, fragment, b, 1, &frame));
  EXPECT_EQ("abc", std::string(frame.begin(), frame.end()));
  // The finished frame does not complete twice.
  EXPECT_FALSE(assembler.Add(1, fragment, b, 1, &frame));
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
  EXPECT_FALSE(assembler.Add(1, fragment, old_bytes, 1, &frame));
  VideoFragmentHeader newer = fragment;
  newer.frame_id = 0;
  newer.count = 1;
  ASSERT_TRUE(assembler.Add(1, newer, new_bytes, 1, &frame));
  EXPECT_EQ("n", std::string(frame.begin(), frame.end()));
  fragment.index = 1;
  EXPECT_FALSE(assembler.Add(1, fragment, old_bytes, 1, &frame));
}

}  // namespace
}  // namespace loopback
