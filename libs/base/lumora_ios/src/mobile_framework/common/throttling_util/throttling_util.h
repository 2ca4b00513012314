// ThrottlingUtil<Key>: runs closures at most once per period and key.
//
//   ThrottlingUtil<int> throttle(60);   // on a thread with a task runner
//   throttle.Do(1, base::Bind(&Service::RenewKeys, AsWeakPtr()));
//
// A call more than a period after the key's last run runs its closure at
// once. A call within the period schedules one run a whole period later
// (not the rest of it) with that call's closure; further calls for the key
// are dropped until that run has happened. Times are compared in whole
// milliseconds, rounded up. Entries are never removed.
//
// Threading: one thread, which must have a task runner; deferred runs
// happen there, and not at all once the utility is gone.

#ifndef COMMON_THROTTLING_UTIL_THROTTLING_UTIL_H_
#define COMMON_THROTTLING_UTIL_THROTTLING_UTIL_H_

#include <cstdint>
#include <map>

#include "base/bind.h"
#include "base/callback.h"
#include "base/location.h"
#include "base/memory/weak_ptr.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time.h"

template <typename Key>
class ThrottlingUtil final {
 public:
  explicit ThrottlingUtil(int64_t seconds) : period_(base::TimeDelta::FromSeconds(seconds)) {}
  explicit ThrottlingUtil(base::TimeDelta period) : period_(period) {}
  ThrottlingUtil(const ThrottlingUtil&) = delete;
  ThrottlingUtil& operator=(const ThrottlingUtil&) = delete;

  void Do(const Key& key, const base::Closure& callback) {
    Entry& entry = entries_[key];
    const base::Time now = base::Time::Now();
    // A new entry's last run is the null time, so its first call runs.
    if ((now - entry.last_run).InMillisecondsRoundedUp() > period_.InMillisecondsRoundedUp()) {
      entry.last_run = now;
      entry.deferred = false;
      callback.Run();
      return;
    }
    if (entry.deferred)
      return;
    entry.deferred = true;
    base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
        FROM_HERE_WITH_EXPLICIT_FUNCTION("Do"),
        base::Bind(&ThrottlingUtil::RunDeferred, weak_factory_.GetWeakPtr(), key, callback), period_);
  }

  base::TimeDelta period() const { return period_; }

 private:
  struct Entry {
    base::Time last_run = base::Time::FromTimeT(0);
    bool deferred = false;
  };

  void RunDeferred(const Key& key, const base::Closure& callback) {
    Entry& entry = entries_[key];
    entry.last_run = base::Time::Now();
    entry.deferred = false;
    callback.Run();
  }

  const base::TimeDelta period_;
  std::map<Key, Entry> entries_;
  base::WeakPtrFactory<ThrottlingUtil> weak_factory_{this};
};

#endif  // COMMON_THROTTLING_UTIL_THROTTLING_UTIL_H_
