#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/audio_playout_mixer.h"

#include <vector>

#include <gtest/gtest.h>

namespace loopback {
namespace {

TEST(AudioPlayoutMixerTest, PlaysAfterPrefillMixesAndClamps) {
  AudioPlayoutMixer mixer(1000);  // 1 sample per ms keeps the numbers small
  const base::TimeTicks now = base::TimeTicks::Now();
  std::vector<int16_t> loud(30, 30000);
  mixer.Push(1, loud.data(), loud.size(), now);
  int16_t out[10];
  mixer.Pull(out, 10);
  // 30 ms is below the 40 ms prefill: nothing plays yet.
  EXPECT_EQ(std::vector<int16_t>(10, 0), std::vector<int16_t>(out, out + 10));
  mixer.Push(1, loud.data(), loud.size(), now);
  std::vector<int16_t> quiet(60, -100);
  mixer.Push(2, quiet.data(), quiet.size(), now);
  mixer.Pull(out, 10);
  EXPECT_EQ(29900, out[0]);
  std::vector<int16_t> also_loud(60, 10000);
  mixer.Push(3, also_loud.data(), also_loud.size(), now);
  mixer.Pull(out, 10);
  EXPECT_EQ(32767, out[0]) << "the sum is clamped, not wrapped";
}

TEST(AudioPlayoutMixerTest, KeepsAtMostTheMaximumAndRunsDryToSilence) {
  AudioPlayoutMixer mixer(1000);
  const base::TimeTicks now = base::TimeTicks::Now();
  std::vector<int16_t> samples(500);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(i);
  mixer.Push(4, samples.data(), samples.size(), now);
  ASSERT_EQ(static_cast<size_t>(AudioPlayoutMixer::kMaxBufferedMs), mixer.Buffered(4));
  std::vector<int16_t> out(200);
  mixer.Pull(out.data(), out.size());
  // The newest samples survive; after them, silence.
  EXPECT_EQ(500 - AudioPlayoutMixer::kMaxBufferedMs, out[0]);
  EXPECT_EQ(499, out[AudioPlayoutMixer::kMaxBufferedMs - 1]);
  EXPECT_EQ(0, out[AudioPlayoutMixer::kMaxBufferedMs]);
  EXPECT_EQ(0u, mixer.Buffered(4));
}

TEST(AudioPlayoutMixerTest, AShortGapPlaysOnAndALongSilenceWaitsForPrefillAgain) {
  AudioPlayoutMixer mixer(1000);
  const base::TimeTicks now = base::TimeTicks::Now();
  std::vector<int16_t> sound(40, 500);
  mixer.Push(1, sound.data(), sound.size(), now);
  std::vector<int16_t> out(AudioPlayoutMixer::kIdleResetMs);
  mixer.Pull(out.data(), 50);  // 40 played, a 10 ms gap
  std::vector<int16_t> late(10, 700);
  mixer.Push(1, late.data(), late.size(), now);
  mixer.Pull(out.data(), 10);
  EXPECT_EQ(700, out[0]) << "a late packet after a short gap plays at once";

  // A member silent for longer than the idle reset starts over with a
  // prefill, so its next words do not stutter.
  mixer.Pull(out.data(), AudioPlayoutMixer::kIdleResetMs);
  mixer.Push(1, late.data(), late.size(), now);
  mixer.Pull(out.data(), 10);
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ(10u, mixer.Buffered(1));
}

TEST(AudioPlayoutMixerTest, SpeechHoldsForAWhileAfterTheLastLoudFrame) {
  AudioPlayoutMixer mixer(1000);
  const base::TimeTicks start = base::TimeTicks::Now();
  std::vector<int16_t> silence(20, 0);
  std::vector<int16_t> speech(20, 3000);
  mixer.Push(1, silence.data(), silence.size(), start);
  EXPECT_FALSE(mixer.IsSpeaking(1, start));
  mixer.Push(1, speech.data(), speech.size(), start);
  EXPECT_TRUE(mixer.IsSpeaking(1, start));
  EXPECT_TRUE(mixer.IsSpeaking(
      1, start + base::TimeDelta::FromMilliseconds(AudioPlayoutMixer::kSpeechHoldMs - 1)));
  EXPECT_FALSE(mixer.IsSpeaking(
      1, start + base::TimeDelta::FromMilliseconds(AudioPlayoutMixer::kSpeechHoldMs)));
  EXPECT_FALSE(mixer.IsSpeaking(2, start)) << "an unknown member never speaks";
}

}  // namespace
}  // namespace loopback
