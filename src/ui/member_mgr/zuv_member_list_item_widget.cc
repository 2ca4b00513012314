/*
 * Builds the four kinds of row in the member list: a header and a member row for those in the
 * meeting, and the same pair for those outside it. The constructors lay out the children by hand
 * and keep them in a Form; rows with buttons name them so that Qt can connect the clicks by name.
 * A member row observes its vid through MainController from construction to destruction. New data
 * reaches it by refresh, which accepts items of the same vid, or by a member information event;
 * avatar paths arrive through a callback guarded by a weak pointer.
 */
#include "ui/member_mgr/zuv_member_list_item_widget.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "model/current_login.h"
#include "model/main_client_queries.h"
#include "ui/base/toast_widget2.h"
#include "ui/main_controller/main_controller.h"
#include "ui/member_mgr/zuv_member_item_apply_menu.h"
#include "ui/member_mgr/member_control_codes.h"
#include "ui/member_mgr/zuv_member_list_item_menu.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/wlabel.h"
#include "utils/meeting_utils/meeting_utils.h"

namespace zuv {

namespace {

using namespace member_control;

using MemberPtr = std::shared_ptr<meeting::MeetingMember>;

constexpr int kRowHeight = 48;
constexpr int kUnjoinHeaderHeight = 44;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Looks the text up under the given context, such as "JoinedMemberItem", while tr() uses the
// class's own name. Moving a string from one to the other changes which translation it finds.
QString FormText(const char* context, const char* text) {
  return QCoreApplication::translate(context, text);
}

// The thin line under a row's content.
QFrame* MakeLine(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("line"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setStyleSheet(QStringLiteral("border-top: 1px solid #444444;"));
  return line;
}

// One above and one below a group of labels share the spare height equally and keep the group
// centred, also when the job title is hidden. The layout takes ownership.
QSpacerItem* VerticalSpacer() {
  return new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// The name becomes the object name, by which connectSlotsByName finds the click slot:
// "invite_button" leads to on_invite_button_clicked.
QPushButton* BorderedButton(QWidget* parent, const char* name, const char* context) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  QFont font = button->font();
  font.setPointSize(8);
  button->setFont(font);
  button->setCursor(Qt::PointingHandCursor);
  button->setProperty("css-class", QStringList{FormText(context, "bordered-button")});
  return button;
}

// Sets a non-empty answered path on |avatar|.
void SetAnsweredAvatar(AvatarWidget* avatar, const std::string& path) {
  // An empty answer leaves the present picture in place.
  if (avatar && !path.empty())
    avatar->setAvatarIconPath(FromUtf8(path));
}

// The avatar of a row from |info|, the member's own record, or the main
// client; |ask| asks the main client.
void FillAvatar(AvatarWidget* avatar,
                const UiMember& member,
                const meeting::LumoraMemberInfo& info,
                const std::function<void()>& ask) {
  // For example, with an empty path in info but one in the member's record, memberSmallIcon()
  // supplies the picture and the main client is left alone. It is asked when both paths are empty,
  // and until it answers memberSmallIcon() is what shows.
  avatar->setAvatarIconPath(info.small_image_path.empty() ? member.memberSmallIcon()
                                                          : FromUtf8(info.small_image_path));
  if (info.small_image_path.empty() && member.member()->LumoraMemberInfo().small_image_path.empty())
    ask();
}

bool FromOutside(const UiMember& member) {
  return member.isChirraUser() || !member.isSameCorporateUser();
}

}  // namespace

// ---------------------------------------------------------------------------
// ZuvMemberListItemWidget

ZuvMemberListItemWidget::ZuvMemberListItemWidget(QWidget* parent) : BaseWidget(parent) {}

void ZuvMemberListItemWidget::refresh(const ZuvMemberListItem& /*item*/) {}

void ZuvMemberListItemWidget::markAsListRow() {
  setProperty("separator", tr("member_list_seperator"));
}

// ---------------------------------------------------------------------------
// ZuvJoinedSectionItem

struct ZuvJoinedSectionItem::Form {
  // A plain pointer: the label belongs to its parent widget, and the Form frees nothing but
  // itself. The same holds for the other Forms below.
  QLabel* section_label = nullptr;
};

ZuvJoinedSectionItem::ZuvJoinedSectionItem(QWidget* parent)
    : ZuvMemberListItemWidget(parent), form_(std::make_unique<Form>()) {
  setObjectName(QStringLiteral("JoinedSectionItem"));
  resize(443, 56);
  setWindowTitle(QStringLiteral("VoipJoinedTagItem"));
  markAsListRow();
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 14, 0);
  auto* row = new QHBoxLayout();
  row->setSpacing(6);
  auto* dot = new QWidget(this);
  dot->setObjectName(QStringLiteral("widget"));
  dot->setFixedSize(8, 8);
  dot->setAutoFillBackground(false);
  dot->setAttribute(Qt::WA_StyledBackground);
  // The radius is half of the 8 pixel side, which turns the square into a round dot.
  dot->setStyleSheet(QStringLiteral("border: 0px;\nborder-radius: 4px;\nbackground-color: rgb(0, 170, 0);\n"));
  form_->section_label = new QLabel(this);
  form_->section_label->setObjectName(QStringLiteral("section_label"));
  QFont font = form_->section_label->font();
  font.setFamily(QStringLiteral("宋体"));
  form_->section_label->setFont(font);
  form_->section_label->setTextFormat(Qt::PlainText);
  form_->section_label->setText(FormText("JoinedSectionItem", "Members in meeting"));
  row->addWidget(dot);
  row->addWidget(form_->section_label);
  outer->addLayout(row);
  outer->addWidget(MakeLine(this));
}

// Defined here because unique_ptr needs the complete Form to delete it.
ZuvJoinedSectionItem::~ZuvJoinedSectionItem() = default;

void ZuvJoinedSectionItem::setCount(int count) {
  form_->section_label->setText(tr("Members in meeting · %1").arg(count));
}

// ---------------------------------------------------------------------------
// ZuvJoinedMemberItem

namespace {
// The approval menu, made once per row and given the row's request.
QMenu* MakeApplyMenu(QMenu* previous,
                     QWidget* row,
                     const std::shared_ptr<meeting::MeetingMember>& member,
                     const std::shared_ptr<meeting::cgi::pb::PVControlApplyMsg>& request) {
  // The cast gives null for a missing menu and for one of another class, and then a new menu is
  // made with the row as parent. A reused menu is not given the member again, just the new
  // request.
  auto* menu = qobject_cast<ZuvMemberItemApplyMenu*>(previous);
  if (!menu)
    menu = new ZuvMemberItemApplyMenu(row, member);
  menu->setApplyMsg(request);
  return menu;
}

// Shared by the joined rows and created at first use, so a maker set before a row exists is kept.
ZuvJoinedMemberItem::ApplyMenuMaker& ApplyMenuMakerSlot() {
  static ZuvJoinedMemberItem::ApplyMenuMaker maker = &MakeApplyMenu;
  return maker;
}
}  // namespace

struct ZuvJoinedMemberItem::Form {
  AvatarWidget* avatar_widget = nullptr;
  MutiStyleWLabel* name_label = nullptr;
  QLabel* mic_icon = nullptr;
  QLabel* camera_icon = nullptr;
  WLabel* job_title_label = nullptr;
  QPushButton* apply_button = nullptr;
  QPushButton* more_button = nullptr;
};

// static
void ZuvJoinedMemberItem::setApplyMenuMaker(ApplyMenuMaker maker) {
  // An empty maker brings the default back, so the slot cannot be emptied through here.
  ApplyMenuMakerSlot() = maker ? std::move(maker) : ApplyMenuMaker(&MakeApplyMenu);
}

// The member must not be null: its vid is read here and its record by initControls. The label
// texts set below are placeholders, and initControls at the end replaces them with the member's
// data.
ZuvJoinedMemberItem::ZuvJoinedMemberItem(QWidget* parent, const MemberPtr& member)
    : ZuvMemberListItemWidget(parent), uiMember_(member), form_(std::make_unique<Form>()) {
  if (MainController* controller = MainController::instance()) {
    // The meeting registration covers changes of requests to speak, the member one covers
    // information about this vid. Both have to be taken back in the destructor, or the controller
    // would be left with a pointer to a deleted row.
    controller->addMeetingObserver(this);
    controller->addMemberObserver(member->Vid(), this);
  }
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("JoinedMemberItem"));
  resize(504, kRowHeight);
  setFixedHeight(kRowHeight);
  markAsListRow();

