#include "ui/widgets/avatar_widget.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include "ui/base/picture_reader.h"
#include "ui/widgets/ui_tool.h"

AvatarWidget::AvatarWidget(QWidget* parent) : BaseWidget(parent) {
  UiTool::addCssClass(this, QStringLiteral("avatar-widget"), false);
}

void AvatarWidget::setRoundCornerRadius(int radius) {
  if (radius == radius_)
    return;
  radius_ = radius;
  update();
}

void AvatarWidget::setAvatarIconPath(const QString& path) {
  if (path == path_)
    return;
  path_ = path;
  LoadPicture();
  update();
}

QSize AvatarWidget::PictureBox() const {
  return size().expandedTo(QSize(kMinSide, kMinSide)) * devicePixelRatioF();
}

AvatarWidget::FileStamp AvatarWidget::StampOf(const QString& path) {
  const QFileInfo info(path);
  return {info.exists(), info.size(), info.lastModified()};
}

void AvatarWidget::LoadPicture() {
  const bool same_path = path_ == loaded_path_;
  loaded_path_ = path_;
  retry_pending_ = false;
  if (path_.isEmpty()) {
    image_ = QPixmap();
    loaded_box_ = QSize();
    scaled_down_ = false;
    return;
  }
  const QSize box = PictureBox();
  // The widget stretches it over its rectangle: enough pixels each way.
  const QImage read = ui::ReadBoundedPicture(path_, box, Qt::KeepAspectRatioByExpanding,
                                             ui::PictureUse::kIcon);
  if (read.isNull()) {
    // A file removed or being rewritten: the picture it gave is kept, and
    // it is read again once the file has changed.
    if (!same_path) {
      image_ = QPixmap();
      loaded_box_ = QSize();
      scaled_down_ = false;
    }
    retry_pending_ = true;
    failed_stamp_ = StampOf(path_);
    return;
  }
  image_ = QPixmap::fromImage(read);
  loaded_box_ = box;
  scaled_down_ = image_.width() >= loaded_box_.width() || image_.height() >= loaded_box_.height();
}

bool AvatarWidget::NeedsReading() const {
  if (retry_pending_) {
    // Only a changed file can read otherwise than last time.
    return !(StampOf(path_) == failed_stamp_);
  }
  const QSize box = PictureBox();
  // The widget outgrew a picture that was read smaller than its file.
  return scaled_down_ && (box.width() > loaded_box_.width() || box.height() > loaded_box_.height());
}

int AvatarWidget::heightForWidth(int width) const {
  return width;
}

void AvatarWidget::paintEvent(QPaintEvent* event) {
  BaseWidget::paintEvent(event);
  if (NeedsReading())
    LoadPicture();
  if (image_.isNull())
    return;
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::LosslessImageRendering);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, width(), height()), radius_, radius_);
  painter.setClipPath(clip);
  painter.drawPixmap(rect(), image_);
}
