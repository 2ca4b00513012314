/*
 * Keeps one process-wide atomic flag: Initialize() sets it, IsActive() reads it, and nothing here
 * clears it.
 */
#include "base/metrics/statistics_recorder.h"

#include <atomic>

namespace base {

namespace {
std::atomic<bool> g_initialized{false};
}  // namespace

// static
void StatisticsRecorder::Initialize() {
  g_initialized.store(true);
}

// static
bool StatisticsRecorder::IsActive() {
  return g_initialized.load();
}

}  // namespace base
