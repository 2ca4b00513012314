/*
 * Provides the view of a shared screen and the small always-on-top bar with a stop button. The
 * view starts with a status text and swaps it for the render widget once the sharing member has a
 * stream id. That id is looked up right after the video is requested and again whenever data for
 * that member is reported. Both classes ask the controller for the meeting service at the moment
 * of use and do nothing when there is none.
 */
#include "ui/main/zuv_share_frames.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "model/current_login.h"
#include "ui/component/video_render_widget.h"
#include "ui/main_controller/main_controller.h"

namespace zuv {

// ShareScreenFrame ---------------------------------------------------------------

ShareScreenFrame::ShareScreenFrame(QWidget* parent, const std::shared_ptr<MainController>& controller,
                                   uint64_t vid, const std::string& title)
    : QWidget(parent), controller_(controller), vid_(vid) {
  setObjectName(QStringLiteral("share_screen_frame"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#share_screen_frame { background-color:#1E1E1E; }"
                               "QLabel { color:#B2B2B2; font-size:14px; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Id 0 never counts as the own screen, even if the login id is 0 as well.
  const bool own = vid_ != 0 && vid_ == login::GetCurrentLoginVid();
  status_ = new QLabel(own ? tr("You are sharing your screen")
                           : tr("Waiting for the shared screen"),
                       this);
  status_->setObjectName(QStringLiteral("share_screen_status"));
  status_->setAlignment(Qt::AlignCenter);
  layout->addWidget(status_, 1);
  render_ = new VideoRenderWidget(this);
  render_->setObjectName(QStringLiteral("share_screen_render"));
  render_->setVideoMemberVid(vid_);
  // Status and render widget share the same space, so only one is shown at a time; the render
  // widget stays hidden until attachStream has a stream.
  render_->hide();
  layout->addWidget(render_, 1);
  setToolTip(QString::fromUtf8(title.data(), static_cast<int>(title.size())));
  // The own screen is neither observed nor requested, so that frame keeps its "You are sharing
  // your screen" text.
  if (!controller_ || own)
    return;
  controller_->addMeetingObserver(this);
  if (meeting::MeetingService* service = controller_->meetingService())
    service->RequestScreenVideo(vid_);
  // The stream id may already be in the member record; if not, OnScreenShareDataReceived tries
  // again later.
  attachStream();
}

ShareScreenFrame::~ShareScreenFrame() {
  // Also runs for an own-screen frame, which was never added as an observer.
  if (controller_)
    controller_->removeMeetingObserver(this);
}

QString ShareScreenFrame::streamId() const {
  // isHidden() reflects the explicit hide() and show() calls on the render widget, so the id is
  // reported even while the frame itself is not yet on screen.
  return render_->isHidden() ? QString() : render_->videoStreamId();
}

void ShareScreenFrame::OnScreenShareDataReceived(uint64_t vid) {
  if (vid == vid_)
    attachStream();
}

// May be called any number of times. While the service, the record, the member or its stream id is
// missing, it returns early and leaves the display unchanged. Once a stream is shown, later calls
// only set the current id again; nothing in this class brings the status text back.
void ShareScreenFrame::attachStream() {
  meeting::MeetingService* service = controller_ ? controller_->meetingService() : nullptr;
  std::shared_ptr<meeting::MeetingInfo> live = service ? service->GetMeetingInfo() : nullptr;
  if (!live)
    return;
  auto it = live->members.find(vid_);
  if (it == live->members.end() || !it->second)
    return;
  const std::string stream = it->second->ScreenStreamId();
  if (stream.empty())
    return;
  LOG(WARNING) << "[ShareScreenFrame] showing the screen of " << vid_ << " stream:" << stream;
  render_->setVideoStreamId(QString::fromStdString(stream));
  status_->hide();
  render_->show();
}

// MiniShareScreen ----------------------------------------------------------------

MiniShareScreen::MiniShareScreen(const std::shared_ptr<MainController>& controller)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      controller_(controller) {
  setObjectName(QStringLiteral("mini_share_screen"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral(
      "QWidget#mini_share_screen { background-color:#262626; border-radius:4px; }"
      "QLabel { color:#FFFFFF; font-size:12px; }"
      "QPushButton { color:#FFFFFF; background-color:#F7374E; border:none; border-radius:2px;"
      " font-size:12px; padding:4px 12px; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 12, 8);
  title_ = new QLabel(tr("You are sharing your screen"), this);
  title_->setTextFormat(Qt::PlainText);
  stop_ = new QPushButton(tr("Stop sharing"), this);
  stop_->setObjectName(QStringLiteral("stop_share_button"));
  row->addWidget(title_, 1);
  row->addWidget(stop_);
  setFixedSize(300, 44);
  // The service is looked up at each click rather than captured. The click only asks it to stop
  // sharing; the bar does not hide itself.
  connect(stop_, &QPushButton::clicked, this, [this] {
    if (meeting::MeetingService* service = controller_ ? controller_->meetingService() : nullptr)
      service->ScreenShareStop();
  });
}

MiniShareScreen::~MiniShareScreen() = default;

// The id is only logged; the position depends on the primary screen alone.
void MiniShareScreen::initShowArea(uint64_t vid) {
  LOG(WARNING) << "[MiniShareScreen::initShowArea] vid:" << vid;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect area = screen->availableGeometry();
  // Centres the bar at the top of the available area, below any panel there. The width is already
  // fixed at 300 by the constructor, so this works before the first show: an area 1440 wide
  // starting at 0 gives x = (1440 - 300) / 2 = 570.
  move(area.left() + (area.width() - width()) / 2, area.top());
}

}  // namespace zuv
