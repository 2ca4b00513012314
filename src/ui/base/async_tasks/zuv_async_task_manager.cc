#include "ui/base/async_tasks/zuv_async_task_manager.h"

#include <QThreadPool>

#include "base/logging.h"
#include "ui/base/async_tasks/tsan_hand_off.h"
#include "ui/base/async_tasks/zuv_async_task.h"

namespace zuv {

namespace {
constexpr ZuvAsyncTaskManager::TASKID kNoId = static_cast<ZuvAsyncTaskManager::TASKID>(-1);
}  // namespace

ZuvAsyncTaskManager::AsyncTaskQueueInfo::~AsyncTaskQueueInfo() {
  clear();
}

void ZuvAsyncTaskManager::AsyncTaskQueueInfo::clear() {
  qDeleteAll(pending);
  pending.clear();
}

ZuvAsyncTaskManager::ZuvAsyncTaskManager(QObject* parent) : QObject(parent) {}

ZuvAsyncTaskManager::~ZuvAsyncTaskManager() {
  stop();
}

void ZuvAsyncTaskManager::ensureInit() {
  if (pool_ || stopped_)
    return;
  pool_ = new QThreadPool(this);
  pool_->setMaxThreadCount(1);
}

ZuvAsyncTaskManager::TASKID ZuvAsyncTaskManager::runTask(ZuvAsyncTask* task) {
  ensureInit();
  if (!task)
    return kNoId;
  if (stopped_) {
    task->deleteLater();
    return kNoId;
  }
  task->setParent(this);
  const TASKID id = next_id_++;
  tasks_by_id_[id] = task;
  ids_by_task_[task] = id;
  connect(task, &ZuvAsyncTask::finished, this, &ZuvAsyncTaskManager::onTaskFinished);
  HandOver(task);
  {
    ScopedQtCall in_qt;
    pool_->start(task, task->priority());
  }
  return kNoId;
}

void ZuvAsyncTaskManager::runTaskInQueue(ZuvAsyncTask* task, const QString& queueName,
                                         bool clearPending) {
  if (!task)
    return;
  // Queued after stop, the task would be marked as the queue's running
  // task and then deleted unrun, leaving the queue stuck on a dead task.
  if (stopped_) {
    task->deleteLater();
    return;
  }
  if (queueName.isEmpty()) {
    runTask(task);
    return;
  }
  AsyncTaskQueueInfo& queue = queues_[queueName];
  if (clearPending)
    queue.clear();
  queue.pending.append(task);
  if (!queue.running)
    startQueue(queueName);
}

void ZuvAsyncTaskManager::clearQueuePendingTask(const QString& queueName) {
  if (queueName.isEmpty())
    return;
  queues_[queueName].clear();
}

void ZuvAsyncTaskManager::stop() {
  stopped_ = true;
  if (pool_) {
    pool_->clear();
    pool_->waitForDone(-1);
  }
  // Deleting a task drops its queued completion with it.
  std::map<TASKID, ZuvAsyncTask*> started;
  started.swap(tasks_by_id_);
  ids_by_task_.clear();
  queue_of_running_task_.clear();
  for (auto& entry : started) {
    TakeOver(entry.second);  // the pool is done with it
    delete entry.second;
  }
}

bool ZuvAsyncTaskManager::isQueueTask(ZuvAsyncTask* task) const {
  return queue_of_running_task_.count(task) != 0;
}

bool ZuvAsyncTaskManager::hasTaskInfo(TASKID id) const {
  return tasks_by_id_.count(id) != 0;
}

int ZuvAsyncTaskManager::pendingCount(const QString& queueName) const {
  const auto it = queues_.find(queueName);
  return it == queues_.end() ? 0 : it->second.pending.size();
}

void ZuvAsyncTaskManager::startQueue(const QString& queueName) {
  AsyncTaskQueueInfo& queue = queues_[queueName];
  if (queue.pending.isEmpty() || queue.running)
    return;
  ZuvAsyncTask* task = queue.pending.takeFirst();
  queue.running = true;
  queue_of_running_task_[task] = queueName;
  runTask(task);
}

bool ZuvAsyncTaskManager::handleQueueTaskFinished(ZuvAsyncTask* task) {
  const auto it = queue_of_running_task_.find(task);
  if (it == queue_of_running_task_.end())
    return false;
  const QString name = it->second;
  queue_of_running_task_.erase(it);
  queues_[name].running = false;
  startQueue(name);
  return true;
}

void ZuvAsyncTaskManager::onTaskFinished() {
  auto* task = qobject_cast<ZuvAsyncTask*>(sender());
  if (!task)
    return;
  // The queue moves on before the completion is announced.
  handleQueueTaskFinished(task);
  const auto it = ids_by_task_.find(task);
  if (it == ids_by_task_.end())
    return;
  const TASKID id = it->second;
  // Forgotten before the announcement, so a receiver that stops the
  // manager does not delete the task a second time. Deleted once its own
  // completion call has returned: it is still on the stack below here.
  ids_by_task_.erase(it);
  tasks_by_id_.erase(id);
  task->deleteLater();
  emit taskFinished(id);
}

}  // namespace zuv
