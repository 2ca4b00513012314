#include "base/message_loop/incoming_task_queue.h"

#include "base/message_loop/message_loop.h"

namespace base {
namespace internal {

IncomingTaskQueue::IncomingTaskQueue(MessageLoop* message_loop)
    : message_loop_(message_loop) {}

IncomingTaskQueue::~IncomingTaskQueue() = default;

bool IncomingTaskQueue::AddToIncomingQueue(
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay,
    bool nestable) {
  CHECK(!task.is_null()) << "null task posted from " << from_here.ToString();
  PendingTask pending_task(from_here, task, TimeTicks(), nestable);
  if (delay == PendingTask::IdleTaskTimeDelta()) {
    pending_task.is_idle = true;
  } else if (delay > TimeDelta()) {
    pending_task.delayed_run_time = TimeTicks::Now() + delay;
  }

  // |pending_task| outlives the lock: when refused, its closure (and
  // whatever it holds) is destroyed after the lock is released, so that a
  // destructor that posts again cannot deadlock.
  bool schedule = false;
  {
    AutoLock hold(incoming_queue_lock_);
    if (!accepts_tasks_)
      return false;
    pending_task.sequence_num = next_sequence_num_++;
    incoming_queue_.push(std::move(pending_task));
    if (is_ready_for_scheduling_ && !message_loop_scheduled_) {
      message_loop_scheduled_ = true;
      schedule = true;
    }
  }
  // A wake-up sent late is harmless: the pump's wake-up stays set until it
  // next looks at the queue.
  if (schedule)
    ScheduleWork();
  return true;
}

void IncomingTaskQueue::ScheduleWork() {
  AutoLock hold(message_loop_lock_);
  if (message_loop_)
    message_loop_->ScheduleWork();
}

void IncomingTaskQueue::ReloadWorkQueue(TaskQueue* work_queue) {
  DCHECK(work_queue->empty());
  AutoLock hold(incoming_queue_lock_);
  if (incoming_queue_.empty())
    message_loop_scheduled_ = false;
  else
    incoming_queue_.swap(*work_queue);
}

void IncomingTaskQueue::StartScheduling() {
  bool schedule = false;
  {
    AutoLock hold(incoming_queue_lock_);
    is_ready_for_scheduling_ = true;
    if (!incoming_queue_.empty() && !message_loop_scheduled_) {
      message_loop_scheduled_ = true;
      schedule = true;
    }
  }
  if (schedule)
    ScheduleWork();
}

void IncomingTaskQueue::WillDestroyCurrentMessageLoop() {
  TaskQueue dropped;
  {
    AutoLock hold(incoming_queue_lock_);
    accepts_tasks_ = false;
    dropped.swap(incoming_queue_);
  }
  {
    // Waits for a wake-up being sent; none is sent after this.
    AutoLock hold(message_loop_lock_);
    message_loop_ = nullptr;
  }
  // Destroyed here, outside the locks.
}

}  // namespace internal
}  // namespace base
