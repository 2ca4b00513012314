/*
 * Builds the popup that offers ways to bring people into a meeting, and a two-button strip that
 * opens that popup in two reduced forms. Each entry's action is wired to a slot that starts an IPC
 * or CGI request, and the answer returns later to a private handler bound through a weak pointer.
 * Adding a device is the longest path: pick over IPC, look up the picked users, build a request,
 * send it, record the success. A menu cut down to one visible entry runs that entry instead of
 * opening, and the strip's add button relies on this.
 */
#include "ui/toolbar/zuv_invite_popup_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVariant>

#include "base/bind.h"
#include "base/logging.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "model/ipc_requests.h"
#include "ui/base/toast_widget2.h"
#include "ui/main_controller/main_controller.h"
#include "ui/widgets/ui_tool.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/meeting_flows/share_meeting.h"
#include "utils/meeting_utils/json_utils.h"
#include "utils/meeting_utils/meeting_utils.h"

namespace zuv {

namespace {

constexpr char kHasMeetingDevice[] = "lumora_hasMeetingDevice";
constexpr char kShowMeetingDevice[] = "lumora_showMeetingDevice";
constexpr int kHardwareStatisticsKey = 79505801;
constexpr uint32_t kShareUrlType = 1;
constexpr char kMenuStyle[] =
    "QMenu { background-color:rgb(50,50,50);border-radius:4px; }QMenu::icon { position:absolute; "
    "left:15px; }QMenu::item { font-size: 12px; font-family: 'Microsoft YaHei'; color:white; "
    "height:28px; \t\tpadding-left:16px; padding-right:14px; padding-top:0px; padding-bottom:0px; "
    "border-radius:4px;}QMenu::item:selected { background-color: rgb(78,78,78); }";

// data.data of a main-client reply, or null when a level is missing.
const rapidjson::Value* InnerData(const std::shared_ptr<rapidjson::Document>& reply) {
  // The returned pointer points into the document that reply owns, so a caller may use it only
  // while it still holds reply. The handlers here take reply by value, which covers their whole
  // body.
  const rapidjson::Value* outer = nullptr;
  const rapidjson::Value* inner = nullptr;
  // The order matters: outer is dereferenced only after the first lookup has filled it in.
  if (!reply || !GetJsonObjectFromJsonObject(*reply, "data", &outer) ||
      !GetJsonObjectFromJsonObject(*outer, "data", &inner)) {
    return nullptr;
  }
  return inner;
}

void ShowToast(const QString& text, ToastWidget2::ICON_TYPE icon) {
  ToastWidget2::showTip(text, icon, ToastWidget2::POSITION_CENTER, false, 20, nullptr);
}

}  // namespace

ZuvInvitePopupMenu::ZuvInvitePopupMenu(const std::shared_ptr<meeting::MeetingInfo>& meeting, QWidget* parent)
    : QMenu(parent), UiMeeting(meeting) {
  setObjectName(QStringLiteral("invite_menu"));
  // The frameless window and the translucent background go together: they let the 4px corner
  // radius in the style show instead of a square window behind it.
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  addMemberAction_ = new QAction(QIcon(QStringLiteral(":/icons/invite/invite_add.svg")), tr("Add participants"), this);
  deviceAction_ = new QAction(QIcon(QStringLiteral(":/icons/invite/invite_device.svg")), tr("Add Meeting Device"), this);
  sendAction_ = new QAction(QIcon(QStringLiteral(":/icons/invite/invite_sendtochat.svg")), tr("Send to Chat"), this);
  copyAction_ = new QAction(QIcon(QStringLiteral(":/icons/invite/invite_copylink.svg")), tr("Copy invitation link"), this);
  // Hidden until a device answer says otherwise. Because it is not passed to addAction below, it
  // does not appear in actions() and cannot count as an entry in visibleActions.
  deviceAction_->setVisible(false);
  setStyleSheet(QString::fromLatin1(kMenuStyle));
  addAction(addMemberAction_);
  addAction(sendAction_);
  addAction(copyAction_);
  connect(addMemberAction_, &QAction::triggered, this, &ZuvInvitePopupMenu::doAddMember);
  connect(deviceAction_, &QAction::triggered, this, &ZuvInvitePopupMenu::doAddDevice);
  connect(sendAction_, &QAction::triggered, this, &ZuvInvitePopupMenu::doSendToChat);
  connect(copyAction_, &QAction::triggered, this, &ZuvInvitePopupMenu::doCopyInviteLink);
  // Sent once the actions exist, since setHasDevice dereferences deviceAction_. The handler reads
  // showMode_ when the answer arrives, so a hideAddAction call made right after construction still
  // decides the outcome.
  updateHasDeviceByIPC();
  adjustSize();
}

ZuvInvitePopupMenu::~ZuvInvitePopupMenu() = default;

// Reads each action's own visible flag, not whether it is on screen, so the result is valid before
// the menu has ever been shown. The order is that of the addAction calls.
std::vector<QAction*> ZuvInvitePopupMenu::visibleActions() const {
  std::vector<QAction*> visible;
  for (QAction* action : actions()) {
    if (action->isVisible())
      visible.push_back(action);
  }
  return visible;
}

// QMenu::exec is not virtual, so this overload and the next one hide it rather than override it. A
// call through a QMenu pointer skips the one-entry shortcut and opens the popup.
QAction* ZuvInvitePopupMenu::exec() {
  const std::vector<QAction*> visible = visibleActions();
  if (visible.size() == 1) {
    visible.front()->activate(QAction::Trigger);
    return visible.front();
  }
  return QMenu::exec();
}

QAction* ZuvInvitePopupMenu::exec(const QPoint& pos, QAction* at) {
  const std::vector<QAction*> visible = visibleActions();
  // Exactly one entry takes the shortcut. After hideShareAction the three entries are down to one,
  // so it is triggered here and returned as if the user had picked it. With none or several, QMenu
  // handles the call.
  if (visible.size() == 1) {
    visible.front()->activate(QAction::Trigger);
    return visible.front();
  }
  return QMenu::exec(pos, at);
}

void ZuvInvitePopupMenu::setActionsVisible(const std::vector<QAction*>& actions, bool visible) {
  for (QAction* action : actions) {
    // Null entries in the list are skipped, so callers may pass actions that do not exist.
    if (action)
      action->setVisible(visible);
  }
}

// Besides hiding the entries, this sets showMode_ to 1, which makes onHasDeviceReply treat a later
// positive device answer as no device.
void ZuvInvitePopupMenu::hideAddAction() {
  setActionsVisible({addMemberAction_, deviceAction_}, false);
  showMode_ = 1;
  adjustSize();
}

// Hides only; it does not bring back entries that hideAddAction hid. Calling both on one menu
// leaves no visible entry.
void ZuvInvitePopupMenu::hideShareAction() {
  setActionsVisible({sendAction_, copyAction_}, false);
  showMode_ = 0;
  adjustSize();
}

void ZuvInvitePopupMenu::setHasDevice(bool hasDevice) {
  hasDevice_ = hasDevice;
  deviceAction_->setVisible(hasDevice);
  // The size is brought up to date at once because the share widget uses the menu's height to
  // place it above a button.
  adjustSize();
}

void ZuvInvitePopupMenu::updateHasDeviceByIPC() {
  IPCCommands::GetInstance()->CommonIPCCommand(
      kHasMeetingDevice, IPCLoop::GetInstance()->CreateNewRequestJSONData(),
      base::Bind(&ZuvInvitePopupMenu::onHasDeviceReply, AsWeakPtr()));
}

void ZuvInvitePopupMenu::onHasDeviceReply(std::shared_ptr<rapidjson::Document> reply) {
  const rapidjson::Value* data = InnerData(reply);
  bool has = false;
  // A reply without the field leaves the current state alone. A reply of true with showMode_ 1
  // gives setHasDevice(false), so hasDevice() tells whether the device is offered by this menu,
  // not whether one exists.
  if (data && GetBoolFromJsonObject(*data, "has_meeting_device", has))
    setHasDevice(has && showMode_ == 0);
}

void ZuvInvitePopupMenu::doAddMember() {
  InviteUsers(uihelper::getTopWindow(this));
}

// The callback runs after the share call and does not depend on its outcome. It comes second
// because it may hide the widget around this menu, while the top window is looked up first.
void ZuvInvitePopupMenu::doSendToChat() {
  ShareToConversations(uihelper::getTopWindow(this), qdxMeetingId());
  if (inviteShareCallBack_)
    inviteShareCallBack_();
}

void ZuvInvitePopupMenu::doCopyInviteLink() {
  // The toast waits for the link: a failed fetch copies nothing and says so.
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service || !meeting()) {
    ShowToast(tr("Copy failed. Try again later."), ToastWidget2::ICON_ERROR_INFO);
  } else {
    meeting::cgi::pb::GetMeetingShareUrlReq request;
    request.set_meeting_id(qdxMeetingId());
    request.set_type(kShareUrlType);
    service->GetMeetingShareUrl(request, base::Bind(&ZuvInvitePopupMenu::onShareUrl, AsWeakPtr()));
  }
  // Reached from both branches and before the link has arrived: the callback reports that the
  // entry was chosen, not that a link was copied.
  if (inviteShareCallBack_)
    inviteShareCallBack_();
}

