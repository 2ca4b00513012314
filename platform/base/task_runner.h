// TaskRunner is anything that runs posted closures: a thread's message
// loop, a worker pool, a thread registry's proxy for a thread ID, or a
// mock-time runner in tests.
//
//   scoped_refptr<base::TaskRunner> runner = ...;
//   runner->PostTask(FROM_HERE, base::Bind(&Store::Flush, store));
//   runner->PostTaskAndReply(FROM_HERE,
//                            base::Bind(&ReadFile, path, result),
//                            base::Bind(&Reader::OnRead, weak_this, result));
//
// Posting returns false when the runner will not run the task (its thread
// is gone or stopping); the runner's copy of the task is then destroyed
// before Post returns, on the caller's thread. A true result means the
// task will run or be destroyed unrun at the runner's shutdown.
// All methods may be called from any thread.

#ifndef BASE_TASK_RUNNER_H_
#define BASE_TASK_RUNNER_H_

#include "base/callback.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/time/time.h"

namespace base {

struct TaskRunnerTraits;

class TaskRunner : public RefCountedThreadSafe<TaskRunner, TaskRunnerTraits> {
 public:
  bool PostTask(const tracked_objects::Location& from_here,
                const Closure& task);

  virtual bool PostDelayedTask(const tracked_objects::Location& from_here,
                               const Closure& task,
                               TimeDelta delay) = 0;

  virtual bool RunsTasksOnCurrentThread() const = 0;

  // Runs |task| here, then |reply| on the calling thread, which must have
  // a ThreadTaskRunnerHandle. Both closures are destroyed on the calling
  // thread. Returns false (and runs neither) when |task| cannot be posted.
  bool PostTaskAndReply(const tracked_objects::Location& from_here,
                        const Closure& task,
                        const Closure& reply);

 protected:
  friend struct TaskRunnerTraits;

  TaskRunner();
  virtual ~TaskRunner();

  // Called by the last Release(); the default deletes at once.
  virtual void OnDestruct() const;
};

struct TaskRunnerTraits {
  static void Destruct(const TaskRunner* task_runner);
};

}  // namespace base

#endif  // BASE_TASK_RUNNER_H_
