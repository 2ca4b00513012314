/*
 * Shows one meeting member as a tile that switches between the live picture and the avatar. Member
 * events end in updateUIElements, which rereads the member's state, shows one of the two areas and
 * starts or stops the timer that looks for a stalled stream. Opening the camera then emits
 * requestVideo, for the grid to subscribe, and binds the render widget to the member's stream;
 * each frame arrives in OnD2DRedraw and stamps the time the timer checks. The widgets exist only
 * after setupUi, hence the many checks of ui_. The engine answer is cached for the whole process
 * and affects the tile's size.
 */
#include "ui/video/zuv_voip_video_item.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "model/current_login.h"
#include "model/main_client_queries.h"
#include "ui/base/zuv_css_class.h"
#include "ui/base/zuv_member_status_label.h"
#include "ui/component/video_render_widget.h"
#include "ui/main_controller/main_controller.h"
#include "ui/ui_meeting.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/ui_tool.h"
#include "ui/widgets/wlabel.h"

namespace zuv {

namespace {

// Empty means the real clock. As a local static it is built on first use, whatever the order in
// which files are initialised.
ZuvVoipVideoItem::Clock& TestClock() {
  static ZuvVoipVideoItem::Clock clock;
  return clock;
}

// One run of the name line as rich text; |text| is plain and escaped here.
QString Span(const ZuvNormalText::Run& run, const QString& text) {
  // The text is put in by the last arg(), so a name containing "%1" is not taken for a place to
  // fill.
  return QString("<span style=\"color:%1; font-size:%2pt;\">%3</span>")
      .arg(run.color)
      .arg(run.pointSize)
      .arg(text.toHtmlEscaped());
}

// The engine answer, once the room has told which engine it runs on.
enum class EngineCache { kUnknown, kRkv, kOther };
EngineCache g_engine_cache = EngineCache::kUnknown;

}  // namespace

ZuvNormalText::ZuvNormalText(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::RichText);
  setWordWrap(false);
}

// Shows the line uncut; resizeLine cuts it once the width is known.
void ZuvNormalText::setRuns(std::vector<Run> runs) {
  runs_ = std::move(runs);
  setText(render(-1));
}

// Measures the way the label will lay the line out, with mixed font sizes. The document's default
// margin would count as text width, so it is zero, and a fraction of a pixel rounds up.
int ZuvNormalText::idealWidth(const QString& html) const {
  QTextDocument document;
  document.setDefaultFont(font());
  document.setDocumentMargin(0);
  document.setHtml(html);
  return static_cast<int>(std::ceil(document.idealWidth()));
}

// Returns the runs as one line of rich text no wider than |width|, as far as an ellipsis allows; a
// negative width means no limit.
QString ZuvNormalText::render(int width) const {
  QString all;
  for (const Run& run : runs_)
    all += Span(run, run.text);
  if (width < 0 || idealWidth(all) <= width)
    return all;
  // The run that crosses the edge is cut with an ellipsis; later runs go.
  QString kept;
  // With 100 pixels, a first run of 60 and a second that would bring the line to 130, the first is
  // kept whole and the second is cut into the remaining 40.
  for (const Run& run : runs_) {
    const QString whole = kept + Span(run, run.text);
    if (idealWidth(whole) <= width) {
      kept = whole;
      continue;
    }
    QFont runFont = font();
    runFont.setPointSize(run.pointSize);
    const QFontMetrics metrics(runFont);
    const int used = idealWidth(kept);
    // Font metrics and the document can disagree by a few pixels, so the cut is measured again as
    // rich text and shortened in steps of 2 until it fits. When nothing of the run is left, a bare
    // ellipsis is accepted even if it is too wide.
    for (int room = width - used; room > 0; room -= 2) {
      const QString cut = metrics.elidedText(run.text, Qt::ElideRight, room);
      const QString candidate = kept + Span(run, cut.isEmpty() ? QStringLiteral("\u2026") : cut);
      if (idealWidth(candidate) <= width || cut.isEmpty())
        return candidate;
    }
    // No pixel is left for this run. What was kept stands without an ellipsis, unless that would
    // leave the line empty.
    return kept.isEmpty() ? Span(run, QStringLiteral("\u2026")) : kept;
  }
  return kept;
}

