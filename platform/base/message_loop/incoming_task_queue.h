// The thread-safe entrance of a MessageLoop: tasks posted from any thread
// wait here until the loop moves them, all at once, to its own work queue.

#ifndef BASE_MESSAGE_LOOP_INCOMING_TASK_QUEUE_H_
#define BASE_MESSAGE_LOOP_INCOMING_TASK_QUEUE_H_

#include "base/callback.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/pending_task.h"
#include "base/synchronization/lock.h"
#include "base/time/time.h"

namespace base {

class MessageLoop;

namespace internal {

class IncomingTaskQueue final
    : public RefCountedThreadSafe<IncomingTaskQueue> {
 public:
  explicit IncomingTaskQueue(MessageLoop* message_loop);

  // False (and the queue's copy of |task| destroyed on the calling thread,
  // outside the lock) once the loop is being destroyed.
  bool AddToIncomingQueue(const tracked_objects::Location& from_here,
                          const Closure& task,
                          TimeDelta delay,
                          bool nestable);

  // Loop thread: moves every incoming task to |work_queue|, which must be
  // empty. Finding none, it makes the next post wake the loop.
  void ReloadWorkQueue(TaskQueue* work_queue);

  // Loop thread, once the pump exists: wake-ups may be sent from now on.
  void StartScheduling();

  // Refuses every later post.
  void WillDestroyCurrentMessageLoop();

 private:
  friend class RefCountedThreadSafe<IncomingTaskQueue>;
  ~IncomingTaskQueue();

  // Wakes the loop unless it is being destroyed. Called without
  // |incoming_queue_lock_|: a thread woken while the poster still held it
  // would only go back to sleep on the lock.
  void ScheduleWork();

  Lock incoming_queue_lock_;
  TaskQueue incoming_queue_;
  // False once the loop is being destroyed.
  bool accepts_tasks_ = true;
  // Guards |message_loop_|, so that the loop (and its pump) stays while a
  // wake-up is sent; never held together with |incoming_queue_lock_|.
  Lock message_loop_lock_;
  // Null once the loop is being destroyed.
  MessageLoop* message_loop_;
  int next_sequence_num_ = 0;
  // True while a wake-up is on its way and the loop has not yet found the
  // queue empty: further posts need not wake it again.
  bool message_loop_scheduled_ = false;
  bool is_ready_for_scheduling_ = false;

  DISALLOW_COPY_AND_ASSIGN(IncomingTaskQueue);
};

}  // namespace internal
}  // namespace base

#endif  // BASE_MESSAGE_LOOP_INCOMING_TASK_QUEUE_H_
