/*
 * Draws a clickable bubble above the toolbar's manage button saying who asked to speak, and opens
 * a list where those requests are agreed to or rejected. The meeting service holds the pending
 * requests; the bubble and the list read them again at every refresh. A click on the bubble
 * creates or reuses the list window, which rebuilds its rows, and a signal from the bubble
 * refreshes a list that is already open. A row sends its answer through the service and gets the
 * reply in a callback. Updating the bubble's text and showing the bubble are separate calls.
 */
#include "ui/msg_box/zuv_apply_bubble_widget.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/bind.h"
#include "base/logging.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "model/pv_control.h"
#include "ui/main_controller/main_controller.h"
#include "ui/member_mgr/zuv_apply_result.h"
#include "ui/member_mgr/zuv_member_item_apply_menu.h"
#include "ui/toolbar/zuv_toolbar_widget.h"
#include "ui/ui_member.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/floating_scroll_bar.h"
#include "ui/widgets/ui_tool.h"
#include "ui/widgets/ui_tool_mac.h"
#include "ui/widgets/wlabel.h"
#include "utils/meeting_utils/meeting_utils.h"

namespace zuv {

namespace {

using ApplyList = std::vector<std::shared_ptr<meeting::cgi::pb::PVControlApplyMsg>>;

// With no service the result is an empty list, so callers handle that case exactly like having no
// requests.
ApplyList PendingRequests() {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  return service ? service->GetPVControlApplyMsgList() : ApplyList();
}

// The applicant of |vid| in the live meeting, or null.
std::shared_ptr<meeting::MeetingMember> Applicant(uint64_t vid) {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  std::shared_ptr<meeting::MeetingInfo> info = service ? service->GetMeetingInfo() : nullptr;
  // A missing service and a missing meeting both end here.
  if (!info)
    return nullptr;
  auto found = info->members.find(vid);
  return found == info->members.end() ? nullptr : found->second;
}

// Shared by the bubble and the list rows, so both decide in the same way whether a corporation
// follows the name.
bool ShowsCorporation(const UiMember& member) {
  return member.isChirraUser() || !member.isSameCorporateUser();
}

// Only %1 is greyed; %2 keeps the label's own colour. A microphone request shows a grey "Request
// to Enable " followed by a white "Mic".
constexpr char kOperationStyle[] = "<font style='color:rgb(152,152,152);font-weight:normal'>%1</font>%2";

}  // namespace

// ZuvApplyBubbleWidget ------------------------------------------------------------

ZuvApplyBubbleWidget::ZuvApplyBubbleWidget(QWidget* parent, MainController& controller)
    : QWidget(parent), controller_(controller), pointerIcon_(QStringLiteral(":/icons/message_box/inverted_triangle.svg")) {
  setObjectName(QStringLiteral("ZuvApplyBubbleWidget"));
  setAttribute(Qt::WA_TranslucentBackground);
  // The 45 pixels are the 40 pixel body plus room for the pointer below it; paintEvent uses the
  // same numbers, so change them together.
  setFixedHeight(45);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setStyleSheet(QStringLiteral(
      "background-color:rgb(55,125,215);font-family:'Microsoft YaHei';font:14px;color:white;font-weight:bold;"));
  // Keeps the layout out of the bottom 5 pixels, so the text centres on the body and not on body
  // plus pointer.
  setContentsMargins(0, 0, 0, 5);
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(6);
  layout->setContentsMargins(12, 0, 12, 0);
  auto* hand = new QLabel(this);
  hand->setFixedSize(16, 16);
  hand->setStyleSheet(QStringLiteral("background:transparent;image:url(:/icons/message_box/hand.svg);"));
  layout->addWidget(hand);
  textLabel_ = new QLabel(this);
  textLabel_->setObjectName(QStringLiteral("bubble_text"));
  // Text is parsed as HTML, so names have to be escaped before they get here.
  textLabel_->setTextFormat(Qt::RichText);
  textLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Mouse events over the text reach the bubble, whose release handler turns them into
  // bubble_clicked.
  textLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  textLabel_->setStyleSheet(QStringLiteral("background:transparent;"));
  layout->addWidget(textLabel_);
  auto* arrow = new QLabel(this);
  arrow->setFixedSize(10, 10);
  arrow->setStyleSheet(QStringLiteral("background:transparent;image:url(:/icons/message_box/right_arrow.svg);"));
  layout->addWidget(arrow);
  // Without a toolbar, manageButton_ is not set here and moveWindowMac leaves the bubble where it
  // is.
  if (ZuvToolBarWidget* toolBar = controller_.getToolBarWidget())
    manageButton_ = toolBar->findButton(QStringLiteral("manage_button"));
  topWindow_ = uihelper::getTopWindow(parent);
  // The bubble follows the top window's moves, resizes, shows and hides through eventFilter.
  if (topWindow_)
    topWindow_->installEventFilter(this);
  connect(this, &ZuvApplyBubbleWidget::bubble_clicked, this, &ZuvApplyBubbleWidget::onClickedBubble);
  hide();
}

ZuvApplyBubbleWidget::~ZuvApplyBubbleWidget() {
  if (topWindow_)
    topWindow_->removeEventFilter(this);
}

bool ZuvApplyBubbleWidget::hasPendingRequests() const {
  return !PendingRequests().empty();
}

// Refreshes the text without changing visibility. One request shows the applicant's name, several
// show the count: three give "3 requested to speak". With no requests, or a single applicant who
// is not in the member list, the old text stays.
void ZuvApplyBubbleWidget::updateBubble() {
  // Comes before the empty check, so an open list also hears that the last request has gone.
  if (listWindow_ && listWindow_->isVisible())
    emit syncMessageBox();
  const ApplyList requests = PendingRequests();
  if (requests.empty())
    return;
  if (requests.size() == 1) {
    std::shared_ptr<meeting::MeetingMember> applicant = Applicant(requests.front()->apply_vid());
    if (!applicant)
      return;
    const UiMember member(applicant);
    // A name holding markup must show as typed. displayStyle is itself the markup and stays
    // unescaped. The two-argument arg() below fills both places in one pass, so a "%2" inside a
    // name is not replaced.
    const QString name = member.memberName().toHtmlEscaped();
    setDisplayText(ShowsCorporation(member) ? member.displayStyle().arg(name, member.displayCropName().toHtmlEscaped())
                                            : name);
    return;
  }
  setDisplayText(QString::number(requests.size()));
}

void ZuvApplyBubbleWidget::setDisplayText(const QString& text) {
  if (text.isEmpty())
    return;
  // Only the suffix is escaped here; callers pass text that is already valid HTML.
  textLabel_->setText(text + tr(" requested to speak").toHtmlEscaped());
  // The position depends on width(), so resize to the new text before moving.
  adjustSize();
  moveWindowMac();
}

void ZuvApplyBubbleWidget::moveWindow() {
  moveWindowMac();
}

// Centres the bubble over the manage button with a 10 pixel gap. If the button's top centre is at
// global (330, 610) and the bubble is 160 by 45, its top left becomes (250, 555).
void ZuvApplyBubbleWidget::moveWindowMac() {
  if (!manageButton_ || !manageButton_->parentWidget() || !parentWidget())
    return;
  QPoint pos = manageButton_->pos();
  pos.setX(pos.x() + manageButton_->width() / 2);
  // Button and bubble can have different parents, so the point goes through global coordinates.
  const QPoint global = manageButton_->parentWidget()->mapToGlobal(pos);
  const QPoint topLeft(global.x() - width() / 2, global.y() - height() - 10);
  move(parentWidget()->mapFromGlobal(topLeft));
}

void ZuvApplyBubbleWidget::showBubble(const QPoint& point) {
  show();
  raise();
  // Must follow show(): showEvent places the bubble above the manage button, and this move
  // overrides that with the caller's point.
  move(point);
}

void ZuvApplyBubbleWidget::hideBubble() {
  if (listWindow_ && listWindow_->isVisible())
    emit syncMessageBox();
  setVisible(false);
}

// QWidget's show() and hide() go through this virtual, so the log covers them too.
void ZuvApplyBubbleWidget::setVisible(bool visible) {
  LOG(WARNING) << "apply set visible" << ", visible:" << visible;
  QWidget::setVisible(visible);
}

void ZuvApplyBubbleWidget::onClickedBubble() {
  // Created on the first click and reused as long as it exists.
  if (!listWindow_) {
    listWindow_ = new ZuvApplyListWindow(uihelper::getTopWindow(this));
    // Queued, so the rows are deleted and rebuilt from the event loop and not inside the call that
    // emitted the signal.
    connect(this, &ZuvApplyBubbleWidget::syncMessageBox, listWindow_.data(), &ZuvApplyListWindow::onSyncMessageBox,
            Qt::QueuedConnection);
  }
  // Called directly, so the rows are current before the window appears.
  listWindow_->onSyncMessageBox();
  listWindow_->show();
}

void ZuvApplyBubbleWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width(), 40), 10, 10);
  painter.fillPath(path, QColor(55, 125, 215));
  const QPixmap pointer = pointerIcon_.pixmap(15, 5);
  // Starts at y 39, one pixel into the body, so no gap shows between them. For a width of 160, x
  // is 72.
  painter.drawPixmap(QRect((width() - 15) / 2, 39, 15, 5), pointer);
}