// Cuts from the stored runs, not from the text on show, so a line that grows wider gets its lost
// characters back.
void ZuvNormalText::resizeLine(int width, int height) {
  resize(width, height);
  if (!runs_.empty())
    setText(render(contentsRect().width()));
}

void ZuvNormalText::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Accepting the event keeps the press from travelling on to the parent widget, where it could
    // count as a click on the tile.
    emit leftMouseDown();
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

// Builds the widget tree by hand. The picture and the avatar area sit in the same vertical layout,
// and updateUIElements keeps exactly one of them visible, so that one receives the whole space
// above the name row.
void VideoItemWidgetForm::setupUi(QWidget* tile) {
  if (tile->objectName().isEmpty())
    tile->setObjectName("VideoItemWidget");
  tile->resize(730, 450);
  tile->setStyleSheet(QString());

  verticalLayout = new QVBoxLayout(tile);
  verticalLayout->setObjectName("verticalLayout");
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);

  render_widget = new VideoRenderWidget(tile);
  render_widget->setObjectName("render_widget");
  render_widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  render_widget->setMinimumSize(40, 40);
  verticalLayout->addWidget(render_widget);

  avatar_out_widget = new QWidget(tile);
  avatar_out_widget->setObjectName("avatar_out_widget");
  auto* horizontalLayout_2 = new QHBoxLayout(avatar_out_widget);
  horizontalLayout_2->setObjectName("horizontalLayout_2");
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
  // Expanding spacers on both sides, and above and below, keep the avatar in the middle at its own
  // size.
  horizontalLayout_2->addItem(new QSpacerItem(30, 30, QSizePolicy::Expanding, QSizePolicy::Minimum));
  auto* verticalLayout_2 = new QVBoxLayout();
  verticalLayout_2->setObjectName("verticalLayout_2");
  verticalLayout_2->setSpacing(0);
  verticalLayout_2->addItem(new QSpacerItem(30, 30, QSizePolicy::Minimum, QSizePolicy::Expanding));
  avatar_widget = new AvatarWidget(avatar_out_widget);
  avatar_widget->setObjectName("avatar_widget");
  avatar_widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  avatar_widget->setMinimumSize(48, 48);
  avatar_widget->setMaximumSize(128, 128);
  verticalLayout_2->addWidget(avatar_widget);
  verticalLayout_2->addItem(new QSpacerItem(30, 30, QSizePolicy::Minimum, QSizePolicy::Expanding));
  verticalLayout_2->setStretch(1, 1);
  horizontalLayout_2->addLayout(verticalLayout_2);
  horizontalLayout_2->addItem(new QSpacerItem(30, 30, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout->addWidget(avatar_out_widget);

  horizontalLayout = new QHBoxLayout();
  horizontalLayout->setObjectName("horizontalLayout");
  horizontalLayout->setSpacing(0);
  const int style_margin = tile->style()->pixelMetric(QStyle::PM_LayoutTopMargin);
  horizontalLayout->setContentsMargins(7, style_margin, style_margin, 5);
  volumn_icon = new QLabel(tile);
  volumn_icon->setObjectName("volumn_icon");
  volumn_icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  volumn_icon->setMinimumSize(21, 21);
  volumn_icon->setMaximumSize(21, 21);
  volumn_icon->setBaseSize(0, 0);
  horizontalLayout->addWidget(volumn_icon);
  name_spacer = new QSpacerItem(4, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
  horizontalLayout->addItem(name_spacer);
  name_label = new MutiStyleWLabel(tile);
  name_label->setObjectName("name_label");
  horizontalLayout->addWidget(name_label);
  job_title_label = new MutiStyleWLabel(tile);
  job_title_label->setObjectName("job_title_label");
  job_title_label->setProperty("css-class", QStringList{"member-job-title"});
  horizontalLayout->addWidget(job_title_label);
  verticalLayout->addLayout(horizontalLayout);

  // Needs the labels to exist. The texts are placeholders until updateUIElements puts in the
  // member's name.
  retranslateUi(tile);
  QMetaObject::connectSlotsByName(tile);
}

void VideoItemWidgetForm::retranslateUi(QWidget* tile) {
  tile->setWindowTitle(QString());
  name_label->setText(QCoreApplication::translate("VideoItemWidget", "username"));
  job_title_label->setText(QCoreApplication::translate("VideoItemWidget", "position"));
}

void ZuvVoipVideoItem::SetClockForTesting(Clock clock) {
  TestClock() = std::move(clock);
}

void ZuvVoipVideoItem::ResetEngineCacheForTesting() {
  g_engine_cache = EngineCache::kUnknown;
}

int64_t ZuvVoipVideoItem::NowMs() {
  if (TestClock())
    return TestClock()();
  return QDateTime::currentMSecsSinceEpoch();
}

ZuvVoipVideoItem::ZuvVoipVideoItem(QWidget* parent,
                                   ZuvVoipItemStyle style,
                                   const std::shared_ptr<meeting::MeetingMember>& member)
    : ZuvVoipStyledItem(parent, style, member), updater_(member, style, true) {
  setVideoItemCssClass(this);
  initComponentMac();
  LOG(WARNING) << "ZuvVoipVideoItem construct:" << static_cast<void*>(this) << ", size:" << width()
               << "x" << height();
}

ZuvVoipVideoItem::~ZuvVoipVideoItem() = default;

// Runs once; later calls return at the check. The stored member state is applied straight away, so
// a tile made for someone already in the room is complete without waiting for an event.
void ZuvVoipVideoItem::setupUi() {
  if (ui_)
    return;
  ui_ = std::make_unique<VideoItemWidgetForm>();
  ui_->setupUi(this);
  updater_.setupUi(this);
  updater_.enableAvatarClick(false);
  ui_->horizontalLayout->setAlignment(Qt::AlignLeft);
  connect(ui_->render_widget, &VideoRenderWidget::clicked, this, [this](QPoint global_pos) {
    if (isInsideWindow(window(), global_pos))
      switchLayoutMode();
  });
  ui_->render_widget->setVideoMemberVid(memberVid());
  status_label_ = new ZuvMemberStatusLabel(this);
  layout()->setContentsMargins(0, 0, 0, 0);
  setContentsMargins(0, 0, 0, 0);
  updateUIElements();
  updateWidgetsSize();
  // A member whose camera was open before the tile existed gets the picture from here, not from
  // OnCameraChanged.
  if (member_.isMemberJoined() && member_.isVideoOpen())
    requestAndRenderVideo();
  ui_->name_label->hide();
  ui_->volumn_icon->hide();
  // The overlay shows the name and the microphone over the picture: the
  // row of the hidden labels takes no room, so the picture fills the tile.
  ui_->name_spacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
  ui_->horizontalLayout->setContentsMargins(0, 0, 0, 0);
  ui_->horizontalLayout->invalidate();
  // Second pass: the minimum sizes of the first one still left room for the label row that has
  // just been removed.
  updateWidgetsSize();
  // setNameLabelText is overloaded; the cast picks the version whose four arguments match the
  // signal.
  connect(&updater_, &ZuvVoipVideoTopMemberInfoUpdater::needUpdateNameLabel, this,
          static_cast<void (ZuvVoipVideoItem::*)(QString, QString, bool, bool)>(
              &ZuvVoipVideoItem::setNameLabelText));
}

// Asks for the subscription before binding the widget to the stream. Nothing here remembers an
// earlier request, so each call emits the signal again.
void ZuvVoipVideoItem::requestAndRenderVideo() {
  LOG(WARNING) << "ZuvVoipVideoItem requestAndRenderVideo:" << static_cast<void*>(this);
  emit requestVideo(memberVid());
  initRenderView();
}

void ZuvVoipVideoItem::initRenderView() {
  std::shared_ptr<meeting::MeetingMember> member = member_.member();
  if (!ui_ || !member)
    return;
  ui_->render_widget->setVideoStreamId(QString::fromStdString(member->CameraStreamId()));
  // Raises the overlay again, so that the picture does not cover the name and the microphone.
  bringChildToFront();
}

void ZuvVoipVideoItem::RefreshItemRenderState() {
  if (member_.isMemberJoined() && member_.isVideoOpen())
    requestAndRenderVideo();
}

// Being in a phone call counts only for a member on the stage; without a member the answer is
// false.
bool ZuvVoipVideoItem::isNeedShowInSysCall() const {
  std::shared_ptr<meeting::MeetingMember> member = member_.member();
  return member && member->IsOnStage() && member_.isMemberInSystemCall();
}

// Brings the whole tile in line with the member's current state. It keeps no record of what
// changed, so it may be called at any time and repeatedly.
void ZuvVoipVideoItem::updateUIElements() {
  if (!ui_)
    return;
  const bool in_sys_call = isNeedShowInSysCall();
  // A member in a phone call shows the avatar even with the camera on.
  const bool show_avatar = !member_.isVideoOpen() || in_sys_call;
  LOG(WARNING) << "ZuvVoipVideoItem::updateUIElements " << memberVid() << " is_show_avatar" << show_avatar
               << " mute:" << member_.isAudioMute() << " inSysCall:" << member_.isMemberInSystemCall();
  // Painting is held back so that the swap never shows both areas or neither.
  setUpdatesEnabled(false);
  ui_->avatar_out_widget->setVisible(show_avatar);
  ui_->render_widget->setVisible(!show_avatar);
  if (status_label_)
    status_label_->setStatus(in_sys_call ? kUIMemberStatusSystemCall : kUIMemberStatusNone);
  setUpdatesEnabled(true);
  ui_->job_title_label->hide();
  // Only the large tile has room for the job title, which the version with five arguments takes.
  if (large_) {
    setNameLabelText(member_.memberName(), member_.displayCropName(), member_.memberJobTitle(),
                     member_.isSameCorporateUser(), member_.isChirraUser());
  } else {
    setNameLabelText(member_.memberName(), member_.displayCropName(), member_.isSameCorporateUser(),
                     member_.isChirraUser());
  }
  // Level -1 stands for the muted icon. An unmuted member starts again as silent, so a speaking
  // icon is gone after a refresh until OnVolumeChanged reports the next level.
  if (member_.isAudioMute()) {
    setVolumnIconStatus(kVolumnIconMuted);
    setVolumnIcon(-1);
  } else {
    setVolumnIconStatus(kVolumnIconSilent);
    setVolumnIcon(0);
  }
  updateWidgetsSize();
  updater_.updateJobTitleLabel();
  update();
  ui_->render_widget->setAvatarIconPath(member_.memberIcon());
  // The timer exists only while the picture is shown. One already running is left alone:
  // restarting it on each refresh could put off the check for a stalled stream again and again.
  if (show_avatar) {
    if (detect_timer_) {
      detect_timer_->stop();
      delete detect_timer_;
      detect_timer_ = nullptr;
    }
  } else if (!detect_timer_) {
    detect_timer_ = new QTimer(this);
    connect(detect_timer_, &QTimer::timeout, this, &ZuvVoipVideoItem::onVideoStreamDetectTimerFired,
            Qt::UniqueConnection);
    detect_timer_->start(kNoVideoTimeoutMs);
  }
  bringChildToFront();
}

void ZuvVoipVideoItem::setVolumnIcon(int level) {
  if (!ui_)
    return;
  ui_->volumn_icon->setPixmap(uihelper::getVideoVoiceLevelIcon(level).pixmap(ui_->volumn_icon->size()));
}

// Fits the content areas to the tile. On the other engine, tiles in the participants style use a
// fixed 120 x 120 whatever their real size.
void ZuvVoipVideoItem::updateWidgetsSize() {
  int w = width();
  int h = height();
  if (!isRkvEngine() && style_ == kParticipantsStyle) {
    w = 120;
    h = 120;
  }
  updateNameLabelWidth(static_cast<float>(w));
  if (!ui_)
    return;
  // False only when the fixed 120 x 120 differs from the real size; the correction below applies
  // to the tile's own size alone.
  const bool ownSize = w == width() && h == height();
  ui_->render_widget->setMinimumSize(w, h);
  ui_->avatar_out_widget->setMinimumSize(w, h);
  if (ownSize) {
    // The layout's margins and the name row take their share of the tile:
    // the areas ask for the rest, or the tile would ask its parent's layout
    // for more than it has, grow, and ask again.
    layout()->invalidate();
    // With the area's minimum equal to the tile, whatever the layout asks beyond that is the share
    // of the other parts. A tile of 300 x 169 whose layout asks for 300 x 195 has 26 too many, so
    // the area's minimum becomes 300 x 143.
    const QSize asked = layout()->totalMinimumSize();
    const int extraW = std::max(0, asked.width() - w);
    const int extraH = std::max(0, asked.height() - h);
    if (extraW > 0 || extraH > 0) {
      const QSize rest(std::max(0, w - extraW), std::max(0, h - extraH));
      ui_->render_widget->setMinimumSize(rest);
      ui_->avatar_out_widget->setMinimumSize(rest);
    }
  }
  // Lay out now: a grab or a paint before the next event loop pass must
  // not see the areas of the previous tile size.
  layout()->activate();
}

// Without a meeting the answer is true but is not stored, so a tile made early does not fix it for
// later ones.
bool ZuvVoipVideoItem::isRkvEngine() {
  if (g_engine_cache != EngineCache::kUnknown)
    return g_engine_cache == EngineCache::kRkv;
  std::shared_ptr<meeting::MeetingInfo> info = CurrentMeetingInfo();
  if (!info)
    return true;
  const bool rkv = info->engine_type == meeting::kEngineTypeSiblingAv;
  // A record made before the room answered carries a default engine type;
  // only the room's own record may settle the answer for the process.
  if (info->room_id != 0)
    g_engine_cache = rkv ? EngineCache::kRkv : EngineCache::kOther;
  return rkv;
}

// Toggles between normal and large. It does nothing without a meeting or a controller, while a
// document or the screen is shared, or when nobody else is in the room, so callers cannot assume
// that the mode changed.
void ZuvVoipVideoItem::switchLayoutMode() {
  LOG(WARNING) << "ZuvVoipVideoItem::switchLayoutMode enter";
  std::shared_ptr<meeting::MeetingInfo> info = CurrentMeetingInfo();
  if (!info)
    return;
  const uint64_t self_vid = login::GetCurrentLoginVid();
  bool other_joined = false;
  // Looks for one other member actually in the room: entries without a member, the user's own
  // entry and members in another state do not count.
  for (const auto& entry : info->members) {
    if (entry.second && entry.second->Status() == meeting::MemberStatus::kInRoom && entry.first != self_vid) {
      other_joined = true;
      break;
    }
  }
  if (!other_joined)
    return;
  MainController* controller = MainController::instance();
  if (!controller || controller->isSharingDocument() || controller->isSharingScreen())
    return;
  // The tile is refreshed in its new mode before the signal goes out, so receivers find it already
  // up to date.
  large_ = !large_;
  updateUIElements();
  emit switchVideoMode(this, large_);
}

// switchLayoutMode is a toggle, so the comparison is needed: asking twice for large must not lead
// back to normal.
void ZuvVoipVideoItem::trySwitchSizeMode(bool large) {
  if (large != large_)
    switchLayoutMode();
}

// The timer's period equals the limit and the comparison is strict, so a stall shows between one
// and two periods after the last frame. With period T and the last frame at 0.1T, the check at T
// sees 0.9T and passes; the one at 2T sees 1.9T and reports it.
bool ZuvVoipVideoItem::detectNoVideoStreamTimeOut() {
  no_video_ = NowMs() - last_frame_time_ > kNoVideoTimeoutMs;
  return no_video_;
}

// Both the point and the geometry are in screen coordinates, which holds for a top-level window
// only. A point closer than kClickInsetPx to any edge counts as outside, and so does any point
// when there is no window.
bool ZuvVoipVideoItem::isInsideWindow(const QWidget* window, const QPoint& global_pos) {
  if (!window)
    return false;
  const QRect geometry = window->geometry();
  return global_pos.x() - geometry.left() >= kClickInsetPx && geometry.right() - global_pos.x() >= kClickInsetPx &&
         global_pos.y() - geometry.top() >= kClickInsetPx && geometry.bottom() - global_pos.y() >= kClickInsetPx;
}

// Covers clicks on the avatar. While the picture shows, the render widget's clicked signal does
// this job, so one click does not toggle twice.
bool ZuvVoipVideoItem::canSwitchLayoutModeInMousePressEvent(QMouseEvent* event) const {
  if (!ui_ || !ui_->avatar_out_widget->isVisible())
    return false;
  return isInsideWindow(window(), mapToGlobal(event->pos()));
}

void ZuvVoipVideoItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // The name goes first: a press on it opens the profile and leaves the layout alone.
    if (ui_ && (ui_->job_title_label->underMouse() || ui_->name_label->underMouse()))
      onNameClick();
    else if (canSwitchLayoutModeInMousePressEvent(event))
      switchLayoutMode();
  }
  QWidget::mousePressEvent(event);
}

