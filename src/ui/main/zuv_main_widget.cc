#include "ui/main/zuv_main_widget.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QStackedLayout>

#include "base/logging.h"
#include "ui/main/zuv_main_frames.h"
#include "ui/main_controller/main_controller.h"

namespace zuv {

namespace {

std::vector<QRect> AvailableScreens() {
  std::vector<QRect> screens;
  for (QScreen* screen : QGuiApplication::screens())
    screens.push_back(screen->availableGeometry());
  return screens;
}

int AvailableHeightOf(const QWidget* widget) {
  QScreen* screen = widget->screen();
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().height() : 0;
}

}  // namespace

ZuvMainWidget::ZuvMainWidget(QWidget* parent, const std::shared_ptr<MainController>& controller)
    : BaseWidget(parent), window_(parent), controller_(controller) {
  setObjectName(QStringLiteral("main_widget"));
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  stack_ = new QStackedLayout();
  stack_->setContentsMargins(0, 0, 0, 0);
  row->addLayout(stack_, 1);
  setLayout(row);
}

ZuvMainWidget::~ZuvMainWidget() = default;

QWidget* ZuvMainWidget::currentFrame() const {
  return stack_->currentWidget();
}

ZuvVoipVideoWidget* ZuvMainWidget::videoWidget() const {
  return AsVideoWidget(currentFrame());
}

void ZuvMainWidget::removeOldWidgets(bool /*all*/) {
  LOG(WARNING) << "[ZuvMainLayout::removeCurrentWidget]";
  if (QWidget* frame = stack_->currentWidget()) {
    stack_->removeWidget(frame);
    delete frame;
  }
}

void ZuvMainWidget::switchToVoipFrame() {
  LOG(WARNING) << "[ZuvMainLayout::switchToVoipFrame]";
  if (controller_ && controller_->meeting().isVoiceMeeting())
    switchToVoiceFrame();
  else
    switchToVideoFrame();
}

void ZuvMainWidget::switchToVoiceFrame() {
  LOG(WARNING) << "[ZuvMainLayout::switchToVoiceFrame]";
  removeOldWidgets(true);
  showFrame(ZuvMainFrame::kVoice, MakeMainFrame(ZuvMainFrame::kVoice, this, controller_),
            "[ZuvMainLayout::switchToVoiceFrame]");
}

void ZuvMainWidget::switchToVideoFrame() {
  LOG(WARNING) << "[ZuvMainLayout::switchToVideoFrame]";
  removeOldWidgets(true);
  showFrame(ZuvMainFrame::kVideo, MakeMainFrame(ZuvMainFrame::kVideo, this, controller_),
            "[ZuvMainLayout::switchToVideoFrame]");
}

void ZuvMainWidget::switchToUnstartMeetingFrame(bool withInfo) {
  removeOldWidgets(true);
  QWidget* frame = MakeMainFrame(ZuvMainFrame::kUnstart, this, controller_);
  if (withInfo)
    ShowUnstartMeetingInfo(frame);
  showFrame(ZuvMainFrame::kUnstart, frame, "[ZuvMainLayout::switchToUnstartMeetingFrame]");
}

void ZuvMainWidget::switchToShareScreenFrame(uint64_t vid, const std::string& title) {
  LOG(WARNING) << "[ZuvMainLayout::switchToShareScreenFrame /vid=" << vid << "]";
  removeOldWidgets(false);
  showFrame(ZuvMainFrame::kShareScreen, MakeShareScreenFrame(this, controller_, vid, title),
            "[ZuvMainLayout::switchToShareScreenFrame]");
}

void ZuvMainWidget::switchToUploadDocumentFrame(const QString& /*path*/) {
  LOG(WARNING) << "[ZuvMainLayout::switchToUploadDocumentFrame]";
  removeOldWidgets(false);
  if (controller_)
    controller_->showMemberManager(false);
  showFrame(ZuvMainFrame::kUploadDocument,
            MakeMainFrame(ZuvMainFrame::kUploadDocument, this, controller_),
            "[ZuvMainLayout::switchToUploadDocumentFrame]");
}

void ZuvMainWidget::switchToLoadDocumentFrame(uint64_t /*vid*/,
                                             const std::vector<std::string>& /*urls*/) {
  LOG(WARNING) << "ZuvMainWidget::switchToLoadDocumentFrame";
  removeOldWidgets(false);
  showFrame(ZuvMainFrame::kLoadDocument,
            MakeMainFrame(ZuvMainFrame::kLoadDocument, this, controller_),
            "[ZuvMainLayout::switchToLoadDocumentFrame]");
}

void ZuvMainWidget::switchToShareDocumentFrame(uint64_t vid, const std::vector<std::string>& urls,
                                               bool readyNow) {
  LOG(WARNING) << "[ZuvMainLayout::switchToShareDocumentFrame /vid=" << vid
               << " pages=" << urls.size() << " ready=" << readyNow << "]";
  removeOldWidgets(false);
  showFrame(ZuvMainFrame::kShareDocument,
            MakeMainFrame(ZuvMainFrame::kShareDocument, this, controller_),
            "[ZuvMainLayout::switchToShareDocumentFrame]");
}

void ZuvMainWidget::showFrame(ZuvMainFrame kind, QWidget* frame, const char* operation) {
  if (!frame)
    return;
  stack_->addWidget(frame);
  stack_->setCurrentWidget(frame);
  currentKind_ = kind;
  if (!window_)
    return;
  window_->setMinimumSize(FrameMinimumSize(kind));
  const ZuvMainLayoutShowType type = FrameShowType(kind);
  if (!window_->isMaximized() && !window_->isFullScreen()) {
    AdjustWindowSize(type);
    return;
  }
  const bool video = controller_ && controller_->meeting().isVideoMeeting();
  const QSize size = DefaultWindowSize(type, video, AvailableHeightOf(this));
  LOG(WARNING) << operation << " setNeedAdjustWindowSizeOnShowNormal w: " << size.width()
               << " h: " << size.height();
}

void ZuvMainWidget::AdjustWindowSize(ZuvMainLayoutShowType type) {
  if (!window_)
    return;
  const bool video = controller_ && controller_->meeting().isVideoMeeting();
  const QSize size = DefaultWindowSize(type, video, AvailableHeightOf(this));
  const WindowPlacement placement = PlaceWindow(QRect(window_->pos(), size), AvailableScreens());
  if (placement.move) {
    LOG(WARNING) << "[ZuvMainLayout::AdjustWindowSize] need_move_window screen_topleft: "
                 << placement.screen.left() << " ," << placement.screen.top()
                 << " offset: " << placement.offset.x() << " ," << placement.offset.y();
    window_->move(placement.topLeft);
  }
  window_->resize(size);
  window_->update();
  LOG(WARNING) << "[ZuvMainLayout::AdjustWindowSize] qtsize w: " << size.width()
               << " h: " << size.height();
}

}  // namespace zuv
