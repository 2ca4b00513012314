/*
 * Builds three fixed-size member widgets from nested Qt layouts and fills them through setters.
 * DownItem hands its image path to AvatarWidget, while VideoItem and VoiceItem go through a
 * ui::PictureSlot: setIcon() remembers the path and asks, the callback given in the constructor
 * puts a non-null image into labelImage_, and paintEvent() gives the slot a chance to ask again.
 * Until an image comes, labelImage_ keeps its placeholder, or the earlier picture of the same
 * path. The child widgets belong to the item through Qt's parent chain and are deleted with it.
 */
#include "ui/share_screen/share_screen_items.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPaintEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/wlabel.h"

namespace zuv {

// DownItem -------------------------------------------------------------------------

DownItem::DownItem(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DownItem"));
  setFixedSize(48, 48);
  setStyleSheet(QString());

  auto* horizontalLayout = new QHBoxLayout(this);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 0, 0, 0);

  widgetImg_ = new AvatarWidget(this);
  widgetImg_->setObjectName(QStringLiteral("widgetImg"));
  widgetImg_->setFixedSize(48, 48);
  horizontalLayout->addWidget(widgetImg_);

  // This layout sits on the avatar, not on the item, so the name is drawn over the avatar's lower
  // edge. The expanding spacer takes the height the label leaves, 48 - 20 = 28, which puts the
  // label at y = 28.
  auto* verticalLayout = new QVBoxLayout(widgetImg_);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  verticalLayout->addItem(new QSpacerItem(13, 13, QSizePolicy::Minimum, QSizePolicy::Expanding));

  labelName_ = new WLabel(widgetImg_);
  labelName_->setObjectName(QStringLiteral("labelName"));
  labelName_->setFixedSize(48, 20);
  labelName_->setAlignment(Qt::AlignCenter);
  verticalLayout->addWidget(labelName_);
}

void DownItem::setName(const QString& name) {
  labelName_->setText(name);
}

// Only passes the path on: unlike the other two items, this one keeps no path and no picture slot
// of its own.
void DownItem::setImage(const QString& path) {
  widgetImg_->setAvatarIconPath(path);
}

// VideoItem ------------------------------------------------------------------------

