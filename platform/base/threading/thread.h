// Thread is a named OS thread that runs a MessageLoop.
//
//   base::Thread io("IOThread");
//   base::Thread::Options options(base::MessageLoop::TYPE_IO, 0);
//   io.StartWithOptions(options);
//   io.task_runner()->PostTask(FROM_HERE, base::Bind(&Connect));
//   ...
//   io.Stop();  // runs what is queued, then joins
//
// StartWithOptions() makes the loop before the thread exists, so
// task_runner() accepts tasks as soon as it returns; they run once the
// thread is up. On the new thread Init() runs first, then Run() (which
// runs the loop until Stop), then CleanUp(), then the loop is destroyed
// with any tasks still in it unrun.
//
// Stop() asks the loop to quit once no immediate task is left, then joins;
// it is idempotent and must be called on the thread that started it.
// StopSoon() only asks. After Stop() posts to task_runner() return false.
//
// A subclass that overrides Init(), Run() or CleanUp() must call Stop()
// in its own destructor: ~Thread() runs after the subclass is gone.
//
// An object may also stand for a thread that already runs a loop
// (the main thread): SetMessageLoop() adopts it, and nothing is started.

#ifndef BASE_THREADING_THREAD_H_
#define BASE_THREADING_THREAD_H_

#include <stddef.h>

#include <memory>
#include <string>

#include "base/macros.h"
#include "base/message_loop/message_loop.h"
#include "base/single_thread_task_runner.h"
#include "base/synchronization/lock.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"

namespace base {

class RunLoop;

class Thread : PlatformThread::Delegate {
 public:
  struct Options {
    Options();
    Options(MessageLoop::Type type, size_t size);
    Options(const Options& other);
    ~Options();

    MessageLoop::Type message_loop_type = MessageLoop::TYPE_DEFAULT;
    // 0 for the system default.
    size_t stack_size = 0;
    // For TYPE_CUSTOM: makes the pump, on the new thread.
    MessageLoop::MessagePumpFactoryCallback message_pump_factory;
  };

  explicit Thread(const std::string& name);
  ~Thread() override;

  bool Start();
  bool StartWithOptions(const Options& options);
  // Starts and waits until the thread runs its loop.
  bool StartAndWaitForTesting();
  // Waits until Init() has run. False when the thread was never started.
  bool WaitUntilThreadStarted() const;

  void Stop();
  void StopSoon();

  // The loop, while the thread runs. Use task_runner() from other threads.
  MessageLoop* message_loop() const { return message_loop_; }
  // Null before the first start; kept after Stop (posts then fail).
  scoped_refptr<SingleThreadTaskRunner> task_runner() const;

  const std::string& thread_name() const { return name_; }

  // The kernel id of the thread; waits until the thread has one.
  PlatformThreadId GetThreadId() const;

  // True from start until Stop (for an adopted loop: until Stop).
  bool IsRunning() const;

 protected:
  // On the new thread, before the loop runs.
  virtual void Init() {}
  // Runs the loop; overrides must call run_loop->Run().
  virtual void Run(RunLoop* run_loop);
  // On the new thread, after the loop has ended.
  virtual void CleanUp() {}

  // Makes this object stand for the calling thread and its running
  // |message_loop| without starting a thread.
  void SetMessageLoop(MessageLoop* message_loop);
  bool using_external_message_loop() const {
    return using_external_message_loop_;
  }

 private:
  void ThreadMain() override;
  void ThreadQuitHelper();

  const std::string name_;

  // Guards |thread_| between Start and Stop.
  Lock thread_lock_;
  PlatformThreadHandle thread_;

  // Made by Start, bound and destroyed on the thread.
  std::unique_ptr<MessageLoop> owned_message_loop_;
  MessageLoop* message_loop_ = nullptr;
  scoped_refptr<SingleThreadTaskRunner> task_runner_;
  RunLoop* run_loop_ = nullptr;

  bool stopping_ = false;
  bool using_external_message_loop_ = false;

  mutable Lock running_lock_;
  bool running_ = false;

  PlatformThreadId id_ = kInvalidThreadId;
  mutable WaitableEvent id_event_;
  mutable WaitableEvent start_event_;

  DISALLOW_COPY_AND_ASSIGN(Thread);
};

}  // namespace base

#endif  // BASE_THREADING_THREAD_H_
