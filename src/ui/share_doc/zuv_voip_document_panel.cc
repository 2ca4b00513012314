/*
 * Draws one shared page scaled to the widget, lets the user pan it or point with an arrow, and
 * shows arrows from other members. A page arrives through changePage(), from memory or by
 * asynchronous loads, and is scaled into output_, while clean_ keeps the same picture without
 * arrows. To change arrows, the code copies clean_ back over output_ and redraws those that
 * remain; paintEvent() then copies the visible part to the screen. Arrow points are held in
 * output_ pixels and travel as ten-thousandths of the page, so windows of different sizes show the
 * same spot.
 */
#include "ui/share_doc/zuv_voip_document_panel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/base/async_tasks/zuv_async_pic_tasks.h"
#include "ui/base/async_tasks/zuv_async_task_manager.h"
#include "ui/share_doc/zuv_share_pic_manager.h"

namespace zuv {

namespace {

const char kScaleQueue[] = "ZuvVoipDocumentPanel";
constexpr int kArrowMs = 1000;
// Room under the page for the tool bar row's height.
constexpr int kPageBottomMargin = 34;

// Cuts toward zero for both signs: 7.5 gives 7 and -7.5 gives -7, which keeps the arrow offsets
// below symmetric.
int Trunc(double value) {
  return static_cast<int>(value);
}

// The aspect ratio is kept, so the result can be smaller than asked on one axis: a 1000x500 page
// fitted into 800x566 becomes 800x400. Callers must read the size from the result, and get a null
// pixmap when there is nothing to scale.
QPixmap Scaled(const std::shared_ptr<QPixmap>& pic, const QSize& size,
               Qt::TransformationMode mode) {
  if (!pic || pic->isNull() || size.width() <= 0 || size.height() <= 0)
    return QPixmap();
  return pic->scaled(size, Qt::KeepAspectRatio, mode);
}

}  // namespace

// static
int ZuvVoipDocumentPanel::ToDocUnits(int value, int size) {
  if (size <= 0)
    return 0;
  // The cast comes before the division because 200 / 800 in integers would be 0; here it gives
  // 0.25 and so 2500 units. FromDocUnits() turns 2500 back into 200 on an 800 pixel side.
  return Trunc(static_cast<double>(value) / size * 10000);
}

// static
int ZuvVoipDocumentPanel::FromDocUnits(int units, int size) {
  // Units come from other members: nothing outside the page.
  return Trunc(size * (std::clamp(units, 0, 10000) / 10000.0));
}

ZuvVoipDocumentPanel::ZuvVoipDocumentPanel(ZuvSharePicManager* picManager,
                                           ZuvAsyncTaskManager* taskManager, QWidget* parent)
    : QWidget(parent),
      page_(std::make_shared<QPixmap>()),
      placeholder_(std::make_shared<QPixmap>(QStringLiteral(":icons/share_doc/icon_black.png"))),
      arrowTimer_(new QTimer(this)),
      picManager_(picManager),
      taskManager_(taskManager) {
  setObjectName(QStringLiteral("ZuvVoipDocumentPanel"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  arrowTimer_->setInterval(kArrowMs);
  arrowTimer_->setSingleShot(true);
  connect(arrowTimer_, &QTimer::timeout, this, &ZuvVoipDocumentPanel::onArrowTimeout);
  pen_.setWidth(2);
  pen_.setCapStyle(Qt::RoundCap);
  pen_.setJoinStyle(Qt::RoundJoin);
}

// The QPointer checks in the callbacks cover any load or scale result that still arrives after
// this.
ZuvVoipDocumentPanel::~ZuvVoipDocumentPanel() {
  for (auto& entry : remoteTimers_)
    entry.second->stop();
  if (taskManager_)
    taskManager_->clearQueuePendingTask(QString::fromLatin1(kScaleQueue));
}

// The margin is taken off after zooming, so it stays 34 pixels at every zoom: an 800x600 canvas
// gives 800x566 at 1.0 and 1200x866 at 1.5.
QSize ZuvVoipDocumentPanel::displaySizeFor(const QSize& canvas) const {
  return QSize(Trunc(canvas.width() * zoom_), Trunc(canvas.height() * zoom_ - kPageBottomMargin));
}

QSize ZuvVoipDocumentPanel::outputScaleSize() const {
  return displaySizeFor(size());
}

int ZuvVoipDocumentPanel::genAsyncScaleTaskId() {
  return nextScaleTaskId_++;
}

// The visible part is the smaller of picture and widget on each axis. It depends on both sizes, so
// it is worked out again when a page, the zoom or the widget size changes.
void ZuvVoipDocumentPanel::updateViewport() {
  viewW_ = std::min(output_.width(), width());
  viewH_ = std::min(output_.height(), height());
}

QRect ZuvVoipDocumentPanel::targetRect() const {
  return QRect((width() - viewW_) / 2, (height() - viewH_) / 2, viewW_, viewH_);
}

// Turns a widget position into an output_ pixel. Points beside the page are pulled to its edge:
// with a 600 wide view in an 800 wide widget the page spans x 100 to 699, so a press at 50 gives
// panX_ and one at 750 gives panX_ + 599.
QPoint ZuvVoipDocumentPanel::mapToOutput(const QPoint& canvas) const {
  if (viewW_ <= 0 || viewH_ <= 0)
    return QPoint(0, 0);
  const QRect target = targetRect();
  const int px = std::min(std::max(canvas.x(), target.left()), target.right());
  const int py = std::min(std::max(canvas.y(), target.top()), target.bottom());
  return QPoint(px + panX_ - target.left(), py + panY_ - target.top());
}

void ZuvVoipDocumentPanel::changePage(const std::shared_ptr<QPixmap>& pic, int index) {
  arrowTimer_->stop();
  // A null picture shows the placeholder, which also counts as the first picture for
  // firstPicLoaded().
  page_ = pic ? pic : placeholder_;
  output_ = Scaled(page_, outputScaleSize(), Qt::SmoothTransformation);
  updateViewport();
  clean_ = output_.copy();
  pageIndex_ = index;
  update();
  if (!firstPicShown_) {
    firstPicShown_ = true;
    emit firstPicLoaded();
  }
}

void ZuvVoipDocumentPanel::changePage(const QString& path, int index) {
  // Set before any load starts, since the callbacks compare their own index with it. An empty path
  // changes only the index and leaves the current picture up.
  pageIndex_ = index;
  if (path.isEmpty())
    return;
  // resizeEvent() prefers fullPic_ over page_, so a leftover one would bring the previous page
  // back at the next resize.
  fullPic_.reset();
  if (!picManager_)
    return;
  ZuvSharePicInfo& info = picManager_->getPicInfo(path);
  if (info.preferredPic) {
    changePage(info.preferredPic, index);
    return;
  }
  QPointer<ZuvVoipDocumentPanel> self(this);
  picManager_->asyncLoadPreferd(path, [self, index](std::shared_ptr<QPixmap> pic, const QString&) {
    if (!self)
      return;
    // Loads can finish after the user has moved on: a result for index 3 is dropped once
    // pageIndex_ is 4.
    if (index == self->pageIndex_) {
      self->changePage(pic, index);
    } else {
      LOG(WARNING) << "[ZuvVoipDocumentPanel::asyncLoadPicImpl] drop loaded pic, index: " << index
                   << " current: " << self->pageIndex_;
    }
  });
  // With equal sizes the full picture would add no detail, so the second load is skipped.
  if (info.preferredSize != info.fullSize) {
    picManager_->asyncLoadOrg(path, [self, index](std::shared_ptr<QPixmap> pic, const QString&) {
      if (!self)
        return;
      if (index == self->pageIndex_) {
        self->setPageOrgPic(pic, index);
      } else {
        LOG(WARNING) << "[ZuvVoipDocumentPanel::asyncLoadOrgPicImpl] drop loaded pic, index: "
                     << index << " current: " << self->pageIndex_;
      }
    });
  }
}

void ZuvVoipDocumentPanel::setPageOrgPic(const std::shared_ptr<QPixmap>& pic, int index) {
  if (index != pageIndex_)
    return;
  fullPic_ = pic;
  scaleOrgPic(outputScaleSize());
}

void ZuvVoipDocumentPanel::scaleOrgPic(const QSize& size) {
  if (!fullPic_ || !taskManager_ || size.width() <= 0 || size.height() <= 0)
    return;
  const int id = genAsyncScaleTaskId();
  // Only the latest request may change the screen. If two quick resizes create tasks 5 and 6, the
  // result of 5 is dropped because the newest id is already 6.
  newestScaleTaskId_ = id;
  QPointer<ZuvVoipDocumentPanel> self(this);
  auto* task = new ZuvAsyncScalePicTask(
      fullPic_, size, Qt::KeepAspectRatio, Qt::SmoothTransformation,
      [self, id](std::unique_ptr<QPixmap> result) {
        if (!self || !result)
          return;
        if (id != self->newestScaleTaskId_) {
          LOG(WARNING) << "[ZuvVoipDocumentPanel::asyncScaleOrgPicImpl] drop scale result , taskid: "
                       << id << " newest: " << self->newestScaleTaskId_;
          return;
        }
        self->output_ = *result;
        // The copy must be taken before arrows are drawn, or they would become part of the clean
        // page and could not be erased.
        self->clean_ = self->output_.copy();
        self->drawArrowsOnOutBuffer();
      });
  taskManager_->runTaskInQueue(task, QString::fromLatin1(kScaleQueue), true);
}

void ZuvVoipDocumentPanel::changePageSize(int percent) {
  zoom_ = percent / 100.0;
  if (fullPic_)
    scaleOrgPic(outputScaleSize());
  // Gives an immediate picture at the new zoom from page_; the sharper one from fullPic_, if
  // present, replaces it when its task finishes.
  output_ = Scaled(page_, outputScaleSize(), Qt::SmoothTransformation);
  clean_ = output_.copy();
  updateViewport();
  // The old offsets belong to a picture of another size, so the view goes back to the top left
  // corner.
  panX_ = 0;
  panY_ = 0;
  if (!output_.isNull()) {
    QPainter painter(&output_);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(pen_);
    painter.setBrush(Qt::NoBrush);
    drawArrow(painter);
  }
  update();
}

void ZuvVoipDocumentPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize target = displaySizeFor(event->size());
  if (fullPic_) {
    scaleOrgPic(target);
    // A fast, rougher scale fills the gap on this thread until the smooth result queued above
    // arrives.
    output_ = Scaled(fullPic_, target, Qt::FastTransformation);
  } else {
    output_ = Scaled(page_, target, Qt::SmoothTransformation);
  }
  clean_ = output_.copy();
  updateViewport();
  drawArrowsOnOutBuffer();
}

// Paints on top of what output_ holds and erases nothing, so callers first give it a fresh picture
// or a copy of clean_.
void ZuvVoipDocumentPanel::drawArrowsOnOutBuffer() {
  if (!output_.isNull()) {
    QPainter painter(&output_);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    pen_.setColor(QColor(255, 0, 0));
    painter.setPen(pen_);
    painter.setBrush(QBrush(QColor(255, 0, 0), Qt::SolidPattern));
    drawArrow(painter);
  }
  update();
}

namespace {

// Draws a head 15 pixels long and about 15 wide with its tip at p1, and a shaft that widens from a
// point at p0 to the head's base. For an arrow pointing right with p1 at (100, 50), the head's
// base corners are (85, 57) and (85, 43), and the shaft ends at (85, 51) and (85, 49).
void DrawOneArrow(QPainter& painter, const QPoint& p0, const QPoint& p1) {
  const double theta = std::atan2(p1.y() - p0.y(), p1.x() - p0.x());
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const int x1 = p1.x();
  const int y1 = p1.y();
  const QPoint head[3] = {
      p1,
      QPoint(x1 + Trunc(-15 * c - 7.5 * s), y1 + Trunc(7.5 * c - 15 * s)),
      QPoint(x1 + Trunc(7.5 * s - 15 * c), y1 - Trunc(7.5 * c + 15 * s)),
  };
  const QPoint shaft[3] = {
      p0,
      QPoint(x1 + Trunc(-15 * c - 7.5 * s) + Trunc(15 * s / 2.5),
             y1 + Trunc(7.5 * c - 15 * s) - Trunc(15 * c / 2.5)),
      QPoint(x1 + Trunc(7.5 * s - 15 * c - Trunc(15 * s / 2.5)),
             y1 + Trunc(15 * c / 2.5) - Trunc(7.5 * c + 15 * s)),
  };
  painter.drawPolygon(head, 3);
  painter.drawPolygon(shaft, 3);
}

}  // namespace

void ZuvVoipDocumentPanel::drawArrow(QPainter& painter) {
  // Equal end points mean there is no local arrow; a press and the timeout both set that state.
  if (arrowStart_ != arrowEnd_)
    DrawOneArrow(painter, arrowStart_, arrowEnd_);
  for (const auto& entry : remoteArrows_)
    DrawOneArrow(painter, entry.second.first, entry.second.second);
}

void ZuvVoipDocumentPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  painter.fillRect(rect(), QColor(37, 40, 43));
  // Source and target have the same size, so painting never stretches the page; all scaling was
  // done when output_ was made.
  if (viewW_ > 0 && viewH_ > 0 && !output_.isNull())
    painter.drawPixmap(targetRect(), output_, QRect(panX_, panY_, viewW_, viewH_));
}

void ZuvVoipDocumentPanel::setAnnotateMode(bool on) {
  annotate_ = on;
  setCursor(on ? Qt::ArrowCursor : Qt::OpenHandCursor);
}

void ZuvVoipDocumentPanel::sendDrawLine(int page, int x0, int y0, int x1, int y1, bool final) {
  if (meeting::MeetingService* service = meeting::MeetingService::GetInstance())
    service->DocShareOperatePageDrawLine(page, x0, y0, x1, y1, final);
}

void ZuvVoipDocumentPanel::sendLocalArrow(bool final) {
  const int w = output_.width();
  const int h = output_.height();
  // Nothing on screen to point at: no segment whose units would be made up.
  if (w <= 0 || h <= 0)
    return;
  // Units are relative to the whole scaled page, not the visible part, so zoom and pan do not
  // shift the spot for others. Pages are sent counting from 1, while pageIndex_ counts from 0.
  sendDrawLine(pageIndex_ + 1, ToDocUnits(arrowStart_.x(), w), ToDocUnits(arrowStart_.y(), h),
               ToDocUnits(arrowEnd_.x(), w), ToDocUnits(arrowEnd_.y(), h), final);
}

void ZuvVoipDocumentPanel::mousePressEvent(QMouseEvent* event) {
  if (annotate_) {
    if (event->button() != Qt::LeftButton)
      return;
    drawing_ = true;
    // Otherwise the timeout of the previous arrow could wipe the new one in the middle of the
    // stroke.
    arrowTimer_->stop();
    arrowStart_ = arrowEnd_ = mapToOutput(event->pos());
    return;
  }
  if (event->button() == Qt::LeftButton) {
    dragAnchor_ = event->pos();
    setCursor(Qt::ClosedHandCursor);
  }
}

void ZuvVoipDocumentPanel::mouseMoveEvent(QMouseEvent* event) {
  if (annotate_) {
    if (!drawing_)
      return;
    arrowEnd_ = mapToOutput(event->pos());
    // Starting again from the clean page removes the arrow of the previous move; without it each
    // move would leave another arrow behind.
    output_ = clean_.copy();
    sendLocalArrow(false);
    drawArrowsOnOutBuffer();
    return;
  }
  if (!(event->buttons() & Qt::LeftButton))
    return;
  // The anchor stays where the button went down, so each move event pans by a 25th of the whole
  // distance and a longer drag pans faster. At 100 pixels to the right, each event lowers panX_ by
  // 4; under 25 pixels nothing moves.
  dragDx_ = (event->pos().x() - dragAnchor_.x()) / 25;
  dragDy_ = (event->pos().y() - dragAnchor_.y()) / 25;
  panX_ -= dragDx_;
  if (panX_ < 0)
    panX_ = 0;
  else if (panX_ + viewW_ > output_.width())
    panX_ = std::max(0, output_.width() - viewW_);
  panY_ -= dragDy_;
  if (panY_ < 0)
    panY_ = 0;
  else if (panY_ + viewH_ > output_.height())
    panY_ = std::max(0, output_.height() - viewH_);
  update();
}

void ZuvVoipDocumentPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (annotate_) {
    if (event->button() != Qt::LeftButton || !drawing_)
      return;
    drawing_ = false;
    sendLocalArrow(true);
    // The finished arrow stays for kArrowMs, then onArrowTimeout() removes it.
    arrowTimer_->start();
    return;
  }
  dragDx_ = 0;
  dragDy_ = 0;
  setCursor(Qt::OpenHandCursor);
}

