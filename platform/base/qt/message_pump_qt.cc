#include "base/qt/message_pump_qt.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <limits>
#include <memory>

#include "base/debug/tsan_hand_off.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"

namespace base {
namespace qt {

namespace {

std::unique_ptr<MessagePump> CreateQtPump() {
  return std::unique_ptr<MessagePump>(new MessagePumpQt());
}

}  // namespace

bool InstallMessagePumpForUI() {
  return MessageLoop::InitMessagePumpForUIFactory(&CreateQtPump);
}

MessagePumpQt::MessagePumpQt() {
  CHECK(QCoreApplication::instance())
      << "the Qt message pump needs a QCoreApplication";
  CHECK(QThread::currentThread() == QCoreApplication::instance()->thread())
      << "the Qt message pump belongs to the application's thread";
  delayed_work_timer_.setSingleShot(true);
  delayed_work_timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&delayed_work_timer_, &QTimer::timeout, this,
                   [this] { HandleWork(); });
  QAbstractEventDispatcher* dispatcher =
      QAbstractEventDispatcher::instance(QThread::currentThread());
  CHECK(dispatcher) << "no Qt event dispatcher on the main thread";
  QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                   [this] { OnAboutToBlock(); });
}

MessagePumpQt::~MessagePumpQt() {
  CHECK(run_states_.empty()) << "Qt message pump destroyed while it runs";
}

// static
QEvent::Type MessagePumpQt::WorkEventType() {
  static const QEvent::Type type =
      static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void MessagePumpQt::Run(Delegate* delegate) {
  CHECK(!attached_ || delegate == delegate_)
      << "an attached pump runs only its own loop";
  QEventLoop event_loop;
  RunState state{&event_loop, false};
  Delegate* previous_delegate = delegate_;
  delegate_ = delegate;
  run_states_.push_back(&state);

  // Look at the queue first; the loop may already have work, or be told
  // to quit when idle.
  HandleWork();
  if (!state.should_quit)
    event_loop.exec();

  run_states_.pop_back();
  delegate_ = previous_delegate;
}

void MessagePumpQt::Quit() {
  if (run_states_.empty()) {
    LOG(WARNING) << "Quit() on an attached Qt pump that no RunLoop runs";
    return;
  }
  RunState* state = run_states_.back();
  state->should_quit = true;
  state->event_loop->exit();
}

void MessagePumpQt::ScheduleWork() {
  // Any thread. One event at a time: the handler clears the flag before it
  // looks at the queue, so a post made after that sends a new one.
  if (work_scheduled_.exchange(true))
    return;
  // Qt's posted-event queue is Qt's memory behind a mutex TSan cannot see:
  // the post is left unrecorded, or every one would look raced with the UI
  // thread emptying the queue.
  ScopedQtCall unrecorded;
  QCoreApplication::postEvent(this, new QEvent(WorkEventType()));
}

void MessagePumpQt::ScheduleDelayedWork(const TimeTicks& delayed_work_time) {
  delayed_work_time_ = delayed_work_time;
  ArmDelayedTimer();
}

void MessagePumpQt::Attach(Delegate* delegate) {
  CHECK(!attached_) << "a Qt pump attaches once";
  CHECK(run_states_.empty());
  attached_ = true;
  delegate_ = delegate;
  // Tasks posted before the attachment.
  ScheduleWork();
}

void MessagePumpQt::customEvent(QEvent* event) {
  if (event->type() != WorkEventType()) {
    QObject::customEvent(event);
    return;
  }
  work_scheduled_.store(false);
  HandleWork();
}

bool MessagePumpQt::ShouldStop() const {
  return !run_states_.empty() && run_states_.back()->should_quit;
}

void MessagePumpQt::OnAboutToBlock() {
  if (handle_work_depth_ == 0 || !delegate_ || ShouldStop())
    return;
  if (delegate_->ReloadWorkQueueBeforeSleep())
    ScheduleWork();
  // The timer that ran the task this loop is nested in has fired and is
  // re-armed only once that task returns: arm it for the next due task.
  if (!delayed_work_timer_.isActive() && !delayed_work_time_.is_null())
    ArmDelayedTimer();
}

void MessagePumpQt::HandleWork() {
  if (!delegate_ || ShouldStop())
    return;
  Delegate* delegate = delegate_;
  ++handle_work_depth_;
  struct DepthGuard {
    int* depth;
    ~DepthGuard() { --*depth; }
  } depth_guard{&handle_work_depth_};

  bool more_work = false;
  for (int done = 0;; ++done) {
    if (done == kMaxTasksPerEvent) {
      // Let Qt handle its own events before the rest.
      more_work = true;
      break;
    }
    bool did_work = delegate->DoWork();
    if (ShouldStop())
      return;
    // Stored before the due task runs: a loop it opens arms the timer for
    // the next one.
    did_work |= delegate->DoDelayedWork(&delayed_work_time_);
    if (ShouldStop())
      return;
    if (did_work)
      continue;
    did_work = delegate->DoIdleWork();
    if (ShouldStop())
      return;
    if (!did_work)
      break;
  }
  if (more_work)
    ScheduleWork();
  ArmDelayedTimer();
}

void MessagePumpQt::ArmDelayedTimer() {
  if (delayed_work_time_.is_null()) {
    delayed_work_timer_.stop();
    return;
  }
  int64_t ms = (delayed_work_time_ - TimeTicks::Now()).InMillisecondsRoundedUp();
  if (ms < 0)
    ms = 0;
  if (ms > std::numeric_limits<int>::max())
    ms = std::numeric_limits<int>::max();
  delayed_work_timer_.start(static_cast<int>(ms));
}

}  // namespace qt
}  // namespace base