void ZuvInvitePopupMenu::onShareUrl(long long error, const std::string& text,
                                    const meeting::cgi::pb::GetMeetingShareUrlRsp& rsp) {
  if (error != 0 || rsp.share_url().empty()) {
    LOG(WARNING) << "[ZuvInvitePopupMenu] no share link, errCode:" << error << ", errMsg:" << text;
    ShowToast(tr("Copy failed. Try again later."), ToastWidget2::ICON_ERROR_INFO);
    return;
  }
  // The lambda writes to this local by reference and the check after the call reads it straight
  // away, so the lambda has to run inside the call. If it is not run, no success toast appears.
  bool copied = false;
  OnGetMeetingShareUrlResult(meetingTopic(), meetingTime(),
                             [&copied](const QString& invitation) {
                               QApplication::clipboard()->setText(invitation);
                               copied = true;
                             },
                             error, text, rsp);
  if (copied)
    ShowToast(tr("Copy successful"), ToastWidget2::ICON_COMPLETE);
}

void ZuvInvitePopupMenu::doAddDevice() {
  selectDeviceByIPC();
}

void ZuvInvitePopupMenu::selectDeviceByIPC() {
  IPCLoop* loop = IPCLoop::GetInstance();
  std::shared_ptr<lumora::json::JsonObject> data = loop->CreateNewRequestJSONData();
  // The picker opens 100 pixels right of and below the main window's corner: a window at (300,
  // 200) gives (400, 300). Without a controller or window the position stays at (100, 100).
  QPoint at(100, 100);
  if (MainController* controller = MainController::instance()) {
    if (QWidget* window = controller->mainWindow().data())
      at += window->geometry().topLeft();
  }
  data->AddMember("positionX", at.x());
  data->AddMember("positionY", at.y());
  std::shared_ptr<lumora::json::JsonArray> chosen = loop->CreateNewRequestJSONArray();
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  std::shared_ptr<meeting::MeetingInfo> info = service ? service->GetMeetingInfo() : nullptr;
  if (info) {
    for (const auto& entry : info->members) {
      const auto& member = entry.second;
      // Both conditions are needed to leave a member out. Somebody with status kLeft who was not
      // removed is still sent as already selected.
      if (!member || (member->Status() == meeting::MemberStatus::kLeft && member->IsRemoved()))
        continue;
      chosen->AddMember(std::to_string(member->Vid()));
    }
  }
  // The array is added even when there is no meeting info; it is then empty.
  data->AddMember("immutable_selected_user_ids", chosen);
  IPCCommands::GetInstance()->CommonIPCCommand(kShowMeetingDevice, data,
                                               base::Bind(&ZuvInvitePopupMenu::onDevicesPicked, AsWeakPtr()));
}