  auto* outer = new QVBoxLayout(this);
  outer->setObjectName(QStringLiteral("verticalLayout_2"));
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 14, 0);
  auto* row = new QHBoxLayout();
  row->setObjectName(QStringLiteral("horizontalLayout"));
  row->setSpacing(8);
  form_->avatar_widget = new AvatarWidget(this);
  form_->avatar_widget->setObjectName(QStringLiteral("avatar_widget"));
  form_->avatar_widget->setFixedSize(28, 28);
  row->addWidget(form_->avatar_widget);

  auto* labels = new QVBoxLayout();
  labels->setObjectName(QStringLiteral("verticalLayout"));
  labels->setSpacing(0);
  labels->addItem(VerticalSpacer());
  auto* nameRow = new QHBoxLayout();
  nameRow->setObjectName(QStringLiteral("horizontalLayout_3"));
  form_->name_label = new MutiStyleWLabel(this);
  form_->name_label->setObjectName(QStringLiteral("name_label"));
  form_->name_label->setMargin(0);
  form_->name_label->setIndent(-1);
  form_->name_label->setText(FormText("JoinedMemberItem", "Name"));
  form_->mic_icon = new QLabel(this);
  form_->mic_icon->setObjectName(QStringLiteral("mic_icon"));
  form_->camera_icon = new QLabel(this);
  form_->camera_icon->setObjectName(QStringLiteral("camera_icon"));
  nameRow->addWidget(form_->name_label);
  nameRow->addWidget(form_->mic_icon);
  nameRow->addWidget(form_->camera_icon);
  nameRow->setAlignment(Qt::AlignLeft);
  labels->addLayout(nameRow);
  form_->job_title_label = new WLabel(this);
  form_->job_title_label->setObjectName(QStringLiteral("job_title_label"));
  form_->job_title_label->setText(FormText("JoinedMemberItem", "job_title_label"));
  labels->addWidget(form_->job_title_label);
  labels->addItem(VerticalSpacer());
  row->addLayout(labels, 1);

  auto* buttons = new QHBoxLayout();
  buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
  buttons->setSpacing(10);
  form_->apply_button = new QPushButton(this);
  form_->apply_button->setObjectName(QStringLiteral("apply_button"));
  form_->apply_button->setMinimumSize(12, 16);
  form_->apply_button->setMaximumSize(16, 16);
  form_->apply_button->setCursor(Qt::PointingHandCursor);
  form_->apply_button->setFlat(true);
  form_->more_button = new QPushButton(this);
  form_->more_button->setObjectName(QStringLiteral("more_button"));
  form_->more_button->setFixedSize(20, 20);
  form_->more_button->setIconSize(QSize(20, 20));
  form_->more_button->setCursor(Qt::PointingHandCursor);
  form_->more_button->setFlat(true);
  buttons->addWidget(form_->apply_button);
  buttons->addWidget(form_->more_button);
  row->addLayout(buttons);
  outer->addLayout(row);
  outer->addWidget(MakeLine(this));
  // Runs after the children exist and have their names, since it searches for them now. Renaming
  // apply_button, more_button or avatar_widget would cut the link to its slot without a compile
  // error.
  QMetaObject::connectSlotsByName(this);

  initControls(true);
}

