/*
 * Shows the meeting's members as a list of row widgets and gives the host the controls to mute
 * everyone and to lift a block again. The datasource holds the ordered items and calls back here
 * as the window's delegate; the window keeps row i in step with item i by deleting rows and then
 * walking the items once more. The first fill builds about one screen of rows and leaves the
 * others to a queued signal. Host state is read afresh from the controller's meeting each time the
 * banner, the buttons or a request need it. Control requests go to the meeting service, whose
 * replies come back through weak pointers.
 */
#include "ui/member_mgr/zuv_member_list_window.h"

#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include "base/bind.h"
#include "base/logging.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "model/current_login.h"
#include "model/pv_control.h"
#include "ui/base/toast_widget2.h"
#include "ui/main_controller/main_controller.h"
#include "ui/member_mgr/member_control_codes.h"
#include "ui/member_mgr/zuv_member_list_item_widget.h"
#include "ui/ui_meeting.h"
#include "ui/widgets/custom_message_box.h"
#include "ui/widgets/owned_modal.h"
#include "ui/widgets/floating_scroll_bar.h"
#include "ui/widgets/toolbar_button.h"
#include "ui/widgets/ui_tool.h"
#include "utils/meeting_utils/meeting_utils.h"

namespace zuv {

namespace {

using namespace member_control;

// Translation context of the texts set in setupUi(), separate from the one tr() uses in the
// class's own methods. It also serves as the window's default object name.
constexpr char kForm[] = "MemberListWindow";

// The meeting's status bits of the meeting-wide closes.
constexpr uint32_t kStatusClosedAllMute = 1;
constexpr uint32_t kStatusClosedAllCameraMute = 16;
// Kinds of pending requests to speak.
constexpr uint32_t kApplyMic = 1;
constexpr uint32_t kApplyCamera = 2;

QString FormText(const char* text) {
  return QCoreApplication::translate(kForm, text);
}

void Statistic(const char* event) {
  QdxOssUtil::LogOfflineKV(kStatisticsKey, event, 0);
}

void SuccessToast(const QString& text) {
  ToastWidget2::showTip(text, ToastWidget2::ICON_COMPLETE, ToastWidget2::POSITION_CENTER, false,
                        kToastMargin, nullptr);
}

// The name matters beyond styling: connectSlotsByName() ties a button called mute_all_button to
// on_mute_all_button_clicked(), so renaming one without the other leaves the click without effect.
QPushButton* HostButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  button->setMinimumWidth(140);
  button->setCursor(Qt::PointingHandCursor);
  button->setFlat(true);
  button->setProperty("css-class", QStringList{QStringLiteral("member-mgr-list-button")});
  button->setText(text);
  return button;
}

// Shortens |button|'s text to its width less the padding; the tool tip
// keeps the whole text.
void ElideButtonText(QPushButton* button, const QString& text) {
  // Measures against the width at the time of the call and is not repeated on a resize. A button
  // 140 pixels wide leaves 126 for the text.
  button->setText(button->fontMetrics().elidedText(text, Qt::ElideRight, button->width() - 14));
  button->setToolTip(text);
}

}  // namespace

// Before C++17 a static constexpr member needs this definition outside the class as soon as
// something binds a reference to it; without it the linker may report it missing.
constexpr int ZuvMemberListWindow::kWidth;
constexpr int ZuvMemberListWindow::kHeaderRowHeight;
constexpr int ZuvMemberListWindow::kMemberRowHeight;
constexpr int ZuvMemberListWindow::kBannerElideWidth;
constexpr uint32_t ZuvMemberListWindow::kForceAllMute;
constexpr uint32_t ZuvMemberListWindow::kForceAllMuteCancel;
constexpr uint32_t ZuvMemberListWindow::kForceAllCameraMute;
constexpr uint32_t ZuvMemberListWindow::kForceAllCameraMuteCancel;
constexpr uint32_t ZuvMemberListWindow::kForceAllEquipmentMuteCancel;

