// The thread objects behind LumoraThread and the registry they fill.
//
//   // Thread 0: the main thread with its running UI loop.
//   LumoraThreadImpl ui(LumoraThread::UI, base::MessageLoop::current());
//   // Threads 1 to 9.
//   LumoraProcessSubThread io(LumoraThread::IO);
//   io.StartWithOptions(base::Thread::Options(base::MessageLoop::TYPE_IO, 0));
//
// A thread's ID accepts tasks from the moment it started (or adopted a
// loop) until its loop ends; destroying the object stops and joins the
// thread. LumoraMainLoop makes all of them in ID order.
//
// Threading: construct, start and destroy a thread object on one thread
// (the main thread). The registry is guarded by one lock, held only for
// short sections; posts from a client thread to its own or a lower ID
// skip it, because by the lifetime order such a target outlives the caller.

#ifndef COMMON_LUMORA_THREAD_IMPL_H_
#define COMMON_LUMORA_THREAD_IMPL_H_

#include <memory>

#include "base/threading/thread.h"
#include "common/lumora_thread.h"

namespace content {
class NotificationServiceImpl;
}

class LumoraThreadImpl : public base::Thread {
 public:
  // A thread object for |identifier| that is not started yet.
  explicit LumoraThreadImpl(LumoraThread::ID identifier);
  // Stands for the calling thread and its running |message_loop|; the ID
  // runs at once. Thread 0 is made this way.
  LumoraThreadImpl(LumoraThread::ID identifier, base::MessageLoop* message_loop);
  // Stops and joins the thread; the ID stops taking tasks.
  ~LumoraThreadImpl() override;

  // Starts the thread; its ID takes tasks as soon as this returns.
  bool Start();
  bool StartWithOptions(const Options& options);

  LumoraThread::ID identifier() const { return identifier_; }

  // Binds |identifier| to an outside task runner, which then receives its
  // tasks, until StopRedirectionOfThreadID(), which waits until the tasks
  // already queued there have run (unless that runner is the caller's own:
  // they run when the caller returns to its loop). For tests and embedders.
  static void RedirectThreadIDToTaskRunner(LumoraThread::ID identifier,
                                           scoped_refptr<base::SingleThreadTaskRunner> runner);
  static void StopRedirectionOfThreadID(LumoraThread::ID identifier);

  // The post path of every LumoraThread post: hands |task| to the target
  // while it runs. True when the target took the task.
  static bool PostTaskHelper(LumoraThread::ID identifier,
                             const tracked_objects::Location& from_here,
                             const base::Closure& task,
                             base::TimeDelta delay,
                             bool nestable);

 protected:
  // base::Thread, on the new thread.
  void Init() override;
  void Run(base::RunLoop* run_loop) override;
  void CleanUp() override;

 private:
  // One function per ID, so that a crash stack names the client thread.
  void UIThreadRun(base::RunLoop* run_loop);
  void DBThreadRun(base::RunLoop* run_loop);
  void DBFeaturesThreadRun(base::RunLoop* run_loop);
  void DBUserThreadRun(base::RunLoop* run_loop);
  void RPCThreadRun(base::RunLoop* run_loop);
  void LogicThreadRun(base::RunLoop* run_loop);
  void FileThreadRun(base::RunLoop* run_loop);
  void IOThreadRun(base::RunLoop* run_loop);
  void PipeThreadRun(base::RunLoop* run_loop);
  void VideoThreadRun(base::RunLoop* run_loop);

  const LumoraThread::ID identifier_;

  DISALLOW_COPY_AND_ASSIGN(LumoraThreadImpl);
};

// Threads 1 to 9: each owns the notification service of its thread while
// the thread runs.
class LumoraProcessSubThread final : public LumoraThreadImpl {
 public:
  explicit LumoraProcessSubThread(LumoraThread::ID identifier);
  ~LumoraProcessSubThread() override;

 protected:
  void Init() override;
  void CleanUp() override;

 private:
  std::unique_ptr<content::NotificationServiceImpl> notification_service_;

  DISALLOW_COPY_AND_ASSIGN(LumoraProcessSubThread);
};

#endif  // COMMON_LUMORA_THREAD_IMPL_H_
