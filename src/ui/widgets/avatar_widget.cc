#include "ui/widgets/avatar_widget.h"

#include <QPainter>
#include <QPainterPath>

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
  // The format comes from the data, not from the name.
  image_ = QPixmap();
  image_.load(path);
  update();
}

int AvatarWidget::heightForWidth(int width) const {
  return width;
}

void AvatarWidget::paintEvent(QPaintEvent* event) {
  BaseWidget::paintEvent(event);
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
