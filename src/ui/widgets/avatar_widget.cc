#include "ui/widgets/avatar_widget.h"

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

void AvatarWidget::LoadPicture() {
  image_ = QPixmap();
  loaded_box_ = QSize();
  scaled_down_ = false;
  if (path_.isEmpty())
    return;
  loaded_box_ = PictureBox();
  // The widget stretches it over its rectangle: enough pixels each way.
  image_ = QPixmap::fromImage(
      ui::ReadBoundedPicture(path_, loaded_box_, Qt::KeepAspectRatioByExpanding));
  scaled_down_ = !image_.isNull() && (image_.width() >= loaded_box_.width() ||
                                      image_.height() >= loaded_box_.height());
}


int AvatarWidget::heightForWidth(int width) const {
  return width;
}

void AvatarWidget::paintEvent(QPaintEvent* event) {
  BaseWidget::paintEvent(event);
  // The widget outgrew a picture that was read smaller than its file.
  const QSize box = PictureBox();
  if (scaled_down_ && (box.width() > loaded_box_.width() || box.height() > loaded_box_.height()))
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
