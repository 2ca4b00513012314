#include "ui/base/async_tasks/zuv_async_pic_tasks.h"

#include <utility>


#include "base/logging.h"
#include "ui/base/picture_reader.h"

namespace zuv {

ZuvAsyncLoadPicTask::ZuvAsyncLoadPicTask(const QString& path, const QSize& size,
                                         Callback callback)
    : path_(path), size_(size), callback_(std::move(callback)) {}

ZuvAsyncLoadPicTask::~ZuvAsyncLoadPicTask() = default;

void ZuvAsyncLoadPicTask::doTask() {
  // At the size asked for (the file's own for an invalid size or 0 x 0),
  // as a document's page (the only pictures read through this task),
  // through the bounded reader: the file may have changed since its size
  // was looked at.
  const bool own_size = size_ == QSize(0, 0);
  QString error;
  result_ = std::make_unique<QPixmap>(QPixmap::fromImage(
      ui::ReadBoundedPicture(path_, own_size ? QSize() : size_, Qt::IgnoreAspectRatio,
                              ui::PictureUse::kPage, &error)));
  if (result_->isNull() && !own_size) {
    LOG(ERROR) << "[ZuvAsyncLoadPicTask] doTask error_msg:" << error.toStdString()
               << ",file_path:" << path_.toStdString();
  }
}

void ZuvAsyncLoadPicTask::doFinished() {
  if (!result_ || result_->isNull())
    LOG(ERROR) << "[ZuvAsyncLoadPicTask]load pic faild! path: " << path_.toStdString();
  if (callback_)
    callback_(std::move(result_), path_);
}

ZuvAsyncScalePicTask::ZuvAsyncScalePicTask(std::shared_ptr<QPixmap> source, const QSize& size,
                                           Qt::AspectRatioMode aspectMode,
                                           Qt::TransformationMode transformMode,
                                           Callback callback)
    : source_(std::move(source)),
      size_(size),
      aspect_mode_(aspectMode),
      transform_mode_(transformMode),
      callback_(std::move(callback)) {}

ZuvAsyncScalePicTask::~ZuvAsyncScalePicTask() = default;

void ZuvAsyncScalePicTask::doTask() {
  result_ = std::make_unique<QPixmap>(
      source_ ? source_->scaled(size_, aspect_mode_, transform_mode_) : QPixmap());
}

void ZuvAsyncScalePicTask::doFinished() {
  if (callback_)
    callback_(std::move(result_));
}

}  // namespace zuv
