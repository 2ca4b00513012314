// The heartbeat interval of one host of a long connection. It lengthens by
// 60 s after runs of successes and shortens by 80 s after runs of failures,
// between 270 s and 890 s; a run moves the interval from its third step on,
// and one step the other way ends the run without moving it.
//
//   HeartBeatTuner tuner(policy, HeartBeatTuner::MinInterval());
//   tuner.StepUp();                     // 270, rising
//   tuner.StepUp();                     // 270
//   int seconds = tuner.StepUp();       // 330, increasing
//
// The tuner is found by the identity of the timing-strategy object that
// created it (the NetContext that owns it keeps one per host).
//
// Threading: one thread, the connection's (client thread 7).

#ifndef NETWORK_HEART_BEAT_TUNER_H_
#define NETWORK_HEART_BEAT_TUNER_H_

#include <cstdint>

class HeartBeatTuner final {
 public:
  enum State {
    kStateNew = 0,
    kStateRising = 1,
    kStateFalling = 2,
    kStateIncreasing = 4,
    kStateDecreasing = 8,
  };

  static constexpr int32_t kMinIntervalSeconds = 270;
  static constexpr int32_t kMaxIntervalSeconds = 890;
  static constexpr int32_t kStepUpSeconds = 60;
  static constexpr int32_t kStepDownSeconds = 80;

  HeartBeatTuner(const void* strategy, int32_t initial_interval);
  HeartBeatTuner(const HeartBeatTuner&) = delete;
  HeartBeatTuner& operator=(const HeartBeatTuner&) = delete;

  // The interval for a strategy that has no tuner.
  static int32_t MinInterval() { return kMinIntervalSeconds; }

  // One step each; they return the interval in seconds.
  int32_t StepUp();
  int32_t StepDown();

  int32_t GetInterval() const { return interval_; }
  State GetState() const { return state_; }
  const void* strategy() const { return strategy_; }

 private:
  const void* const strategy_;
  State state_ = kStateNew;
  int32_t interval_;
  int32_t count_ = 0;
};

#endif  // NETWORK_HEART_BEAT_TUNER_H_
