/*
 * Runs the tasks of one thread. Posts from any thread gather in incoming_task_queue_;
 * ReloadWorkQueue() moves them in a batch to work_queue_, where DoWork() runs plain tasks and
 * sorts delayed and idle ones into queues of their own. RunHandler() hands control to the pump,
 * which calls back into these Do methods. A loop may be built on one thread and bound on another,
 * but BindToCurrentThread() creates the pump and must come before running. Non-nestable tasks met
 * in a nested loop are held back until the top level is reached again.
 */
#include "base/message_loop/message_loop.h"

#include <atomic>

#include "base/bind.h"
#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/message_loop/message_pump_default.h"
#include "base/message_loop/message_pump_libevent.h"
#include "base/run_loop.h"
#include "base/threading/thread_local.h"
#include "base/threading/thread_task_runner_handle.h"

namespace base {

namespace {

LazyInstance<ThreadLocalPointer<MessageLoop>>::Leaky g_current_loop =
    LAZY_INSTANCE_INITIALIZER;

std::atomic<MessageLoop::MessagePumpFactory*> g_ui_pump_factory{nullptr};

// Moves the pump out of its holder, so the bound factory yields a pump once; a further run would
// give null. BindToCurrentThread() runs it a single time and then resets it.
std::unique_ptr<MessagePump> ReturnPump(std::unique_ptr<MessagePump>* pump) {
  return std::move(*pump);
}

}  // namespace

MessageLoop::TaskObserver::TaskObserver() = default;
MessageLoop::TaskObserver::~TaskObserver() = default;
MessageLoop::DestructionObserver::~DestructionObserver() = default;

// Without a factory the pump is chosen by type, so TYPE_CUSTOM fails the CHECK in the constructor
// this delegates to.
MessageLoop::MessageLoop(Type type) : MessageLoop(type, MessagePumpFactoryCallback()) {
  BindToCurrentThread();
}

MessageLoop::MessageLoop(std::unique_ptr<MessagePump> pump)
    : MessageLoop(TYPE_CUSTOM,
                  Bind(&ReturnPump, Owned(new std::unique_ptr<MessagePump>(
                                        std::move(pump))))) {
  BindToCurrentThread();
}

// Leaves the loop unbound: there is no pump yet, and posts wait in the incoming queue without a
// wake-up until BindToCurrentThread().
MessageLoop::MessageLoop(Type type, MessagePumpFactoryCallback pump_factory)
    : type_(type),
      pump_factory_(std::move(pump_factory)),
      incoming_task_queue_(new internal::IncomingTaskQueue(this)),
      unbound_task_runner_(
          new internal::MessageLoopTaskRunner(incoming_task_queue_)),
      own_task_runner_(unbound_task_runner_),
      task_runner_(unbound_task_runner_) {
  CHECK(type_ != TYPE_CUSTOM || !pump_factory_.is_null())
      << "a custom loop needs a pump";
}

// static
std::unique_ptr<MessageLoop> MessageLoop::CreateUnbound(
    Type type,
    MessagePumpFactoryCallback pump_factory) {
  // The IO and UI kinds are made as their own classes, so that
  // MessageLoopForIO::current() and MessageLoopForUI::current() find them.
  switch (type) {
    case TYPE_IO:
      return std::unique_ptr<MessageLoop>(
          new MessageLoopForIO(std::move(pump_factory)));
    case TYPE_UI:
      return std::unique_ptr<MessageLoop>(
          new MessageLoopForUI(std::move(pump_factory)));
    case TYPE_DEFAULT:
    case TYPE_CUSTOM:
      break;
  }
  return std::unique_ptr<MessageLoop>(
      new MessageLoop(type, std::move(pump_factory)));
}

MessageLoop::~MessageLoop() {
  // An unbound loop passes this on any thread, as it never became a thread's current loop.
  CHECK(!bound_ || current() == this)
      << "a MessageLoop must be destroyed on its own thread";
  CHECK(!run_loop_) << "a MessageLoop destroyed while it runs";

  // Refuse posts first: destroying the tasks below may post again, and
  // those posts must fail on their own thread instead of piling up.
  StopAcceptingTasks();

  for (auto& observer : destruction_observers_)
    observer.WillDestroyCurrentMessageLoop();

  DeletePendingTasks();

  thread_task_runner_handle_.reset();
  task_runner_ = nullptr;
  own_task_runner_ = nullptr;
  unbound_task_runner_ = nullptr;
  // No post can reach the pump any more, since StopAcceptingTasks() cleared the incoming queue's
  // pointer to this loop. The thread's slot is cleared last, so current() still works in observers
  // and task destructors.
  pump_.reset();
  if (bound_)
    g_current_loop.Pointer()->Set(nullptr);
}

// static
MessageLoop* MessageLoop::current() {
  return g_current_loop.Pointer()->Get();
}

// static
bool MessageLoop::InitMessagePumpForUIFactory(MessagePumpFactory* factory) {
  // Once a factory is set, a later call changes nothing and returns false. Loops already bound
  // keep the pump they have.
  MessagePumpFactory* expected = nullptr;
  return g_ui_pump_factory.compare_exchange_strong(expected, factory);
}

// static
std::unique_ptr<MessagePump> MessageLoop::CreateMessagePumpForType(Type type) {
  switch (type) {
    case TYPE_IO:
      return std::unique_ptr<MessagePump>(new MessagePumpLibevent());
    case TYPE_UI:
      if (MessagePumpFactory* factory = g_ui_pump_factory.load())
        return factory();
      return std::unique_ptr<MessagePump>(new MessagePumpDefault());
    case TYPE_DEFAULT:
    case TYPE_CUSTOM:
      break;
  }
  return std::unique_ptr<MessagePump>(new MessagePumpDefault());
}

void MessageLoop::BindToCurrentThread() {
  CHECK(!bound_);
  CHECK(!current()) << "a thread has at most one MessageLoop";
  pump_ = pump_factory_.is_null() ? CreateMessagePumpForType(type_)
                                  : pump_factory_.Run();
  pump_factory_.Reset();
  CHECK(pump_);
  bound_ = true;
  g_current_loop.Pointer()->Set(this);
  unbound_task_runner_->BindToCurrentThread();
  thread_task_runner_handle_.reset(new ThreadTaskRunnerHandle(task_runner_));
  // Needs pump_ to be set: if tasks were posted before binding, this sends a wake-up at once.
  incoming_task_queue_->StartScheduling();
}

void MessageLoop::SetTaskRunner(
    scoped_refptr<SingleThreadTaskRunner> task_runner) {
  CHECK(task_runner);
  // Destroyed first because reset(new ...) would build the new handle while the old one still
  // exists.
  thread_task_runner_handle_.reset();
  task_runner_ = std::move(task_runner);
  if (bound_)
    thread_task_runner_handle_.reset(new ThreadTaskRunnerHandle(task_runner_));
}

void MessageLoop::AddDestructionObserver(DestructionObserver* observer) {
  destruction_observers_.AddObserver(observer);
}

void MessageLoop::RemoveDestructionObserver(DestructionObserver* observer) {
  destruction_observers_.RemoveObserver(observer);
}

void MessageLoop::AddTaskObserver(TaskObserver* task_observer) {
  task_observers_.AddObserver(task_observer);
}

void MessageLoop::RemoveTaskObserver(TaskObserver* task_observer) {
  task_observers_.RemoveObserver(task_observer);
}

bool MessageLoop::is_running() const {
  return run_loop_ != nullptr;
}

bool MessageLoop::IsIdleForTesting() {
  // Tasks left in work_queue_ count as work even if delayed or idle, since DoWork() has not sorted
  // them yet; in the delayed queue a task counts once it is due.
  ReloadWorkQueue();
  if (!work_queue_.empty())
    return false;
  if (!deferred_non_nestable_work_queue_.empty())
    return false;
  if (!delayed_work_queue_.empty() &&
      delayed_work_queue_.top().delayed_run_time <= TimeTicks::Now())
    return false;
  return true;
}

void MessageLoop::RunHandler() {
  CHECK(current() == this) << "RunLoop on a loop of another thread";
  pump_->Run(this);
}

void MessageLoop::StopAcceptingTasks() {
  incoming_task_queue_->WillDestroyCurrentMessageLoop();
}

void MessageLoop::QuitNow() {
  pump_->Quit();
}

bool MessageLoop::ShouldQuitWhenIdle() const {
  return run_loop_ && run_loop_->quit_when_idle_received_;
}

// Returns whether the task ran; a deferred one gives false, so that callers do not report it as
// work done.
bool MessageLoop::DeferOrRunPendingTask(PendingTask pending_task) {
  if (pending_task.nestable || !IsNested()) {
    RunTask(&pending_task);
    return true;
  }
  // Nested: this one waits for the top level, in posting order.
  deferred_non_nestable_work_queue_.push(std::move(pending_task));
  return false;
}

void MessageLoop::RunTask(PendingTask* pending_task) {
  ++task_depth_;
  // A walk over the list costs a weak pointer even when it is empty.
  if (task_observers_.might_have_observers()) {
    for (auto& observer : task_observers_)
      observer.WillProcessTask(*pending_task);
  }
  pending_task->task.Run();
  if (task_observers_.might_have_observers()) {
    for (auto& observer : task_observers_)
      observer.DidProcessTask(*pending_task);
  }
  --task_depth_;
}

void MessageLoop::DeletePendingTasks() {
  // Destroying a task may run code that queues more (observers removing
  // themselves, objects deleting others); loop until all are gone.
  for (;;) {
    // Swapped into locals that are destroyed at the end of each pass, so a task's destructor that
    // touches the member queues does not meet one being torn down.
    TaskQueue work;
    work.swap(work_queue_);
    TaskQueue deferred;
    deferred.swap(deferred_non_nestable_work_queue_);
    TaskQueue idle;
    idle.swap(idle_work_queue_);
    DelayedTaskQueue delayed;
    delayed.swap(delayed_work_queue_);
    if (work.empty() && deferred.empty() && idle.empty() && delayed.empty())
      return;
  }
}

void MessageLoop::ReloadWorkQueue() {
  // Refilled only when drained, which keeps posting order: a batch is used up before later posts
  // come in.
  if (work_queue_.empty())
    incoming_task_queue_->ReloadWorkQueue(&work_queue_);
}

void MessageLoop::ScheduleWork() {
  pump_->ScheduleWork();
}

// Runs at most one task per call and returns true if it did, so the pump can look at other work
// between tasks. False means that the incoming queue was found empty, so the next post will wake
// the pump.
bool MessageLoop::DoWork() {
  // Non-nestable tasks held back during a nested loop come first once the
  // loop is back at its top level: they were posted before anything that
  // is still waiting.
  if (!IsNested() && !deferred_non_nestable_work_queue_.empty()) {
    PendingTask pending_task =
        std::move(deferred_non_nestable_work_queue_.front());
    deferred_non_nestable_work_queue_.pop();
    RunTask(&pending_task);
    return true;
  }

  for (;;) {
    ReloadWorkQueue();
    if (work_queue_.empty())
      break;
    do {
      // Taken off the queue before it runs, as the task may start a nested loop that reads the
      // same queue.
      PendingTask pending_task = std::move(work_queue_.front());
      work_queue_.pop();
      if (pending_task.is_idle) {
        idle_work_queue_.push(std::move(pending_task));
        continue;
      }
      if (!pending_task.delayed_run_time.is_null()) {
        // The pump needs a new wake-up time only if this task goes to the front. With the front
        // due at 50, one due at 30 reschedules, while 70 or another 50 does not.
        const bool earliest =
            delayed_work_queue_.empty() ||
            pending_task.delayed_run_time <
                delayed_work_queue_.top().delayed_run_time;
        delayed_work_queue_.push(std::move(pending_task));
        if (earliest)
          pump_->ScheduleDelayedWork(delayed_work_queue_.top().delayed_run_time);
        continue;
      }
      if (DeferOrRunPendingTask(std::move(pending_task)))
        return true;
    } while (!work_queue_.empty());
  }
  return false;
}

bool MessageLoop::DoDelayedWork(TimeTicks* next_delayed_work_time) {
  if (delayed_work_queue_.empty()) {
    // A null time tells the pump that no delayed task is waiting. Clearing recent_time_ makes the
    // next delayed task read the clock.
    recent_time_ = *next_delayed_work_time = TimeTicks();
    return false;
  }

  TimeTicks next_run_time = delayed_work_queue_.top().delayed_run_time;
  // The cached recent_time_ saves clock reads when several tasks are overdue. With a cached 100,
  // tasks due at 90 and 98 run without a read; one due at 130 causes a read, and if that gives 110
  // the call reports 130 and returns false.
  if (next_run_time > recent_time_) {
    recent_time_ = TimeTicks::Now();
    if (next_run_time > recent_time_) {
      *next_delayed_work_time = next_run_time;
      return false;
    }
  }

  PendingTask pending_task =
      std::move(const_cast<PendingTask&>(delayed_work_queue_.top()));
  delayed_work_queue_.pop();
  *next_delayed_work_time = delayed_work_queue_.empty()
                                ? TimeTicks()
                                : delayed_work_queue_.top().delayed_run_time;
  return DeferOrRunPendingTask(std::move(pending_task));
}

bool MessageLoop::DoIdleWork() {
  if (!idle_work_queue_.empty()) {
    PendingTask pending_task = std::move(idle_work_queue_.front());
    idle_work_queue_.pop();
    // Running an idle task skips the quit check, so the pump gets another round first; a deferred
    // one falls through to it.
    if (DeferOrRunPendingTask(std::move(pending_task)))
      return true;
  }
  if (ShouldQuitWhenIdle())
    pump_->Quit();
  return false;
}

bool MessageLoop::ReloadWorkQueueBeforeSleep() {
  // Finding the incoming queue empty makes the next post wake the pump.
  ReloadWorkQueue();
  return !work_queue_.empty();
}

// MessageLoopForUI ----------------------------------------------------------

// static
MessageLoopForUI* MessageLoopForUI::current() {
  // The cast tests the class and not the type value: a plain MessageLoop built with TYPE_UI fails
  // the CHECK, as does a thread without a loop.
  MessageLoopForUI* loop = dynamic_cast<MessageLoopForUI*>(MessageLoop::current());
  CHECK(loop) << "not on the thread of a MessageLoopForUI";
  return loop;
}

// static
bool MessageLoopForUI::IsCurrent() {
  return dynamic_cast<MessageLoopForUI*>(MessageLoop::current()) != nullptr;
}

void MessageLoopForUI::Attach() {
  CHECK(current() == this);
  pump_->Attach(this);
}

// MessageLoopForIO ----------------------------------------------------------

// static
MessageLoopForIO* MessageLoopForIO::current() {
  MessageLoopForIO* loop = dynamic_cast<MessageLoopForIO*>(MessageLoop::current());
  CHECK(loop) << "not on the thread of a MessageLoopForIO";
  return loop;
}

// static
bool MessageLoopForIO::IsCurrent() {
  return dynamic_cast<MessageLoopForIO*>(MessageLoop::current()) != nullptr;
}

bool MessageLoopForIO::WatchFileDescriptor(int fd,
                                           bool persistent,
                                           Mode mode,
                                           FileDescriptorWatcher* controller,
                                           Watcher* delegate) {
  CHECK(current() == this) << "watch descriptors on the loop's own thread";
  // A pump factory may have supplied another kind of pump, in which case the cast gives null and
  // the CHECK stops here.
  MessagePumpLibevent* pump = dynamic_cast<MessagePumpLibevent*>(pump_.get());
  CHECK(pump) << "this IO loop has no libevent pump";
  return pump->WatchFileDescriptor(fd, persistent, mode, controller, delegate);
}

}  // namespace base
