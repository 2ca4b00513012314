// MessageLoop runs the tasks of one thread: tasks posted through its task
// runner from any thread, delayed tasks when they are due, idle tasks when
// nothing else waits. base::Thread owns one per thread; the main thread
// creates a UI loop and attaches it to Qt (base/qt).
//
//   base::MessageLoop loop;                  // on the current thread
//   loop.task_runner()->PostTask(FROM_HERE, base::Bind(&Start));
//   base::RunLoop().Run();                   // until something quits it
//
// Order: immediate tasks run in posting order; delayed tasks by due time,
// ties in posting order. A non-nestable task that comes up while the loop
// is nested (a RunLoop or a native Qt loop running inside a task) waits
// until the loop is back at its top level; nestable tasks run inside
// nested loops.
//
// Types: TYPE_DEFAULT waits on an event; TYPE_IO waits in libevent and can
// watch file descriptors (MessageLoopForIO); TYPE_UI uses the pump that
// the UI library installed (InitMessagePumpForUIFactory), else the default
// one, and may be attached to the UI toolkit's own loop
// (MessageLoopForUI::Attach).
//
// Threading: everything but task_runner() and the task runner itself is
// for the loop's own thread. One loop per thread.

#ifndef BASE_MESSAGE_LOOP_MESSAGE_LOOP_H_
#define BASE_MESSAGE_LOOP_MESSAGE_LOOP_H_

#include <memory>
#include <queue>

#include "base/callback.h"
#include "base/message_loop/incoming_task_queue.h"
#include "base/message_loop/message_loop_task_runner.h"
#include "base/message_loop/message_pump.h"
#include "base/message_loop/message_pump_libevent.h"
#include "base/observer_list.h"
#include "base/pending_task.h"
#include "base/single_thread_task_runner.h"
#include "base/threading/platform_thread.h"
#include "base/time/time.h"

namespace base {

class RunLoop;
class Thread;
class ThreadTaskRunnerHandle;

class MessageLoop : public MessagePump::Delegate {
 public:
  enum Type {
    TYPE_DEFAULT,
    TYPE_UI,
    TYPE_CUSTOM,
    TYPE_IO,
  };

  using MessagePumpFactory = std::unique_ptr<MessagePump>();
  using MessagePumpFactoryCallback =
      Callback<std::unique_ptr<MessagePump>()>;

  // Creates the loop and binds it to the calling thread.
  explicit MessageLoop(Type type = TYPE_DEFAULT);
  // A TYPE_CUSTOM loop over |pump|.
  explicit MessageLoop(std::unique_ptr<MessagePump> pump);
  // Destroys pending tasks unrun; posts from now on return false.
  ~MessageLoop() override;

  // The calling thread's loop, or null.
  static MessageLoop* current();

  // Installs the pump that later UI loops use. False when one is
  // installed already.
  static bool InitMessagePumpForUIFactory(MessagePumpFactory* factory);
  static std::unique_ptr<MessagePump> CreateMessagePumpForType(Type type);

  // Told, on the loop's thread, that the loop is about to go away.
  class DestructionObserver {
   public:
    virtual void WillDestroyCurrentMessageLoop() = 0;

   protected:
    virtual ~DestructionObserver();
  };
  void AddDestructionObserver(DestructionObserver* observer);
  void RemoveDestructionObserver(DestructionObserver* observer);

  // Called around every task, with the task (and so its posting location).
  class TaskObserver {
   public:
    TaskObserver();
    virtual void WillProcessTask(const PendingTask& pending_task) = 0;
    virtual void DidProcessTask(const PendingTask& pending_task) = 0;

   protected:
    virtual ~TaskObserver();
  };
  void AddTaskObserver(TaskObserver* task_observer);
  void RemoveTaskObserver(TaskObserver* task_observer);

  Type type() const { return type_; }
  bool IsType(Type type) const { return type_ == type; }

  // What ThreadTaskRunnerHandle::Get() returns on this thread.
  const scoped_refptr<SingleThreadTaskRunner>& task_runner() const {
    return task_runner_;
  }
  // Replaces the runner named by task_runner() and the thread's handle
  // (tests: a mock-time runner). Posts through the loop's own runner
  // still reach the loop.
  void SetTaskRunner(scoped_refptr<SingleThreadTaskRunner> task_runner);

  // True while a RunLoop runs this loop.
  bool is_running() const;
  // True while a task of this loop is running: a loop run now is nested.
  bool IsNested() const { return task_depth_ > 0; }

  // True when no immediate or deferred task waits (due delayed tasks
  // count as waiting).
  bool IsIdleForTesting();