ZuvJoinedMemberItem::~ZuvJoinedMemberItem() {
  // The controller may already be gone. The vid is the one registered in the constructor, which
  // holds because refresh turns away items of another vid.
  if (MainController* controller = MainController::instance()) {
    controller->removeMeetingObserver(this);
    controller->removeMemberObserver(vid(), this);
  }
}

uint64_t ZuvJoinedMemberItem::vid() const {
  return uiMember_.vId();
}

// The avatar and job title are filled the first time and afterwards by information events, so a
// list refresh does not ask the main client again. Icons and buttons are set on each call.
void ZuvJoinedMemberItem::initControls(bool first) {
  if (first)
    refreshQdxMemberInfo(uiMember_.member()->LumoraMemberInfo());
  form_->mic_icon->setVisible(!uiMember_.isAudioMute());
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  std::shared_ptr<meeting::MeetingInfo> info = service ? service->GetMeetingInfo() : nullptr;
  // Without a meeting info the camera icon and the more button are both hidden. In a meeting of
  // type 0 the camera icon stays hidden even if the member reports video.
  form_->camera_icon->setVisible(info && info->meeting_type != 0 && uiMember_.isVideoOpen());
  // The menu holds host actions, so its button shows when the logged-in user is the presenter,
  // whoever the row is about.
  form_->more_button->setVisible(info && info->conference.presenter_vid() == login::GetCurrentLoginVid());
  updateApplyButton();
}

