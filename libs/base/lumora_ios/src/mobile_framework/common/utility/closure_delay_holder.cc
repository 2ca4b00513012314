/*
 * Captures the creating thread's task runner, then lets the destructor, reached when the last
 * reference goes, decide where the stored closure runs.
 */
#include "common/utility/closure_delay_holder.h"

#include "base/location.h"
#include "base/threading/thread_task_runner_handle.h"

ClosureDelayHolder::ClosureDelayHolder() : task_runner_(base::ThreadTaskRunnerHandle::Get()) {}

ClosureDelayHolder::~ClosureDelayHolder() {
  if (closure_.is_null())
    return;
  if (task_runner_->BelongsToCurrentThread())
    closure_.Run();
  else
    task_runner_->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION("~ClosureDelayHolder"), closure_);
}
