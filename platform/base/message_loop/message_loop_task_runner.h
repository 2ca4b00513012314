// The SingleThreadTaskRunner of a MessageLoop. It exists before the loop
// is bound to its thread (so a base::Thread's runner works before the
// thread does) and outlives the loop: posts after the loop is gone
// return false.

#ifndef BASE_MESSAGE_LOOP_MESSAGE_LOOP_TASK_RUNNER_H_
#define BASE_MESSAGE_LOOP_MESSAGE_LOOP_TASK_RUNNER_H_

#include "base/message_loop/incoming_task_queue.h"
#include "base/single_thread_task_runner.h"
#include "base/synchronization/lock.h"
#include "base/threading/platform_thread.h"

namespace base {
namespace internal {

class MessageLoopTaskRunner final : public SingleThreadTaskRunner {
 public:
  explicit MessageLoopTaskRunner(
      scoped_refptr<IncomingTaskQueue> incoming_queue);

  // Called on the loop's thread when the loop is bound to it.
  void BindToCurrentThread();

  bool PostDelayedTask(const tracked_objects::Location& from_here,
                       const Closure& task,
                       TimeDelta delay) override;
  bool PostNonNestableDelayedTask(const tracked_objects::Location& from_here,
                                  const Closure& task,
                                  TimeDelta delay) override;
  bool RunsTasksOnCurrentThread() const override;

 private:
  ~MessageLoopTaskRunner() override;

  scoped_refptr<IncomingTaskQueue> incoming_queue_;
  mutable Lock valid_thread_id_lock_;
  PlatformThreadId valid_thread_id_ = kInvalidThreadId;

  DISALLOW_COPY_AND_ASSIGN(MessageLoopTaskRunner);
};

}  // namespace internal
}  // namespace base

#endif  // BASE_MESSAGE_LOOP_MESSAGE_LOOP_TASK_RUNNER_H_