void ZuvInvitePopupMenu::onDevicesPicked(std::shared_ptr<rapidjson::Document> reply) {
  const rapidjson::Value* data = InnerData(reply);
  const rapidjson::Value* list = nullptr;
  if (!data || !GetJsonArrayFromJsonObject(*data, "device_ids_result", &list))
    return;
  std::vector<uint64_t> devices;
  for (const rapidjson::Value& element : list->GetArray()) {
    long long device = 0;
    if (!GetInt64FromJsonObject(element, "device", device)) {
      LOG(WARNING) << "[ZuvInvitePopupMenu] a picked device without its id";
      // One element without an id drops the whole pick: of three devices with the second one
      // broken, none is added.
      return;
    }
    devices.push_back(static_cast<uint64_t>(device));
  }
  meeting::MeetingService::FetchLumoraUserInfoThroIPC(
      devices, std::to_string(qdxMeetingId()),
      base::Bind(&ZuvInvitePopupMenu::onDeviceUsersInfo, AsWeakPtr()));
}

void ZuvInvitePopupMenu::onDeviceUsersInfo(const meeting::LumoraUserInfoList& users) {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  // Checked again because the lookup is asynchronous and the meeting may have ended since the
  // device was picked.
  if (!service || !meeting())
    return;
  rapidjson::Document contacts(rapidjson::kArrayType);
  auto& allocator = contacts.GetAllocator();
  for (const auto& user : users) {
    if (!user)
      continue;
    rapidjson::Value item(rapidjson::kObjectType);
    // Passing the allocator makes rapidjson copy the text into the document. The strings from
    // std::to_string are temporaries and are gone after this statement.
    item.AddMember("id", rapidjson::Value(std::to_string(user->vid).c_str(), allocator), allocator);
    item.AddMember("name", rapidjson::Value(user->name.c_str(), allocator), allocator);
    item.AddMember("corpName", rapidjson::Value(user->corp_name.c_str(), allocator), allocator);
    item.AddMember("corpId", rapidjson::Value(std::to_string(user->corp_id).c_str(), allocator), allocator);
    item.AddMember("imageUrl", rapidjson::Value(user->image_path.c_str(), allocator), allocator);
    // PushBack moves item into the array and leaves it null, which is why a new one is made on
    // each pass.
    contacts.PushBack(item, allocator);
  }
  // A default-constructed rapidjson value is JSON null, so the two last arguments below carry no
  // data.
  const rapidjson::Value none;
  std::shared_ptr<meeting::cgi::pb::VoipMeetingAddMemberReq> request =
      CreateAddMemberRequest(qdxMeetingId(), {}, contacts, none, none);
  if (!request)
    return;
  service->MeetingAddMember(*request, base::Bind(&ZuvInvitePopupMenu::onAddDeviceResult, AsWeakPtr()));
}

