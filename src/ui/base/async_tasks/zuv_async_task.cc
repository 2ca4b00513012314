#include "ui/base/async_tasks/zuv_async_task.h"

#include <QCoreApplication>
#include <QEvent>

#include "ui/base/async_tasks/tsan_hand_off.h"

namespace zuv {

namespace {

// Posted by the worker to the task itself: an event of our own rather than
// a queued call, so that the worker can mark it before Qt takes it.
const QEvent::Type kTaskDoneEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

ZuvAsyncTask::ZuvAsyncTask() {
  setAutoDelete(false);
}

ZuvAsyncTask::~ZuvAsyncTask() = default;

void ZuvAsyncTask::run() {
  TakeOver(this);
  running_ = true;
  doTask();
  auto* done = new QEvent(kTaskDoneEvent);
  HandOver(done);
  // For an owner that deletes the task unrun after the pool is done.
  HandOver(this);
  ScopedQtCall in_qt;
  QCoreApplication::postEvent(this, done);
}

bool ZuvAsyncTask::event(QEvent* event) {
  if (event->type() != kTaskDoneEvent)
    return QObject::event(event);
  TakeOver(event);
  taskFinished();
  return true;
}

void ZuvAsyncTask::taskFinished() {
  running_ = false;
  finished_ = true;
  doFinished();
  emit finished();
}

void ZuvAsyncTask::doTask() {}

void ZuvAsyncTask::doFinished() {}

}  // namespace zuv