void ZuvJoinedMemberItem::updateNameLabel() {
  const QString host = uiMember_.isHost() ? tr("(Host)") : QString();
  if (FromOutside(uiMember_)) {
    // The host mark is the third value of the list, so the "%3" added to the style places it at
    // the end; for others it is empty. A colleague's name is joined directly: "Anna" becomes
    // "Anna(Host)".
    form_->name_label->setText(uiMember_.displayStyle() + QStringLiteral("%3"),
                               {uiMember_.memberName(), uiMember_.displayCropName(), host});
  } else {
    form_->name_label->setText(uiMember_.memberName() + host);
  }
}

void ZuvJoinedMemberItem::refreshQdxMemberInfo(const meeting::LumoraMemberInfo& info) {
  base::WeakPtr<ZuvJoinedMemberItem> self = AsWeakPtr();
  // Copied so that the callbacks below need nothing from the row itself. If the row has been
  // deleted before the answer comes, the weak pointer is null and the path is dropped.
  const uint64_t memberVid = vid();
  FillAvatar(form_->avatar_widget, uiMember_, info, [self, memberVid] {
    GetUserSmallAvatarPathByIPC(memberVid, [self](const std::string& path) {
      if (self)
        self->onSmallAvatar(path);
    });
  });
  updateNameLabel();
  const QString job = FromUtf8(info.job);
  form_->job_title_label->setText(job);
  form_->job_title_label->setVisible(!job.isEmpty());
}

void ZuvJoinedMemberItem::onSmallAvatar(const std::string& path) {
  SetAnsweredAvatar(form_->avatar_widget, path);
}

void ZuvJoinedMemberItem::updateApplyButton() {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  // The request is kept even when the button stays hidden. The button needs control type 1 or 3
  // and one of the two low bits of the subtype: type 3 with subtype 2 shows it (2 & 3 is 2),
  // subtype 4 does not (4 & 3 is 0).
  applyMsg_ = service ? service->GetPVControlApplyMsgByApplyVid(vid()) : nullptr;
  const bool asking = applyMsg_ && (applyMsg_->control_type() == 1 || applyMsg_->control_type() == 3) &&
                      (applyMsg_->subtype() & 3) != 0;
  form_->apply_button->setVisible(asking);
}

// An item for another member is ignored, as the observer registration and the menus belong to this
// vid. The wrapper is replaced before initControls, which reads it. The name is written again
// since the host mark may have moved.
void ZuvJoinedMemberItem::refresh(const ZuvMemberListItem& item) {
  if (!item.member || item.member->Vid() != vid())
    return;
  uiMember_ = UiMember(item.member);
  initControls(false);
  updateNameLabel();
}

void ZuvJoinedMemberItem::OnLumoraMemberInfoChanged(const meeting::LumoraMemberInfo& info) {
  LOG(WARNING) << "ZuvJoinedMemberItem::OnLumoraMemberInfoChanged vid" << info.vid;
  refreshQdxMemberInfo(info);
}

void ZuvJoinedMemberItem::OnPVControlApplyMessageChange() {
  updateApplyButton();
}

// Lines the menu's right edge up with the button's, 4 pixels below it. For a button at x 400, 16
// wide, and a menu 120 wide, x is 400 + 16 - 120 = 296 in the row. The button is a direct child of
// the row, so its geometry is in the row's coordinates, as mapToGlobal expects.
QPoint ZuvJoinedMemberItem::applyMenuPosition(int menuWidth) const {
  const QRect button = form_->apply_button->geometry();
  // QRect::right() is one short of the edge's coordinate.
  return mapToGlobal(QPoint(button.x() + button.width() - menuWidth, button.y() + button.height() + 4));
}

QPoint ZuvJoinedMemberItem::moreMenuPosition() const {
  const QRect button = form_->more_button->geometry();
  return mapToGlobal(QPoint(button.x(), button.y() + button.height()));
}

void ZuvJoinedMemberItem::on_apply_button_clicked() {
  ApplyMenuMaker& maker = ApplyMenuMakerSlot();
  if (!maker) {
    LOG(WARNING) << "ZuvJoinedMemberItem no approval menu for vid" << vid();
    return;
  }
  // The previous menu is handed back so the maker can reuse it; a null result means there is
  // nothing to open.
  applyMenu_ = maker(applyMenu_, this, uiMember_.member(), applyMsg_);
  if (!applyMenu_)
    return;
  const QPoint at = form_->apply_button ? applyMenuPosition(applyMenu_->width()) : QCursor::pos();
  // exec runs a nested event loop, so refresh and observer calls can reach the row while the menu
  // is open.
  applyMenu_->exec(at);
}

