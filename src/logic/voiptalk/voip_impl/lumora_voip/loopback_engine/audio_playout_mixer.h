// Playout of the room's audio: one small jitter buffer of decoded s16
// samples per member, mixed into the buffer the audio device asks for, and
// who speaks.
//
//   AudioPlayoutMixer mixer(48000);
//   mixer.Push(member_id, samples, count, now);     // receive thread
//   mixer.Pull(out, count);                         // audio device thread
//   mixer.IsSpeaking(member_id, now);
//
// A member's buffer starts playing once it holds kPrefill of sound and
// keeps at most kMaxBuffered, dropping the oldest samples, so that a
// member who stops sending is silent soon after. A short underrun plays
// silence and goes on; after kIdleReset of silence the member waits for a
// fresh prefill.
//
// A late packet leaves the buffer longer for good: the samples that came
// late and those after them all wait. So the buffer comes back down once
// the jitter has passed: when it never held less than kKeepAfterPull after
// a pull for a whole kShrinkWindow, the surplus is cut out of the quiet
// stretches that pass through it next (never out of sound, so nothing
// audible is lost).
//
// Threading: any thread; one lock guards everything.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_AUDIO_PLAYOUT_MIXER_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_AUDIO_PLAYOUT_MIXER_H_

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <map>
#include <mutex>

#include "base/time/time.h"

namespace loopback {

class AudioPlayoutMixer final {
 public:
  static constexpr int kPrefillMs = 40;
  static constexpr int kMaxBufferedMs = 120;
  static constexpr int kIdleResetMs = 100;
  // A frame louder than this RMS counts as speech; a sample above it is
  // never cut.
  static constexpr int kSpeechRms = 400;
  static constexpr int kSpeechHoldMs = 300;
  static constexpr int kKeepAfterPullMs = 20;
  static constexpr int kShrinkWindowMs = 500;
  // Quiet stretches are cut in pieces of this length.
  static constexpr int kQuietPieceMs = 5;

  explicit AudioPlayoutMixer(int sample_rate);
  AudioPlayoutMixer(const AudioPlayoutMixer&) = delete;
  AudioPlayoutMixer& operator=(const AudioPlayoutMixer&) = delete;

  void Push(uint32_t member_id, const int16_t* samples, size_t count, base::TimeTicks now);
  // Writes |count| mixed samples; silence where nobody plays.
  void Pull(int16_t* out, size_t count);
  bool IsSpeaking(uint32_t member_id, base::TimeTicks now) const;
  // Samples waiting for |member_id|.
  size_t Buffered(uint32_t member_id) const;
  void Clear();

 private:
  struct MemberBuffer {
    std::deque<int16_t> samples;
    bool playing = false;
    size_t dry_samples = 0;
    base::TimeTicks last_speech;
    // The least held after a pull in the current shrink window, and how
    // much the window has pulled so far.
    size_t least_after_pull = SIZE_MAX;
    size_t window_pulled = 0;
    // Surplus of the last window still to be cut.
    size_t pending_cut = 0;
  };

  void NoteLevelAfterPull(MemberBuffer* member, size_t pulled);
  // Removes up to |surplus| samples in quiet pieces; returns how many.
  size_t CutQuiet(std::deque<int16_t>* samples, size_t surplus) const;

  const size_t prefill_samples_;
  const size_t idle_reset_samples_;
  const size_t max_samples_;
  const size_t keep_after_pull_samples_;
  const size_t shrink_window_samples_;
  const size_t quiet_piece_samples_;
  mutable std::mutex lock_;
  std::map<uint32_t, MemberBuffer> members_;
};

}  // namespace loopback

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_AUDIO_PLAYOUT_MIXER_H_
