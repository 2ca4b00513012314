#include "base/task_runner.h"

#include "base/bind.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"

namespace base {

namespace {

// Carries the task and the reply so that both are destroyed on the
// origin thread, even when the task runs elsewhere.
class PostTaskAndReplyRelay final {
 public:
  PostTaskAndReplyRelay(const tracked_objects::Location& from_here,
                        const Closure& task,
                        const Closure& reply,
                        scoped_refptr<SingleThreadTaskRunner> origin)
      : from_here_(from_here),
        task_(task),
        reply_(reply),
        origin_task_runner_(std::move(origin)) {}

  ~PostTaskAndReplyRelay() {
    DCHECK(task_.is_null() && reply_.is_null())
        << "relay destroyed away from its origin";
  }

  void RunTaskAndPostReply() {
    task_.Run();
    // The origin may be gone; then the relay (and both closures) die with
    // the refused task wherever that happens, which is this thread: clear
    // them first so the destructor stays quiet.
    if (!origin_task_runner_->PostTask(
            from_here_, Bind(&PostTaskAndReplyRelay::RunReplyAndSelfDestruct,
                             Unretained(this)))) {
      task_.Reset();
      reply_.Reset();
      delete this;
    }
  }

  // Runs on the origin thread when the task itself could not be posted.
  static void Discard(PostTaskAndReplyRelay* relay) {
    relay->task_.Reset();
    relay->reply_.Reset();
    delete relay;
  }

 private:
  void RunReplyAndSelfDestruct() {
    // The task is destroyed here, on the origin thread, before the reply
    // runs: what it bound is released before the reply looks at it.
    task_.Reset();
    Closure reply = std::move(reply_);
    reply_.Reset();
    reply.Run();
    reply.Reset();
    delete this;
  }

  tracked_objects::Location from_here_;
  Closure task_;
  Closure reply_;
  scoped_refptr<SingleThreadTaskRunner> origin_task_runner_;
};

}  // namespace

TaskRunner::TaskRunner() = default;

TaskRunner::~TaskRunner() = default;

bool TaskRunner::PostTask(const tracked_objects::Location& from_here,
                          const Closure& task) {
  return PostDelayedTask(from_here, task, TimeDelta());
}

bool TaskRunner::PostTaskAndReply(const tracked_objects::Location& from_here,
                                  const Closure& task,
                                  const Closure& reply) {
  CHECK(!task.is_null()) << from_here.ToString();
  CHECK(!reply.is_null()) << from_here.ToString();
  CHECK(ThreadTaskRunnerHandle::IsSet())
      << "PostTaskAndReply needs a task runner on the calling thread";
  PostTaskAndReplyRelay* relay = new PostTaskAndReplyRelay(
      from_here, task, reply, ThreadTaskRunnerHandle::Get());
  if (!PostTask(from_here, Bind(&PostTaskAndReplyRelay::RunTaskAndPostReply,
                                Unretained(relay)))) {
    PostTaskAndReplyRelay::Discard(relay);
    return false;
  }
  return true;
}

void TaskRunner::OnDestruct() const {
  delete this;
}

// static
void TaskRunnerTraits::Destruct(const TaskRunner* task_runner) {
  task_runner->OnDestruct();
}

}  // namespace base
