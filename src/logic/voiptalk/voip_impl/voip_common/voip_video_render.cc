#include "logic/voiptalk/voip_impl/voip_common/voip_video_render.h"

#include <QEvent>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>

#include "base/logging.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_video_device.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_video_talk_manager.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_opengl_view.h"

namespace imeeting {

namespace {

void RoundCorners(QWidget* view, int radius) {
  if (!view)
    return;
  QPainterPath path;
  path.addRoundedRect(QRectF(view->rect()), radius, radius);
  view->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void Detach(QWidget* view) {
  if (!view)
    return;
  view->hide();
  view->setParent(nullptr);
}

}  // namespace

LView::LView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  setGeometry(frame);
  transformFrontImage();
}

LView::LView(QWidget* host, QWidget* preview) : QWidget(host) {
  setGeometry(host ? host->rect() : QRect());
  if (preview) {
    layer_delegate_.reset(new LayerDelegateProxy);
    HostPreview(preview);
  }
  // Flexible width and height: the view follows its host.
  if (host)
    host->installEventFilter(this);
  preview_flipped_ = false;
  show();
}

LView::~LView() {
  layer_delegate_.reset();
}

void LView::HostPreview(QWidget* preview) {
  local_layer_ = preview;
  preview->setParent(this);
  preview->setGeometry(rect());
  preview->show();
  if (default_view_)
    default_view_->raise();
}

bool LView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    if (local_layer_)
      local_layer_->setGeometry(rect());
  }
  return QWidget::eventFilter(watched, event);
}

void LView::transformFrontImage() {
  camera_front_ = true;
}

void LView::transformBackImage() {
  camera_front_ = false;
}

void LView::restartRender() {
  if (camera_front_)
    transformFrontImage();
  else
    transformBackImage();
}

void LView::changeFrame(const QRect& frame) {
  setGeometry(frame);
  if (local_layer_)
    local_layer_->setGeometry(rect());
}

void LView::changeLayer(QWidget* preview) {
  if (!preview)
    return;
  if (local_layer_ && local_layer_ != preview)
    Detach(local_layer_);
  HostPreview(preview);
}

void LView::changeLayer(const QRect& frame, QWidget* preview) {
  setGeometry(frame);
  changeLayer(preview);
}

void LView::switchLocalView(bool show_default) {
  if (!show_default) {
    resetSmallRect();
    return;
  }
  if (default_view_) {
    default_view_->setParent(this);
    default_view_->show();
    default_view_->raise();
  }
}

void LView::randerDefaultView(QWidget* view) {
  if (default_view_ && default_view_ != view)
    Detach(default_view_);
  default_view_ = view;
  if (view) {
    view->setParent(this);
    view->show();
  }
}

void LView::resetSmallRect() {
  if (default_view_)
    default_view_->raise();
  const QRect small(0, 0, kSmallWidth, kSmallHeight);
  if (local_layer_)
    local_layer_->setGeometry(small);
  if (default_view_)
    default_view_->setGeometry(small);
}

// static
bool LView::checkTouchPoint(const QPointF& point, const QWidget* view) {
  if (!view)
    return false;
  return point.x() >= 0 && point.x() <= view->width() && point.y() >= 0 &&
         point.y() <= view->height();
}

VOIPVideoRender::VOIPVideoRender(QWidget* host, bool use_gl, QWidget* preview) {
  if (use_gl) {
    glview_ = new QvxOpenGLView(host);
    if (host)
      glview_->setGeometry(host->rect());
    glview_->show();
    if (preview) {
      glview_->switchMirror(true);
      if (std::shared_ptr<QafVideoDevice> device =
              QafVideoTalkManager::sharedInstace()->videoDevice()) {
        device->onCameraRender(host);
      }
    }
    return;
  }
  lview_ = new LView(host, preview);
  lview_->setMirrored(true);
}

VOIPVideoRender::~VOIPVideoRender() {
  LOG(WARNING) << "render release";
}

void VOIPVideoRender::renderImage(const uint8_t* frame,
                                  int width,
                                  int height,
                                  int scale_mode,
                                  bool rotate90) {
  if (glview_) {
    glview_->renderImage(frame, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                         scale_mode, rotate90, true);
    return;
  }
  if (!lview_)
    return;
  QPointer<LView> view = lview_;
  QTimer::singleShot(0, view, [view, frame, width, height] {
    if (view)
      view->renderImage(frame, width, height);
  });
}

void VOIPVideoRender::restartRender() {
  if (!glview_ && lview_)
    lview_->restartRender();
}

void VOIPVideoRender::stopRender() {
  if (!glview_ && lview_)
    lview_->stopRender();
}

void VOIPVideoRender::changeFrame(const QRect& frame) {
  if (!glview_ && lview_)
    lview_->changeFrame(frame);
}

void VOIPVideoRender::switchLocalView(bool show_default) {
  if (lview_)
    lview_->switchLocalView(show_default);
}

void VOIPVideoRender::randerDefaultView(QWidget* view) {
  if (lview_)
    lview_->randerDefaultView(view);
}

void VOIPVideoRender::removeRenderFromSuperView() {
  if (glview_) {
    delete glview_.data();
    return;
  }
  if (lview_)
    delete lview_.data();
}

void VOIPVideoRender::setRoundCorner(int radius) {
  RoundCorners(glview_, radius);
  RoundCorners(lview_, radius);
}

void VOIPVideoRender::disableLViewImplicitAnimations(bool disable) {
  if (lview_ && lview_->layerDelegate())
    lview_->layerDelegate()->disableImplicitAnimations = disable;
}

void VOIPVideoRender::clearLastFrame() {
  if (glview_)
    glview_->clearLastFrame();
}

}  // namespace imeeting
