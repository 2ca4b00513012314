// ThreadTaskObserver logs the tasks of one client thread that run 700 ms or
// longer, with the place they were posted from:
//
//   [ThreadTask] profile_data.cc:88 cost time: 812 ms!
//
// The application object makes one for each of threads 1 to 3 and posts
// AttachToCurrentLoop() to its thread; the deletion traits delete each
// on its own thread, where it leaves the loop again.
//
//   scoped_refptr<ThreadTaskObserver<LumoraThread::DB, LumoraThread::DeleteOnDBThread>>
//       observer = new ThreadTaskObserver<...>();
//   LumoraThread::PostTask(LumoraThread::DB, FROM_HERE_WITH_EXPLICIT_FUNCTION("Init"),
//                          base::Bind(&ThreadTaskObserver<...>::AttachToCurrentLoop, observer));
//
// The task hooks run on the observed thread; time is TimeTicks::Now(), which
// tests replace with virtual time.

#ifndef COMMON_THREAD_TASK_OBSERVER_H_
#define COMMON_THREAD_TASK_OBSERVER_H_

#include <stdint.h>

#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/message_loop/message_loop.h"
#include "base/pending_task.h"
#include "base/sequenced_task_runner.h"
#include "base/time/time.h"
#include "common/lumora_thread.h"

namespace internal {

// Tasks that run this long or longer are logged.
constexpr int64_t kSlowTaskMilliseconds = 700;

// Logs the slow-task line for a task posted from |posted_from| that ran
// |elapsed|, when it is slow.
void ReportTaskCost(const tracked_objects::Location& posted_from, base::TimeDelta elapsed);

}  // namespace internal

template <LumoraThread::ID kIdentifier, typename Traits>
class ThreadTaskObserver final
    : public base::MessageLoop::TaskObserver,
      public base::RefCountedThreadSafe<ThreadTaskObserver<kIdentifier, Traits>, Traits> {
 public:
  ThreadTaskObserver() = default;

  void WillProcessTask(const base::PendingTask& /*pending_task*/) override {
    start_time_ = base::TimeTicks::Now();
  }

  void DidProcessTask(const base::PendingTask& pending_task) override {
    if (start_time_.is_null())
      return;
    internal::ReportTaskCost(pending_task.posted_from, base::TimeTicks::Now() - start_time_);
  }

  // Starts observing the calling thread's loop, when it has one.
  void AttachToCurrentLoop() {
    if (base::MessageLoop* loop = base::MessageLoop::current())
      loop->AddTaskObserver(this);
  }

 private:
  friend class base::RefCountedThreadSafe<ThreadTaskObserver, Traits>;
  friend Traits;
  friend struct LumoraThread::DeleteOnThread<kIdentifier>;
  friend class base::DeleteHelper<ThreadTaskObserver>;

  ~ThreadTaskObserver() override {
    if (base::MessageLoop* loop = base::MessageLoop::current())
      loop->RemoveTaskObserver(this);
  }

  base::TimeTicks start_time_;

  DISALLOW_COPY_AND_ASSIGN(ThreadTaskObserver);
};

#endif  // COMMON_THREAD_TASK_OBSERVER_H_
