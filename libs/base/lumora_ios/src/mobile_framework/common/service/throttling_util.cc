/*
 * Keeps one entry per name and interval, which decides whether a closure runs now, is posted for
 * later or is dropped.
 */
#include "common/service/throttling_util.h"

#include "base/bind.h"
#include "base/location.h"
#include "base/threading/thread_task_runner_handle.h"

ThrottlingUtil::ThrottlingUtil() = default;

ThrottlingUtil::~ThrottlingUtil() = default;

void ThrottlingUtil::Do(const std::string& key,
                        base::TimeDelta interval,
                        const base::Closure& closure) {
  const EntryKey entry_key(key, interval);
  Entry& entry = entries_[entry_key];
  const base::TimeTicks now = base::TimeTicks::Now();
  // The first run is never throttled, however early the clock starts.
  if (entry.last_run.is_null() ||
      (now - entry.last_run).InMillisecondsRoundedUp() > interval.InMillisecondsRoundedUp()) {
    // Updated before the closure runs, so a closure that calls Do() with the same key is throttled
    // instead of recursing.
    entry.last_run = now;
    entry.pending = false;
    closure.Run();
    return;
  }
  if (entry.pending)
    return;
  entry.pending = true;
  base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
      FROM_HERE_WITH_EXPLICIT_FUNCTION("Do"),
      base::Bind(&ThrottlingUtil::RunPending, weak_factory_.GetWeakPtr(), entry_key, closure),
      interval);
}

void ThrottlingUtil::RunPending(const EntryKey& key, const base::Closure& closure) {
  Entry& entry = entries_[key];
  entry.last_run = base::TimeTicks::Now();
  entry.pending = false;
  closure.Run();
}
