// One unit of work for the picture task runner (ZuvAsyncTaskManager): the
// work runs on the runner's worker thread (doTask), its completion on the
// thread the task lives in, the UI thread (doFinished, then finished()).
//
//   class MyTask : public zuv::ZuvAsyncTask {
//     void doTask() override { result_ = Decode(path_); }  // worker thread
//     void doFinished() override { callback_(result_); }  // UI thread
//   };
//
// doTask must touch only the task's own fields and what was handed to it.
// The pool never deletes a task; its manager does.

#ifndef UI_BASE_ASYNC_TASKS_ZUV_ASYNC_TASK_H_
#define UI_BASE_ASYNC_TASKS_ZUV_ASYNC_TASK_H_

#include <atomic>

#include <QObject>
#include <QRunnable>

namespace zuv {

class ZuvAsyncTask : public QObject, public QRunnable {
  Q_OBJECT

 public:
  ZuvAsyncTask();
  ~ZuvAsyncTask() override;

  ZuvAsyncTask(const ZuvAsyncTask&) = delete;
  ZuvAsyncTask& operator=(const ZuvAsyncTask&) = delete;

  bool isFinished() const { return finished_; }
  bool isRunning() const { return running_; }
  // Among tasks waiting for the worker, a higher number runs earlier.
  int priority() const { return priority_; }
  void setPriority(int priority) { priority_ = priority; }

  // Worker thread: doTask(), then queues taskFinished() to the task's thread.
  void run() override;

  bool event(QEvent* event) override;

 signals:
  void finished();

 public slots:
  void taskFinished();

 protected:
  virtual void doTask();
  virtual void doFinished();

 private:
  // Written on the worker, read on the UI thread.
  std::atomic<bool> finished_{false};
  std::atomic<bool> running_{false};
  int priority_ = 0;
};

}  // namespace zuv

#endif  // UI_BASE_ASYNC_TASKS_ZUV_ASYNC_TASK_H_