void ZuvVoipVideoItem::mouseReleaseEvent(QMouseEvent* event) {
  ZuvVoipStyledItem::mouseReleaseEvent(event);
}

void ZuvVoipVideoItem::resizeEvent(QResizeEvent* event) {
  ZuvVoipStyledItem::resizeEvent(event);
  // The overlay keeps its distance to the left and bottom edges.
  const int anchor_y = height() - 26;
  // In a tile 169 pixels high the microphone sits at (12, 143) and the name at (35, 144).
  if (mic_icon_view_)
    mic_icon_view_->move(12, anchor_y);
  if (name_text_view_)
    name_text_view_->move(12 + 23, anchor_y + 1);
  // The content areas follow the tile, however it was resized.
  updateWidgetsSize();
}

void ZuvVoipVideoItem::onNameClick() {
  ShowUserProfileAndRefreshUser(this, memberVid(), QCursor::pos());
}

void ZuvVoipVideoItem::OnStatusChanged(meeting::MemberStatus) {}

// The argument is not needed, as the refresh reads the call state from the member.
void ZuvVoipVideoItem::OnSystemCall(bool) {
  updateUIElements();
}

void ZuvVoipVideoItem::OnLumoraMemberInfoChanged(const meeting::LumoraMemberInfo&) {
  updateUIElements();
}

