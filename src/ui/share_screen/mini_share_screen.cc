/*
 * Builds a small floating panel for a running screen share and keeps its thumbnail attached to the
 * shared stream. initShowArea() stores the member's id and attaches the stream if it is known;
 * OnScreenShareDataReceived() and showEvent() run it again later. Switching back detaches the
 * stream and hides the panel, and the next show attaches it again from the stored id. The panel
 * observes the meeting from its constructor to its destructor, and a drag is carried through the
 * mouse handlers by dragging_ and lastCursorPos_.
 */
#include "ui/share_screen/mini_share_screen.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>

#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/component/video_render_widget.h"
#include "ui/main_controller/main_controller.h"
#include "ui/widgets/ui_tool.h"

namespace zuv {

namespace {

constexpr int kRightMargin = 21;
constexpr int kTopMargin = 40;
constexpr qreal kCornerRadius = 4;
// Room the stop button keeps around its text.
constexpr int kStopTextPadding = 20;

}  // namespace

MiniShareScreen::MiniShareScreen(const std::shared_ptr<MainController>& controller)
    : QFrame(nullptr), controller_(controller) {
  // A null controller is accepted: the window then hears no meeting events, and of its two buttons
  // only the switch back one does something, which is to hide it.
  if (controller_)
    controller_->addMeetingObserver(this);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::ToolTip, true);
  setAttribute(Qt::WA_DeleteOnClose);
  // Needed for the rounded corners: the pixels paintEvent() leaves out let the desktop through.
  setAttribute(Qt::WA_TranslucentBackground);

  setupUi();
  btnSwitchBack_->setIcon(QIcon(QStringLiteral(":/icons/btn_maximize_share_screen.svg")));

  // The sheet first: the texts are elided in the font they are shown in.
  dragging_ = false;
  UiTool::bindQssFile(this, QStringLiteral(":/styles/mini_share_screen.qss"));
  // Polishing applies the sheet's font now instead of at the first show, so the widths below are
  // measured in the right font.
  label_->ensurePolished();
  btnStopShare_->ensurePolished();
  label_->setText(UiTool::getElidedText(label_->text(), label_->font(), label_->width(), Qt::ElideRight));
  // 76 - 20 leaves 56 pixels for the text.
  btnStopShare_->setText(UiTool::getElidedText(btnStopShare_->text(), btnStopShare_->font(),
                                               btnStopShare_->width() - kStopTextPadding,
                                               Qt::ElideRight));
  adjustPosition();
}

MiniShareScreen::~MiniShareScreen() {
  LOG(WARNING) << "[NOTI] MiniShareScreen dealloc";
  if (controller_)
    controller_->removeMeetingObserver(this);
  // Child widgets are deleted by the QWidget base destructor, which runs later, so showArea_ is
  // still valid here.
  if (showArea_)
    showArea_->resetVideoStream();
  controller_.reset();
}

