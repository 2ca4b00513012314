#include "base/pending_task.h"

namespace base {

PendingTask::PendingTask(const tracked_objects::Location& posted_from,
                         Closure task)
    : task(std::move(task)), posted_from(posted_from) {}

PendingTask::PendingTask(const tracked_objects::Location& posted_from,
                         Closure task,
                         TimeTicks delayed_run_time,
                         bool nestable)
    : task(std::move(task)),
      posted_from(posted_from),
      delayed_run_time(delayed_run_time),
      nestable(nestable) {}

PendingTask::PendingTask(PendingTask&& other) = default;
PendingTask& PendingTask::operator=(PendingTask&& other) = default;
PendingTask::~PendingTask() = default;

// static
TimeDelta PendingTask::IdleTaskTimeDelta() {
  return TimeDelta::Max() - TimeDelta::FromMicroseconds(1);
}

bool PendingTask::operator<(const PendingTask& other) const {
  if (delayed_run_time != other.delayed_run_time)
    return delayed_run_time > other.delayed_run_time;
  // Sequence numbers may wrap; the difference keeps the order right as
  // long as the two were posted less than 2^31 tasks apart.
  return (sequence_num - other.sequence_num) > 0;
}

}  // namespace base