// The pointers don't own anything. The widgets belong to their Qt parents and go with the window,
// so destroying the form frees only the pointers.
struct ZuvMemberListWindow::Form {
  QLabel* title_label = nullptr;
  QPushButton* hide_button = nullptr;
  QFrame* remove_mute_frame = nullptr;
  QLabel* remove_mute_label = nullptr;
  WMinWidthPushButton* remove_mute_btn = nullptr;
  FloatingScrollbarListWidget* member_list = nullptr;
  QWidget* button_widget = nullptr;
  QPushButton* mute_all_button = nullptr;
  QPushButton* close_all_video_button = nullptr;

  void setupUi(QWidget* window);
};

// Builds the widget tree and sets the object names, which both the style sheet and
// connectSlotsByName() look up. It sets no visibility; checkPresenterState() and initWidgets() do
// that afterwards.
void ZuvMemberListWindow::Form::setupUi(QWidget* window) {
  if (window->objectName().isEmpty())
    window->setObjectName(QString::fromLatin1(kForm));
  window->setProperty("css-class", QStringList{QStringLiteral("manage-member-window")});
  window->resize(kWidth, 700);
  window->setMinimumWidth(kWidth);
  window->setMaximumWidth(kWidth);
  window->setWindowTitle(QString());

  auto* outer = new QVBoxLayout(window);
  outer->setObjectName(QStringLiteral("verticalLayout"));
  outer->setSpacing(0);
  // The right margin is only 2 so that the list can reach almost to the window's edge. The other
  // rows add their own: 15 for the title and the banner (17 in all) and 14 for the buttons (16).
  outer->setContentsMargins(16, 6, 2, 0);

  auto* titleRow = new QHBoxLayout();
  titleRow->setObjectName(QStringLiteral("horizontalLayout"));
  titleRow->setContentsMargins(-1, -1, 15, -1);
  title_label = new QLabel(window);
  title_label->setObjectName(QStringLiteral("title_label"));
  QFont titleFont = title_label->font();
  titleFont.setFamily(QStringLiteral("微软雅黑"));
  title_label->setFont(titleFont);
  title_label->setTextFormat(Qt::AutoText);
  title_label->setText(FormText("Member Management"));
  auto* moveArea = new QWidget(window);
  moveArea->setObjectName(QStringLiteral("winMoveArea"));
  moveArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  hide_button = new QPushButton(window);
  hide_button->setObjectName(QStringLiteral("hide_button"));
  hide_button->setFixedSize(20, 20);
  hide_button->setCursor(Qt::PointingHandCursor);
  hide_button->setFlat(true);
  titleRow->addWidget(title_label);
  titleRow->addWidget(moveArea);
  titleRow->addWidget(hide_button);
  outer->addLayout(titleRow);

  auto* bannerBox = new QVBoxLayout();
  bannerBox->setObjectName(QStringLiteral("verticalLayout_2"));
  bannerBox->setSpacing(0);
  bannerBox->setContentsMargins(0, 10, 15, 8);
  remove_mute_frame = new QFrame(window);
  remove_mute_frame->setObjectName(QStringLiteral("remove_mute_frame"));
  remove_mute_frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  remove_mute_frame->setMinimumSize(290, 28);
  auto* bannerRow = new QHBoxLayout(remove_mute_frame);
  bannerRow->setObjectName(QStringLiteral("horizontalLayout_3"));
  bannerRow->setContentsMargins(4, 0, 4, 0);
  remove_mute_label = new QLabel(remove_mute_frame);
  remove_mute_label->setObjectName(QStringLiteral("remove_mute_label"));
  QSizePolicy labelPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  labelPolicy.setHorizontalStretch(5);
  remove_mute_label->setSizePolicy(labelPolicy);
  remove_mute_label->setFixedHeight(28);
  remove_mute_label->setCursor(Qt::ArrowCursor);
  remove_mute_label->setScaledContents(true);
  remove_mute_label->setAlignment(Qt::AlignCenter);
  remove_mute_label->setMargin(0);
  remove_mute_label->setTextFormat(Qt::PlainText);
  remove_mute_label->setText(FormText("Members are blocked from enabling mic"));
  remove_mute_btn = new WMinWidthPushButton(remove_mute_frame);
  remove_mute_btn->setObjectName(QStringLiteral("remove_mute_btn"));
  remove_mute_btn->setMinimumSize(30, 28);
  remove_mute_btn->setMaximumHeight(28);
  remove_mute_btn->setCursor(Qt::PointingHandCursor);
  remove_mute_btn->setStyleSheet(QStringLiteral("Text-align:left;"));
  remove_mute_btn->setFlat(true);
  remove_mute_btn->setText(FormText("Unmute"));
  // This spacer and its twin after the button share the spare width and so keep label and button
  // together in the middle.
  bannerRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  bannerRow->addWidget(remove_mute_label);
  bannerRow->addWidget(remove_mute_btn);
  bannerRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  bannerBox->addWidget(remove_mute_frame);
  outer->addLayout(bannerBox);

  member_list = new FloatingScrollbarListWidget(window);
  member_list->setObjectName(QStringLiteral("member_list"));
  member_list->setFocusPolicy(Qt::NoFocus);
  member_list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  member_list->setResizeMode(QListView::Adjust);
  member_list->setSelectionMode(QAbstractItemView::NoSelection);
  // The stretch of 1 gives the list the height the other rows don't take.
  outer->addWidget(member_list, 1);

  button_widget = new QWidget(window);
  button_widget->setObjectName(QStringLiteral("button_widget"));
  auto* buttons = new QHBoxLayout(button_widget);
  buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
  buttons->setSpacing(8);
  buttons->setContentsMargins(0, 0, 14, 18);
  mute_all_button = HostButton(button_widget, "mute_all_button", FormText("Mute all"));
  mute_all_button->setMinimumSize(140, 42);
  mute_all_button->setMaximumHeight(42);
  close_all_video_button =
      HostButton(button_widget, "close_all_video_button", FormText("Disable Camera of All Members"));
  buttons->addWidget(mute_all_button);
  buttons->addWidget(close_all_video_button);
  outer->addWidget(button_widget);
}

