#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/audio_playout_mixer.h"

#include <algorithm>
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

// A member sending 20 ms packets to a device pulling 20 ms, at 1 sample
// per ms. |packet(tick)| gives each packet's samples.
class PacedMember {
 public:
  explicit PacedMember(std::vector<int16_t> (*packet)(int tick)) : packet_(packet) {}

  // One 20 ms tick: the packets that arrived, then the device's pull.
  void Tick(AudioPlayoutMixer* mixer, int arriving) {
    for (int i = 0; i < arriving; ++i) {
      const std::vector<int16_t> samples = packet_(sent_++);
      for (int16_t sample : samples)
        loud_sent_ += sample > AudioPlayoutMixer::kSpeechRms ? 1 : 0;
      mixer->Push(1, samples.data(), samples.size(), base::TimeTicks::Now());
    }
    int16_t out[20];
    mixer->Pull(out, 20);
    for (int16_t sample : out) {
      if (sample > AudioPlayoutMixer::kSpeechRms)
        loud_played_.push_back(sample);
    }
  }

  int loud_sent() const { return loud_sent_; }
  const std::vector<int16_t>& loud_played() const { return loud_played_; }

 private:
  std::vector<int16_t> (*packet_)(int tick);
  int sent_ = 0;
  int loud_sent_ = 0;
  std::vector<int16_t> loud_played_;
};

std::vector<int16_t> SilentPacket(int) {
  return std::vector<int16_t>(20, 3);
}

std::vector<int16_t> TonePacket(int tick) {
  std::vector<int16_t> samples(20);
  for (int i = 0; i < 20; ++i)
    samples[i] = static_cast<int16_t>(1000 + (tick * 20 + i) % 1000);
  return samples;
}

// 100 ms of sound, then 100 ms of silence; the sound's samples count up,
// so that their order can be checked.
std::vector<int16_t> TalkPacket(int tick) {
  return (tick / 5) % 2 == 0 ? TonePacket(tick) : SilentPacket(tick);
}

// Two packets 40 ms late: the device plays 20 ms of silence, and then
// the buffer holds 20 ms more after every pull than before.
void DelayTwoPackets(PacedMember* member, AudioPlayoutMixer* mixer) {
  member->Tick(mixer, 0);
  member->Tick(mixer, 0);
  member->Tick(mixer, 3);
}

TEST(AudioPlayoutMixerTest, TheDelayOfLatePacketsIsWonBackInQuietStretches) {
  struct Case {
    const char* name;
    std::vector<int16_t> (*packet)(int tick);
    size_t held_at_end;
  };
  const Case cases[] = {
      {"silence", &SilentPacket, AudioPlayoutMixer::kKeepAfterPullMs},
      // 100 ms quiet stretches leave room to cut in.
      {"talk with pauses", &TalkPacket, AudioPlayoutMixer::kKeepAfterPullMs},
      // No quiet piece to cut: the delay stays rather than a sound is lost.
      {"unbroken sound", &TonePacket, AudioPlayoutMixer::kKeepAfterPullMs + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioPlayoutMixer mixer(1000);
    PacedMember member(c.packet);
    member.Tick(&mixer, 2);  // the prefill
    for (int i = 0; i < 10; ++i)
      member.Tick(&mixer, 1);
    EXPECT_EQ(static_cast<size_t>(AudioPlayoutMixer::kKeepAfterPullMs), mixer.Buffered(1));
    DelayTwoPackets(&member, &mixer);
    EXPECT_EQ(static_cast<size_t>(AudioPlayoutMixer::kKeepAfterPullMs) + 20, mixer.Buffered(1));
    // Three shrink windows of steady packets.
    for (int i = 0; i < 3 * AudioPlayoutMixer::kShrinkWindowMs / 20; ++i)
      member.Tick(&mixer, 1);
    EXPECT_EQ(c.held_at_end, mixer.Buffered(1));

    // Every loud sample played, in order, apart from those still held.
    std::vector<int16_t> expected;
    for (int tick = 0; static_cast<int>(expected.size()) < member.loud_sent(); ++tick) {
      for (int16_t sample : c.packet(tick)) {
        if (sample > AudioPlayoutMixer::kSpeechRms)
          expected.push_back(sample);
      }
    }
    const std::vector<int16_t>& played = member.loud_played();
    ASSERT_LE(played.size(), expected.size());
    EXPECT_LE(expected.size() - played.size(), c.held_at_end);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), expected.begin()));
  }
}

TEST(AudioPlayoutMixerTest, JitterWithinTheWindowKeepsTheBuffer) {
  AudioPlayoutMixer mixer(1000);
  PacedMember member(&SilentPacket);
  member.Tick(&mixer, 2);
  // A late packet every 400 ms: each window sees the buffer run low, so
  // the margin that absorbs it is never cut.
  for (int i = 0; i < 60; ++i) {
    if (i % 20 == 0) {
      DelayTwoPackets(&member, &mixer);
      continue;
    }
    member.Tick(&mixer, 1);
  }
  // The first late packets grew it by 20 ms; that margin absorbs the
  // later ones, so nothing else changes it.
  EXPECT_EQ(static_cast<size_t>(AudioPlayoutMixer::kKeepAfterPullMs) + 20, mixer.Buffered(1));
}

}  // namespace
}  // namespace loopback
