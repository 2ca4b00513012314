// SingleThreadTaskRunner runs all its tasks on one thread, so
// RunsTasksOnCurrentThread() also answers "am I on that thread?".
//
//   if (!runner->BelongsToCurrentThread()) {
//     runner->PostTask(FROM_HERE, base::Bind(&Foo::Bar, weak_this));
//     return;
//   }

#ifndef BASE_SINGLE_THREAD_TASK_RUNNER_H_
#define BASE_SINGLE_THREAD_TASK_RUNNER_H_

#include "base/sequenced_task_runner.h"

namespace base {

class SingleThreadTaskRunner : public SequencedTaskRunner {
 public:
  bool BelongsToCurrentThread() const { return RunsTasksOnCurrentThread(); }

 protected:
  ~SingleThreadTaskRunner() override = default;
};

}  // namespace base

#endif  // BASE_SINGLE_THREAD_TASK_RUNNER_H_