// The queued connection is made after initWindow(), but still before firstFill() can emit the
// signal, because that runs from a zero timer once control is back in the event loop.
ZuvMemberListWindow::ZuvMemberListWindow(QWidget* parent, const std::shared_ptr<MainController>& controller)
    : BaseWidget(parent), controller_(controller), form_(std::make_unique<Form>()) {
  if (controller_)
    controller_->addMeetingObserver(this);
  initWindow();
  connect(this, &ZuvMemberListWindow::loadRemainedItem, this, &ZuvMemberListWindow::onloadRemainedItem,
          Qt::QueuedConnection);
}

// The controller and the datasource are shared and may outlive the window, so both must forget it
// here or they would call a destroyed object.
ZuvMemberListWindow::~ZuvMemberListWindow() {
  if (controller_)
    controller_->removeMeetingObserver(this);
  if (datasource_)
    datasource_->setDelegate(nullptr);
}

void ZuvMemberListWindow::initWindow() {
  setContentsMargins(0, 0, 0, 0);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setMouseTracking(true);
  form_->setupUi(this);
  // Needs the object names from setupUi(), so it can't move above it. The banner button has no
  // slot of the on_..._clicked form and is connected by hand below.
  QMetaObject::connectSlotsByName(this);
  ElideButtonText(form_->mute_all_button, tr("Mute all"));
  ElideButtonText(form_->close_all_video_button, tr("Disable Camera of All Members"));
  QFont bannerFont = form_->remove_mute_label->font();
  // Qt accepts only point sizes above 0, hence the floor: 9 becomes 8, while 1 stays 1.
  bannerFont.setPointSize(std::max(1, bannerFont.pointSize() - 1));
  form_->remove_mute_label->setFont(bannerFont);
  // Fits the button to its translated text plus 16 pixels in all, so that a longer translation
  // isn't cut off.
  form_->remove_mute_btn->setFixedWidth(
      form_->remove_mute_btn->fontMetrics().horizontalAdvance(form_->remove_mute_btn->text()) + 16);

  datasource_ = std::make_shared<ZuvMemberListDatasource>(controller_);
  datasource_->setDelegate(this);

  // The first fill waits for the list's real height.
  QTimer::singleShot(0, this, &ZuvMemberListWindow::firstFill);

  initWidgets();
  checkPresenterState();
  UiTool::bindQssFile(this, QStringLiteral(":/styles/member_list.qss"));
  connect(form_->remove_mute_btn, &QPushButton::clicked, this, &ZuvMemberListWindow::onRemoveMuteBtnClicked);
}

