// SequencedWorkerPool: a few worker threads for blocking work (disk,
// name lookups). Plain worker tasks run on any free worker; tasks that
// share a sequence token run one at a time, in posting order.
//
//   scoped_refptr<base::SequencedWorkerPool> pool =
//       new base::SequencedWorkerPool(3, "BrowserBlocking");
//   pool->PostNamedSequencedWorkerTask("netcontext", FROM_HERE, save);
//   ...
//   pool->Shutdown(1000);  // runs what is queued, joins the workers
//
// Workers start on demand, up to the maximum, and are named
// "<prefix>Worker<n>". Shutdown() waits for every queued task (delayed
// tasks not yet due are dropped); while it waits it still accepts up to
// |max_new_blocking_tasks_after_shutdown| new tasks, and after it
// nothing. Posting is thread-safe; Shutdown() must not be called from a
// worker, and must be called before the last reference goes away.

#ifndef BASE_THREADING_SEQUENCED_WORKER_POOL_H_
#define BASE_THREADING_SEQUENCED_WORKER_POOL_H_

#include <stddef.h>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/location.h"
#include "base/macros.h"
#include "base/synchronization/condition_variable.h"
#include "base/synchronization/lock.h"
#include "base/task_runner.h"
#include "base/threading/platform_thread.h"

namespace base {

class SequencedWorkerPool : public TaskRunner {
 public:
  class SequenceToken {
   public:
    SequenceToken() = default;
    bool Equals(const SequenceToken& other) const { return id_ == other.id_; }
    bool IsValid() const { return id_ != 0; }

   private:
    friend class SequencedWorkerPool;
    explicit SequenceToken(int id) : id_(id) {}
    int id_ = 0;
  };

  SequencedWorkerPool(size_t max_threads,
                      const std::string& thread_name_prefix);

  SequenceToken GetSequenceToken();
  // The same name always gives the same token.
  SequenceToken GetNamedSequenceToken(const std::string& name);

  bool PostWorkerTask(const tracked_objects::Location& from_here,
                      const Closure& task);
  bool PostSequencedWorkerTask(SequenceToken sequence_token,
                               const tracked_objects::Location& from_here,
                               const Closure& task);
  bool PostNamedSequencedWorkerTask(const std::string& token_name,
                                    const tracked_objects::Location& from_here,
                                    const Closure& task);
  bool PostDelayedSequencedWorkerTask(SequenceToken sequence_token,
                                      const tracked_objects::Location& from_here,
                                      const Closure& task,
                                      TimeDelta delay);

  // TaskRunner: unsequenced.
  bool PostDelayedTask(const tracked_objects::Location& from_here,
                       const Closure& task,
                       TimeDelta delay) override;
  // True on any worker of this pool.
  bool RunsTasksOnCurrentThread() const override;
  bool IsRunningSequenceOnCurrentThread(SequenceToken sequence_token) const;

  void Shutdown(int max_new_blocking_tasks_after_shutdown);
  bool IsShutdownInProgress();

 private:
  class Worker;
  struct Task {
    tracked_objects::Location from_here;
    Closure task;
    int sequence_id = 0;
    TimeTicks due;
  };

  ~SequencedWorkerPool() override;

  bool PostTaskInternal(int sequence_id,
                        const tracked_objects::Location& from_here,
                        const Closure& task,
                        TimeDelta delay);
  // Worker thread body.
  void RunWorker(Worker* worker);
  // Under lock_: finds a task this worker may run now, or how long to wait.
  bool TakeRunnableTask(Task* out, TimeDelta* wait);
  // Under lock_: starts one more worker; false when the thread could not
  // be made.
  bool StartWorkerLocked();

  const size_t max_threads_;
  const std::string thread_name_prefix_;

  mutable Lock lock_;
  ConditionVariable has_work_cv_;
  std::deque<Task> pending_;
  std::set<int> running_sequences_;
  std::map<std::string, int> named_sequences_;
  std::vector<std::unique_ptr<Worker>> workers_;
  size_t idle_workers_ = 0;
  int next_sequence_id_ = 1;
  bool shutdown_called_ = false;
  bool shutdown_done_ = false;
  int max_new_tasks_during_shutdown_ = 0;

  DISALLOW_COPY_AND_ASSIGN(SequencedWorkerPool);
};

}  // namespace base

#endif  // BASE_THREADING_SEQUENCED_WORKER_POOL_H_
