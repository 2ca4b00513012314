// The two picture tasks of the task runner (ZuvAsyncTaskManager).
//
// ZuvAsyncLoadPicTask reads a picture file on the worker: with a requested
// size other than 0 by 0 through an image reader that decides the format by
// content and scales while decoding (-1 by -1 keeps the picture's own
// size); with 0 by 0 straight from the file. The callback gets the picture
// (null when reading failed, which is logged) and the path.
//
// ZuvAsyncScalePicTask scales a picture already in memory. The source is
// shared and must not change while the task runs.
//
//   manager->runTask(new zuv::ZuvAsyncLoadPicTask(path, QSize(-1, -1),
//       [](std::unique_ptr<QPixmap> pic, const QString& path) { ... }));
//
// Callbacks run on the UI thread; a task without callback does its work
// and drops the result.

#ifndef UI_BASE_ASYNC_TASKS_ZUV_ASYNC_PIC_TASKS_H_
#define UI_BASE_ASYNC_TASKS_ZUV_ASYNC_PIC_TASKS_H_

#include <functional>
#include <memory>

#include <QPixmap>
#include <QSize>
#include <QString>

#include "ui/base/async_tasks/zuv_async_task.h"

namespace zuv {

class ZuvAsyncLoadPicTask : public ZuvAsyncTask {
  Q_OBJECT

 public:
  using Callback = std::function<void(std::unique_ptr<QPixmap>, const QString&)>;

  ZuvAsyncLoadPicTask(const QString& path, const QSize& size, Callback callback);
  ~ZuvAsyncLoadPicTask() override;

 protected:
  void doTask() override;
  void doFinished() override;

 private:
  QString path_;
  QSize size_;
  std::unique_ptr<QPixmap> result_;
  Callback callback_;
};

class ZuvAsyncScalePicTask : public ZuvAsyncTask {
  Q_OBJECT

 public:
  using Callback = std::function<void(std::unique_ptr<QPixmap>)>;

  ZuvAsyncScalePicTask(std::shared_ptr<QPixmap> source, const QSize& size,
                       Qt::AspectRatioMode aspectMode, Qt::TransformationMode transformMode,
                       Callback callback);
  ~ZuvAsyncScalePicTask() override;

 protected:
  void doTask() override;
  void doFinished() override;

 private:
  std::shared_ptr<QPixmap> source_;
  QSize size_;
  Qt::AspectRatioMode aspect_mode_;
  Qt::TransformationMode transform_mode_;
  Callback callback_;
  std::unique_ptr<QPixmap> result_;
};

}  // namespace zuv

#endif  // UI_BASE_ASYNC_TASKS_ZUV_ASYNC_PIC_TASKS_H_