QListWidget* ZuvMemberListWindow::memberList() const {
  return form_->member_list;
}

// Null when the index is out of range or the item carries no row widget, so callers have to test
// the result.
ZuvMemberListItemWidget* ZuvMemberListWindow::rowAt(int index) const {
  QListWidgetItem* item = form_->member_list->item(index);
  return item ? qobject_cast<ZuvMemberListItemWidget*>(form_->member_list->itemWidget(item)) : nullptr;
}

// The text lasts until the next checkPresenterState(), which sets the title again for host or
// guest.
void ZuvMemberListWindow::changeManageText(const QString& text) {
  form_->title_label->setText(text);
}

// --- Rows -------------------------------------------------------------------

void ZuvMemberListWindow::firstFill() {
  const int height = form_->member_list->viewport()->height();
  // The datasource has to load first, since reloadList() only reads the items it already holds.
  datasource_->reloadData();
  // The extra row covers a partly visible one at the bottom: a viewport of ten and a half rows
  // gives a limit of 11.
  reloadList(height / kMemberRowHeight + 1);
}

// Rebuilds the list from nothing. With a limit above 0 it stops at that many rows and signals for
// the rest; with 0 or less it creates them all in one go.
void ZuvMemberListWindow::reloadList(int limit) {
  QListWidget* list = form_->member_list;
  while (list->count() > 0)
    deleteRow(list->count() - 1);
  const std::vector<ZuvMemberListItem>& items = datasource_->getItems();
  for (size_t i = 0; i < items.size(); ++i) {
    createItem(items[i], list->count());
    if (limit > 0 && list->count() == limit) {
      // The connection is queued, so the remaining rows are made in a later turn of the event loop
      // and the first ones can appear before that. If the limit falls exactly on the last item,
      // the later pass finds no row to add.
      emit loadRemainedItem();
      return;
    }
  }
}

void ZuvMemberListWindow::onloadRemainedItem() {
  insertMemberItem();
}

// Makes the row that fits the item's type and inserts it at the index; the rows from there on move
// down by one, which insertMemberItem() counts on. An unknown type is logged and inserts nothing.
void ZuvMemberListWindow::createItem(const ZuvMemberListItem& item, int index) {
  ZuvMemberListItemWidget* row = nullptr;
  int height = kMemberRowHeight;
  switch (item.type) {
    case kMemberListJoinedHeader: {
      auto* header = new ZuvJoinedSectionItem(form_->member_list);
      header->setCount(datasource_->getJoinedCount());
      row = header;
      height = kHeaderRowHeight;
      break;
    }
    case kMemberListJoined:
      row = new ZuvJoinedMemberItem(form_->member_list, item.member);
      break;
    case kMemberListUnjoinHeader: {
      auto* header = new ZuvUnjoinSectionItem(form_->member_list, controller_ ? controller_->meeting()
                                                                               : UiMeeting(nullptr));
      header->setCount(datasource_->getUnjoinCount());
      row = header;
      height = kHeaderRowHeight;
      break;
    }
    case kMemberListUnjoin:
      row = new ZuvUnJoinMemberItem(form_->member_list, item);
      break;
    default:
      LOG(WARNING) << "ZuvMemberListWindow::createItem unknown type " << item.type;
      return;
  }
  auto* listItem = new QListWidgetItem();
  listItem->setSizeHint(QSize(0, height));
  listItem->setFlags(listItem->flags() & ~Qt::ItemIsSelectable);
  // The item has to be in the list before it gets its widget, because the list finds the place for
  // the widget through the item's index. From then on the list owns the row.
  form_->member_list->insertItem(index, listItem);
  form_->member_list->setItemWidget(listItem, row);
}

