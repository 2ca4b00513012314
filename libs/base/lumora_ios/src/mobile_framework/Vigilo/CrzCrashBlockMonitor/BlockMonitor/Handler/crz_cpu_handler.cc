/*
 * Turns the tick counters of /proc/self/stat into a percentage of one processor, and decides when
 * high use has lasted long enough to report. getCurrentCpuUsage reads and parses the file, pairs
 * the result with the last stored reading, which the whole process shares under g_last_lock, and
 * leaves the arithmetic to usageBetween. The caller feeds percentages to cultivateCpuUsage, which
 * updates the background average first and the high-use episode second. willEnterForeground and
 * didEnterBackground set the flag that picks which total grows. The tracker's own fields have no
 * lock.
 */
#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_cpu_handler.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "Vigilo/Vigilo/Util/vigilo_adapter.h"

namespace {

constexpr float kHighUse = 80;
constexpr float kEpisodeSeconds = 60;
constexpr uint64_t kCoolDown = 60;

// Makes a single read, so text past 2048 bytes is cut off. An empty file counts as a failure, like
// one that cannot be opened.
bool ReadSmallFile(const char* path, std::string* text) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char buffer[2048];
  const ssize_t length = read(fd, buffer, sizeof(buffer));
  close(fd);
  if (length <= 0)
    return false;
  text->assign(buffer, static_cast<size_t>(length));
  return true;
}

double MonotonicSeconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Guards the two values below, which must change together: a sample paired with another reading's
// time would give a wrong percentage.
std::mutex g_last_lock;
CrzCPUSample g_last_sample;
double g_last_wall = 0;

}  // namespace

CrzCPUSample CrzCPUHandler::parseProcStat(const std::string& text) {
  CrzCPUSample sample;
  // The command name is in parentheses and may hold spaces or ")"; the
  // fields that follow start after the last ")".
  const size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos)
    return sample;
  // After ")": state(3) ppid pgrp session tty_nr tpgid flags minflt
  // cminflt majflt cmajflt utime(14) stime(15) cutime cstime priority nice
  // num_threads itrealvalue starttime(22).
  const char* cursor = text.c_str() + close_paren + 1;
  // Indexed by the field numbers of the stat text, so fields[14] is utime; slots 0 to 3 stay
  // unused.
  uint64_t fields[23] = {};
  int field = 3;
  while (*cursor && field <= 22) {
    while (*cursor == ' ')
      ++cursor;
    if (!*cursor)
      break;
    const char* start = cursor;
    while (*cursor && *cursor != ' ' && *cursor != '\n')
      ++cursor;
    // Field 3 is a letter, so it is counted but not parsed.
    if (field != 3) {
      char* end = nullptr;
      const unsigned long long value = strtoull(start, &end, 10);
      // A token that is not a number to its last character makes the whole text invalid.
      if (end != cursor)
        return sample;
      fields[field] = value;
    }
    ++field;
    if (*cursor == '\n')
      break;
  }
  // Reading field 22 leaves field at 23, so a smaller value means the text ended early.
  if (field <= 22)
    return sample;
  sample.valid = true;
  sample.cpu_ticks = fields[14] + fields[15];
  sample.start_ticks = fields[22];
  return sample;
}

float CrzCPUHandler::usageBetween(const CrzCPUSample& before,
                                  const CrzCPUSample& after,
                                  double wall_seconds,
                                  long ticks_per_second) {
  // The ticks are unsigned: without the last test, a counter lower than before would wrap to a
  // huge difference. For a valid pair, 150 ticks in 1 s at 100 ticks per second are 1.5 s of
  // processor time, hence 150.
  if (!before.valid || !after.valid || wall_seconds <= 0 || ticks_per_second <= 0 ||
      after.cpu_ticks < before.cpu_ticks)
    return -1;
  const double cpu_seconds =
      static_cast<double>(after.cpu_ticks - before.cpu_ticks) / static_cast<double>(ticks_per_second);
  return static_cast<float>(cpu_seconds / wall_seconds * 100.0);
}