void ZuvApplyBubbleWidget::enterEvent(QEvent* event) {
  setCursor(Qt::PointingHandCursor);
  QWidget::enterEvent(event);
}

void ZuvApplyBubbleWidget::leaveEvent(QEvent* event) {
  setCursor(Qt::ArrowCursor);
  QWidget::leaveEvent(event);
}

void ZuvApplyBubbleWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    emit bubble_clicked();
  QWidget::mouseReleaseEvent(event);
}

void ZuvApplyBubbleWidget::keyPressEvent(QKeyEvent* event) {
  // Returning without calling the base class leaves the event accepted, so Escape does not travel
  // on to the parent.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ZuvApplyBubbleWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The event filter watches just the top window, so a button moved within the toolbar is caught
  // up with here.
  moveWindowMac();
}

bool ZuvApplyBubbleWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == topWindow_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        moveWindowMac();
        break;
      // The bubble comes back with its window only if requests are still pending; its text is not
      // refreshed here.
      case QEvent::Show:
        if (hasPendingRequests())
          show();
        break;
      case QEvent::Hide:
        hide();
        break;
      default:
        break;
    }
  }
  // The base class returns false, so the top window still handles its own events.
  return QWidget::eventFilter(watched, event);
}

// ZuvApplyListWindow --------------------------------------------------------------