void ZuvMemberListWindow::deleteRow(int index) {
  QListWidget* list = form_->member_list;
  QListWidgetItem* item = list->item(index);
  if (!item)
    return;
  // Gone at once, so that the row's observers are off before anything else.
  QWidget* row = list->itemWidget(item);
  // The row widget was looked up before this, as the list no longer links the two once the item is
  // taken out. takeItem() hands the item over to the caller, who must delete it.
  delete list->takeItem(index);
  delete row;
}

// Brings the rows in line with the items in one walk. A member missing at position i is inserted
// there, and the old row i is then compared with item i + 1. Members are matched by vid alone, so
// a matching row is neither refreshed nor checked for its kind. Rows left over at the end are
// surplus and are deleted.
void ZuvMemberListWindow::insertMemberItem() {
  if (!datasource_)
    return;
  QListWidget* list = form_->member_list;
  const std::vector<ZuvMemberListItem>& items = datasource_->getItems();
  for (size_t at = 0; at < items.size(); ++at) {
    const int i = static_cast<int>(at);
    const ZuvMemberListItem& item = items[at];
    if (i >= list->count()) {
      createItem(item, i);
      continue;
    }
    ZuvMemberListItemWidget* row = rowAt(i);
    const uint64_t rowVid = row ? row->vid() : 0;
    if (item.member) {
      if (rowVid != item.member->Vid())
        createItem(item, i);
      continue;
    }
    // A member's row stands where a header belongs, so the header goes in before it.
    if (rowVid != 0) {
      createItem(item, i);
      continue;
    }
    if (item.type == kMemberListUnjoinHeader) {
      if (auto* header = qobject_cast<ZuvUnjoinSectionItem*>(row)) {
        const int count = datasource_->getUnjoinCount();
        header->setCount(count);
        // An empty section's header is hidden rather than deleted. It still has an entry in the
        // items, and deleting its row would shift the pairing of rows and items below it.
        list->item(i)->setHidden(count <= 0);
      }
    } else if (item.type == kMemberListJoinedHeader) {
      if (auto* header = qobject_cast<ZuvJoinedSectionItem*>(row))
        header->setCount(datasource_->getJoinedCount());
    }
  }
  // Each insertion above pushed older rows down, so whatever lies past the last item has no
  // counterpart left.
  while (list->count() > static_cast<int>(items.size()))
    deleteRow(list->count() - 1);
}

void ZuvMemberListWindow::removeMemberItem(const std::vector<uint64_t>& vids) {
  QListWidget* list = form_->member_list;
  // Runs backwards because deleteRow() moves up only the rows behind the deleted one, and those
  // have been looked at already.
  for (int i = list->count() - 1; i >= 0; --i) {
    ZuvMemberListItemWidget* row = rowAt(i);
    // Headers answer 0, so the last test keeps them even if the vids contain a 0.
    if (row && std::find(vids.begin(), vids.end(), row->vid()) != vids.end() && row->vid() != 0)
      deleteRow(i);
  }
}

// Pairs row i with item i without comparing vids, so it relies on both being in the same order.
// The smaller count covers the time when the first fill has made only part of the rows.
void ZuvMemberListWindow::updateMemberItemStatus() {
  const std::vector<ZuvMemberListItem>& items = datasource_->getItems();
  const int count = std::min(form_->member_list->count(), static_cast<int>(items.size()));
  for (int i = 0; i < count; ++i) {
    if (ZuvMemberListItemWidget* row = rowAt(i))
      row->refresh(items[static_cast<size_t>(i)]);
  }
}

// The removal must come first. Say the rows are header, 5, 7, header, 9 and member 7 leaves the
// meeting: its row goes, and the walk inserts a new one for 7 in front of 9, below the second
// header. Without the removal the old row would match by vid and stay a row of the wrong kind.
void ZuvMemberListWindow::onMemberListUpdate(const std::vector<uint64_t>& vids) {
  removeMemberItem(vids);
  insertMemberItem();
}

