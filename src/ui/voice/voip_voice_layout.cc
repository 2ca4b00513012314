/*
 * Builds the content of a voice meeting's window in code and keeps its labels and member lists in
 * step with the meeting. The layout widget registers as a meeting observer, creates the widgets
 * and the two lists, and passes them to a controller that fills the labels at once and then reacts
 * to joins, group changes and info changes. Members who left without answering are stopped before
 * the base class handlers see them. The controller only borrows the form and the lists, so it must
 * go before they do. A separate label counts timer ticks as elapsed time.
 */
#include "ui/voice/voip_voice_layout.h"

#include <string>

#include <QBoxLayout>
#include <QCoreApplication>
#include <QObject>
#include <QSpacerItem>
#include <QTimer>

#include "ui/main_controller/main_controller.h"
#include "ui/voice/voip_voice_item_list.h"
#include "ui/widgets/floating_scroll_bar.h"
#include "ui/widgets/wlabel.h"

namespace Ui {

namespace {

// Equal expanding spacers on both sides keep the middle column centred at any width. The column is
// returned through middle, which must not be null. The row has no owner until the caller adds it
// to a layout.
QHBoxLayout* CentredRow(const char* name, QBoxLayout** middle) {
  auto* row = new QHBoxLayout();
  row->setObjectName(QString::fromLatin1(name));
  row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  *middle = new QVBoxLayout();
  row->addLayout(*middle);
  row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  return row;
}

}  // namespace

// Call once per widget, before anything reads the form's pointers, as a Qt widget can hold only
// one layout. Everything made here ends up owned by the given widget.
void VoipVoiceLayout::setupUi(QWidget* layout) {
  if (layout->objectName().isEmpty())
    layout->setObjectName(QStringLiteral("VoipVoiceLayout"));
  layout->resize(876, 502);

  verticalLayout_2 = new QVBoxLayout(layout);
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout_2->setSpacing(0);
  verticalLayout_2->setContentsMargins(0, 0, 0, 0);

  meeting_info_layout = new QVBoxLayout();
  meeting_info_layout->setObjectName(QStringLiteral("meeting_info_layout"));
  meeting_info_layout->setSpacing(6);
  meeting_info_layout->setContentsMargins(8, 58, 8, 30);
  title_label = new WLabel(layout);
  title_label->setObjectName(QStringLiteral("title_label"));
  // Changes a copy of the label's own font, so the family and weight stay and only the size
  // differs.
  QFont titleFont = title_label->font();
  titleFont.setPointSize(16);
  title_label->setFont(titleFont);
  title_label->setAlignment(Qt::AlignCenter);
  meeting_info_layout->addWidget(title_label);
  host_label = new WLabel(layout);
  host_label->setObjectName(QStringLiteral("host_label"));
  host_label->setAlignment(Qt::AlignCenter);
  meeting_info_layout->addWidget(host_label);
  verticalLayout_2->addLayout(meeting_info_layout);

  horizontalLayout = new QHBoxLayout();
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  items_area = new AutoHideScrollbarScollArea(layout);
  items_area->setObjectName(QStringLiteral("items_area"));
  items_area->setFrameShape(QFrame::NoFrame);
  items_area->setFrameShadow(QFrame::Plain);
  items_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  items_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The contents follow the viewport's size from here on, so the geometry given to them below is
  // only a starting value.
  items_area->setWidgetResizable(true);
  items_area->setAlignment(Qt::AlignCenter);

  scrollAreaWidgetContents = new QWidget();
  scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
  scrollAreaWidgetContents->setGeometry(QRect(0, 0, 288, 363));
  verticalLayout_3 = new QVBoxLayout(scrollAreaWidgetContents);
  verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
  verticalLayout_3->setSpacing(4);
  verticalLayout_3->setContentsMargins(0, 0, 0, 0);
  verticalLayout_3->addLayout(CentredRow("_2", &top_list_layout));
  top_list_layout->setObjectName(QStringLiteral("top_list_layout"));
  // The row is fetched back by index, so it must be the first item added, and the bottom row the
  // second. The cast holds because CentredRow returns a box layout.
  _2 = static_cast<QBoxLayout*>(verticalLayout_3->itemAt(0)->layout());
  verticalLayout_3->addLayout(CentredRow("_3", &bottom_list_layout));
  bottom_list_layout->setObjectName(QStringLiteral("bottom_list_layout"));
  _3 = static_cast<QBoxLayout*>(verticalLayout_3->itemAt(1)->layout());
  verticalLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  // Index 2 is the spacer after the two rows. It takes all the spare height and keeps the lists at
  // the top.
  verticalLayout_3->setStretch(2, 1);
  // The contents widget had no parent until now; the scroll area takes ownership. Its layout is
  // already in place, as Qt expects before this call.
  items_area->setWidget(scrollAreaWidgetContents);
  horizontalLayout->addWidget(items_area);
  horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout_2->addLayout(horizontalLayout);

  retranslateUi(layout);
}

// Writes placeholder texts, so it has to run before the controller sets the topic and the host.
// Calling it later would overwrite both.
void VoipVoiceLayout::retranslateUi(QWidget* layout) {
  layout->setWindowTitle(QString());
  title_label->setText(QCoreApplication::translate("VoipVoiceLayout", "TextLabel"));
  host_label->setText(QCoreApplication::translate("VoipVoiceLayout", "TextLabel"));
}

}  // namespace Ui

