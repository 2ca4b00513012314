// Log lines per second through LOG(WARNING) into a scrambled log file,
// against writing the same plain lines with fwrite in the same run.
//
// The logging flushes each line (so that a crash loses nothing), so the
// plain baseline flushes each line too ("ratio"); "ratio_unflushed" is the
// ratio against buffered fwrite, for reference. Goal: ratio >= 0.8.
//
// The machine may be busy with other work, so the three writers take turns
// in small blocks (a burst of load hits all of them alike), and the run is
// repeated: read the median row. "cpu_ratio" is the same ratio in the
// thread's CPU time, which time spent waiting for a core does not blur.
//
//   framework_runtime_benchmarks --benchmark_filter=LogWarning

#include <stdio.h>
#include <time.h>

#include <chrono>
#include <string>

#include "base/files/scoped_temp_dir.h"
#include "benchmark/benchmark.h"
#include "common/logging/logging.h"

namespace {

constexpr int kLinesPerRound = 2000;
constexpr int kLinesPerTurn = 50;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double ThreadCpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_LogWarningScrambledVsPlainWrite(benchmark::State& state) {
  base::ScopedTempDir dir;
  if (!dir.CreateUniqueTempDir()) {
    state.SkipWithError("no temp dir");
    return;
  }
  const std::string log_path = dir.GetPath().Append("scrambled.log").value();
  const std::string plain_path = dir.GetPath().Append("plain.log").value();
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE;
  settings.log_file = log_path.c_str();
  settings.scramble = true;
  logging::InitLogging(settings);
  logging::SetLogItems(false, true, true, false);
  logging::SetMinLogLevel(logging::LOG_WARNING);
  FILE* plain = fopen(plain_path.c_str(), "a");
  FILE* plain_buffered = fopen((plain_path + ".buffered").c_str(), "a");

  // The plain lines as the logging formats them.
  logging::LogLineStamp stamp;
  stamp.thread_id = 12345;
  stamp.month = 3;
  stamp.day = 5;
  std::string lines[kLinesPerRound];
  for (int i = 0; i < kLinesPerRound; ++i) {
    logging::AppendLogLinePrefix(logging::LogLineItems{false, true, true, false}, stamp,
                                 logging::LOG_WARNING, __FILE__, __LINE__, &lines[i]);
    lines[i] += "[IPC] heartbeat answered for vid 1234567890 after " + std::to_string(i) +
                " ms\n";
  }

  double log_seconds = 0;
  double plain_seconds = 0;
  double buffered_seconds = 0;
  double log_cpu_seconds = 0;
  double plain_cpu_seconds = 0;
  for (auto _ : state) {
    for (int turn = 0; turn < kLinesPerRound; turn += kLinesPerTurn) {
      const int end = turn + kLinesPerTurn;
      double cpu_start = ThreadCpuSeconds();
      auto start = Clock::now();
      for (int i = turn; i < end; ++i)
        LOG(WARNING) << "[IPC] heartbeat answered for vid " << 1234567890 << " after " << i
                     << " ms";
      log_seconds += SecondsSince(start);
      log_cpu_seconds += ThreadCpuSeconds() - cpu_start;

      cpu_start = ThreadCpuSeconds();
      start = Clock::now();
      for (int i = turn; i < end; ++i) {
        fwrite(lines[i].data(), 1, lines[i].size(), plain);
        fflush(plain);
      }
      plain_seconds += SecondsSince(start);
      plain_cpu_seconds += ThreadCpuSeconds() - cpu_start;

      start = Clock::now();
      for (int i = turn; i < end; ++i)
        fwrite(lines[i].data(), 1, lines[i].size(), plain_buffered);
      buffered_seconds += SecondsSince(start);
    }
    const auto start = Clock::now();
    fflush(plain_buffered);
    buffered_seconds += SecondsSince(start);
  }
  const double total_lines = static_cast<double>(state.iterations()) * kLinesPerRound;
  state.counters["log_lines_per_s"] = total_lines / log_seconds;
  state.counters["plain_lines_per_s"] = total_lines / plain_seconds;
  state.counters["ratio"] = plain_seconds / log_seconds;
  state.counters["ratio_unflushed"] = buffered_seconds / log_seconds;
  state.counters["cpu_ratio"] = plain_cpu_seconds / log_cpu_seconds;

  fclose(plain);
  fclose(plain_buffered);
  logging::CloseLogFile();
  logging::InitLogging(logging::LoggingSettings());
}
BENCHMARK(BM_LogWarningScrambledVsPlainWrite)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
