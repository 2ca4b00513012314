// StatisticsRecorder is the registry of histograms. This program records no
// histograms, so it only keeps the start-up call that the runtime makes.
//
//   base::StatisticsRecorder::Initialize();

#ifndef BASE_METRICS_STATISTICS_RECORDER_H_
#define BASE_METRICS_STATISTICS_RECORDER_H_

namespace base {

class StatisticsRecorder final {
 public:
  StatisticsRecorder() = delete;

  // Does nothing beyond noting the call; safe to call more than once.
  static void Initialize();
  // True once Initialize() ran.
  static bool IsActive();
};

}  // namespace base

#endif  // BASE_METRICS_STATISTICS_RECORDER_H_