void ZuvVoipDocumentPanel::enterEvent(QEvent* event) {
  QWidget::enterEvent(event);
  if (!annotate_)
    setCursor(Qt::OpenHandCursor);
}

void ZuvVoipDocumentPanel::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setCursor(Qt::ArrowCursor);
}

void ZuvVoipDocumentPanel::onArrowTimeout() {
  output_ = clean_.copy();
  arrowStart_ = arrowEnd_ = QPoint(0, 0);
  drawArrowsOnOutBuffer();
}

void ZuvVoipDocumentPanel::onRemoteArrowTimeout(const std::string& drawer) {
  remoteArrows_.erase(drawer);
  output_ = clean_.copy();
  drawArrowsOnOutBuffer();
  auto it = remoteTimers_.find(drawer);
  if (it != remoteTimers_.end()) {
    // This runs inside the timer's own signal, and drawer refers to the string held by the
    // connected lambda, so deleting the timer at once would destroy both while in use.
    it->second->deleteLater();
    remoteTimers_.erase(it);
  }
}

void ZuvVoipDocumentPanel::OnDocShareOperateDrawLineOnPage(int /*page*/, int x0, int y0, int x1,
                                                           int y1, bool final,
                                                           std::string drawer) {
  // A final segment draws nothing; it starts the countdown that removes the arrow this drawer
  // already has. Without such an arrow it is ignored.
  if (final) {
    if (remoteArrows_.count(drawer) == 0)
      return;
    auto timer = remoteTimers_.find(drawer);
    if (timer != remoteTimers_.end()) {
      timer->second->stop();
      timer->second->start();
    }
    return;
  }
  if (remoteTimers_.count(drawer) == 0) {
    // Each drawer gets a timer, so one member's arrow can expire while the others stay. It is
    // created stopped.
    auto* timer = new QTimer(this);
    timer->setInterval(kArrowMs);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, drawer] { onRemoteArrowTimeout(drawer); });
    remoteTimers_[drawer] = timer;
  }
  const int w = output_.width();
  const int h = output_.height();
  remoteArrows_[drawer] = {QPoint(FromDocUnits(x0, w), FromDocUnits(y0, h)),
                           QPoint(FromDocUnits(x1, w), FromDocUnits(y1, h))};
  output_ = clean_.copy();
  drawArrowsOnOutBuffer();
}

}  // namespace zuv
