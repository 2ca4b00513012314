/*
 * Builds the two kinds of member tile in two layers. The Ui classes create and arrange the child
 * widgets; the zuv classes then bind an info updater to them, add a status label and translate
 * member state into an icon or a status. The form has to exist before the updater and the label
 * are set up. Event handlers mostly take an event as a cue and read the current state from the
 * member, so the first display and later updates share the same code.
 */
#include "ui/voice/voip_voice_item.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QSpacerItem>
#include <QSvgWidget>

#include "ui/base/zuv_css_class.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/ui_tool.h"
#include "ui/widgets/wlabel.h"

namespace Ui {

void VoipVoiceItem::setupUi(QWidget* tile) {
  if (tile->objectName().isEmpty())
    tile->setObjectName(QStringLiteral("VoipVoiceItem"));
  tile->resize(474, 72);
  tile->setMinimumSize(QSize(198, 66));
  tile->setMaximumSize(QSize(500, 72));

  horizontalLayout = new QHBoxLayout(tile);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(0);
  // The 8 above and below fit the avatar's limits: a tile 72 high leaves it 72 - 16 = 56, its
  // maximum, and one 66 high leaves 50, still above its minimum of 48.
  horizontalLayout->setContentsMargins(8, 8, 0, 8);

  avatar_widget = new AvatarWidget(tile);
  avatar_widget->setObjectName(QStringLiteral("avatar_widget"));
  // The fixed horizontal policy keeps the avatar from growing with the tile, so spare width goes
  // to the expanding text labels.
  QSizePolicy avatarPolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  avatar_widget->setSizePolicy(avatarPolicy);
  avatar_widget->setMinimumSize(QSize(48, 48));
  avatar_widget->setMaximumSize(QSize(56, 56));
  horizontalLayout->addWidget(avatar_widget);

  // Created without a parent because the tile already has its top-level layout; addLayout() below
  // hands over ownership. The labels get the tile as parent directly.
  verticalLayout = new QVBoxLayout();
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(3);
  // A margin of -1 means "not set", which comes to 0 in a nested layout.
  verticalLayout->setContentsMargins(10, -1, -1, 2);
  name_label = new WLabel(tile);
  name_label->setObjectName(QStringLiteral("name_label"));
  name_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  verticalLayout->addWidget(name_label);
  job_title_label = new WLabel(tile);
  job_title_label->setObjectName(QStringLiteral("job_title_label"));
  job_title_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  verticalLayout->addWidget(job_title_label);
  horizontalLayout->addLayout(verticalLayout);

  verticalLayout_2 = new QVBoxLayout();
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout_2->setContentsMargins(-1, 3, -1, -1);
  voice_icon = new QLabel(tile);
  voice_icon->setObjectName(QStringLiteral("voice_icon"));
  voice_icon->setFixedSize(QSize(8, 12));
  verticalLayout_2->addWidget(voice_icon);
  // The expanding spacer takes the height left under the icon and so holds the icon at the top of
  // its column.
  verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  horizontalLayout->addLayout(verticalLayout_2);

  retranslateUi(tile);
}

// Needs the labels to exist, so it runs at the end of setupUi(). It overwrites their texts:
// calling it on a tile already filled with member data would bring "Name" and "Title" back.
void VoipVoiceItem::retranslateUi(QWidget* tile) {
  tile->setWindowTitle(QString());
  name_label->setText(QCoreApplication::translate("VoipVoiceItem", "Name"));
  job_title_label->setText(QCoreApplication::translate("VoipVoiceItem", "Title"));
  voice_icon->setText(QString());
}

void VoipUnderMemberItem::setupUi(QWidget* tile) {
  if (tile->objectName().isEmpty())
    tile->setObjectName(QStringLiteral("VoipUnderMemberItem"));
  tile->resize(94, 56);
  // Equal minimum and maximum sizes pin the tile at 94 by 56, so the flow layout cannot stretch
  // it.
  tile->setMinimumSize(QSize(94, 56));
  tile->setMaximumSize(QSize(94, 56));
  tile->setFocusPolicy(Qt::NoFocus);

  horizontalLayout = new QHBoxLayout(tile);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  avatar_widget = new AvatarWidget(tile);
  avatar_widget->setObjectName(QStringLiteral("avatar_widget"));
  avatar_widget->setMinimumSize(QSize(0, 0));
  avatar_widget->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

  // This layout is installed on the avatar, not on the tile. The status icon and the name are the
  // avatar's children and are therefore painted over the picture.
  verticalLayout = new QVBoxLayout(avatar_widget);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  // Both vertical spacers expand, one above the status icon and one below, which leaves the name
  // at the foot of the avatar.
  verticalLayout->addItem(new QSpacerItem(20, 14, QSizePolicy::Minimum, QSizePolicy::Expanding));

  horizontalLayout_2 = new QHBoxLayout();
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  status_widget = new QSvgWidget(avatar_widget);
  status_widget->setObjectName(QStringLiteral("status_widget"));
  QSizePolicy statusPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  statusPolicy.setHorizontalStretch(1);
  statusPolicy.setVerticalStretch(1);
  status_widget->setSizePolicy(statusPolicy);
  // The fixed size overrides the expanding policy and the stretch set above: the icon stays 21 by
  // 21, and the equal spacers on its two sides centre it.
  status_widget->setFixedSize(QSize(21, 21));
  horizontalLayout_2->addWidget(status_widget);
  horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout->addLayout(horizontalLayout_2);
  verticalLayout->addItem(new QSpacerItem(20, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));

  name_label = new WLabel(avatar_widget);
  name_label->setObjectName(QStringLiteral("name_label"));
  QSizePolicy namePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  namePolicy.setHorizontalStretch(1);
  namePolicy.setVerticalStretch(1);
  name_label->setSizePolicy(namePolicy);
  name_label->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
  verticalLayout->addWidget(name_label);
  horizontalLayout->addWidget(avatar_widget);

  retranslateUi(tile);
}

void VoipUnderMemberItem::retranslateUi(QWidget* tile) {
  tile->setWindowTitle(QString());
  name_label->setText(QCoreApplication::translate("VoipUnderMemberItem", "Name"));
  name_label->setProperty("css-class",
                          QStringList{QCoreApplication::translate("VoipUnderMemberItem", "member-name")});
}

}  // namespace Ui