// Looks rows up by vid, not by position, so it refreshes the right ones even while the list is
// only partly filled. A vid without an item, or without a row yet, is passed over.
void ZuvMemberListWindow::onMemberListStatusUpdate(const std::vector<uint64_t>& vids) {
  const std::vector<ZuvMemberListItem>& items = datasource_->getItems();
  for (uint64_t vid : vids) {
    auto item = std::find_if(items.begin(), items.end(), [vid](const ZuvMemberListItem& candidate) {
      return candidate.member && candidate.member->Vid() == vid;
    });
    if (item == items.end())
      continue;
    for (int i = 0; i < form_->member_list->count(); ++i) {
      ZuvMemberListItemWidget* row = rowAt(i);
      if (row && row->vid() == vid)
        row->refresh(*item);
    }
  }
}

bool ZuvMemberListWindow::onMemberListWindowIsVisbile() {
  return isVisible();
}

// A change of host touches all three: the rows' host mark and buttons, the title and banner, and
// the buttons at the bottom.
void ZuvMemberListWindow::OnGroupChanged() {
  updateMemberItemStatus();
  checkPresenterState();
  initWidgets();
}

// The datasource is refreshed whenever the window is shown, so the rows catch up with what changed
// while it was hidden.
void ZuvMemberListWindow::showEvent(QShowEvent* event) {
  if (datasource_)
    datasource_->refresh();
  BaseWidget::showEvent(event);
}

// --- Host state -------------------------------------------------------------

void ZuvMemberListWindow::checkPresenterState() {
  const UiMeeting meeting = controller_ ? controller_->meeting() : UiMeeting(nullptr);
  if (!meeting.isMePresenter()) {
    form_->remove_mute_frame->hide();
    form_->title_label->setText(tr("Participant"));
    return;
  }
  form_->title_label->setText(tr("Participants"));
  const bool audio = meeting.CanOpenAudio();
  // Outside a video meeting the camera counts as open, so that the banner there depends on the
  // microphone alone.
  const bool camera = meeting.isVideoMeeting() ? meeting.CanOpenCamera() : true;
  if (audio && camera) {
    form_->remove_mute_frame->hide();
    return;
  }
  static const QString micOnly = tr("Members are blocked from enabling mic");
  static const QString cameraOnly = tr("Members are blocked from enabling camera.");
  static const QString both = tr("Members are blocked from enabling mic and camera.");
  // With the microphone blocked and the camera open this picks micOnly; the other way round,
  // cameraOnly. Both being open has returned above.
  const QString& text = !audio && !camera ? both : (!audio ? micOnly : cameraOnly);
  QLabel* label = form_->remove_mute_label;
  const QString elided = label->fontMetrics().elidedText(text, Qt::ElideMiddle, bannerElideWidth_);
  // A shortened text pins the label to the width it was cut for. Otherwise the minimum goes back
  // to 0, or the width from an earlier, longer text would remain. The tool tip has the full text
  // in either case.
  if (elided != text) {
    label->setMinimumWidth(bannerElideWidth_);
    label->setText(elided);
  } else {
    label->setMinimumWidth(0);
    label->setText(text);
  }
  label->setToolTip(text);
  form_->remove_mute_frame->show();
}

void ZuvMemberListWindow::initWidgets() {
  const UiMeeting meeting = controller_ ? controller_->meeting() : UiMeeting(nullptr);
  const bool host = meeting.isMePresenter();
  const bool cameras = host && meeting.isVideoMeeting();
  form_->mute_all_button->setVisible(host);
  form_->close_all_video_button->setVisible(cameras);
  // The container is hidden as a whole for a guest, so its bottom margin of 18 doesn't take space
  // from the list.
  form_->button_widget->setVisible(host || cameras);
}

// --- Host controls ----------------------------------------------------------

