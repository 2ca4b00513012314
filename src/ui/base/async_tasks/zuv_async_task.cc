#include "ui/base/async_tasks/zuv_async_task.h"

#include <QMetaObject>

namespace zuv {

ZuvAsyncTask::ZuvAsyncTask() {
  setAutoDelete(false);
}

ZuvAsyncTask::~ZuvAsyncTask() = default;

void ZuvAsyncTask::run() {
  running_ = true;
  doTask();
  QMetaObject::invokeMethod(this, "taskFinished", Qt::QueuedConnection);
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