void ZuvVoipVideoItem::OnMuteChanged(bool isOpen) {
  LOG(WARNING) << "ZuvVoipVideoItem OnMuteChanged isOpen:" << isOpen << " vid:" << memberVid();
  if (member_.member())
    updateUIElements();
}

// The refresh comes before the request, so the render widget is already visible when it gets its
// stream. On closing, the stream is let go once the avatar has taken its place.
void ZuvVoipVideoItem::OnCameraChanged(bool isOpen) {
  LOG(WARNING) << "ZuvVoipVideoItem OnCameraChanged isOpen:" << isOpen << " vid:" << memberVid();
  camera_open_ = isOpen;
  if (!ui_ || !ui_->render_widget)
    return;
  std::shared_ptr<meeting::MeetingMember> member = member_.member();
  if (!member)
    return;
  LOG(WARNING) << "ZuvVoipVideoItem OnCameraChanged uuid:" << member->Uuid();
  updateUIElements();
  if (isOpen)
    requestAndRenderVideo();
  else
    ui_->render_widget->resetVideoStream();
}

// Mute wins over the level, so a late volume report cannot make a muted member look as if
// speaking.
void ZuvVoipVideoItem::OnVolumeChanged(uint32_t level) {
  if (member_.isAudioMute()) {
    setVolumnIconStatus(kVolumnIconMuted);
    setVolumnIcon(-1);
    return;
  }
  setVolumnIconStatus(level != 0 ? kVolumnIconSpeaking : kVolumnIconSilent);
  setVolumnIcon(static_cast<int>(level));
}