// The menu is made at the first click and kept as a child of the row. updateMenu runs on every
// opening because the member may have been muted or otherwise changed since.
void ZuvJoinedMemberItem::on_more_button_clicked() {
  if (!memberMenu_)
    memberMenu_ = new ZuvMemberListItemMenu(this, uiMember_.member());
  memberMenu_->updateMenu(uiMember_.member());
  memberMenu_->exec(form_->more_button ? moreMenuPosition() : QCursor::pos());
}

void ZuvJoinedMemberItem::on_avatar_widget_clicked() {
  ShowUserProfileAndRefreshUser(this, vid(), QCursor::pos());
}

// ---------------------------------------------------------------------------
// ZuvUnjoinSectionItem

struct ZuvUnjoinSectionItem::Form {
  QLabel* section_label = nullptr;
  QPushButton* invite_all_button = nullptr;
};

ZuvUnjoinSectionItem::ZuvUnjoinSectionItem(QWidget* parent, const UiMeeting& meeting)
    : ZuvMemberListItemWidget(parent), form_(std::make_unique<Form>()), meeting_(meeting) {
  setObjectName(QStringLiteral("UnjoinSectionItem"));
  resize(401, kUnjoinHeaderHeight);
  setFixedHeight(kUnjoinHeaderHeight);
  setWindowTitle(QStringLiteral("VoipUnjoinedTagItem"));
  markAsListRow();
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 2, 14, 0);
  auto* row = new QHBoxLayout();
  row->setSpacing(6);
  row->setContentsMargins(-1, 0, -1, 0);
  auto* dot = new QWidget(this);
  dot->setObjectName(QStringLiteral("un_joined_icon"));
  dot->setFixedSize(8, 8);
  dot->setAutoFillBackground(false);
  dot->setAttribute(Qt::WA_StyledBackground);
  dot->setStyleSheet(QStringLiteral("background-color: rgb(172, 172, 172);\nborder-radius: 4px;"));
  form_->section_label = new QLabel(this);
  form_->section_label->setObjectName(QStringLiteral("section_label"));
  QFont font = form_->section_label->font();
  font.setFamily(QStringLiteral("宋体"));
  font.setPointSize(9);
  form_->section_label->setFont(font);
  form_->section_label->setTextFormat(Qt::PlainText);
  form_->section_label->setText(FormText("UnjoinSectionItem", "Not in meeting"));
  form_->invite_all_button = BorderedButton(this, "invite_all_button", "UnjoinSectionItem");
  form_->invite_all_button->setMinimumSize(52, 20);
  form_->invite_all_button->setText(FormText("UnjoinSectionItem", "Invite all"));
  row->addWidget(dot);
  row->addWidget(form_->section_label);
  row->addWidget(form_->invite_all_button);
  outer->addLayout(row);
  outer->addWidget(MakeLine(this));
  QMetaObject::connectSlotsByName(this);
  form_->invite_all_button->setVisible(meeting_.isMePresenter());
}

ZuvUnjoinSectionItem::~ZuvUnjoinSectionItem() = default;

void ZuvUnjoinSectionItem::setCount(int count) {
  form_->section_label->setText(tr("Members not in meeting · %1").arg(count));
}

// The role of presenter can change during a meeting, so the button is judged again here; the item
// is not used.
void ZuvUnjoinSectionItem::refresh(const ZuvMemberListItem& /*item*/) {
  form_->invite_all_button->setVisible(meeting_.isMePresenter());
}

// Collects everyone who is not in the room, those still waiting included, except members whose
// leave reason is a removal. InviteUsers gets them in one call, and the toast appears at most once
// for the batch.
void ZuvUnjoinSectionItem::on_invite_all_button_clicked() {
  std::vector<MemberPtr> invitees;
  bool chirra = false;
  for (const auto& entry : meeting_.meetingMembers()) {
    const MemberPtr& member = entry.second;
    if (!member || member->Status() == meeting::MemberStatus::kInRoom ||
        member->LeaveReason() == UiMember::kLeftRemoved) {
      continue;
    }
    invitees.push_back(member);
    chirra = chirra || member->IsHcv();
  }
  InviteUsers(invitees);
  if (chirra) {
    ToastWidget2::showTip(tr("Invited"), ToastWidget2::ICON_COMPLETE, ToastWidget2::POSITION_CENTER,
                          false, kToastMargin, nullptr);
  }
}

