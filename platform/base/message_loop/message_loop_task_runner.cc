/*
 * Forwards posts to the reference-counted incoming queue and answers thread checks from an id
 * stored at binding, so posting needs no bound thread. The lock covers that id alone, as binding
 * and checks may come from different threads.
 */
#include "base/message_loop/message_loop_task_runner.h"

namespace base {
namespace internal {

MessageLoopTaskRunner::MessageLoopTaskRunner(
    scoped_refptr<IncomingTaskQueue> incoming_queue)
    : incoming_queue_(std::move(incoming_queue)) {}

MessageLoopTaskRunner::~MessageLoopTaskRunner() = default;

void MessageLoopTaskRunner::BindToCurrentThread() {
  AutoLock hold(valid_thread_id_lock_);
  valid_thread_id_ = PlatformThread::CurrentId();
}

bool MessageLoopTaskRunner::PostDelayedTask(
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay) {
  return incoming_queue_->AddToIncomingQueue(from_here, task, delay, true);
}

bool MessageLoopTaskRunner::PostNonNestableDelayedTask(
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay) {
  return incoming_queue_->AddToIncomingQueue(from_here, task, delay, false);
}

bool MessageLoopTaskRunner::RunsTasksOnCurrentThread() const {
  AutoLock hold(valid_thread_id_lock_);
  // Before BindToCurrentThread the id is kInvalidThreadId, which no running thread has, so the
  // answer is false.
  return valid_thread_id_ == PlatformThread::CurrentId();
}

}  // namespace internal
}  // namespace base