void ZuvInvitePopupMenu::onAddDeviceResult(long long error, const std::string& text,
                                           const meeting::cgi::pb::VoipMeetingAddMemberRsp& /*rsp*/) {
  LOG(INFO) << "[ZuvInvitePopupMenu] add device errCode:" << error << ", errMsg:" << text;
  if (error != 0)
    return;
  // The meeting may be gone by the time the result arrives; the statistic is then logged with an
  // empty id.
  const std::string id = meeting() ? std::to_string(meetingId()) : std::string();
  QdxOssUtil::LogOfflineKV(kHardwareStatisticsKey, "meeting_hardware_add", 0, id);
  LOG(INFO) << "[HbqLogReport] 79505801 meeting_hardware_add " << id;
}

// ZuvInviteShareWidget --------------------------------------------------------------

ZuvInviteShareWidget::ZuvInviteShareWidget(QWidget* parent) : BaseWidget(parent) {
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("ZuvInviteShareWidget"));
  resize(570, 45);
  // Equal minimum and maximum fix the height at 45. The top margin of 5 leaves 40 for the 36-pixel
  // buttons.
  setMinimumHeight(45);
  setMaximumHeight(45);
  layout_ = new QHBoxLayout(this);
  layout_->setObjectName(QStringLiteral("horizontalLayout"));
  layout_->setSpacing(15);
  layout_->setContentsMargins(0, 5, 0, 0);
  // This stretch and its twin after the second button share the spare width, which keeps the pair
  // centred.
  layout_->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  inviteButton_ = new QPushButton(this);
  inviteButton_->setObjectName(QStringLiteral("invite_button"));
  inviteButton_->setFixedSize(141, 36);
  inviteButton_->setCursor(Qt::PointingHandCursor);
  inviteButton_->setIcon(QIcon(QStringLiteral(":/icons/invite/invite_add_align_left.svg")));
  inviteButton_->setText(QCoreApplication::translate("ZuvInviteShareWidget", "Add Member"));
  layout_->addWidget(inviteButton_);
  shareButton_ = new QPushButton(this);
  shareButton_->setObjectName(QStringLiteral("share_button"));
  shareButton_->setFixedSize(141, 36);
  shareButton_->setCursor(Qt::PointingHandCursor);
  shareButton_->setFlat(false);
  shareButton_->setIcon(QIcon(QStringLiteral(":/icons/invite/invite_sendtochat.svg")));
  shareButton_->setText(QCoreApplication::translate("ZuvInviteShareWidget", "Share"));
  layout_->addWidget(shareButton_);
  layout_->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  for (QPushButton* button : {inviteButton_, shareButton_})
    button->setProperty("css-class", QStringList{QStringLiteral("invite_share_button")});
  // Connects signals to slots by the pattern on_<object name>_<signal>. The object names
  // invite_button and share_button must match the two slot names, or the clicks go nowhere.
  QMetaObject::connectSlotsByName(this);
}