void ZuvVoipVideoItem::OnD2DRedraw(meeting::VideoType) {
  if (!ui_ || !ui_->render_widget)
    return;
  // Read before it is cleared: the avatar over the picture is switched off only on the first frame
  // after a stall, not on each one.
  const bool was_no_video = no_video_;
  last_frame_time_ = NowMs();
  no_video_ = false;
  if (was_no_video)
    ui_->render_widget->setRenderAvatar(false);
  ui_->render_widget->repaintRender();
  ui_->render_widget->update();
}

// Sets the avatar on or off at each tick; after a stall, OnD2DRedraw takes it away with the next
// frame, without waiting for the timer.
void ZuvVoipVideoItem::onVideoStreamDetectTimerFired() {
  if (!ui_ || !ui_->render_widget)
    return;
  ui_->render_widget->setRenderAvatar(detectNoVideoStreamTimeOut());
}

void ZuvVoipVideoItem::onVoipItemListSizeChange(const QSize& size) {
  LOG(WARNING) << "ZuvVoipVideoItem onVoipItemListSizeChange" << static_cast<void*>(this) << ", size:"
               << size.width() << "x" << size.height();
  // The base class handles the new list size first, because updateWidgetsSize works from the size
  // the tile has after that.
  ZuvVoipStyledItem::onVoipItemListSizeChange(size);
  updateWidgetsSize();
}

void ZuvVoipVideoItem::onVoipItemListLayoutModeChange(int) {}

}  // namespace zuv