 protected:
  // A loop that Thread binds on its own thread later.
  static std::unique_ptr<MessageLoop> CreateUnbound(
      Type type,
      MessagePumpFactoryCallback pump_factory);
  MessageLoop(Type type, MessagePumpFactoryCallback pump_factory);
  void BindToCurrentThread();

  std::unique_ptr<MessagePump> pump_;

 private:
  friend class RunLoop;
  friend class Thread;
  friend class internal::IncomingTaskQueue;
  friend class MessageLoopForUI;

  void RunHandler();
  void QuitNow();
  // Posts fail from now on (the loop will not run again).
  void StopAcceptingTasks();
  bool ShouldQuitWhenIdle() const;

  // Runs the task now, or holds a non-nestable one back while nested.
  bool DeferOrRunPendingTask(PendingTask pending_task);
  void RunTask(PendingTask* pending_task);
  void DeletePendingTasks();
  void ReloadWorkQueue();
  // Any thread, under the incoming queue's lock.
  void ScheduleWork();

  // MessagePump::Delegate:
  bool DoWork() override;
  bool DoDelayedWork(TimeTicks* next_delayed_work_time) override;
  bool DoIdleWork() override;
  bool ReloadWorkQueueBeforeSleep() override;

  const Type type_;
  MessagePumpFactoryCallback pump_factory_;

  TaskQueue work_queue_;
  DelayedTaskQueue delayed_work_queue_;
  TaskQueue deferred_non_nestable_work_queue_;
  TaskQueue idle_work_queue_;
  // A recent TimeTicks::Now(), to ask the clock less often.
  TimeTicks recent_time_;

  ObserverList<DestructionObserver> destruction_observers_;
  ObserverList<TaskObserver> task_observers_;

  scoped_refptr<internal::IncomingTaskQueue> incoming_task_queue_;
  // The loop's own runner; unbound_task_runner_ until bound.
  scoped_refptr<internal::MessageLoopTaskRunner> unbound_task_runner_;
  scoped_refptr<SingleThreadTaskRunner> own_task_runner_;
  scoped_refptr<SingleThreadTaskRunner> task_runner_;
  std::unique_ptr<ThreadTaskRunnerHandle> thread_task_runner_handle_;

  // The innermost RunLoop running this loop, or null.
  RunLoop* run_loop_ = nullptr;
  int task_depth_ = 0;
  bool nesting_allowed_ = true;
  bool bound_ = false;

  DISALLOW_COPY_AND_ASSIGN(MessageLoop);
};

// A UI loop. Attach() hands it to the UI toolkit's event loop, which then
// runs its tasks between its own events; an attached loop is never Run.
//
// Create UI loops as MessageLoopForUI (base::Thread does): current() only
// finds loops of this class.
class MessageLoopForUI : public MessageLoop {
 public:
  MessageLoopForUI() : MessageLoop(TYPE_UI) {}

  // The calling thread's loop, which must be a MessageLoopForUI.
  static MessageLoopForUI* current();
  static bool IsCurrent();

  void Attach();

 private:
  friend class MessageLoop;
  // Unbound, for CreateUnbound().
  explicit MessageLoopForUI(MessagePumpFactoryCallback pump_factory)
      : MessageLoop(TYPE_UI, std::move(pump_factory)) {}
};

// An IO loop: a thread that waits in libevent and watches descriptors.
// Create IO loops as MessageLoopForIO (base::Thread does): current() only
// finds loops of this class.
class MessageLoopForIO : public MessageLoop {
 public:
  MessageLoopForIO() : MessageLoop(TYPE_IO) {}

  static MessageLoopForIO* current();
  static bool IsCurrent();

  using Watcher = MessagePumpLibevent::Watcher;
  using FileDescriptorWatcher = MessagePumpLibevent::FileDescriptorWatcher;

  enum Mode {
    WATCH_READ = MessagePumpLibevent::WATCH_READ,
    WATCH_WRITE = MessagePumpLibevent::WATCH_WRITE,
    WATCH_READ_WRITE = MessagePumpLibevent::WATCH_READ_WRITE,
  };

  // Watches |fd| for |mode| and calls |delegate| on this thread when it
  // is ready; once, or until |controller| stops it when |persistent|.
  // |controller| must outlive the watch or stop it; destroying the
  // controller stops it. False when libevent refuses.
  bool WatchFileDescriptor(int fd,
                           bool persistent,
                           Mode mode,
                           FileDescriptorWatcher* controller,
                           Watcher* delegate);

 private:
  friend class MessageLoop;
  // Unbound, for CreateUnbound().
  explicit MessageLoopForIO(MessagePumpFactoryCallback pump_factory)
      : MessageLoop(TYPE_IO, std::move(pump_factory)) {}
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_MESSAGE_LOOP_H_
