/*
 * Keeps, for each thread, a pointer to its innermost live handle. Each handle remembers the one it
 * replaced, so previous_ links them into a stack that the constructor pushes and the destructor
 * pops.
 */
#include "base/threading/thread_task_runner_handle.h"

#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/threading/thread_local.h"

namespace base {

namespace {

LazyInstance<ThreadLocalPointer<ThreadTaskRunnerHandle>>::Leaky
    g_thread_task_runner_tls = LAZY_INSTANCE_INITIALIZER;

}  // namespace

// static
scoped_refptr<SingleThreadTaskRunner> ThreadTaskRunnerHandle::Get() {
  ThreadTaskRunnerHandle* current = g_thread_task_runner_tls.Pointer()->Get();
  CHECK(current) << "this thread has no task runner";
  return current->task_runner_;
}

// static
bool ThreadTaskRunnerHandle::IsSet() {
  return g_thread_task_runner_tls.Pointer()->Get() != nullptr;
}

ThreadTaskRunnerHandle::ThreadTaskRunnerHandle(
    scoped_refptr<SingleThreadTaskRunner> task_runner)
    : task_runner_(std::move(task_runner)),
      previous_(g_thread_task_runner_tls.Pointer()->Get()) {
  // Tests the member, since the parameter has already been moved from.
  CHECK(task_runner_);
  g_thread_task_runner_tls.Pointer()->Set(this);
}

ThreadTaskRunnerHandle::~ThreadTaskRunnerHandle() {
  // Also fatal on a thread other than the creating one, whose slot does not hold this handle.
  CHECK(g_thread_task_runner_tls.Pointer()->Get() == this)
      << "ThreadTaskRunnerHandles destroyed out of order";
  g_thread_task_runner_tls.Pointer()->Set(previous_);
}

}  // namespace base
