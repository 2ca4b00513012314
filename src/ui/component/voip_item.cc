/*
 * Keeps a member's tile in step with the member's record. Tiles and updaters register with the
 * main controller as observers of their member's vid and leave again in their destructors. An
 * updater finds the avatar, name and job title widgets of a tile by object name in setupUi, fills
 * them, and fills them again when the member's info changes. Names and titles are read from the
 * member record, while the info passed along can only supply the avatar path. The updater for the
 * top of the video has its own versions of the three fill steps.
 */
#include "ui/component/voip_item.h"

#include <string>

#include <QCursor>
#include <QLabel>

#include "base/logging.h"
#include "model/main_client_queries.h"
#include "ui/main_controller/main_controller.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/wlabel.h"

namespace zuv {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Members of another corporation, and consumer-messenger users, show their
// organisation beside the name.
bool IsExternal(const UiMember& member) {
  return member.isChirraUser() || !member.isSameCorporateUser();
}

// A plain label would take a name that looks like markup for rich text.
void SetPlainText(QLabel* label, const QString& text) {
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
}

}  // namespace

// ZuvVoipStyledItem -----------------------------------------------------------

ZuvVoipStyledItem::ZuvVoipStyledItem(QWidget* parent,
                                     ZuvVoipItemStyle style,
                                     const std::shared_ptr<meeting::MeetingMember>& member)
    : BaseWidget(parent), member_(member), style_(style) {
  // A missing record is logged and the tile is still built: it registers no observer, and its vid
  // reads as 0.
  if (!member)
    LOG(ERROR) << "[UI] a tile without a member record: it shows nothing of one";
  MainController* controller = MainController::instance();
  if (controller && member)
    controller->addMemberObserver(memberVid(), this);
  setItemStyleCssClass(this, style);
}

ZuvVoipStyledItem::~ZuvVoipStyledItem() {
  // The controller is asked for anew, since it may be gone by now; the record is tested as in the
  // constructor, so a tile that never registered is not removed.
  MainController* controller = MainController::instance();
  if (controller && member_.member())
    controller->removeMemberObserver(memberVid(), this);
  // Observers get the tile while it is being destroyed: the parts of derived classes are already
  // gone, so they may use it as a key but not as the derived type.
  NotifyObservers(&ZuvVoipItemObserver::onVoipItemDestroy, this);
}

void ZuvVoipStyledItem::onVoipItemListSizeChange(const QSize& size) {
  setFixedSize(size);
  update();
}

uint64_t ZuvVoipStyledItem::memberVid() const {
  // Without a record there is no vid to read, and 0 stands for that.
  return member_.member() ? member_.vId() : 0;
}

bool ZuvVoipStyledItem::isMySelf() const {
  return member_.member() && member_.isMySelf();
}

// ZuvVoipMemberInfoUpdater ----------------------------------------------------

ZuvVoipMemberInfoUpdater::ZuvVoipMemberInfoUpdater(const std::shared_ptr<meeting::MeetingMember>& member,
                                                   ZuvVoipItemStyle style,
                                                   bool fetchSmallAvatar)
    : QObject(nullptr), member_(member), style_(style), fetchSmallAvatar_(fetchSmallAvatar) {
  MainController* controller = MainController::instance();
  if (controller && member)
    controller->addMemberObserver(member_.vId(), this);
}

ZuvVoipMemberInfoUpdater::~ZuvVoipMemberInfoUpdater() {
  MainController* controller = MainController::instance();
  if (controller && member_.member())
    controller->removeMemberObserver(member_.vId(), this);
}

// Children that are not found are left out, and the fill steps skip them, so a tile may lack some
// of the three. Call it once per tile: each call connects the avatar's click again, and one click
// would then open the profile more than once.
void ZuvVoipMemberInfoUpdater::setupUi(QWidget* tile) {
  if (tile) {
    avatarWidget_ = tile->findChild<AvatarWidget*>(QStringLiteral("avatar_widget"));
    if (avatarWidget_)
      connect(avatarWidget_, &AvatarWidget::clicked, this, &ZuvVoipMemberInfoUpdater::onAvatarWidgetClick);
    nameLabel_ = tile->findChild<QLabel*>(QStringLiteral("name_label"));
    if (nameLabel_)
      setMemberNameCssClass(nameLabel_);
    jobTitleLabel_ = tile->findChild<QLabel*>(QStringLiteral("job_title_label"));
    if (jobTitleLabel_)
      setMemberJobTitleCssClass(jobTitleLabel_);
  }
  // The empty info has no image path, so the avatar starts with the icon from the member record.
  updateAvatarWidget(meeting::LumoraMemberInfo());
  updateNameLabel();
  updateJobTitleLabel();
}

void ZuvVoipMemberInfoUpdater::onAvatarWidgetClick() {
  if (avatarClickEnabled_ && member_.member())
    ShowUserProfileAndRefreshUser(avatarWidget_, member_.vId(), QCursor::pos());
}

void ZuvVoipMemberInfoUpdater::OnLumoraMemberInfoChanged(const meeting::LumoraMemberInfo& info) {
  LOG(WARNING) << "ZuvVoipMemberInfoUpdater::OnLumoraMemberInfoChanged vid" << info.vid;
  // Only the avatar step takes the info; the other two read the member record, so that has to be
  // up to date before this is called.
  updateAvatarWidget(info);
  updateNameLabel();
  updateJobTitleLabel();
}