VideoItem::VideoItem(QWidget* parent)
    : QWidget(parent), icon_(this, [this](const ui::PictureLoadResult& result) {
        // A null image changes nothing, so a failed load leaves the placeholder or the same path's
        // last picture. The callback uses labelImage_, which is still null while icon_ is being
        // constructed; that holds because the first Ask() can only come after the constructor body
        // has created the label.
        if (!result.image.isNull())
          labelImage_->setPixmap(QPixmap::fromImage(result.image));
      }) {
  setObjectName(QStringLiteral("VideoItem"));
  setFixedSize(198, 112);

  auto* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(4, 4, 4, 4);
  // The margins leave 112 - 8 = 104 in height; this spacer, the picture and the next spacer ask
  // for 23 + 40 + 10 = 73, so about 31 remain for the name row.
  verticalLayout->addItem(new QSpacerItem(20, 23, QSizePolicy::Minimum, QSizePolicy::Minimum));

  auto* horizontalLayout_2 = new QHBoxLayout();
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  labelImage_ = new QLabel(this);
  labelImage_->setObjectName(QStringLiteral("labelImage"));
  labelImage_->setFixedSize(40, 40);
  labelImage_->setAlignment(Qt::AlignCenter);
  horizontalLayout_2->addWidget(labelImage_);
  horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout->addLayout(horizontalLayout_2);

  verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Minimum));

  auto* horizontalLayout = new QHBoxLayout();
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  btnMute_ = new QPushButton(this);
  btnMute_->setObjectName(QStringLiteral("btnMute"));
  btnMute_->setFixedSize(21, 21);
  horizontalLayout->addWidget(btnMute_);
  labelName_ = new WLabel(this);
  labelName_->setObjectName(QStringLiteral("labelName"));
  labelName_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  horizontalLayout->addWidget(labelName_);
  horizontalLayout->addItem(new QSpacerItem(5, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  verticalLayout->addLayout(horizontalLayout);

  showPlaceholder();
}

// A QLabel holds either text or a pixmap, so setting the text also drops the previous picture. The
// translation context is spelled out because tr() would look under "zuv::VideoItem" instead. The
// text is looked up at each call, so a later language change does not alter a placeholder already
// shown.
void VideoItem::showPlaceholder() {
  labelImage_->setText(QCoreApplication::translate("VideoItem", "Profile Photo"));
}

// The label's size in device pixels: 40 x 40 becomes 80 x 80 at a ratio of 2, and 60 x 60 at 1.5.
QSize VideoItem::iconBox() const {
  return labelImage_->size() * devicePixelRatioF();
}

void VideoItem::setIcon(const QString& path) {
  // Another path's picture never stays meanwhile; the same path's does
  // until it is read again.
  if (path != iconPath_)
    showPlaceholder();
  // Stored after the comparison above, which needs the previous path. Asking goes ahead even for
  // an unchanged path, so calling setIcon() again is how a caller has a file read anew.
  iconPath_ = path;
  icon_.Ask(ui::PictureLoadRequest::OfFile(path, iconBox(), Qt::KeepAspectRatio,
                                           ui::PictureUse::kIcon));
}

// The box is measured at every paint, so after a move to a screen with another pixel ratio the
// slot is given the new size.
void VideoItem::paintEvent(QPaintEvent* event) {
  icon_.AskAgainIfDue(iconBox());
  QWidget::paintEvent(event);
}

void VideoItem::setName(const QString& name) {
  labelName_->setText(name);
}

QString VideoItem::getName() const {
  return labelName_->text();
}

// Bypasses the picture slot: QIcon takes the path directly. The button's fixed size already
// applies before the item is shown, so the icon size is 21 x 21 at once.
void VideoItem::setStatusIcon(const QString& path) {
  btnMute_->setIcon(QIcon(path));
  btnMute_->setIconSize(btnMute_->size());
}

// VoiceItem ------------------------------------------------------------------------

VoiceItem::VoiceItem(QWidget* parent)
    : QWidget(parent), icon_(this, [this](const ui::PictureLoadResult& result) {
        if (!result.image.isNull())
          labelImage_->setPixmap(QPixmap::fromImage(result.image));
      }) {
  setObjectName(QStringLiteral("VoiceItem"));
  setFixedSize(198, 65);

  auto* horizontalLayout_3 = new QHBoxLayout(this);
  horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
  horizontalLayout_3->setSpacing(8);
  // Leaves 198 - 16 = 182 by 65 - 16 = 49, just enough height for the 48-pixel picture. After the
  // picture and the spacing of 8, the text column gets 182 - 48 - 8 = 126.
  horizontalLayout_3->setContentsMargins(8, 8, 8, 8);

  labelImage_ = new QLabel(this);
  labelImage_->setObjectName(QStringLiteral("labelImage"));
  labelImage_->setFixedSize(48, 48);
  labelImage_->setAlignment(Qt::AlignCenter);
  horizontalLayout_3->addWidget(labelImage_);

  auto* verticalLayout = new QVBoxLayout();
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);

  auto* horizontalLayout = new QHBoxLayout();
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  labelName_ = new WLabel(this);
  labelName_->setObjectName(QStringLiteral("labelName"));
  labelName_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  horizontalLayout->addWidget(labelName_);
  horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  btnMute_ = new QPushButton(this);
  btnMute_->setObjectName(QStringLiteral("btnMute"));
  btnMute_->setFixedSize(12, 16);
  horizontalLayout->addWidget(btnMute_);
  verticalLayout->addLayout(horizontalLayout);

  auto* horizontalLayout_2 = new QHBoxLayout();
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  labelJob_ = new WLabel(this);
  labelJob_->setObjectName(QStringLiteral("labelJob"));
  labelJob_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  horizontalLayout_2->addWidget(labelJob_);
  horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout->addLayout(horizontalLayout_2);

  horizontalLayout_3->addLayout(verticalLayout);
  // Connects on_btnMute_clicked() to the child whose object name is "btnMute". It has to run after
  // that button is created and named; renaming either the object or the slot breaks the connection
  // without a compile error.
  QMetaObject::connectSlotsByName(this);
}

QSize VoiceItem::iconBox() const {
  return labelImage_->size() * devicePixelRatioF();
}

// Works as in VideoItem, but the placeholder here is an empty label, and the box is 48 x 48 before
// scaling.
void VoiceItem::setIcon(const QString& path) {
  // Another path's picture never stays meanwhile; the same path's does
  // until it is read again.
  if (path != iconPath_)
    labelImage_->clear();
  iconPath_ = path;
  icon_.Ask(ui::PictureLoadRequest::OfFile(path, iconBox(), Qt::KeepAspectRatio,
                                           ui::PictureUse::kIcon));
}

void VoiceItem::paintEvent(QPaintEvent* event) {
  icon_.AskAgainIfDue(iconBox());
  QWidget::paintEvent(event);
}

void VoiceItem::setName(const QString& name) {
  labelName_->setText(name);
}

QString VoiceItem::getName() const {
  return labelName_->text();
}

void VoiceItem::setJob(const QString& job) {
  labelJob_->setText(job);
}

void VoiceItem::setStatusIcon(const QString& path) {
  btnMute_->setIcon(QIcon(path));
}

// Needs a definition even though it is empty, since the code moc generates for the declared slot
// calls it. Code that wants to react to the button can connect through muteButton().
void VoiceItem::on_btnMute_clicked() {}

}  // namespace zuv