namespace zuv {

// ZuvVoipVoiceItem --------------------------------------------------------------

ZuvVoipVoiceItem::ZuvVoipVoiceItem(QWidget* parent,
                                   ZuvVoipItemStyle style,
                                   const std::shared_ptr<meeting::MeetingMember>& member)
    : ZuvVoipStyledItem(parent, style, member), updater_(member, style, true) {
  setVoiceItemCssClass(this);
  setupUi();
  // Member state is read once here because the tile may be created for a member who is already
  // speaking or already in a system call. Both calls must follow setupUi(), since they return
  // early without the form or the label.
  updateVoiceLevel();
  if (member && member->IsOnStage())
    OnSystemCall(member->IsSystemCall());
}

ZuvVoipVoiceItem::~ZuvVoipVoiceItem() = default;

void ZuvVoipVoiceItem::setupUi() {
  ui_.setupUi(this);
  // Raised only once the child widgets exist; updateVoiceLevel() does nothing before that.
  hasForm_ = true;
  updater_.setupUi(this);
  statusLabel_ = new ZuvMemberStatusLabel(this);
}

void ZuvVoipVoiceItem::updateVoiceLevel() {
  if (!hasForm_ || !ui_.voice_icon)
    return;
  const QIcon icon = uihelper::getVoiceLevelIcon(static_cast<int>(member_.voiceLevel()));
  // The pixmap is requested at the label's own fixed size, 8 by 12, so a change of that size in
  // the form carries over to the icon.
  ui_.voice_icon->setPixmap(icon.pixmap(ui_.voice_icon->size(), QIcon::Normal, QIcon::Off));
}

// The event's level is ignored: updateVoiceLevel() reads the level from member_, so the icon has
// one source whether it is drawn at creation or after an event.
void ZuvVoipVoiceItem::OnVolumeChanged(unsigned int /*level*/) {
  updateVoiceLevel();
}

// The label needs both conditions. For a member who is in a system call but off the stage, or when
// there is no member, it is set to none, which also clears an earlier status.
void ZuvVoipVoiceItem::OnSystemCall(bool inSystemCall) {
  if (!statusLabel_)
    return;
  const bool onStage = member() && member()->IsOnStage();
  statusLabel_->setStatus(inSystemCall && onStage ? kUIMemberStatusSystemCall : kUIMemberStatusNone);
}

// ZuvVoipUnderMemberItem ----------------------------------------------------------

ZuvVoipUnderMemberItem::ZuvVoipUnderMemberItem(QWidget* parent,
                                               ZuvVoipItemStyle style,
                                               const std::shared_ptr<meeting::MeetingMember>& member)
    : ZuvVoipStyledItem(parent, style, member), updater_(member, style, false) {
  setupUi();
  initCssClass();
}

ZuvVoipUnderMemberItem::~ZuvVoipUnderMemberItem() = default;

void ZuvVoipUnderMemberItem::setupUi() {
  ui_.setupUi(this);
  // A click on the name goes to the avatar under it.
  ui_.name_label->setAttribute(Qt::WA_TransparentForMouseEvents);
  updater_.setupUi(this);
  statusLabel_ = new ZuvMemberStatusLabel(this);
  // The first status is computed from the member's state, as a member may already be waiting or
  // gone when the tile is made.
  statusLabel_->setStatus(getUIMemberStatus());
}

void ZuvVoipUnderMemberItem::initCssClass() {
  setUnderMemberItemCssClass(this);
}

// The argument serves only to filter. An in-room event for a member that member_ still counts as
// gone is skipped and the label stays as it is; otherwise the status is worked out afresh from
// member_.
void ZuvVoipUnderMemberItem::OnStatusChanged(meeting::MemberStatus status) {
  if (status == meeting::MemberStatus::kInRoom && member_.isMemberLeaved())
    return;
  if (statusLabel_)
    statusLabel_->setStatus(getUIMemberStatus());
}

// The first match wins, so the order of the checks is the priority. Waiting and no answer come
// before anything else, and a system call hides a leave reason. For example, a member who is not
// waiting, not unanswered and not in a system call, but has left as busy, falls through to the
// leave reasons and gets kUIMemberStatusBusy.
UIMemberStatusType ZuvVoipUnderMemberItem::getUIMemberStatus() const {
  if (member_.isMemberWaiting())
    return kUIMemberStatusInviting;
  if (member_.isMemberNoAnswer())
    return kUIMemberStatusUnhandled;
  if (member_.isMemberInSystemCall())
    return kUIMemberStatusNone;
  if (!member_.isMemberLeaved())
    return kUIMemberStatusNone;
  return getUIMemberStatusByLeaveReason();
}

// Expects a member who has left and does not check it. The old-version check precedes the normal
// leave, so a member matching both shows kUIMemberStatusLowVersion. A reason that matches nothing
// ends as kUIMemberStatusUnhandled, the same status as no answer.
UIMemberStatusType ZuvVoipUnderMemberItem::getUIMemberStatusByLeaveReason() const {
  if (member_.isMemberLeavedForReject())
    return kUIMemberStatusNotNow;
  if (member_.isMemberLeavedForBusy())
    return kUIMemberStatusBusy;
  if (member_.isMemberOldVersion())
    return kUIMemberStatusLowVersion;
  if (member_.isMemberLeavedNormal())
    return kUIMemberStatusNone;
  return kUIMemberStatusUnhandled;
}

}  // namespace zuv