void ZuvMemberListWindow::on_hide_button_clicked() {
  if (controller_)
    controller_->showMemberManager(false);
}

// Returns true only if the user accepted, and writes the block choice only then; on cancel the
// caller's value is untouched.
bool ZuvMemberListWindow::confirm(bool camera, bool* block) {
  const UiMeeting meeting = controller_ ? controller_->meeting() : UiMeeting(nullptr);
  auto* box = new CustomMessageBox(this, camera ? tr("Disable Camera of All Members") : tr("Mute all"),
                                   QString(), camera ? tr("Disable camera") : tr("Mute"),
                                   tr("Cancel"), QIcon());
  box->setObjectName(camera ? QStringLiteral("close_all_video_box") : QStringLiteral("mute_all_box"));
  auto* check = new QCheckBox(camera ? tr("Block from Enabling Camera")
                                     : tr("Block members from enabling microphone."));
  check->setObjectName(QStringLiteral("block_check"));
  check->setStyleSheet(QStringLiteral("color:rgb(173,173,173);font-size:11px"));
  // Starts from the meeting's present state. Accepting with the box left as it was keeps a block
  // that is in force, while clearing it asks for the block to be lifted.
  check->setChecked(camera ? !meeting.CanOpenCamera() : !meeting.CanOpenAudio());
  box->addWidget(check);
  bool checked = false;
  // This window, and the box with it, may be gone when the box returns.
  if (ExecOwnedModal(box, [&] { checked = check->isChecked(); }) != QDialog::Accepted)
    return false;
  *block = checked;
  return true;
}

void ZuvMemberListWindow::on_mute_all_button_clicked() {
  bool block = false;
  if (confirm(false, &block))
    OnMuteConfirmCallback(false, block);
}

void ZuvMemberListWindow::on_close_all_video_button_clicked() {
  bool block = false;
  if (confirm(true, &block))
    OnMuteConfirmCallback(true, block);
}

// Sends one request that does two things: it closes the microphone or camera of the listed
// members, and through the shadow type it sets or lifts the block on opening it again.
void ZuvMemberListWindow::OnMuteConfirmCallback(bool camera, bool block) {
  const UiMeeting meeting = controller_ ? controller_->meeting() : UiMeeting(nullptr);
  const bool video = meeting.isVideoMeeting();
  if (camera) {
    Statistic("meeting_allvideo_close");
    Statistic("meeting_closevideo_all");
    if (block)
      Statistic("meeting_forbvideo_open_tem");
  } else {
    Statistic("meeting_muteall_click");
    Statistic("meeting_closemic_all");
    Statistic(video ? "vmeeting_closemic_all" : "ameeting_closemic_all");
    if (block) {
      Statistic("meeting_forbmic_open_tem");
      Statistic(video ? "vmeeting_forbmic_open_tem" : "ameeting_forbmic_open_tem");
    }
  }

  const uint64_t self = login::GetCurrentLoginVid();
  PvControlInfo info;
  for (const ZuvMemberListItem& item : datasource_->getItems()) {
    // Takes the members in the meeting and leaves out the local user, so the host's own microphone
    // and camera stay as they are.
    if (item.type == kMemberListJoined && item.member && item.member->Vid() != self)
      info.vids.push_back(item.member->Vid());
  }
  // The main type follows the kind of meeting, not the button. Muting all in a video meeting sends
  // kVideoClose too, and the subtype then tells audio from camera.
  info.control_type = video ? kVideoClose : kVoiceClose;
  if (camera) {
    info.control_type_shadow = block ? kForceAllCameraMute : kForceAllCameraMuteCancel;
    info.subtype = kSubtypeCamera;
    info.meeting_status = kStatusClosedAllCameraMute;
  } else {
    info.control_type_shadow = block ? kForceAllMute : kForceAllMuteCancel;
    info.subtype = kSubtypeAudio;
    info.meeting_status = kStatusClosedAllMute;
  }
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  if (!service)
    return;
  // The weak pointer drops the reply if the window is gone by then. The bound values come first in
  // the handler's parameters, ahead of those the service supplies.
  service->MeetingControl(*GetPvControlReq(info),
                          base::Bind(&ZuvMemberListWindow::onMuteAllReply, AsWeakPtr(), block, camera));
}

