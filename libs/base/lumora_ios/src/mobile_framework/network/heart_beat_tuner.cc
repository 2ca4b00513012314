/*
 * Moves a heartbeat interval up or down within fixed bounds once steps in one direction repeat.
 * StepUp and StepDown mirror each other and share one state and one counter, so a call to either
 * ends a run built by the other.
 */
#include "network/heart_beat_tuner.h"

#include <algorithm>

HeartBeatTuner::HeartBeatTuner(const void* strategy, int32_t initial_interval)
    : strategy_(strategy), interval_(initial_interval) {}

int32_t HeartBeatTuner::StepUp() {
  switch (state_) {
    case kStateRising:
      // The third step up in a row starts moving the interval.
      if (count_++ >= 2) {
        // The cap cuts the last step short: 870 + 60 gives 890, not 930.
        interval_ = std::min(interval_ + kStepUpSeconds, kMaxIntervalSeconds);
        state_ = kStateIncreasing;
      }
      break;
    case kStateIncreasing:
      ++count_;
      interval_ = std::min(interval_ + kStepUpSeconds, kMaxIntervalSeconds);
      break;
    case kStateNew:
    case kStateFalling:
    case kStateDecreasing:
      // The step that changes direction is itself the first of the new run, so two more move the
      // interval.
      count_ = 1;
      state_ = kStateRising;
      break;
  }
  return interval_;
}

int32_t HeartBeatTuner::StepDown() {
  switch (state_) {
    case kStateFalling:
      if (count_++ >= 2) {
        interval_ = std::max(interval_ - kStepDownSeconds, kMinIntervalSeconds);
        state_ = kStateDecreasing;
      }
      break;
    case kStateDecreasing:
      ++count_;
      interval_ = std::max(interval_ - kStepDownSeconds, kMinIntervalSeconds);
      break;
    case kStateNew:
    case kStateRising:
    case kStateIncreasing:
      count_ = 1;
      state_ = kStateFalling;
      break;
  }
  return interval_;
}
