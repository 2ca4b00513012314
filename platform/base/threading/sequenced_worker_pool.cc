/*
 * Runs posted closures on a limited set of threads and keeps tasks of one sequence from
 * overlapping. The post calls end in PostTaskInternal(), which queues the task and then wakes an
 * idle worker or, below the limit, tries to start one. Workers loop in RunWorker(), where
 * TakeRunnableTask() picks the next task; they give up lock_ to run it or to wait. The queue, the
 * running sequence ids, the worker list and the shutdown flags change only under that one lock.
 * Shutdown() joins workers in rounds and then drops what is left in the queue.
 */
#include "base/threading/sequenced_worker_pool.h"

#include <algorithm>

#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/threading/thread_local.h"

namespace base {

// Outside the anonymous namespace: the worker class, whose linkage is
// external, keeps a pointer to it.
namespace sequenced_worker_pool_internal {

// Lives on the stack of Worker::ThreadMain() and is reached through a thread-local pointer, which
// lets a thread tell which pool and sequence it is working for. A |sequence_id| of 0 means an
// unsequenced task or none.
struct CurrentWorker {
  const SequencedWorkerPool* pool = nullptr;
  int sequence_id = 0;
};

}  // namespace sequenced_worker_pool_internal

namespace {

using sequenced_worker_pool_internal::CurrentWorker;

LazyInstance<ThreadLocalPointer<CurrentWorker>>::Leaky g_current_worker =
    LAZY_INSTANCE_INITIALIZER;

}  // namespace

class SequencedWorkerPool::Worker final : public PlatformThread::Delegate {
 public:
  Worker(SequencedWorkerPool* pool, std::string name)
      : pool_(pool), name_(std::move(name)) {}

  bool Start() { return PlatformThread::Create(0, this, &handle_); }
  void Join() { PlatformThread::Join(handle_); }

  void ThreadMain() override {
    PlatformThread::SetName(name_);
    CurrentWorker current;
    current.pool = pool_;
    // Published before RunWorker(), whose tasks may ask about their pool, and cleared afterwards
    // because |current| dies with this function.
    g_current_worker.Pointer()->Set(&current);
    current_ = &current;
    pool_->RunWorker(this);
    g_current_worker.Pointer()->Set(nullptr);
  }

  CurrentWorker* current() { return current_; }

 private:
  SequencedWorkerPool* pool_;
  std::string name_;
  PlatformThreadHandle handle_;
  CurrentWorker* current_ = nullptr;
};

// A |max_threads| of 0 is raised to 1, as a pool without threads could never run its queue.
SequencedWorkerPool::SequencedWorkerPool(size_t max_threads,
                                         const std::string& thread_name_prefix)
    : max_threads_(std::max<size_t>(max_threads, 1)),
      thread_name_prefix_(thread_name_prefix),
      has_work_cv_(&lock_) {}

SequencedWorkerPool::~SequencedWorkerPool() {
  CHECK(workers_.empty() || shutdown_done_)
      << "SequencedWorkerPool " << thread_name_prefix_
      << " released without Shutdown()";
}

SequencedWorkerPool::SequenceToken SequencedWorkerPool::GetSequenceToken() {
  AutoLock hold(lock_);
  // Named and unnamed sequences draw on the same counter, which starts at 1, so 0 stays free to
  // mean unsequenced.
  return SequenceToken(next_sequence_id_++);
}

SequencedWorkerPool::SequenceToken SequencedWorkerPool::GetNamedSequenceToken(
    const std::string& name) {
  AutoLock hold(lock_);
  auto it = named_sequences_.find(name);
  if (it != named_sequences_.end())
    return SequenceToken(it->second);
  int id = next_sequence_id_++;
  named_sequences_[name] = id;
  return SequenceToken(id);
}

bool SequencedWorkerPool::PostWorkerTask(
    const tracked_objects::Location& from_here,
    const Closure& task) {
  return PostTaskInternal(0, from_here, task, TimeDelta());
}

bool SequencedWorkerPool::PostSequencedWorkerTask(
    SequenceToken sequence_token,
    const tracked_objects::Location& from_here,
    const Closure& task) {
  return PostTaskInternal(sequence_token.id_, from_here, task, TimeDelta());
}

bool SequencedWorkerPool::PostNamedSequencedWorkerTask(
    const std::string& token_name,
    const tracked_objects::Location& from_here,
    const Closure& task) {
  return PostTaskInternal(GetNamedSequenceToken(token_name).id_, from_here,
                          task, TimeDelta());
}

bool SequencedWorkerPool::PostDelayedSequencedWorkerTask(
    SequenceToken sequence_token,
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay) {
  return PostTaskInternal(sequence_token.id_, from_here, task, delay);
}

bool SequencedWorkerPool::PostDelayedTask(
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay) {
  return PostTaskInternal(0, from_here, task, delay);
}

bool SequencedWorkerPool::RunsTasksOnCurrentThread() const {
  CurrentWorker* current = g_current_worker.Pointer()->Get();
  return current && current->pool == this;
}

bool SequencedWorkerPool::IsRunningSequenceOnCurrentThread(
    SequenceToken sequence_token) const {
  CurrentWorker* current = g_current_worker.Pointer()->Get();
  return current && current->pool == this && sequence_token.IsValid() &&
         current->sequence_id == sequence_token.id_;
}

bool SequencedWorkerPool::PostTaskInternal(
    int sequence_id,
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay) {
  CHECK(!task.is_null());
  Task pending;
  pending.from_here = from_here;
  pending.task = task;
  pending.sequence_id = sequence_id;
  // A zero or negative delay leaves |due| null, which TakeRunnableTask() treats as ready now.
  if (delay > TimeDelta())
    pending.due = TimeTicks::Now() + delay;

  std::unique_ptr<Worker> new_worker;
  {
    AutoLock hold(lock_);
    if (shutdown_done_)
      return false;  // |pending| dies after the lock is released
    if (shutdown_called_) {
      // Each late post that gets through uses up one unit: with a limit of 2, two posts succeed
      // and the third returns false.
      if (max_new_tasks_during_shutdown_ <= 0)
        return false;
      --max_new_tasks_during_shutdown_;
    }
    pending_.push_back(std::move(pending));
    if (idle_workers_ > 0) {
      has_work_cv_.Signal();
    } else if (workers_.size() < max_threads_ && !StartWorkerLocked()) {
      LOG(ERROR) << "cannot start a worker of " << thread_name_prefix_;
    }
  }
  return true;
}

bool SequencedWorkerPool::StartWorkerLocked() {
  lock_.AssertAcquired();
  // The number comes from the list size, so an empty list gives "Worker1". The new thread blocks
  // on lock_ in RunWorker() until the caller lets go of it.
  workers_.push_back(std::make_unique<Worker>(
      this, thread_name_prefix_ + "Worker" +
                std::to_string(workers_.size() + 1)));
  if (workers_.back()->Start())
    return true;
  // A worker without a thread must not stay listed, or Shutdown() would join its null handle and
  // fail the CHECK there.
  workers_.pop_back();
  return false;
}

// Scans in posting order for the first task that is due, whose sequence is not running and has no
// older task queued. |wait| is written only when nothing is found: the time to the nearest due
// task seen, or Max() when there is none.
bool SequencedWorkerPool::TakeRunnableTask(Task* out, TimeDelta* wait) {
  lock_.AssertAcquired();
  const TimeTicks now = TimeTicks::Now();
  TimeTicks earliest_future;
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->sequence_id && running_sequences_.count(it->sequence_id))
      continue;
    if (!it->due.is_null() && it->due > now) {
      if (earliest_future.is_null() || it->due < earliest_future)
        earliest_future = it->due;
      continue;
    }
    // Within a sequence the oldest task must go first, delayed or not.
    bool blocked = false;
    if (it->sequence_id) {
      // Say the queue holds A (sequence 5, due in 10 s), B (sequence 5, no delay) and C
      // (unsequenced). A is not due and B is blocked by A, so C is taken. Without C the result
      // would be a 10 s wait.
      for (auto before = pending_.begin(); before != it; ++before) {
        if (before->sequence_id == it->sequence_id) {
          blocked = true;
          break;
        }
      }
    }
    if (blocked)
      continue;
    *out = std::move(*it);
    pending_.erase(it);
    return true;
  }
  *wait = earliest_future.is_null() ? TimeDelta::Max() : earliest_future - now;
  return false;
}