void ZuvVoipMemberInfoUpdater::updateUIElements(const meeting::LumoraMemberInfo& info) {
  updateAvatarWidget(info);
  updateNameLabel();
  updateJobTitleLabel();
}

void ZuvVoipMemberInfoUpdater::updateNameLabel() {
  if (!member_.member() || !nameLabel_)
    return;
  auto* label = qobject_cast<WLabel*>(nameLabel_);
  if (!label) {
    SetPlainText(nameLabel_, member_.memberName());
    return;
  }
  // Only a WLabel can show the organisation in a style of its own. An external member gets the
  // name and the crop name, others the name alone; a plain QLabel shows just the name for
  // everyone.
  if (IsExternal(member_))
    label->setMutiStyleText(member_.displayStyle(), member_.memberName(), member_.displayCropName());
  else
    label->setText(member_.memberName());
}

void ZuvVoipMemberInfoUpdater::updateJobTitleLabel() {
  if (!member_.member() || !jobTitleLabel_)
    return;
  const QString title = member_.memberJobTitle();
  jobTitleLabel_->setVisible(!title.isEmpty());
  if (auto* label = qobject_cast<WLabel*>(jobTitleLabel_))
    label->setText(title);
  else
    SetPlainText(jobTitleLabel_, title);
}

void ZuvVoipMemberInfoUpdater::updateAvatarWidget(const meeting::LumoraMemberInfo& info) {
  if (!member_.member() || !avatarWidget_)
    return;
  // The path in the info wins over the record's icon. It is set at once, so there is something to
  // see while a small avatar is being fetched.
  const QString path = info.image_path.empty() ? member_.memberIcon() : FromUtf8(info.image_path);
  avatarWidget_->setAvatarIconPath(path);
  if (style_ != kParticipantsStyle || !fetchSmallAvatar_)
    return;
  // The fetch is made only when neither the info nor the member record has a small picture. If the
  // record has one and the info does not, the request is still skipped.
  if (!info.small_image_path.empty() || !member_.member()->LumoraMemberInfo().small_image_path.empty())
    return;
  // The reply may come after the updater is gone, so the callback holds a weak pointer and tests
  // it first. An empty reply leaves the picture set above in place.
  base::WeakPtr<ZuvVoipMemberInfoUpdater> weak = AsWeakPtr();
  GetUserSmallAvatarPathByIPC(member_.vId(), [weak](const std::string& small) {
    if (!weak || small.empty() || !weak->avatarWidget_)
      return;
    weak->avatarWidget_->setAvatarIconPath(FromUtf8(small));
  });
}

// ZuvVoipVideoTopMemberInfoUpdater --------------------------------------------

void ZuvVoipVideoTopMemberInfoUpdater::updateNameLabel() {
  if (!member_.member())
    return;
  // Emitted before the label is looked at, so listeners get the names even when the tile has no
  // name label.
  emit needUpdateNameLabel(member_.memberName(), member_.displayCropName(), member_.isSameCorporateUser(),
                           member_.isChirraUser());
  if (!nameLabel_)
    return;
  // The label's type decides the call: a multi-style label takes the name and the crop name as two
  // separately styled pieces, a WLabel goes through the base class, and other labels get plain
  // text.
  if (auto* multi = qobject_cast<MutiStyleWLabel*>(nameLabel_)) {
    if (IsExternal(member_))
      multi->setText(member_.displayStyle(), QStringList{member_.memberName(), member_.displayCropName()});
    else
      multi->setText(member_.memberName());
    return;
  }
  if (qobject_cast<WLabel*>(nameLabel_)) {
    ZuvVoipMemberInfoUpdater::updateNameLabel();
    return;
  }
  SetPlainText(nameLabel_, member_.memberName());
}

void ZuvVoipVideoTopMemberInfoUpdater::updateJobTitleLabel() {
  if (!member_.member() || !jobTitleLabel_)
    return;
  const QString title = member_.memberJobTitle();
  // An empty title leaves here, so the bar added below never stands alone. A title "Engineer"
  // becomes "| Engineer", set off from what stands before it.
  if (title.isEmpty()) {
    jobTitleLabel_->hide();
    return;
  }
  const QString text = QStringLiteral("| ") + title;
  if (auto* multi = qobject_cast<MutiStyleWLabel*>(jobTitleLabel_))
    multi->setText(text);
  else if (auto* label = qobject_cast<WLabel*>(jobTitleLabel_))
    label->setText(text);  // QLabel::setText would be undone at its next resize
  else
    SetPlainText(jobTitleLabel_, text);
}

void ZuvVoipVideoTopMemberInfoUpdater::updateAvatarWidget(const meeting::LumoraMemberInfo& info) {
  if (!member_.member() || !avatarWidget_)
    return;
  // Unlike the base class, this version asks for no small avatar, whatever the style.
  avatarWidget_->setAvatarIconPath(info.image_path.empty() ? member_.memberIcon() : FromUtf8(info.image_path));
}

}  // namespace zuv