ZuvApplyListWindow::ZuvApplyListWindow(QWidget* parent) : CustomDialog(parent) {
  setObjectName(QStringLiteral("ZuvApplyListWindow"));
  // Of the 438 pixels, 20 are the left margin of the rows and 398 the fixed row width, which
  // leaves 20 on the right.
  setFixedSize(438, 310);
  setAttribute(Qt::WA_TranslucentBackground);
  // Needs no parent, because setWidget below hands it to the scroll area.
  auto* content = new QWidget();
  content->setObjectName(QStringLiteral("apply_list_content"));
  content->setContentsMargins(0, 0, 0, 0);
  rowLayout_ = new QVBoxLayout(content);
  rowLayout_->setContentsMargins(20, 0, 0, 0);
  rowLayout_->setSpacing(0);
  scrollArea_ = new FloatingScrollbarScrollArea(this);
  scrollArea_->setWidgetResizable(true);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scrollArea_->setWidget(content);
  customLayout()->addWidget(scrollArea_);
  if (titleLabel())
    titleLabel()->setContentsMargins(0, 10, 0, 0);
  UiToolMac::setWindowPopupLevel(this);
}

ZuvApplyListWindow::~ZuvApplyListWindow() = default;

QString ZuvApplyListWindow::titleText() const {
  return titleLabel() ? titleLabel()->text() : QString();
}

