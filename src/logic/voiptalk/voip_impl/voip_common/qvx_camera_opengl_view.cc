#include "logic/voiptalk/voip_impl/voip_common/qvx_camera_opengl_view.h"

#include <string.h>

#include <QMetaObject>
#include <QPainter>

namespace imeeting {

QvxCameraOpenGLView::QvxCameraOpenGLView(QWidget* parent) : QOpenGLWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QvxCameraOpenGLView::~QvxCameraOpenGLView() = default;

void QvxCameraOpenGLView::setInputFramebuffer(std::shared_ptr<QvxGPUFramebuffer> framebuffer) {
  input_ = std::move(framebuffer);
}

void QvxCameraOpenGLView::newFrameReadyAtTime(int64_t time_us, QSize size) {
  if (!input_)
    return;
  const std::vector<uint8_t> rgba = input_->ReadRgba();
  const QSize real = input_->size();
  if (rgba.empty())
    return;
  // Framebuffer rows come out in the frame's own order: top row first.
  QImage image(real, QImage::Format_RGBA8888);
  for (int row = 0; row < real.height(); ++row)
    memcpy(image.scanLine(row), rgba.data() + static_cast<size_t>(row) * real.width() * 4, real.width() * 4);
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The GL paint engine draws 32-bit RGB best (RGBA8888 comes out with
    // red and blue swapped on some drivers).
    frame_ = image.convertToFormat(QImage::Format_RGB32);
  }
  QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

QImage QvxCameraOpenGLView::lastFrame() const {
  std::lock_guard<std::mutex> hold(lock_);
  return frame_;
}

void QvxCameraOpenGLView::paintGL() {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const QImage frame = lastFrame();
  if (!frame.isNull())
    painter.drawImage(rect(), frame);
}

}  // namespace imeeting
