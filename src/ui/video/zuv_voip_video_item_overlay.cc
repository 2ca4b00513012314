// The tile's overlay: the microphone icon and the name line kept above the
// render view. The render view is a Qt widget here, so the overlay is two
// Qt children of the tile raised over it after each attach.

#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QString>

#include "ui/video/zuv_voip_video_item.h"

namespace zuv {

namespace {

constexpr int kOverlayLeft = 12;
// The overlay row starts this far above the tile's bottom edge: in a tile 270 high it begins at
// 244, and the icon, 21 high, ends 5 pixels above the edge.
constexpr int kOverlayBottomGap = 26;
constexpr int kIconSide = 21;
// Counted from the icon's left edge: the name starts at 12 + 23 = 35, two pixels past the icon.
constexpr int kNameOffset = 23;
constexpr int kNameFontPt = 14;
constexpr int kCorpFontPt = 12;
constexpr char kWhite[] = "#ffffff";
constexpr char kHcvGreen[] = "#2eaa49";     // (46, 170, 73)
constexpr char kOtherCorpOrange[] = "#f3801f";  // (243, 128, 31)
// The name line's shadow: white text stays readable over a bright picture.
constexpr qreal kNameShadowBlur = 2;
constexpr int kNameShadowAlpha = 255;

// Returns null for a value outside the enum, which setVolumnIconStatus takes as the sign to refuse
// it.
const char* MicIconPath(VolumnIconStatus status) {
  switch (status) {
    case kVolumnIconMuted:
      return ":/icons/mic/video/icon_off.svg";
    case kVolumnIconSilent:
      return ":/icons/mic/video/icon_none.svg";
    case kVolumnIconSpeaking:
      return ":/icons/control/green_mic.svg";
  }
  return nullptr;
}

}  // namespace

// Makes each child at most once. A later call leaves an existing child as it is, position
// included, so the position comes from the tile's height at the time the child was made.
void ZuvVoipVideoItem::initComponentMac() {
  const int anchor_x = kOverlayLeft;
  const int anchor_y = height() - kOverlayBottomGap;
  if (!mic_icon_view_) {
    mic_icon_view_ = new QLabel(this);
    mic_icon_view_->setObjectName("mic_icon_view");
    mic_icon_view_->setGeometry(anchor_x, anchor_y, kIconSide, kIconSide);
    mic_icon_view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Must follow the assignment of mic_icon_view_, as the call returns early without an icon
    // view.
    setVolumnIconStatus(kVolumnIconSilent);
    mic_icon_view_->raise();
  }
  if (!name_text_view_) {
    name_text_view_ = new ZuvNormalText(this);
    name_text_view_->setObjectName("name_text_view");
    QFont font = name_text_view_->font();
    font.setPointSize(kNameFontPt);
    name_text_view_->setFont(font);
    name_text_view_->setAttribute(Qt::WA_TranslucentBackground);
    name_text_view_->setStyleSheet("background:transparent;");
    name_text_view_->setGeometry(anchor_x + kNameOffset, anchor_y + 1, 80, kIconSide);
    auto* shadow = new QGraphicsDropShadowEffect(name_text_view_);
    shadow->setBlurRadius(kNameShadowBlur);
    shadow->setOffset(1, 1);
    shadow->setColor(QColor(0, 0, 0, kNameShadowAlpha));
    name_text_view_->setGraphicsEffect(shadow);
    const QString name = member_.memberName();
    // An empty name becomes one blank, so the first run always has some text.
    name_text_view_->setRuns({{name.isEmpty() ? QString(" ") : name, kWhite, kNameFontPt}});
    name_text_view_->adjustSize();
    connect(name_text_view_, &ZuvNormalText::leftMouseDown, this, &ZuvVoipVideoItem::onNameClick);
    name_text_view_->raise();
  }
}

void ZuvVoipVideoItem::setVolumnIconStatus(VolumnIconStatus status) {
  const char* path = MicIconPath(status);
  if (!path || !mic_icon_view_)
    return;
  // Stored only after both checks, so a refused status leaves the old value and the old picture
  // together.
  volumn_icon_status_ = status;
  mic_icon_view_->setPixmap(QIcon(path).pixmap(kIconSide, kIconSide));
}

void ZuvVoipVideoItem::setNameLabelText(QString name, QString corpName, bool isSameCorp, bool isHcvUser) {
  setNameLabelText(name, corpName, QString(), isSameCorp, isHcvUser);
}

void ZuvVoipVideoItem::setNameLabelText(QString name,
                                        QString corpName,
                                        QString jobTitle,
                                        bool isSameCorp,
                                        bool isHcvUser) {
  if (!name_text_view_)
    return;
  std::vector<ZuvNormalText::Run> line{{name, kWhite, kNameFontPt}};
  // A member of the same corporation gets no mark, whatever isHcvUser says; for the others the
  // flag picks green or orange.
  if (!isSameCorp && !corpName.isEmpty())
    line.push_back({corpName, isHcvUser ? kHcvGreen : kOtherCorpOrange, kCorpFontPt});
  if (!jobTitle.isEmpty())
    line.push_back({QString("| %1").arg(jobTitle), kWhite, kNameFontPt});
  // Sized to all of it; the tile's width then cuts it at the tail.
  name_text_view_->setRuns(std::move(line));
  name_text_view_->adjustSize();
  // Five pixels stay free at the right: a tile 480 wide with the line at 35 leaves 440. A line
  // shorter than that keeps its own width.
  const int room = width() - name_text_view_->x() - 5;
  if (room >= 0 && name_text_view_->width() > room)
    name_text_view_->resizeLine(room, kIconSide);
}

// Sets the line to exactly the room in a tile of this width, even if the text is shorter. With the
// line at 35, a width of 300 gives 260, and 30 gives -10, which becomes 0.
void ZuvVoipVideoItem::updateNameLabelWidth(float parentWidth) {
  if (!name_text_view_)
    return;
  int width = static_cast<int>(parentWidth) - name_text_view_->x() - 5;
  if (width < 0)
    width = 0;
  name_text_view_->resizeLine(width, kIconSide);
}

// The name is raised last and so ends above the icon. Either child may still be missing.
void ZuvVoipVideoItem::bringChildToFront() {
  if (mic_icon_view_)
    mic_icon_view_->raise();
  if (name_text_view_)
    name_text_view_->raise();
}

}  // namespace zuv