// static
int ZuvApplyListWindow::getApplyStatus(const meeting::cgi::pb::PVControlApplyMsg* request) {
  return apply::applyKind(request);
}

// Rebuilds all rows from the pending requests instead of comparing old and new. With none left it
// hides the window and still clears the old rows.
void ZuvApplyListWindow::onSyncMessageBox() {
  const ApplyList requests = PendingRequests();
  if (requests.empty())
    hide();
  setWindowTitle(tr("%1 requested to speak").arg(requests.size()));
  // takeAt passes ownership to the caller, and deleting a layout item does not delete its widget,
  // so both are deleted. The closing stretch has no widget.
  while (QLayoutItem* item = rowLayout_->takeAt(0)) {
    if (QWidget* row = item->widget())
      delete row;
    delete item;
  }
  for (const auto& request : requests) {
    const int kind = getApplyStatus(request.get());
    std::shared_ptr<meeting::MeetingMember> applicant = Applicant(request->apply_vid());
    if (!applicant)
      break;
    // The scroll area is just a first parent; addWidget moves the row under the content widget.
    auto* row = new ZuvApplySpeakItem(applicant, scrollArea_);
    const UiMember member(applicant);
    row->setIcon(member.memberIcon());
    if (ShowsCorporation(member))
      row->setNameLabel(member.memberName(), member.displayCropName(), member.displayStyle());
    else
      row->setNameLabel(member.memberName(), QString(), QString());
    // Gives the row its request. Until then both answer handlers return without sending anything.
    row->setButtonType(request);
    row->setOperationLabel(kind);
    rowLayout_->addWidget(row);
  }
  // Takes up the spare height, so a few 64 pixel rows stay at the top instead of spreading out.
  rowLayout_->addStretch();
}

// ZuvApplySpeakItem ---------------------------------------------------------------