float CrzCPUHandler::getCurrentCpuUsage() {
  std::string text;
  if (!ReadSmallFile("/proc/self/stat", &text))
    return -1;
  const CrzCPUSample now = parseProcStat(text);
  if (!now.valid)
    return -1;
  const double wall = MonotonicSeconds();
  const long ticks = sysconf(_SC_CLK_TCK);
  // The sample and its time were taken before the lock, so a thread that waited here may hold the
  // older pair. Its gap is then negative, usageBetween returns -1 and the stored base stays.
  std::lock_guard<std::mutex> hold(g_last_lock);
  CrzCPUSample before = g_last_sample;
  double wall_before = g_last_wall;
  // Readings closer than 100 ms apart measure the tick rounding, not the
  // use: keep the older reading as the base.
  if (before.valid && wall - wall_before < 0.1)
    return usageBetween(before, now, wall - wall_before, ticks);
  if (!before.valid) {
    // The process's whole life: from its start after boot to now.
    std::string uptime_text;
    if (!ReadSmallFile("/proc/uptime", &uptime_text))
      return -1;
    const double uptime = strtod(uptime_text.c_str(), nullptr);
    before.valid = true;
    before.cpu_ticks = 0;
    // Uptime serves only to find the process's age, which is then taken off the monotonic time.
    // With an uptime of 1000 s, start_ticks 90000 and 100 ticks per second, the age is 100 s.
    wall_before = wall - (uptime - static_cast<double>(now.start_ticks) / static_cast<double>(ticks));
  }
  g_last_sample = now;
  g_last_wall = wall;
  return usageBetween(before, now, wall - wall_before, ticks);
}

bool CrzCPUHandler::cultivateCpuUsage(float use, float period_seconds) {
  cultivateBackgroundCpu(use, period_seconds);
  // Counted down on each call, whatever the use. A report sets 60, so the 60th call after it
  // reaches 0 and is measured again.
  if (m_tickTok > 0) {
    --m_tickTok;
    if (m_tickTok == 0)
      VIGILO_LOG(kVigiloLogInfo) << "tick tok over";
  }
  // The measurement that opens an episode also counts towards its total below. With periods of 1 s
  // the 61st high measurement in a row reports, as 60 is not yet above the limit.
  if (use > kHighUse && m_tickTok == 0 && !m_bLastOverEighty) {
    VIGILO_LOG(kVigiloLogInfo) << "start track cpu usage";
    m_foregroundOverEightyTotalSec = 0;
    m_backgroundOverEightyTotalSec = 0;
    m_bLastOverEighty = true;
  }
  if (use <= kHighUse && m_bLastOverEighty) {
    VIGILO_LOG(kVigiloLogInfo) << "stop track cpu usage";
    m_foregroundOverEightyTotalSec = 0;
    m_backgroundOverEightyTotalSec = 0;
    m_bLastOverEighty = false;
    return false;
  }
  if (m_bLastOverEighty && m_tickTok == 0) {
    if (m_background) {
      // Clearing the other total means a change between foreground and background starts the
      // minute again.
      m_foregroundOverEightyTotalSec = 0;
      m_backgroundOverEightyTotalSec += period_seconds;
      if (!(m_backgroundOverEightyTotalSec > kEpisodeSeconds))
        return false;
      VIGILO_LOG(kVigiloLogInfo) << "background, exceed cpu limit";
    } else {
      m_backgroundOverEightyTotalSec = 0;
      m_foregroundOverEightyTotalSec += period_seconds;
      if (!(m_foregroundOverEightyTotalSec > kEpisodeSeconds))
        return false;
      VIGILO_LOG(kVigiloLogInfo) << "foreground, exceed cpu limit";
    }
    // m_bLastOverEighty stays set, so if the use remains high the next minute gathers after the
    // cool-down without a new start.
    m_foregroundOverEightyTotalSec = 0;
    m_backgroundOverEightyTotalSec = 0;
    m_tickTok += kCoolDown;
    return true;
  }
  return false;
}

void CrzCPUHandler::cultivateBackgroundCpu(float use, float period_seconds) {
  if (!m_background)
    return;
  // The window is judged before the current measurement is added, so with 1 s periods the sixth
  // call judges the first five. The limit of 4.9 leaves room for float sums that end just short of
  // 5.
  if (m_backgroundTotalSec > 4.9f) {
    const float average = m_backgroundTotalCPU / m_backgroundTotalSec;
    VIGILO_LOG(kVigiloLogDebug) << "background, cpu per sec: " << average;
    if (average < 6) {
      m_backgroundCPUTooSmall = true;
      // Ends the averaging until didEnterBackground is called again; until then high use gathers
      // in the foreground total.
      m_background = false;
      VIGILO_LOG(kVigiloLogInfo) << "background, cpu per sec: " << average
                                 << ", too small, m_backgroundCPUTooSmall: " << m_backgroundCPUTooSmall;
    }
    m_backgroundTotalCPU = 0;
    m_backgroundTotalSec = 0;
  }
  // Weighted by time, so periods of unequal length average correctly.
  m_backgroundTotalCPU += use * period_seconds;
  m_backgroundTotalSec += period_seconds;
}

void CrzCPUHandler::willEnterForeground() {
  m_background = false;
  m_backgroundCPUTooSmall = false;
  m_backgroundTotalCPU = 0;
  m_backgroundTotalSec = 0;
}

void CrzCPUHandler::didEnterBackground() {
  m_background = true;
  m_backgroundCPUTooSmall = false;
  m_backgroundTotalCPU = 0;
  m_backgroundTotalSec = 0;
}