// ---------------------------------------------------------------------------
// ZuvUnJoinMemberItem

struct ZuvUnJoinMemberItem::Form {
  AvatarWidget* avatar_widget = nullptr;
  WLabel* name_label = nullptr;
  WLabel* job_title_label = nullptr;
  QLabel* status_label = nullptr;
  QPushButton* invite_button = nullptr;
};

ZuvUnJoinMemberItem::ZuvUnJoinMemberItem(QWidget* parent, const ZuvMemberListItem& item)
    : ZuvMemberListItemWidget(parent), form_(std::make_unique<Form>()), item_(item), uiMember_(item.member) {
  if (MainController* controller = MainController::instance())
    controller->addMemberObserver(vid(), this);
  setObjectName(QStringLiteral("UnjoinMemberItem"));
  resize(497, kRowHeight);
  setFixedHeight(kRowHeight);
  setWindowTitle(QString());
  markAsListRow();

  auto* outer = new QVBoxLayout(this);
  outer->setObjectName(QStringLiteral("verticalLayout_2"));
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 14, 0);
  auto* row = new QHBoxLayout();
  row->setObjectName(QStringLiteral("horizontalLayout"));
  row->setSpacing(8);
  form_->avatar_widget = new AvatarWidget(this);
  form_->avatar_widget->setObjectName(QStringLiteral("avatar_widget"));
  form_->avatar_widget->setFixedSize(28, 28);
  form_->avatar_widget->setBaseSize(60, 60);
  row->addWidget(form_->avatar_widget);
  auto* labels = new QVBoxLayout();
  labels->setObjectName(QStringLiteral("verticalLayout"));
  labels->setSpacing(0);
  labels->setContentsMargins(-1, 0, -1, -1);
  labels->addItem(VerticalSpacer());
  form_->name_label = new WLabel(this);
  form_->name_label->setObjectName(QStringLiteral("name_label"));
  form_->name_label->setText(FormText("UnjoinMemberItem", "Name"));
  form_->job_title_label = new WLabel(this);
  form_->job_title_label->setObjectName(QStringLiteral("job_title_label"));
  form_->job_title_label->setText(FormText("UnjoinMemberItem", "Title"));
  labels->addWidget(form_->name_label);
  labels->addWidget(form_->job_title_label);
  labels->addItem(VerticalSpacer());
  row->addLayout(labels, 1);
  auto* right = new QHBoxLayout();
  right->setObjectName(QStringLiteral("horizontalLayout_2"));
  right->setSpacing(0);
  form_->status_label = new QLabel(this);
  form_->status_label->setObjectName(QStringLiteral("status_label"));
  form_->status_label->setTextFormat(Qt::PlainText);
  QFont font = form_->status_label->font();
  font.setPointSize(8);
  form_->status_label->setFont(font);
  form_->status_label->setText(FormText("UnjoinMemberItem", "Inviting..."));
  form_->invite_button = BorderedButton(this, "invite_button", "UnjoinMemberItem");
  form_->invite_button->setFixedSize(52, 20);
  form_->invite_button->setFlat(false);
  form_->invite_button->setText(FormText("UnjoinMemberItem", "Invite"));
  right->addWidget(form_->status_label);
  right->addWidget(form_->invite_button);
  row->addLayout(right);
  outer->addLayout(row);
  outer->addWidget(MakeLine(this));
  QMetaObject::connectSlotsByName(this);

  // A disabled button emits no clicked signal, so the filter is the way to notice a click on it.
  form_->invite_button->installEventFilter(this);
  initWidgets(true);
}

ZuvUnJoinMemberItem::~ZuvUnJoinMemberItem() {
  if (MainController* controller = MainController::instance())
    controller->removeMemberObserver(vid(), this);
}

uint64_t ZuvUnJoinMemberItem::vid() const {
  return uiMember_.vId();
}

// static
QString ZuvUnJoinMemberItem::getInviteStatusText(ZuvMemberListInviteStatus status) {
  // An empty result means there is no status to show, and initWidgets relies on that to offer the
  // Invite button.
  switch (status) {
    case kInviteInviting:
      return tr("Inviting...");
    case kInviteUnhandled:
      return tr("Unhandled");
    case kInviteDeclined:
      return tr("Not now");
    case kInviteLowVersion:
      return tr("Low Ver.");
    case kInviteBusy:
      return tr("Busy");
    default:
      return QString();
  }
}