ZuvApplySpeakItem::ZuvApplySpeakItem(const std::shared_ptr<meeting::MeetingMember>& member, QWidget* parent)
    : QWidget(parent), member_(member) {
  setObjectName(QStringLiteral("ZuvApplySpeakItem"));
  setWindowTitle(QStringLiteral("ZuvApplySpeakItem"));
  setFixedSize(398, 64);
  auto* outer = new QHBoxLayout(this);
  outer->setObjectName(QStringLiteral("horizontalLayout_3"));
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* left = new QHBoxLayout();
  left->setObjectName(QStringLiteral("horizontalLayout_2"));
  left->setSpacing(6);
  avatar_ = new AvatarWidget(this);
  avatar_->setObjectName(QStringLiteral("avatar_widget"));
  avatar_->setFixedSize(32, 32);
  left->addWidget(avatar_);
  auto* labels = new QVBoxLayout();
  labels->setObjectName(QStringLiteral("verticalLayout"));
  labels->setSpacing(0);
  labels->addStretch();
  nameLabel_ = new WLabel(this);
  nameLabel_->setObjectName(QStringLiteral("name_label"));
  nameLabel_->setFixedHeight(20);
  nameLabel_->setStyleSheet(
      QStringLiteral("QLabel{color:#ffffff; font-size:14px; font-family: '微软雅黑'; letter-spacing: 0;}"));
  // Placeholder until setNameLabel is called.
  nameLabel_->setText(tr("name"));
  labels->addWidget(nameLabel_);
  operationLabel_ = new WLabel(this);
  operationLabel_->setObjectName(QStringLiteral("apply_operation"));
  operationLabel_->setFixedHeight(17);
  operationLabel_->setStyleSheet(QStringLiteral(
      "QLabel{color:#ffffff; font-size:12px; opacity: 0.4; font-family:'微软雅黑'; letter-spacing: 0;}"));
  operationLabel_->setText(tr("operation"));
  labels->addWidget(operationLabel_);
  labels->addStretch();
  // The stretch factors here and on the outer layout give spare width to the labels and push the
  // buttons to the right edge.
  left->addLayout(labels, 1);
  outer->addLayout(left, 1);
  auto* buttons = new QHBoxLayout();
  buttons->setObjectName(QStringLiteral("horizontalLayout"));
  buttons->setSpacing(6);
  refuseButton_ = new QPushButton(tr("Reject"), this);
  refuseButton_->setObjectName(QStringLiteral("refuse_button"));
  refuseButton_->setFixedSize(72, 26);
  refuseButton_->setStyleSheet(QStringLiteral(
      "QPushButton{background:rgba(10,10,10,0%);border:1px solid rgb(173,173,173);border-radius:2px;"
      "color:white;font-size:12px;font-family:'微软雅黑';}"
      "QPushButton:hover{background:rgba(10,10,10,15%);}"
      "QPushButton:pressed{background:rgba(10,10,10,30%);}"
      "QPushButton:disabled{color:rgba(204,204,204,0.5);}"));
  buttons->addWidget(refuseButton_);
  agreeButton_ = new QPushButton(tr("Agree"), this);
  agreeButton_->setObjectName(QStringLiteral("agree_button"));
  agreeButton_->setFixedSize(72, 26);
  agreeButton_->setStyleSheet(QStringLiteral(
      "QPushButton{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #0886F0,stop:0.5 #1E90F5,stop:1 #41ACF8);"
      "color:white;font-size:12px;border-radius:2px;border:none;font-family:'微软雅黑';}"
      "QPushButton:hover{background:#1E90F5;}"
      "QPushButton:pressed{background:#41ACF8;}"
      "QPushButton::menu-indicator{subcontrol-position:right center;subcontrol-origin:padding;right:10px;}"
      "QPushButton:disabled{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 rgb(104,181,246),"
      "stop:1 rgb(142,206,252));color:rgb(191,217,251);}"));
  buttons->addWidget(agreeButton_);
  outer->addLayout(buttons);
  applyMenu_ = new ZuvMemberItemApplyMenu(this, member);
  // The menu drives the same enable switch as the row's own answers.
  connect(applyMenu_, &ZuvMemberItemApplyMenu::buttonTrigger, this, &ZuvApplySpeakItem::setButtonEnable);
  // The slot's name fits Qt's automatic naming pattern, but this connect is what wires it. Adding
  // connectSlotsByName as well could run it twice per click.
  connect(refuseButton_, &QPushButton::clicked, this, &ZuvApplySpeakItem::on_refuse_button_clicked);
}

ZuvApplySpeakItem::~ZuvApplySpeakItem() = default;

QString ZuvApplySpeakItem::displayStyle() const {
  return QString::fromLatin1(kOperationStyle);
}

void ZuvApplySpeakItem::setIcon(const QString& path) {
  avatar_->setAvatarIconPath(path);
}

void ZuvApplySpeakItem::setNameLabel(const QString& name, const QString& cropName, const QString& style) {
  // WLabel escapes both parts before they go into the format.
  if (!cropName.isEmpty() || !style.isEmpty())
    nameLabel_->setMutiStyleText(style, name, cropName);
  else
    nameLabel_->setText(name);
}

// Takes the value from getApplyStatus. A kind outside these three leaves the label's text as it
// was.
void ZuvApplySpeakItem::setOperationLabel(int kind) {
  QString what;
  switch (kind) {
    case kMicAndCamera:
      what = tr("Mic and Camera");
      break;
    case kCamera:
      what = tr("Camera");
      break;
    case kMic:
      what = tr("Mic");
      break;
    default:
      return;
  }
  // The program's own markup: the parts go in escaped, the format stays.
  operationLabel_->setMutiStyleText(displayStyle(), tr("Request to Enable "), what);
}

