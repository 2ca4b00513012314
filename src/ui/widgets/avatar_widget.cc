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
  // Another member's picture never stays in this one's place meanwhile.
  image_ = QPixmap();
  loaded_box_ = QSize();
  scaled_down_ = false;
  if (path_.isEmpty())
    picture_.Clear();
  else
    AskForPicture();
  update();
}

QSize AvatarWidget::PictureBox() const {
  return size().expandedTo(QSize(kMinSide, kMinSide)) * devicePixelRatioF();
}

void AvatarWidget::AskForPicture() {
  // The widget stretches it over its rectangle: enough pixels each way.
  picture_.Ask(ui::PictureLoadRequest::OfFile(path_, PictureBox(), Qt::KeepAspectRatioByExpanding,
                                              ui::PictureUse::kIcon));
}

void AvatarWidget::PictureCame(const ui::PictureLoadResult& result) {
  // A refusal keeps what the widget shows: none for a new path, the
  // picture it had for a read again of its file.
  if (result.image.isNull())
    return;
  image_ = QPixmap::fromImage(result.image);
  loaded_box_ = picture_.request().box;
  scaled_down_ = image_.width() >= loaded_box_.width() || image_.height() >= loaded_box_.height();
  update();
}

void AvatarWidget::AskAgainIfDue() {
  if (path_.isEmpty() || picture_.asking())
    return;
  const QSize box = PictureBox();
  if (picture_.refusal() != ui::PictureRefusal::kNone) {
    picture_.AskAgainIfDue(box);
    return;
  }
  // The widget outgrew a picture that was read smaller than its file.
  if (scaled_down_ && (box.width() > loaded_box_.width() || box.height() > loaded_box_.height()))
    AskForPicture();
}

int AvatarWidget::heightForWidth(int width) const {
  return width;
}

void AvatarWidget::paintEvent(QPaintEvent* event) {
  BaseWidget::paintEvent(event);
  AskAgainIfDue();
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
