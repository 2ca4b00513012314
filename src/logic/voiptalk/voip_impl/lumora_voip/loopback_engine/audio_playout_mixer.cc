/*
 * Sound arrives per member through Push and leaves as one mixed stream through Pull, both working
 * on the same map of member buffers. Push decides when a member starts to play and when it last
 * spoke; Pull takes samples out, stops members that ran dry and hands the level left over to
 * NoteLevelAfterPull. That method measures a window of pulls and has CutQuiet remove the surplus
 * during the pulls that follow. Both helpers expect the caller to hold the lock.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/audio_playout_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace loopback {

// At 48000 Hz the prefill is 1920 samples and a quiet piece 240. The piece is at least 1, because
// below 200 Hz it would round to 0 and CutQuiet would loop without advancing.
AudioPlayoutMixer::AudioPlayoutMixer(int sample_rate)
    : prefill_samples_(static_cast<size_t>(sample_rate) * kPrefillMs / 1000),
      idle_reset_samples_(static_cast<size_t>(sample_rate) * kIdleResetMs / 1000),
      max_samples_(static_cast<size_t>(sample_rate) * kMaxBufferedMs / 1000),
      keep_after_pull_samples_(static_cast<size_t>(sample_rate) * kKeepAfterPullMs / 1000),
      shrink_window_samples_(static_cast<size_t>(sample_rate) * kShrinkWindowMs / 1000),
      quiet_piece_samples_(std::max<size_t>(1, static_cast<size_t>(sample_rate) * kQuietPieceMs / 1000)) {}

void AudioPlayoutMixer::Push(uint32_t member_id,
                             const int16_t* samples,
                             size_t count,
                             base::TimeTicks now) {
  // An empty packet would divide by zero below and create an entry for the member.
  if (count == 0)
    return;
  double energy = 0;
  for (size_t i = 0; i < count; ++i)
    energy += static_cast<double>(samples[i]) * samples[i];
  const bool speech = std::sqrt(energy / static_cast<double>(count)) > kSpeechRms;

  std::lock_guard<std::mutex> hold(lock_);
  MemberBuffer& member = members_[member_id];
  member.samples.insert(member.samples.end(), samples, samples + count);
  // Trimming follows the insert, so one oversized push keeps its own tail: at 1000 Hz, 500 samples
  // leave the last 120.
  if (member.samples.size() > max_samples_) {
    member.samples.erase(member.samples.begin(),
                         member.samples.begin() +
                             static_cast<std::ptrdiff_t>(member.samples.size() - max_samples_));
  }
  if (member.samples.size() >= prefill_samples_)
    member.playing = true;
  if (speech)
    member.last_speech = now;
}

void AudioPlayoutMixer::Pull(int16_t* out, size_t count) {
  std::vector<int32_t> sum(count, 0);
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& entry : members_) {
      MemberBuffer& member = entry.second;
      if (!member.playing)
        continue;
      const size_t take = std::min(count, member.samples.size());
      for (size_t i = 0; i < take; ++i)
        sum[i] += member.samples[i];
      member.samples.erase(member.samples.begin(),
                           member.samples.begin() + static_cast<std::ptrdiff_t>(take));
      // A late packet is a short gap; a member who stopped sending waits
      // for a fresh prefill when it starts again.
      member.dry_samples = take < count ? member.dry_samples + (count - take) : 0;
      // Getting here means the buffer is empty. The window restarts too, so that the next run of
      // sound is not judged by levels from before the silence.
      if (member.dry_samples >= idle_reset_samples_) {
        member.playing = false;
        member.dry_samples = 0;
        member.least_after_pull = SIZE_MAX;
        member.window_pulled = 0;
        member.pending_cut = 0;
        continue;
      }
      NoteLevelAfterPull(&member, count);
    }
  }
  for (size_t i = 0; i < count; ++i)
    out[i] = static_cast<int16_t>(std::max(-32768, std::min(32767, sum[i])));
}

void AudioPlayoutMixer::NoteLevelAfterPull(MemberBuffer* member, size_t pulled) {
  // Cutting comes before measuring, so the new window sees the shortened buffer. The second bound
  // keeps a cut from going below the level to keep.
  if (member->pending_cut > 0 && member->samples.size() > keep_after_pull_samples_) {
    member->pending_cut -= CutQuiet(
        &member->samples,
        std::min(member->pending_cut, member->samples.size() - keep_after_pull_samples_));
  }
  member->least_after_pull = std::min(member->least_after_pull, member->samples.size());
  member->window_pulled += pulled;
  if (member->window_pulled < shrink_window_samples_)
    return;
  // At 1000 Hz a window whose lowest level was 40 leaves 20 to cut. The assignment also replaces
  // whatever the previous window left uncut.
  member->pending_cut = member->least_after_pull > keep_after_pull_samples_
                            ? member->least_after_pull - keep_after_pull_samples_
                            : 0;
  member->least_after_pull = SIZE_MAX;
  member->window_pulled = 0;
}

size_t AudioPlayoutMixer::CutQuiet(std::deque<int16_t>* samples, size_t surplus) const {
  const size_t wanted = surplus;
  size_t at = 0;
  while (surplus > 0 && at < samples->size()) {
    const size_t piece = std::min({quiet_piece_samples_, surplus, samples->size() - at});
    // Quiet throughout: one loud sample (the start of a word) keeps it.
    bool quiet = true;
    for (size_t i = at; i < at + piece && quiet; ++i)
      quiet = std::abs(static_cast<int>((*samples)[i])) <= kSpeechRms;
    if (quiet) {
      // After the erase, the samples that followed stand at the same index, so only a loud piece
      // moves it on.
      const auto first = samples->begin() + static_cast<std::ptrdiff_t>(at);
      samples->erase(first, first + static_cast<std::ptrdiff_t>(piece));
      surplus -= piece;
    } else {
      at += piece;
    }
  }
  return wanted - surplus;
}

bool AudioPlayoutMixer::IsSpeaking(uint32_t member_id, base::TimeTicks now) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = members_.find(member_id);
  if (found == members_.end() || found->second.last_speech.is_null())
    return false;
  return now - found->second.last_speech < base::TimeDelta::FromMilliseconds(kSpeechHoldMs);
}

size_t AudioPlayoutMixer::Buffered(uint32_t member_id) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = members_.find(member_id);
  return found == members_.end() ? 0 : found->second.samples.size();
}

void AudioPlayoutMixer::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  members_.clear();
}

}  // namespace loopback