void ZuvMemberListWindow::onMuteAllReply(bool block,
                                         bool camera,
                                         long long error,
                                         const std::string& message,
                                         const meeting::cgi::pb::PVControlResp& /*reply*/) {
  if (error != 0) {
    LOG(WARNING) << "ZuvMemberListWindow mute all failed, errCode: " << error << ", errMsg: " << message;
    return;
  }
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  // Without a block the waiting requests of this kind are cleared: type 1 after a mute, type 2
  // after closing cameras. With a block they stay for the host to answer.
  if (!block && service)
    service->ClearPVControlApplyMsgListByType(camera ? kApplyCamera : kApplyMic);
  SuccessToast(camera ? tr("Disabled") : tr("Muted"));
}

// Chooses what to unblock from the state at the time of the click. If only one device is blocked
// it is released at once; if both are, a menu asks which. When neither is blocked any more in a
// video meeting, nothing is sent.
void ZuvMemberListWindow::onRemoveMuteBtnClicked() {
  const UiMeeting meeting = controller_ ? controller_->meeting() : UiMeeting(nullptr);
  if (!meeting.isVideoMeeting()) {
    removeMeetingMuteByType(kForceAllMuteCancel);
    return;
  }
  const bool audio = meeting.CanOpenAudio();
  const bool camera = meeting.CanOpenCamera();
  if (!audio && camera) {
    removeMeetingMuteByType(kForceAllMuteCancel);
  } else if (audio && !camera) {
    removeMeetingMuteByType(kForceAllCameraMuteCancel);
  } else if (!audio && !camera) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("remove_mute_menu"));
    UiTool::addCssClass(menu, QStringLiteral("common-menu-style"), false);
    const struct {
      QString text;
      uint32_t type;
    } entries[] = {
        {tr("Unblock Mic and Camera"), kForceAllEquipmentMuteCancel},
        {tr("Unblock Mic Only"), kForceAllMuteCancel},
        {tr("Unblock Camera Only"), kForceAllCameraMuteCancel},
    };
    for (const auto& entry : entries) {
      // Copied because the handler runs after this method has returned, when the entries no longer
      // exist.
      const uint32_t type = entry.type;
      connect(menu->addAction(entry.text), &QAction::triggered, this,
              [this, type] { removeMeetingMuteByType(type); });
    }
    // The menu hides before the chosen action is triggered. A direct delete would lose the choice,
    // while deleteLater() waits until the event loop is reached again.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(QCursor::pos());
  }
}

// Unlike the mute request this one names no members: the cancel type goes in as the main type and
// applies to the meeting.
void ZuvMemberListWindow::removeMeetingMuteByType(uint32_t type) {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service)
    return;
  PvControlInfo info;
  info.control_type = type;
  service->MeetingControl(*GetPvControlReq(info),
                          base::Bind(&ZuvMemberListWindow::onRemoveMuteReply, AsWeakPtr(), type));
}

// After success it clears the requests the unblocking has settled: only camera or only microphone
// requests for the single types, and the whole list when both were released. A failure is only
// logged and leaves the requests in place.
void ZuvMemberListWindow::onRemoveMuteReply(uint32_t type,
                                            long long error,
                                            const std::string& message,
                                            const meeting::cgi::pb::PVControlResp& /*reply*/) {
  if (error != 0) {
    LOG(WARNING) << "ZuvMemberListWindow unblock failed, errCode: " << error << ", errMsg: " << message;
    return;
  }
  SuccessToast(tr("Unblock"));
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  if (!service)
    return;
  if (type == kForceAllCameraMuteCancel)
    service->ClearPVControlApplyMsgListByType(kApplyCamera);
  else if (type == kForceAllMuteCancel)
    service->ClearPVControlApplyMsgListByType(kApplyMic);
  else
    service->ClearPVControlApplyMsgList();
}

}  // namespace zuv