void SequencedWorkerPool::RunWorker(Worker* worker) {
  AutoLock hold(lock_);
  for (;;) {
    Task task;
    TimeDelta wait;
    if (TakeRunnableTask(&task, &wait)) {
      // Marked in the same locked stretch that took the task, so no other worker can take one of
      // this sequence until it is erased below.
      if (task.sequence_id)
        running_sequences_.insert(task.sequence_id);
      worker->current()->sequence_id = task.sequence_id;
      {
        // Running without the lock lets the task post to this pool, and lets other workers take
        // tasks meanwhile.
        AutoUnlock release(lock_);
        task.task.Run();
        // The closure dies here, outside the lock.
        task.task.Reset();
      }
      worker->current()->sequence_id = 0;
      if (task.sequence_id) {
        running_sequences_.erase(task.sequence_id);
        // Another worker may wait for this sequence.
        has_work_cv_.Broadcast();
      }
      continue;
    }
    if (shutdown_called_) {
      // Nothing this worker can take now. Tasks blocked behind a running
      // sequence, or posted by running tasks, are taken by the workers that
      // run those; delayed tasks not yet due are dropped.
      has_work_cv_.Broadcast();
      return;
    }
    // The count tells PostTaskInternal() whether a signal can reach somebody. A wakeup does not
    // promise a task, so the loop scans the queue again afterwards.
    ++idle_workers_;
    if (wait.is_max())
      has_work_cv_.Wait();
    else
      has_work_cv_.TimedWait(wait);
    --idle_workers_;
  }
}

void SequencedWorkerPool::Shutdown(int max_new_blocking_tasks_after_shutdown) {
  // A worker that got past this point would end up joining itself.
  CHECK(!RunsTasksOnCurrentThread()) << "Shutdown() from a worker";
  {
    AutoLock hold(lock_);
    if (shutdown_called_)
      return;
    shutdown_called_ = true;
    max_new_tasks_during_shutdown_ = max_new_blocking_tasks_after_shutdown;
    has_work_cv_.Broadcast();
    // Queued work with no worker yet still runs.
    if (workers_.empty() && !pending_.empty())
      StartWorkerLocked();
  }
  // Late posts may start workers while we join; join until none is left.
  for (;;) {
    std::vector<std::unique_ptr<Worker>> workers;
    {
      AutoLock hold(lock_);
      // The list is moved out so that the joins happen without lock_, which the workers need in
      // order to finish.
      workers.swap(workers_);
      if (workers.empty()) {
        // Set in the same locked step that finds the list empty, so no post can start a worker
        // after the last round.
        shutdown_done_ = true;
        break;
      }
    }
    for (auto& worker : workers)
      worker->Join();
  }
  std::deque<Task> dropped;
  {
    AutoLock hold(lock_);
    dropped.swap(pending_);
  }
  // Delayed tasks that never came due die here, outside the lock.
}

bool SequencedWorkerPool::IsShutdownInProgress() {
  AutoLock hold(lock_);
  return shutdown_called_;
}

}  // namespace base
