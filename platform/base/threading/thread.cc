/*
 * Pairs a message loop with a thread and handles starting, stopping and restarting the two.
 * StartWithOptions() makes the loop on the calling thread; ThreadMain() then takes ownership,
 * binds it, runs it and destroys it. Two manual-reset events report progress: one once the id is
 * known, one once Init() is done. Stop() relies on StopSoon() to post the quit task and then
 * joins, after which the object can start again.
 */
#include "base/threading/thread.h"

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/run_loop.h"

namespace base {

Thread::Options::Options() = default;

Thread::Options::Options(MessageLoop::Type type, size_t size)
    : message_loop_type(type), stack_size(size) {}

Thread::Options::Options(const Options& other) = default;

Thread::Options::~Options() = default;

Thread::Thread(const std::string& name)
    : name_(name),
      id_event_(WaitableEvent::ResetPolicy::MANUAL,
                WaitableEvent::InitialState::NOT_SIGNALED),
      start_event_(WaitableEvent::ResetPolicy::MANUAL,
                   WaitableEvent::InitialState::NOT_SIGNALED) {}

Thread::~Thread() {
  Stop();
}

bool Thread::Start() {
  return StartWithOptions(Options());
}

bool Thread::StartWithOptions(const Options& options) {
  CHECK(!message_loop_) << "thread " << name_ << " started twice";
  CHECK(!using_external_message_loop_);
  CHECK(options.message_loop_type != MessageLoop::TYPE_CUSTOM ||
        !options.message_pump_factory.is_null());

  // On a restart both events are still set from the last run; without the reset GetThreadId()
  // would not wait for the new id.
  id_event_.Reset();
  id_ = kInvalidThreadId;
  start_event_.Reset();
  stopping_ = false;

  owned_message_loop_ = MessageLoop::CreateUnbound(
      options.message_loop_type, options.message_pump_factory);
  // The raw pointer and the task runner are taken before the thread exists, because ThreadMain()
  // moves the loop out of |owned_message_loop_|.
  message_loop_ = owned_message_loop_.get();
  task_runner_ = message_loop_->task_runner();

  AutoLock hold(thread_lock_);
  if (!PlatformThread::Create(options.stack_size, this, &thread_)) {
    LOG(ERROR) << "cannot start thread " << name_;
    owned_message_loop_.reset();
    message_loop_ = nullptr;
    return false;
  }
  return true;
}

bool Thread::StartAndWaitForTesting() {
  if (!Start())
    return false;
  WaitUntilThreadStarted();
  return true;
}

bool Thread::WaitUntilThreadStarted() const {
  if (!message_loop_)
    return false;
  start_event_.Wait();
  return true;
}

void Thread::Stop() {
  AutoLock hold(thread_lock_);
  // Posts nothing if StopSoon() was called earlier, but the join below still takes place. On a
  // repeated Stop() |thread_| is null and the function returns early.
  StopSoon();
  if (thread_.is_null())
    return;
  PlatformThread::Join(thread_);
  thread_ = PlatformThreadHandle();
  // The loop died on the thread.
  message_loop_ = nullptr;
  stopping_ = false;
}

void Thread::StopSoon() {
  if (stopping_ || !message_loop_)
    return;
  stopping_ = true;
  if (using_external_message_loop_) {
    // Nothing was started; the object just stops standing for the thread.
    message_loop_ = nullptr;
    return;
  }
  // A quit posted before the loop runs stays queued until it does. Unretained() relies on the
  // destructor's Stop(), which joins the thread before the members go away.
  task_runner_->PostTask(
      FROM_HERE, Bind(&Thread::ThreadQuitHelper, Unretained(this)));
}

scoped_refptr<SingleThreadTaskRunner> Thread::task_runner() const {
  return task_runner_;
}

PlatformThreadId Thread::GetThreadId() const {
  id_event_.Wait();
  return id_;
}

bool Thread::IsRunning() const {
  // Owner's view: started and not asked to stop.
  if (message_loop_ && !stopping_)
    return true;
  AutoLock hold(running_lock_);
  return running_;
}

void Thread::Run(RunLoop* run_loop) {
  run_loop->Run();
}

void Thread::SetMessageLoop(MessageLoop* message_loop) {
  CHECK(message_loop);
  CHECK(!message_loop_);
  message_loop_ = message_loop;
  task_runner_ = message_loop->task_runner();
  using_external_message_loop_ = true;
  id_ = PlatformThread::CurrentId();
  id_event_.Signal();
  start_event_.Signal();
}

void Thread::ThreadMain() {
  // Written before the signal, so a caller released from GetThreadId() reads the finished value.
  id_ = PlatformThread::CurrentId();
  id_event_.Signal();

  PlatformThread::SetName(name_);

  std::unique_ptr<MessageLoop> message_loop = std::move(owned_message_loop_);
  message_loop->BindToCurrentThread();

  Init();

  {
    AutoLock hold(running_lock_);
    running_ = true;
  }
  // Comes after Init() and after |running_| is set, so a released waiter finds both done.
  start_event_.Signal();

  {
    RunLoop run_loop;
    run_loop_ = &run_loop;
    Run(run_loop_);
    run_loop_ = nullptr;
  }

  {
    AutoLock hold(running_lock_);
    running_ = false;
  }

  // The loop will not run again: from here on posts fail at once instead
  // of queueing tasks that would only be destroyed.
  message_loop->StopAcceptingTasks();

  CleanUp();

  // Tasks still queued are destroyed unrun, here on their thread; posts
  // from now on fail.
  message_loop.reset();
}

void Thread::ThreadQuitHelper() {
  // |run_loop_| is set only around Run(), so the quit task has to execute inside that call.
  CHECK(run_loop_);
  run_loop_->QuitWhenIdle();
}

}  // namespace base