// One of three states results. kInviteNone hides both label and button, a status with a text such
// as kInviteBusy shows the label, and a remaining status shows the button. Label and button are
// thus not visible together.
void ZuvUnJoinMemberItem::initWidgets(bool first) {
  const int32_t status = item_.inviteStatus;
  const QString text = getInviteStatusText(static_cast<ZuvMemberListInviteStatus>(status));
  form_->status_label->setText(text);
  form_->status_label->setVisible(status != kInviteNone && !text.isEmpty());
  form_->invite_button->setVisible(status != kInviteNone && text.isEmpty());
  // The button is disabled but not hidden for this reason, so that eventFilter can explain why a
  // click does nothing.
  if (uiMember_.isChirraUser() && !uiMember_.isChirraFriend())
    form_->invite_button->setEnabled(false);
  if (first)
    refreshQdxMemberInfo(meeting::LumoraMemberInfo());
}

// Just the avatar can come from info; name and job title are read from uiMember_. That is why
// initWidgets can pass an empty info at the start.
void ZuvUnJoinMemberItem::refreshQdxMemberInfo(const meeting::LumoraMemberInfo& info) {
  base::WeakPtr<ZuvUnJoinMemberItem> self = AsWeakPtr();
  const uint64_t memberVid = vid();
  FillAvatar(form_->avatar_widget, uiMember_, info, [self, memberVid] {
    GetUserSmallAvatarPathByIPC(memberVid, [self](const std::string& path) {
      if (self)
        self->onSmallAvatar(path);
    });
  });
  if (FromOutside(uiMember_)) {
    form_->name_label->setMutiStyleText(uiMember_.displayStyle(), uiMember_.memberName(),
                                        uiMember_.displayCropName());
  } else {
    form_->name_label->setText(uiMember_.memberName());
  }
  const QString job = uiMember_.memberJobTitle();
  form_->job_title_label->setText(job);
  form_->job_title_label->setVisible(!job.isEmpty());
}

void ZuvUnJoinMemberItem::onSmallAvatar(const std::string& path) {
  SetAnsweredAvatar(form_->avatar_widget, path);
}

bool ZuvUnJoinMemberItem::eventFilter(QObject* watched, QEvent* event) {
  // The event is cast after its type is known to be a mouse release. Showing the toast does not
  // consume the event: it still goes on to the base class.
  if (watched == form_->invite_button && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !form_->invite_button->isEnabled()) {
    ToastWidget2::showTip(tr("User is not in your contacts. Unable to invite."), ToastWidget2::ICON_INFO,
                          ToastWidget2::POSITION_CENTER, false, kToastMargin, nullptr);
  }
  return ZuvMemberListItemWidget::eventFilter(watched, event);
}

// The toast does not mean the invitation was accepted or even delivered: it appears before
// InviteUsers is called. Members for whom isChirraUser is false get no toast here.
void ZuvUnJoinMemberItem::on_invite_button_clicked() {
  if (uiMember_.isChirraUser()) {
    ToastWidget2::showTip(tr("Invited"), ToastWidget2::ICON_COMPLETE, ToastWidget2::POSITION_CENTER,
                          false, kToastMargin, nullptr);
  }
  InviteUsers(std::vector<MemberPtr>{uiMember_.member()});
}

void ZuvUnJoinMemberItem::on_avatar_widget_clicked() {
  ShowUserProfileAndRefreshUser(this, vid(), QCursor::pos());
}

// item_ and uiMember_ have to be replaced before initWidgets reads them. Name, avatar and job
// title stay as they are, as those follow information events.
void ZuvUnJoinMemberItem::refresh(const ZuvMemberListItem& item) {
  if (!item.member || item.member->Vid() != vid())
    return;
  item_ = item;
  uiMember_ = UiMember(item.member);
  initWidgets(false);
}

void ZuvUnJoinMemberItem::OnLumoraMemberInfoChanged(const meeting::LumoraMemberInfo& info) {
  LOG(WARNING) << "ZuvUnJoinMemberItem::OnLumoraMemberInfoChanged vid" << info.vid;
  refreshQdxMemberInfo(info);
}

}  // namespace zuv