void MiniShareScreen::setupUi() {
  setObjectName(QStringLiteral("MiniShareScreen"));
  // The row adds up to this width: 14 margin + 80 + 12 + 60 + 26 + 76 + 14 + 30 = 312. A change to
  // one item has to be made up elsewhere.
  setFixedSize(312, 86);

  auto* horizontalLayout_3 = new QHBoxLayout(this);
  horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
  horizontalLayout_3->setSpacing(0);
  horizontalLayout_3->setContentsMargins(14, 0, 0, 0);

  showArea_ = new VideoRenderWidget(this);
  showArea_->setObjectName(QStringLiteral("showArea"));
  showArea_->setFixedSize(80, 56);
  horizontalLayout_3->addWidget(showArea_);

  horizontalLayout_3->addItem(new QSpacerItem(12, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("label"));
  label_->setFixedSize(60, 16);
  horizontalLayout_3->addWidget(label_);

  horizontalLayout_3->addItem(new QSpacerItem(26, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

  btnStopShare_ = new QPushButton(this);
  btnStopShare_->setObjectName(QStringLiteral("btnStopShare"));
  btnStopShare_->setFixedSize(76, 36);
  btnStopShare_->setFlat(true);
  horizontalLayout_3->addWidget(btnStopShare_);

  horizontalLayout_3->addItem(new QSpacerItem(14, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

  btnSwitchBack_ = new QPushButton(this);
  btnSwitchBack_->setObjectName(QStringLiteral("btnSwitchBack"));
  btnSwitchBack_->setFixedSize(30, 86);
  btnSwitchBack_->setIconSize(QSize(15, 15));
  horizontalLayout_3->addWidget(btnSwitchBack_);

  retranslateUi();
  // Connects the on_<objectName>_<signal> slots by name, so it must run after the buttons are
  // created and named; renaming a button or its slot alone silently breaks the click.
  QMetaObject::connectSlotsByName(this);
}

void MiniShareScreen::retranslateUi() {
  setWindowTitle(QCoreApplication::translate("MiniShareScreen", "MiniShareScreen"));
  label_->setText(QCoreApplication::translate("MiniShareScreen", "Sharing screen"));
  btnStopShare_->setText(QCoreApplication::translate("MiniShareScreen", "Stop Sharing"));
}

void MiniShareScreen::adjustPosition() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (controller_) {
    if (QWidget* window = controller_->mainWindow().data()) {
      // The window's top left corner decides, so a window lying across two screens counts for the
      // one that holds this corner.
      screen = QGuiApplication::screenAt(window->pos());
      if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    }
  }
  if (!screen)
    return;
  const QRect available = screen->availableGeometry();
  // On a 1280x800 screen with nothing reserved: x = 1280 - 21 - 312 = 947, y = 40.
  setGeometry(available.x() + available.width() - kRightMargin - width(), available.y() + kTopMargin,
              width(), height());
}

void MiniShareScreen::initShowArea(uint64_t vid) {
  LOG(WARNING) << "init show area" << ", vid:" << vid << ", this:" << static_cast<void*>(this);
  // Stored before the lookups, so that a later show can retry even when the member is not known
  // yet.
  sharedVid_ = vid;
  // Detached first, so that each early return below leaves the thumbnail empty instead of showing
  // the previous stream.
  showArea_->resetVideoStream();
  showArea_->setRenderShareThumbnail(true);
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  std::shared_ptr<meeting::MeetingInfo> info = service ? service->GetMeetingInfo() : nullptr;
  if (!info)
    return;
  auto it = info->members.find(vid);
  if (it == info->members.end() || !it->second)
    return;
  const std::string stream = it->second->ScreenStreamId();
  if (!stream.empty())
    showArea_->setVideoStreamId(QString::fromStdString(stream));
}

void MiniShareScreen::OnScreenShareDataReceived(uint64_t vid) {
  meeting::MeetingService* service = controller_ ? controller_->meetingService() : nullptr;
  if (service && vid == service->GetSelfVid())
    initShowArea(vid);
}

void MiniShareScreen::OnD2DRedraw(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                                  meeting::VideoType /*type*/) {
  // Still null between the registration as observer and setupUi() in the constructor.
  if (!showArea_)
    return;
  showArea_->repaintRender();
  update();
}

void MiniShareScreen::on_btnStopShare_clicked() {
  if (meeting::MeetingService* service = controller_ ? controller_->meetingService() : nullptr)
    service->ScreenShareStop();
}

void MiniShareScreen::on_btnSwitchBack_clicked() {
  if (controller_) {
    if (QWidget* window = controller_->mainWindow().data())
      window->show();
  }
  // sharedVid_ is kept for showEvent(). The window is hidden and not closed, because closing would
  // delete it.
  showArea_->resetVideoStream();
  hide();
}

void MiniShareScreen::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  if (sharedVid_ != 0)
    initShowArea(sharedVid_);
}

void MiniShareScreen::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QFrame::paintEvent() runs, as one widget cannot
    // have two active painters.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, palette().brush(QPalette::Window));
  }
  QFrame::paintEvent(event);
}

void MiniShareScreen::mousePressEvent(QMouseEvent* event) {
  // Qt maintains WA_UnderMouse from enter and leave events, so a press delivered while the pointer
  // is elsewhere starts no drag.
  if (testAttribute(Qt::WA_UnderMouse) && event->button() == Qt::LeftButton) {
    dragging_ = true;
    lastCursorPos_ = QCursor::pos();
  }
  QFrame::mousePressEvent(event);
}

void MiniShareScreen::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    const QPoint cursor = event->screenPos().toPoint();
    // Moves by the step since the last event: a cursor going from (350, 190) to (230, 225) shifts
    // the window by (-120, 35). Without the update below, the next event would add that step
    // again.
    move(pos() + (cursor - lastCursorPos_));
    lastCursorPos_ = cursor;
  }
  QFrame::mouseMoveEvent(event);
}

void MiniShareScreen::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  QFrame::mouseReleaseEvent(event);
}

}  // namespace zuv
