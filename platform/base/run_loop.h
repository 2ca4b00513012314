// RunLoop runs the current thread's MessageLoop until it is told to stop.
//
//   base::RunLoop run_loop;
//   fetcher.Start(run_loop.QuitClosure());  // quits when the reply is in
//   run_loop.Run();
//
//   base::RunLoop().RunUntilIdle();         // run what is ready, then return
//
// Run() returns after Quit() (at once, even with tasks waiting) or, after
// QuitWhenIdle(), once no immediate task is left; delayed tasks that are
// not yet due are not waited for. A RunLoop runs once. Quit() called
// before Run() makes Run() return immediately.
//
// A RunLoop started inside a task is nested: it runs nestable tasks, and
// non-nestable ones wait until the outer level. Threads that must never
// nest call DisallowNestingOnCurrentThread(); a nested Run() there is
// fatal.
//
// A RunLoop belongs to the thread that made it. Quit(), QuitWhenIdle()
// and their closures may be used from any thread: off the thread they
// post the request to it.

#ifndef BASE_RUN_LOOP_H_
#define BASE_RUN_LOOP_H_

#include "base/callback.h"
#include "base/macros.h"
#include "base/memory/weak_ptr.h"
#include "base/single_thread_task_runner.h"

namespace base {

class MessageLoop;

class RunLoop final {
 public:
  RunLoop();
  ~RunLoop();

  void Run();
  void RunUntilIdle();

  bool running() const { return running_; }

  void Quit();
  void QuitWhenIdle();

  Closure QuitClosure();
  Closure QuitWhenIdleClosure();

  // About the calling thread's loop.
  static bool IsRunningOnCurrentThread();
  static bool IsNestedOnCurrentThread();
  static void DisallowNestingOnCurrentThread();
  static bool IsNestingAllowedOnCurrentThread();

  // Quits the innermost RunLoop of the calling thread when idle. For
  // code that stops a thread from inside it.
  static void QuitCurrentWhenIdleDeprecated();

 private:
  friend class MessageLoop;

  bool BeforeRun();
  void AfterRun();

  MessageLoop* loop_;
  scoped_refptr<SingleThreadTaskRunner> origin_task_runner_;
  RunLoop* previous_run_loop_ = nullptr;

  bool run_called_ = false;
  bool quit_called_ = false;
  bool running_ = false;
  bool quit_when_idle_received_ = false;

  WeakPtrFactory<RunLoop> weak_factory_;
  // Made up front, so that other threads may copy it.
  WeakPtr<RunLoop> weak_this_;

  DISALLOW_COPY_AND_ASSIGN(RunLoop);
};

}  // namespace base

#endif  // BASE_RUN_LOOP_H_
