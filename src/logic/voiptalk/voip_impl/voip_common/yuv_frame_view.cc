#include "logic/voiptalk/voip_impl/voip_common/yuv_frame_view.h"

#include <string.h>

#include <QPainter>

#include <algorithm>

#include "base/bind.h"
#include "base/location.h"
#include "common/lumora_thread.h"

namespace imeeting {

namespace {

size_t I420Size(int width, int height) {
  const size_t chroma = static_cast<size_t>((width + 1) / 2) * static_cast<size_t>((height + 1) / 2);
  return static_cast<size_t>(width) * static_cast<size_t>(height) + 2 * chroma;
}

uint8_t Clamp(int value) {
  return static_cast<uint8_t>(std::min(255, std::max(0, value)));
}

}  // namespace

bool YuvFrameView::FrameSlot::Store(const uint8_t* i420, int width, int height) {
  if (!i420 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    return false;
  const size_t size = I420Size(width, height);
  bool post = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    frame_.assign(i420, i420 + size);
    width_ = width;
    height_ = height;
    fresh_ = true;
    post = !repaint_posted_;
    repaint_posted_ = true;
  }
  // One hand-over on its way at a time; later frames replace the slot's.
  if (post && !LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                                      base::Bind(&YuvFrameView::TakeFrame, view_))) {
    std::lock_guard<std::mutex> hold(lock_);
    repaint_posted_ = false;
  }
  return true;
}

bool YuvFrameView::FrameSlot::Take(std::vector<uint8_t>* i420, int* width, int* height) {
  std::lock_guard<std::mutex> hold(lock_);
  repaint_posted_ = false;
  if (!fresh_)
    return false;
  fresh_ = false;
  i420->swap(frame_);
  *width = width_;
  *height = height_;
  return true;
}

YuvFrameView::YuvFrameView(QWidget* parent)
    : QWidget(parent), slot_(std::make_shared<FrameSlot>(weak_factory_.GetWeakPtr())) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

YuvFrameView::~YuvFrameView() = default;

void YuvFrameView::SetScaleMode(ScaleMode mode) {
  scale_mode_ = mode;
  update();
}

void YuvFrameView::SetMirror(bool mirror) {
  mirror_ = mirror;
  update();
}

void YuvFrameView::TakeFrame() {
  std::vector<uint8_t> frame;
  int width = 0;
  int height = 0;
  if (!slot_->Take(&frame, &width, &height))
    return;
  image_ = ToImage(frame.data(), width, height);
  ++frames_shown_;
  update();
}

QImage YuvFrameView::ToImage(const uint8_t* i420, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  const int chroma_width = (width + 1) / 2;
  const uint8_t* y_plane = i420;
  const uint8_t* u_plane = y_plane + static_cast<size_t>(width) * height;
  const uint8_t* v_plane = u_plane + static_cast<size_t>(chroma_width) * ((height + 1) / 2);
  for (int row = 0; row < height; ++row) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(row));
    const uint8_t* y_line = y_plane + static_cast<size_t>(row) * width;
    const uint8_t* u_line = u_plane + static_cast<size_t>(row / 2) * chroma_width;
    const uint8_t* v_line = v_plane + static_cast<size_t>(row / 2) * chroma_width;
    for (int col = 0; col < width; ++col) {
      const int c = 298 * (y_line[col] - 16);
      const int d = u_line[col / 2] - 128;
      const int e = v_line[col / 2] - 128;
      line[col] = qRgb(Clamp((c + 409 * e + 128) >> 8), Clamp((c - 100 * d - 208 * e + 128) >> 8),
                       Clamp((c + 516 * d + 128) >> 8));
    }
  }
  return image;
}

void YuvFrameView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (image_.isNull())
    return;
  QRectF source(image_.rect());
  QRectF target(rect());
  const double frame_ratio = static_cast<double>(image_.width()) / image_.height();
  const double view_ratio = target.height() > 0 ? target.width() / target.height() : frame_ratio;
  if (scale_mode_ == kScaleModeFit) {
    QSizeF size = frame_ratio > view_ratio ? QSizeF(target.width(), target.width() / frame_ratio)
                                           : QSizeF(target.height() * frame_ratio, target.height());
    target = QRectF(QPointF(0, 0), size);
    target.moveCenter(QRectF(rect()).center());
  } else if (scale_mode_ == kScaleModeFill) {
    QSizeF size = frame_ratio > view_ratio
                      ? QSizeF(source.height() * view_ratio, source.height())
                      : QSizeF(source.width(), source.width() / view_ratio);
    QRectF cropped(QPointF(0, 0), size);
    cropped.moveCenter(source.center());
    source = cropped;
  }
  if (mirror_) {
    painter.translate(width(), 0);
    painter.scale(-1, 1);
    target.moveLeft(width() - target.right());
  }
  painter.drawImage(target, image_, source);
}

}  // namespace imeeting
