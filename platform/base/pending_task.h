// PendingTask is a task waiting in a message loop: the closure, where it
// was posted from, when it is due and whether it may run in a nested loop.
//
// Delayed tasks run in order of due time; tasks due at the same time run
// in the order they were posted (sequence_num). A task posted with the
// delay IdleTaskTimeDelta() is an idle task: the loop keeps it aside and
// runs it only when it has nothing else to do.

#ifndef BASE_PENDING_TASK_H_
#define BASE_PENDING_TASK_H_

#include <queue>

#include "base/callback.h"
#include "base/location.h"
#include "base/time/time.h"

namespace base {

struct PendingTask {
  PendingTask(const tracked_objects::Location& posted_from, Closure task);
  PendingTask(const tracked_objects::Location& posted_from,
              Closure task,
              TimeTicks delayed_run_time,
              bool nestable);
  PendingTask(PendingTask&& other);
  PendingTask& operator=(PendingTask&& other);
  ~PendingTask();

  // The delay that marks an idle task: the largest delay less one
  // microsecond.
  static TimeDelta IdleTaskTimeDelta();

  // For std::priority_queue, whose top is the "largest" element: the task
  // due first (then posted first) must compare largest.
  bool operator<(const PendingTask& other) const;

  Closure task;
  tracked_objects::Location posted_from;
  // Null for a task to run as soon as possible.
  TimeTicks delayed_run_time;
  // Set by the queue when the task is posted; breaks due-time ties.
  int sequence_num = 0;
  // False for a task that must not run inside a nested loop.
  bool nestable = true;
  bool is_idle = false;
};

using TaskQueue = std::queue<PendingTask>;
using DelayedTaskQueue = std::priority_queue<PendingTask>;

}  // namespace base

#endif  // BASE_PENDING_TASK_H_