namespace zuv {

namespace {

// A member who did not answer.
constexpr uint32_t kLeftNoAnswer = 2;

// False for null, so a caller that needs a member must check for null itself, as the info handler
// does.
bool LeftWithoutAnswer(const std::shared_ptr<meeting::MeetingMember>& member) {
  return member && member->Status() == meeting::MemberStatus::kLeft && member->LeaveReason() == kLeftNoAnswer;
}

}  // namespace

// ZuvVoipVoiceLayoutController ----------------------------------------------------

ZuvVoipVoiceLayoutController::ZuvVoipVoiceLayoutController(const std::shared_ptr<MainController>& controller,
                                                           Ui::VoipVoiceLayout* form,
                                                           ZuvVoipItemList* topList,
                                                           ZuvVoipItemList* bottomList)
    : ZuvVoipLayoutController(controller, topList, bottomList), form_(form) {
  initTitleLabel();
  initHostLabel();
}

ZuvVoipVoiceLayoutController::~ZuvVoipVoiceLayoutController() = default;

// Runs from the constructor only; no handler in this class sets the topic again.
void ZuvVoipVoiceLayoutController::initTitleLabel() {
  if (!form_ || !controller_)
    return;
  form_->title_label->setText(controller_->meeting().meetingTopic());
}

void ZuvVoipVoiceLayoutController::initHostLabel() {
  if (!form_ || !controller_)
    return;
  const MemberPtr presenter = controller_->meeting().presenter();
  if (!presenter) {
    form_->host_label->hide();
    return;
  }
  const std::string& name = presenter->LumoraMemberInfo().name;
  form_->host_label->setText(QObject::tr("Host: ") +
                             QString::fromUtf8(name.data(), static_cast<int>(name.size())));
  // An earlier call may have hidden the label when there was no presenter, so it has to be shown
  // again.
  form_->host_label->show();
}

void ZuvVoipVoiceLayoutController::OnMemberJoined(const MemberPtr& member) {
  if (LeftWithoutAnswer(member))
    return;
  ZuvVoipLayoutController::OnMemberJoined(member);
}

// Does not call the base class; a group change only rebuilds the host label, as the presenter may
// be another member now.
void ZuvVoipVoiceLayoutController::OnGroupChanged() {
  initHostLabel();
}

void ZuvVoipVoiceLayoutController::OnLumoraMemberInfoChanged(const MemberPtr& member,
                                                             const meeting::LumoraMemberInfo& info) {
  if (!member || LeftWithoutAnswer(member))
    return;
  // The lists are updated first, for every member who passes the check above. The host label shows
  // only the presenter's name, so other members' events leave it alone.
  ZuvVoipLayoutController::OnLumoraMemberInfoChanged(member, info);
  if (controller_ && member->Vid() == controller_->meeting().presenterId())
    initHostLabel();
}

// ZuvVoipVoiceLayout -----------------------------------------------------------------

ZuvVoipVoiceLayout::ZuvVoipVoiceLayout(ZuvVoipItemStyle style, const std::shared_ptr<MainController>& controller)
    : BaseWidget(nullptr), style_(style), controller_(controller) {
  if (controller_)
    controller_->addMeetingObserver(this);
  initLayout();
  initCssClass();
}

// Unregisters first, so no meeting event reaches a half-destroyed object. The layout controller
// goes next, while the form and the lists it points to still exist; the lists are child widgets
// and are deleted later by the QWidget destructor.
ZuvVoipVoiceLayout::~ZuvVoipVoiceLayout() {
  if (controller_)
    controller_->removeMeetingObserver(this);
  layoutController_.reset();
  controller_.reset();
}

void ZuvVoipVoiceLayout::initLayout() {
  ui_ = std::make_unique<Ui::VoipVoiceLayout>();
  ui_->setupUi(this);
  ui_->items_area->setContentsMargins(0, 0, 0, 0);
  auto* topList = new ZuvVoipVoiceItemList(4, style_, true);
  topList->SetMainController(controller_);
  auto* bottomList = new ZuvVoipUnderMemberItemList(style_);
  bottomList->SetMainController(controller_);
  ui_->top_list_layout->addWidget(topList);
  ui_->bottom_list_layout->addWidget(bottomList);
  ui_->items_area->setAutoHideVertScrollBar(false);
  // Must come last: the constructor writes to the labels straight away and takes both finished
  // lists.
  layoutController_ = std::make_shared<ZuvVoipVoiceLayoutController>(controller_, ui_.get(), topList, bottomList);
}

void ZuvVoipVoiceLayout::initCssClass() {
  setVoiceLayoutCssClass(this);
  setItemStyleCssClass(this, style_);
}

void ZuvVoipVoiceLayout::OnStatusChanged(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                                         meeting::MemberStatus /*status*/) {}

// ZuvVoiceTitleBar ---------------------------------------------------------------------

ZuvVoiceTitleBar::ZuvVoiceTitleBar(QWidget* parent) : AutoSizeWithParentWidget<QLabel>(parent) {
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &ZuvVoiceTitleBar::onTimerTimeout);
  timer_->start();
  setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  setText(QStringLiteral("00:00:00"));
}

ZuvVoiceTitleBar::~ZuvVoiceTitleBar() = default;

// Each call counts as one second, so the shown time is the number of ticks handled and not a clock
// reading.
void ZuvVoiceTitleBar::onTimerTimeout() {
  ++seconds_;
  updateText();
}

// For 3661 seconds the parts are 3661 / 3600 = 1, 61 / 60 = 1 and 3661 % 60 = 1, giving
// "01:01:01". Two digits is a minimum width, so hours do not wrap and 360000 seconds reads
// "100:00:00".
void ZuvVoiceTitleBar::updateText() {
  const QLatin1Char zero('0');
  setText(QStringLiteral("%1:%2:%3")
              .arg(seconds_ / 3600, 2, 10, zero)
              .arg(seconds_ % 3600 / 60, 2, 10, zero)
              .arg(seconds_ % 60, 2, 10, zero));
}

}  // namespace zuv
