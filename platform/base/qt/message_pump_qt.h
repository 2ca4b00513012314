// MessagePumpQt runs a UI MessageLoop inside Qt's event loop, so that
// tasks posted to the main thread run between Qt's own events.
//
//   QApplication app(argc, argv);
//   base::qt::InstallMessagePumpForUI();      // before the UI loop exists
//   base::MessageLoopForUI main_loop;
//   main_loop.Attach();                       // instead of RunLoop().Run()
//   return app.exec();                        // tasks run inside exec()
//
// Wake-ups from any thread post one coalesced event to the pump; each
// event runs a bounded batch of tasks and posts another event when work
// is left, so input and painting interleave with tasks. Delayed work waits
// on one precise QTimer set to the earliest due time, at any loop depth. A task that opens a
// nested Qt loop (a modal dialog, QEventLoop::exec) lets nestable tasks
// run inside it; non-nestable ones wait until it closes. Posts from any
// thread wake such a loop too: before it sleeps, the pump takes in what
// was posted, so that the next post sends a wake-up again.
//
// Before Attach() (and in RunLoops nested in tasks) the loop can be run
// with base::RunLoop, which spins a QEventLoop: tests use that.
// Everything but ScheduleWork() runs on the thread that made the pump,
// which must be the thread of the QCoreApplication.

#ifndef BASE_QT_MESSAGE_PUMP_QT_H_
#define BASE_QT_MESSAGE_PUMP_QT_H_

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <vector>

#include "base/message_loop/message_pump.h"
#include "base/time/time.h"

class QEventLoop;

namespace base {
namespace qt {

// Makes every UI MessageLoop created afterwards use MessagePumpQt. False
// when a UI pump was installed already.
bool InstallMessagePumpForUI();

class MessagePumpQt final : public QObject, public MessagePump {
 public:
  // How many tasks one Qt event runs at most.
  static constexpr int kMaxTasksPerEvent = 16;

  MessagePumpQt();
  ~MessagePumpQt() override;

  // MessagePump:
  void Run(Delegate* delegate) override;
  void Quit() override;
  void ScheduleWork() override;
  void ScheduleDelayedWork(const TimeTicks& delayed_work_time) override;
  void Attach(Delegate* delegate) override;

 protected:
  void customEvent(QEvent* event) override;

 private:
  struct RunState {
    QEventLoop* event_loop;
    bool should_quit;
  };

  // Runs a batch of work for the current delegate.
  void HandleWork();
  // Qt is about to sleep. Inside a Qt loop nested in a task, the queue may
  // not have been looked at since before the task, and tasks posted
  // meanwhile sent no wake-up (the outer batch was still going to look at
  // them): look now, waking the nested loop for what waits, or else making
  // the next post from any thread wake it. The delayed-work timer, fired
  // for a task that opened the loop, is armed again for the next due one.
  void OnAboutToBlock();
  bool ShouldStop() const;
  void ArmDelayedTimer();

  static QEvent::Type WorkEventType();

  Delegate* delegate_ = nullptr;
  bool attached_ = false;
  // True while a work event is on its way.
  std::atomic<bool> work_scheduled_{false};
  QTimer delayed_work_timer_;
  TimeTicks delayed_work_time_;
  // HandleWork() frames on the stack; above 0 a task (or idle task) runs.
  int handle_work_depth_ = 0;
  // Innermost last.
  std::vector<RunState*> run_states_;
};

}  // namespace qt
}  // namespace base

#endif  // BASE_QT_MESSAGE_PUMP_QT_H_