// Call this before either button is used: a menu takes meeting_ when it is created and is not
// rebuilt afterwards. Creating the add menu here also sends its device query ahead of the first
// click.
void ZuvInviteShareWidget::setMeetingInfo(const std::shared_ptr<meeting::MeetingInfo>& meeting) {
  meeting_ = meeting;
  ensureInitAddMenu();
}

void ZuvInviteShareWidget::ensureInitAddMenu() {
  if (addMenu_)
    return;
  addMenu_ = new ZuvInvitePopupMenu(meeting_, this);
  addMenu_->hideShareAction();
}

void ZuvInviteShareWidget::on_invite_button_clicked() {
  ensureInitAddMenu();
  // Puts the menu's bottom edge 4 pixels above the button. With the button at y 7 and a menu 100
  // high, the top is 7 - 104 = -97 and the bottom 3. The point is relative to this widget, hence
  // mapToGlobal.
  const QPoint at = inviteButton_->pos() - QPoint(0, addMenu_->height() + 4);
  addMenu_->exec(mapToGlobal(at), nullptr);
}

void ZuvInviteShareWidget::on_share_button_clicked() {
  if (!shareMenu_) {
    shareMenu_ = new ZuvInvitePopupMenu(meeting_, this);
    shareMenu_->hideAddAction();
    // The callback hides the strip once an invitation entry is chosen; the QPointer turns null if
    // the strip is destroyed first.
    QPointer<ZuvInviteShareWidget> self(this);
    shareMenu_->setInviteShareCallBack([self] {
      if (self)
        self->hide();
    });
  }
  const QPoint at = shareButton_->pos() - QPoint(0, shareMenu_->height() + 4);
  shareMenu_->exec(mapToGlobal(at), nullptr);
}

}  // namespace zuv
