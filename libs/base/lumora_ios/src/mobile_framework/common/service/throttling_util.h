// ThrottlingUtil: runs a closure at most once per interval and key.
//
//   ThrottlingUtil throttle;   // on a thread with a task runner
//   throttle.Do("sync", base::TimeDelta::FromSeconds(1),
//               base::Bind(&Service::Sync, AsWeakPtr()));
//
// A call more than the interval after the key's last run runs its closure
// at once. A call within the interval schedules one run a whole interval
// later (not the rest of it) with that call's closure; further calls while
// that run waits are dropped. Keys are (name, interval) pairs: one name
// with two intervals is throttled twice, independently. Times are whole
// milliseconds, rounded up.
//
// Threading: one thread, which must have a task runner; delayed runs happen
// there, and not at all once the throttle is gone.

#ifndef COMMON_SERVICE_THROTTLING_UTIL_H_
#define COMMON_SERVICE_THROTTLING_UTIL_H_

#include <map>
#include <string>
#include <utility>

#include "base/callback.h"
#include "base/macros.h"
#include "base/memory/weak_ptr.h"
#include "base/time/time.h"

class ThrottlingUtil final {
 public:
  ThrottlingUtil();
  ~ThrottlingUtil();

  void Do(const std::string& key, base::TimeDelta interval, const base::Closure& closure);

 private:
  using EntryKey = std::pair<std::string, base::TimeDelta>;
  struct Entry {
    base::TimeTicks last_run;  // null: never ran
    bool pending = false;
  };

  void RunPending(const EntryKey& key, const base::Closure& closure);

  std::map<EntryKey, Entry> entries_;
  base::WeakPtrFactory<ThrottlingUtil> weak_factory_{this};

  DISALLOW_COPY_AND_ASSIGN(ThrottlingUtil);
};

#endif  // COMMON_SERVICE_THROTTLING_UTIL_H_
