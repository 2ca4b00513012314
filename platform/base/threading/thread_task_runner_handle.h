// ThreadTaskRunnerHandle names the task runner of the calling thread.
//
//   scoped_refptr<base::SingleThreadTaskRunner> here =
//       base::ThreadTaskRunnerHandle::Get();
//   worker->PostTask(FROM_HERE, base::Bind(&Work, here));  // reply to here
//
// A MessageLoop installs one on its thread; tests may install their own
// (e.g. a mock-time runner). Handles nest: a new handle hides the
// previous one until it is destroyed, in reverse order of creation.

#ifndef BASE_THREADING_THREAD_TASK_RUNNER_HANDLE_H_
#define BASE_THREADING_THREAD_TASK_RUNNER_HANDLE_H_

#include "base/macros.h"
#include "base/memory/ref_counted.h"
#include "base/single_thread_task_runner.h"

namespace base {

class ThreadTaskRunnerHandle final {
 public:
  // The calling thread's task runner. Fatal when there is none.
  static scoped_refptr<SingleThreadTaskRunner> Get();
  // Whether the calling thread has one.
  static bool IsSet();

  // |task_runner| must run its tasks on the calling thread.
  explicit ThreadTaskRunnerHandle(
      scoped_refptr<SingleThreadTaskRunner> task_runner);
  ~ThreadTaskRunnerHandle();

 private:
  scoped_refptr<SingleThreadTaskRunner> task_runner_;
  ThreadTaskRunnerHandle* previous_;

  DISALLOW_COPY_AND_ASSIGN(ThreadTaskRunnerHandle);
};

}  // namespace base

#endif  // BASE_THREADING_THREAD_TASK_RUNNER_HANDLE_H_
