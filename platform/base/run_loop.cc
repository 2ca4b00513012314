#include "base/run_loop.h"

#include "base/bind.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"

namespace base {

namespace {

// Runs |closure| on |task_runner|'s thread: here when already there.
void ProxyToTaskRunner(const scoped_refptr<SingleThreadTaskRunner>& task_runner,
                       const Closure& closure) {
  if (task_runner->BelongsToCurrentThread()) {
    closure.Run();
    return;
  }
  task_runner->PostTask(FROM_HERE, closure);
}

}  // namespace

RunLoop::RunLoop()
    : loop_(MessageLoop::current()), weak_factory_(this) {
  CHECK(loop_) << "a RunLoop needs a MessageLoop on its thread";
  origin_task_runner_ = loop_->own_task_runner_;
  weak_this_ = weak_factory_.GetWeakPtr();
}

RunLoop::~RunLoop() {
  CHECK(!running_) << "a RunLoop destroyed while it runs";
}

void RunLoop::Run() {
  if (!BeforeRun())
    return;
  loop_->RunHandler();
  AfterRun();
}

void RunLoop::RunUntilIdle() {
  quit_when_idle_received_ = true;
  Run();
}

void RunLoop::Quit() {
  if (!origin_task_runner_->BelongsToCurrentThread()) {
    origin_task_runner_->PostTask(FROM_HERE,
                                  Bind(&RunLoop::Quit, weak_this_));
    return;
  }
  quit_called_ = true;
  // An outer loop that is asked to quit while an inner one runs stops when
  // the inner one returns (AfterRun).
  if (running_ && loop_->run_loop_ == this)
    loop_->QuitNow();
}

void RunLoop::QuitWhenIdle() {
  if (!origin_task_runner_->BelongsToCurrentThread()) {
    origin_task_runner_->PostTask(FROM_HERE,
                                  Bind(&RunLoop::QuitWhenIdle, weak_this_));
    return;
  }
  quit_when_idle_received_ = true;
}

Closure RunLoop::QuitClosure() {
  return Bind(&ProxyToTaskRunner, origin_task_runner_,
              Bind(&RunLoop::Quit, weak_this_));
}

Closure RunLoop::QuitWhenIdleClosure() {
  return Bind(&ProxyToTaskRunner, origin_task_runner_,
              Bind(&RunLoop::QuitWhenIdle, weak_this_));
}

// static
bool RunLoop::IsRunningOnCurrentThread() {
  MessageLoop* loop = MessageLoop::current();
  return loop && loop->run_loop_;
}

// static
bool RunLoop::IsNestedOnCurrentThread() {
  MessageLoop* loop = MessageLoop::current();
  return loop && loop->IsNested();
}

// static
void RunLoop::DisallowNestingOnCurrentThread() {
  MessageLoop* loop = MessageLoop::current();
  CHECK(loop) << "no MessageLoop on this thread";
  loop->nesting_allowed_ = false;
}

// static
bool RunLoop::IsNestingAllowedOnCurrentThread() {
  MessageLoop* loop = MessageLoop::current();
  return loop && loop->nesting_allowed_;
}

// static
void RunLoop::QuitCurrentWhenIdleDeprecated() {
  MessageLoop* loop = MessageLoop::current();
  CHECK(loop && loop->run_loop_) << "no RunLoop runs on this thread";
  loop->run_loop_->QuitWhenIdle();
}

bool RunLoop::BeforeRun() {
  CHECK(MessageLoop::current() == loop_) << "RunLoop run on another thread";
  CHECK(!run_called_) << "a RunLoop runs once";
  run_called_ = true;
  if (quit_called_)
    return false;
  CHECK(!loop_->IsNested() || loop_->nesting_allowed_)
      << "nested run loops are not allowed on this thread";
  previous_run_loop_ = loop_->run_loop_;
  loop_->run_loop_ = this;
  running_ = true;
  return true;
}

void RunLoop::AfterRun() {
  running_ = false;
  loop_->run_loop_ = previous_run_loop_;
  // An outer loop asked to quit while this one ran stops now.
  if (previous_run_loop_ && previous_run_loop_->quit_called_)
    loop_->QuitNow();
}

}  // namespace base
