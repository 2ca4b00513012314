// Runs picture work (ZuvAsyncTask) on one worker thread and delivers each
// completion on the UI thread; named queues run their tasks strictly one
// after another and can drop what waits.
//
//   manager->runTaskInQueue(new zuv::ZuvAsyncScalePicTask(page, size, Qt::KeepAspectRatio,
//                                                         Qt::SmoothTransformation, done),
//                           "ZuvVoipDocumentPanel", true);
//
// Ownership: a task handed to runTask becomes a child of the manager and is
// deleted right after its completion was delivered; a task waiting in a
// queue belongs to the queue until it starts. A task deleted while waiting
// never runs and never calls back.
//
// stop() (also run by the destructor) drops what has not started, waits for
// the running task, deletes every started task without delivering its
// completion, and makes the manager refuse work: a task offered afterwards
// is deleted, never run.
//
// Threading: the manager and its tasks live on the UI thread; only doTask()
// runs on the worker.

#ifndef UI_BASE_ASYNC_TASKS_ZUV_ASYNC_TASK_MANAGER_H_
#define UI_BASE_ASYNC_TASKS_ZUV_ASYNC_TASK_MANAGER_H_

#include <map>

#include <QList>
#include <QObject>
#include <QString>

class QThreadPool;

namespace zuv {

class ZuvAsyncTask;

class ZuvAsyncTaskManager : public QObject {
  Q_OBJECT

 public:
  using TASKID = quint64;

  struct AsyncTaskQueueInfo {
    AsyncTaskQueueInfo() = default;
    ~AsyncTaskQueueInfo();
    AsyncTaskQueueInfo(const AsyncTaskQueueInfo&) = delete;
    AsyncTaskQueueInfo& operator=(const AsyncTaskQueueInfo&) = delete;
    // Deletes the waiting tasks.
    void clear();

    QList<ZuvAsyncTask*> pending;  // owned
    bool running = false;
  };

  explicit ZuvAsyncTaskManager(QObject* parent = nullptr);
  ~ZuvAsyncTaskManager() override;

  ZuvAsyncTaskManager(const ZuvAsyncTaskManager&) = delete;
  ZuvAsyncTaskManager& operator=(const ZuvAsyncTaskManager&) = delete;

  // Creates the one-thread pool unless it exists or the manager stopped.
  void ensureInit();
  // Starts |task| on the pool at its priority. Always returns -1 (all bits
  // set); the task's id is announced by taskFinished.
  TASKID runTask(ZuvAsyncTask* task);
  // Appends |task| to the queue |queueName| (made on first use) and starts
  // the queue when idle; |clearPending| first deletes what waits there. An
  // empty name runs the task unqueued.
  void runTaskInQueue(ZuvAsyncTask* task, const QString& queueName, bool clearPending);
  // Deletes what waits in the queue; the running task is untouched.
  void clearQueuePendingTask(const QString& queueName);
  void stop();

  bool isStopped() const { return stopped_; }
  // Whether |task| is the running task of some queue.
  bool isQueueTask(ZuvAsyncTask* task) const;
  // Whether |id| still names a started task.
  bool hasTaskInfo(TASKID id) const;
  // Tasks waiting in |queueName|, 0 for an unknown queue.
  int pendingCount(const QString& queueName) const;

 signals:
  void taskFinished(zuv::ZuvAsyncTaskManager::TASKID id);

 private slots:
  void onTaskFinished();

 private:
  void startQueue(const QString& queueName);
  bool handleQueueTaskFinished(ZuvAsyncTask* task);

  QThreadPool* pool_ = nullptr;
  TASKID next_id_ = 0;
  std::map<TASKID, ZuvAsyncTask*> tasks_by_id_;
  std::map<ZuvAsyncTask*, TASKID> ids_by_task_;
  bool stopped_ = false;
  std::map<QString, AsyncTaskQueueInfo> queues_;
  std::map<ZuvAsyncTask*, QString> queue_of_running_task_;
};

}  // namespace zuv

#endif  // UI_BASE_ASYNC_TASKS_ZUV_ASYNC_TASK_MANAGER_H_
