// CrzCPUHandler: how much processor time the process uses, and whether it
// has stayed above 80 percent of one processor for more than a minute.
//
//   float use = CrzCPUHandler::getCurrentCpuUsage();      // 200: two busy cores
//   if (cpu->cultivateCpuUsage(use, period_seconds)) ...  // report it
//
// The use is the process's processor time (user and system, from
// /proc/self/stat) between two readings divided by the wall time between
// them, in percent of one processor; the first reading of a process
// averages over its whole life so far.
//
// The tracker reports once more than 60 s of measurement time above 80
// percent have gathered; the next 59 measurements after a report are
// ignored; the first measurement at or below 80 ends the episode. While
// the owner says the application is in the background, the average use
// over each 5 s is watched, and an average below 6 percent ends the
// background accounting (isBackgroundCPUTooSmall()).
//
// Threading: one tracker is fed by one thread (the stall detector's);
// getCurrentCpuUsage() may be called from any thread.

#ifndef VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_CPU_HANDLER_H_
#define VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_CPU_HANDLER_H_

#include <cstdint>
#include <string>

// One reading of the process's processor time.
struct CrzCPUSample {
  bool valid = false;
  uint64_t cpu_ticks = 0;    // utime + stime, in clock ticks
  uint64_t start_ticks = 0;  // process start, clock ticks after boot
};

class CrzCPUHandler final {
 public:
  CrzCPUHandler() = default;
  CrzCPUHandler(const CrzCPUHandler&) = delete;
  CrzCPUHandler& operator=(const CrzCPUHandler&) = delete;

  // Percent of one processor; -1 when /proc cannot be read.
  static float getCurrentCpuUsage();
  // The fields of a /proc/<pid>/stat text; invalid when it is not one.
  static CrzCPUSample parseProcStat(const std::string& text);
  // Percent of one processor between two readings |wall_seconds| apart;
  // -1 when either is invalid or no time passed.
  static float usageBetween(const CrzCPUSample& before,
                            const CrzCPUSample& after,
                            double wall_seconds,
                            long ticks_per_second);

  bool cultivateCpuUsage(float use, float period_seconds);
  void cultivateBackgroundCpu(float use, float period_seconds);
  void willEnterForeground();
  void didEnterBackground();
  bool isBackgroundCPUTooSmall() const { return m_backgroundCPUTooSmall; }

  uint64_t tickTokForTesting() const { return m_tickTok; }

 private:
  uint64_t m_tickTok = 0;
  bool m_bLastOverEighty = false;
  float m_foregroundOverEightyTotalSec = 0;
  float m_backgroundOverEightyTotalSec = 0;
  float m_backgroundTotalCPU = 0;
  float m_backgroundTotalSec = 0;
  bool m_background = false;
  bool m_backgroundCPUTooSmall = false;
};

#endif  // VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_CPU_HANDLER_H_