// Binds the row to a request and picks how agreeing works: subtype 3 opens the menu, other
// subtypes answer on a plain click.
void ZuvApplySpeakItem::setButtonType(const std::shared_ptr<meeting::cgi::pb::PVControlApplyMsg>& request) {
  request_ = request;
  applyMenu_->setApplyMsg(request);
  applyMenu_->hideRejectAction(false);
  // Connections add up, so without this a second call for a plain request would send the agreement
  // twice per click.
  disconnect(agreeButton_, &QPushButton::clicked, this, &ZuvApplySpeakItem::singleApplyAgree);
  if (request && request->subtype() == 3) {
    agreeButton_->setMenu(applyMenu_);
  } else {
    agreeButton_->setMenu(nullptr);
    connect(agreeButton_, &QPushButton::clicked, this, &ZuvApplySpeakItem::singleApplyAgree);
  }
}

// Both buttons change together, so a row waiting for its reply accepts neither answer.
void ZuvApplySpeakItem::setButtonEnable(bool enable) {
  refuseButton_->setEnabled(enable);
  agreeButton_->setEnabled(enable);
}

void ZuvApplySpeakItem::on_refuse_button_clicked() {
  if (!request_)
    return;
  setButtonEnable(false);
  // A rejection sends its own control type, while singleApplyAgree sends back the type the
  // applicant asked for; both keep the request's subtype.
  doPvControl(false, apply::kAdminRejectApply, request_->subtype());
  QdxOssUtil::LogOfflineKV(apply::kStatisticsKey, "meeting_refuse_both", 0);
}

void ZuvApplySpeakItem::singleApplyAgree() {
  if (!request_)
    return;
  setButtonEnable(false);
  const uint32_t type = request_->control_type();
  const uint32_t subtype = request_->subtype();
  doPvControl(true, type, subtype);
  // Logged without waiting for the reply, so these entries count clicks and not successful
  // agreements.
  if (type == apply::kControlOpenCamera && subtype == 2)
    QdxOssUtil::LogOfflineKV(apply::kStatisticsKey, "meeting_justagree_video", 0);
  else if (type == apply::kControlOpenCamera && subtype == 1)
    QdxOssUtil::LogOfflineKV(apply::kStatisticsKey, "meeting_justagree_mic", 0);
}

void ZuvApplySpeakItem::doPvControl(bool agree, uint32_t control_type, uint32_t sub_type) {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service || !request_) {
    // Nothing went out: no answer will enable the buttons again.
    LOG(ERROR) << "[UI] ZuvApplySpeakItem::doPvControl: no meeting service or request, nothing sent";
    setButtonEnable(true);
    return;
  }
  PvControlInfo info;
  info.control_type = control_type;
  info.subtype = sub_type;
  // Carries the verdict separately from control_type. An agreement pairs the requested type with
  // kAdminAgreeApply; a rejection has kAdminRejectApply in both fields.
  info.control_type_shadow = agree ? apply::kAdminAgreeApply : apply::kAdminRejectApply;
  info.vids = {request_->apply_vid()};
  // Copied so that the callback gets the applicant's id by value and need not read request_ later.
  const uint64_t vid = request_->apply_vid();
  service->MeetingControl(
      *GetPvControlReq(info),
      base::Bind(
          [](base::WeakPtr<ZuvApplySpeakItem> row, bool agreed, uint64_t applicant, long long error,
             const std::string& text, const meeting::cgi::pb::PVControlResp& resp) {
            // A list refresh can delete the row before the reply arrives; the weak pointer is then
            // null and the reply is dropped.
            if (!row)
              return;
            LOG(WARNING) << "[UI] ZuvApplySpeakItem::doPvControl" << " errCode: " << error;
            // Done on success and failure alike, so a failed answer can be tried again.
            row->setButtonEnable(true);
            if (error == 0)
              apply::handleApplyResult(row.get(), agreed, applicant, resp);
            else
              LOG(ERROR) << "operator()" << " errCode: " << error << ", errMsg: " << text;
          },
          AsWeakPtr(), agree, vid));
}

void ZuvApplySpeakItem::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.setPen(QColor(63, 65, 64));
  // In a 64 pixel row the separator lies at y 57, with 6 blank pixels beneath it.
  const int y = height() - 7;
  painter.drawLine(0, y, width(), y);
}

}  // namespace zuv
