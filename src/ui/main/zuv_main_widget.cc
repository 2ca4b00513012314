/*
 * Exchanges the meeting window's frames and fits the window to each new one. A switch usually
 * removes the old frame, builds the next, and hands it to showFrame(), which stacks it, records
 * its kind and sets the window's sizes. Sharing a document can take longer: the loading frame's
 * result starts a presentation that waits hidden in pendingDocumentFrame_ while the old frame
 * stays up, and its ready signal completes the exchange. The small member list survives switches
 * that call removeOldWidgets(false) and is rebuilt after those that pass true.
 */
#include "ui/main/zuv_main_widget.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "base/logging.h"
#include "ui/base/zuv_small_member_list_widget.h"
#include "ui/main/zuv_main_frames.h"
#include "ui/main_controller/main_controller.h"
#include "ui/share_screen/zuv_voip_screen_layout.h"
#include "ui/widgets/floating_scroll_bar.h"

namespace zuv {

namespace {

std::vector<QRect> AvailableScreens() {
  std::vector<QRect> screens;
  for (QScreen* screen : QGuiApplication::screens())
    screens.push_back(screen->availableGeometry());
  return screens;
}

// Zero stands for no screen at all, which DefaultWindowSize() takes as no cap on the height.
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
  // Must run before the row is filled, because it creates memberColumn_. In the row the stack has
  // stretch 1 and the column 0, so spare width goes to the frame.
  initMemberListLayout();
  row->addLayout(stack_, 1);
  row->addLayout(memberColumn_, 0);
  setLayout(row);
}

ZuvMainWidget::~ZuvMainWidget() = default;

void ZuvMainWidget::initMemberListLayout() {
  memberScrollArea_ = new AutoHideScrollbarScollArea(this);
  memberScrollArea_->setObjectName(QStringLiteral("member_scroll_area"));
  memberScrollArea_->setContentsMargins(0, 0, 0, 0);
  memberScrollArea_->hide();
  memberScrollArea_->setWidgetResizable(true);
  memberScrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memberScrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  memberListButton_ = new QPushButton(this);
  memberListButton_->setObjectName(QStringLiteral("member_list_button"));
  memberListButton_->setFlat(true);
  memberListButton_->setFixedSize(21, 21);
  memberListButton_->setIcon(QIcon(QStringLiteral(":/icons/control/member_show.svg")));
  memberListButton_->setCursor(Qt::PointingHandCursor);
  memberListButton_->hide();
  connect(memberListButton_, &QPushButton::clicked, this, [this] {
    if (!smallMemberList_)
      return;
    LOG(WARNING) << "[ZuvMainLayout::emit showMemberListButton]";
    smallMemberList_->hide();
    memberScrollArea_->hide();
    memberListButton_->hide();
    // Emitted after the column's widgets are hidden. The sharing layouts listen to it and can
    // bring the list back through onShowMemberList().
    emit showMemberListButton();
  });

  memberColumn_ = new QVBoxLayout();
  memberColumn_->setContentsMargins(0, 0, 0, 0);
  memberColumn_->setSpacing(6);
  memberColumn_->addWidget(memberListButton_, 0, Qt::AlignLeft);
  memberColumn_->addWidget(memberScrollArea_, 1);
  memberColumn_->addStretch();
  // A disabled layout stops arranging its widgets. It stays so until AddSmallMemberList() has put
  // a list in the scroll area.
  memberColumn_->setEnabled(false);
}

// A list that already exists is only refreshed, so its width stays as chosen when it was made. The
// width depends on whether the meeting was a voice meeting at that moment; without a controller it
// is the video width.
void ZuvMainWidget::AddSmallMemberList() {
  if (smallMemberList_) {
    LOG(WARNING) << "member_list RefreshContent";
    smallMemberList_->RefreshContent();
  } else {
    LOG(WARNING) << "ZuvMainWidget::AddSmallMemberList";
    smallMemberList_ = new ZuvSmallMemberListWidget(this);
    smallMemberList_->setScrollArea(memberScrollArea_);
    smallMemberList_->initMemberList(controller_);
    const bool voice = controller_ && controller_->meeting().isVoiceMeeting();
    const int width = voice ? ZuvSmallMemberListWidget::kVoiceMeetingWidth
                            : ZuvSmallMemberListWidget::kVideoMeetingWidth;
    smallMemberList_->setFixedWidth(width);
    memberScrollArea_->setFixedWidth(width);
    memberColumn_->setEnabled(true);
    // The scroll area takes ownership of the list here, which is why removeOldWidgets() has to
    // take it out again before deleting it.
    memberScrollArea_->setWidget(smallMemberList_);
  }
  onShowMemberList();
}

void ZuvMainWidget::onShowMemberList() {
  if (!smallMemberList_)
    return;
  LOG(WARNING) << "[ZuvMainLayout::onShowMemberList]";
  memberScrollArea_->show();
  smallMemberList_->show();
  memberListButton_->show();
}

QWidget* ZuvMainWidget::currentFrame() const {
  return stack_->currentWidget();
}

ZuvVoipVideoWidget* ZuvMainWidget::videoWidget() const {
  return AsVideoWidget(currentFrame());
}

// Also drops a waiting presentation, so any caller that wants to show that frame must first clear
// pendingDocumentFrame_. Afterwards currentFrame() is null until the next showFrame(), while
// currentKind_ still names the frame that was removed.
void ZuvMainWidget::removeOldWidgets(bool all) {
  LOG(WARNING) << "[ZuvMainLayout::removeCurrentWidget]";
  dropPendingDocumentFrame();
  if (QWidget* frame = stack_->currentWidget()) {
    // The deletion is immediate, so this must not be reached from a signal of the current frame
    // itself.
    stack_->removeWidget(frame);
    delete frame;
  }
  if (!all)
    return;
  if (smallMemberList_) {
    // Out of the scroll area first, which would delete it later.
    memberScrollArea_->takeWidget();
    delete smallMemberList_;
    smallMemberList_ = nullptr;
  }
  memberListButton_->hide();
  memberScrollArea_->hide();
  memberColumn_->setEnabled(false);
}

void ZuvMainWidget::switchToVoipFrame() {
  LOG(WARNING) << "[ZuvMainLayout::switchToVoipFrame]";
  // Without a controller the video frame is chosen.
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
  // The information is filled in before the frame is stacked and shown.
  if (withInfo)
    ShowUnstartMeetingInfo(frame);
  showFrame(ZuvMainFrame::kUnstart, frame, "[ZuvMainLayout::switchToUnstartMeetingFrame]");
}

void ZuvMainWidget::switchToShareScreenFrame(uint64_t vid, const std::string& title) {
  LOG(WARNING) << "[ZuvMainLayout::switchToShareScreenFrame /vid=" << vid << "]";
  removeOldWidgets(false);
  ZuvVoipScreenLayout* frame = MakeShareScreenFrame(controller_);
  AddSmallMemberList();
  connect(frame, &ZuvVoipScreenLayout::showMemberList, this, &ZuvMainWidget::onShowMemberList,
          Qt::UniqueConnection);
  connect(this, &ZuvMainWidget::showMemberListButton, frame, &ZuvVoipScreenLayout::onShowMemberListButton,
          Qt::UniqueConnection);
  // The frame was made without a parent; adding it to the stack makes it a child of this widget.
  // The share starts only after that, when the frame is current and the window has its size.
  showFrame(ZuvMainFrame::kShareScreen, frame, "[ZuvMainLayout::switchToShareScreenFrame]");
  frame->startScreenShare(vid, title);
}

void ZuvMainWidget::switchToUploadDocumentFrame(const QString& path) {
  LOG(WARNING) << "[ZuvMainLayout::switchToUploadDocumentFrame]";
  dropPendingDocumentFrame();
  removeOldWidgets(false);
  if (controller_)
    controller_->showMemberManager(false);
  showFrame(ZuvMainFrame::kUploadDocument, MakeUploadDocumentFrame(this, controller_, path),
            "[ZuvMainLayout::switchToUploadDocumentFrame]");
}

void ZuvMainWidget::switchToLoadDocumentFrame(uint64_t vid, const std::vector<std::string>& urls) {
  LOG(WARNING) << "ZuvMainWidget::switchToLoadDocumentFrame";
  dropPendingDocumentFrame();
  removeOldWidgets(false);
  AddSmallMemberList();
  QPointer<ZuvMainWidget> self(this);
  // The load frame is deleted by the switch, so the switch runs on a later
  // turn rather than inside the frame's own signal.
  auto done = [self, vid, urls](bool loaded) {
    if (!loaded)
      LOG(WARNING) << "[ZuvMainLayout] the document's first page did not load; back to the meeting";
    QTimer::singleShot(0, self, [self, vid, urls, loaded] {
      // By the time this turn runs the user may have gone to another kind of frame, for example
      // video, and a late result must not pull them back. The kind is a valid test because
      // showFrame() updates it with each frame it stacks.
      if (!self || self->currentKind_ != ZuvMainFrame::kLoadDocument)
        return;
      // Loaded: "Loading" stays until the presentation's page shows.
      if (loaded)
        self->switchToShareDocumentFrame(vid, urls, false);
      else
        self->switchToVoipFrame();
    });
  };
  showFrame(ZuvMainFrame::kLoadDocument, MakeLoadDocumentFrame(this, controller_, urls, done),
            "[ZuvMainLayout::switchToLoadDocumentFrame]");
}

void ZuvMainWidget::switchToShareDocumentFrame(uint64_t vid, const std::vector<std::string>& urls,
                                               bool readyNow) {
  LOG(WARNING) << "[ZuvMainLayout::switchToShareDocumentFrame /vid=" << vid
               << " pages=" << urls.size() << " ready=" << readyNow << "]";
  dropPendingDocumentFrame();
  // Two ways to present: at once, giving up the current frame now, or built aside while the
  // current frame stays visible. In the second case currentKind_ keeps the old kind until
  // showPendingDocumentFrame() runs.
  if (readyNow) {
    removeOldWidgets(false);
    AddSmallMemberList();
    showFrame(ZuvMainFrame::kShareDocument,
              MakeShareDocumentFrame(this, controller_, vid, urls, nullptr),
              "[ZuvMainLayout::switchToShareDocumentFrame]");
    return;
  }
  // The current frame stays until the presentation's first page shows.
  QPointer<ZuvMainWidget> self(this);
  QWidget* frame = MakeShareDocumentFrame(this, controller_, vid, urls, [self] {
    if (self)
      self->showPendingDocumentFrame();
  });
  // Out of the stack and hidden until then, also when this widget shows again.
  if (frame)
    frame->hide();
  pendingDocumentFrame_ = frame;
}

void ZuvMainWidget::showPendingDocumentFrame() {
  QWidget* frame = pendingDocumentFrame_;
  // Cleared before removeOldWidgets(), which drops whatever is pending and would otherwise delete
  // the very frame about to be shown.
  pendingDocumentFrame_ = nullptr;
  if (!frame)
    return;
  LOG(WARNING) << "[ZuvMainLayout::switchToShareDocumentFrame] ready to show";
  removeOldWidgets(false);
  AddSmallMemberList();
  showFrame(ZuvMainFrame::kShareDocument, frame, "[ZuvMainLayout::switchToShareDocumentFrame]");
}

void ZuvMainWidget::dropPendingDocumentFrame() {
  // The QPointer turns null by itself if the frame was destroyed elsewhere, so it is never deleted
  // twice.
  if (QWidget* frame = pendingDocumentFrame_) {
    pendingDocumentFrame_ = nullptr;
    delete frame;
  }
}

void ZuvMainWidget::showFrame(ZuvMainFrame kind, QWidget* frame, const char* operation) {
  if (!frame)
    return;
  stack_->addWidget(frame);
  stack_->setCurrentWidget(frame);
  currentKind_ = kind;
  if (!window_)
    return;
  // The new minimum has to precede the resize, since Qt holds resize() to the minimum size. Going
  // from a sharing frame to voice, the old minimum width of 680 would keep the window from
  // shrinking to 572.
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
  // The placement is worked out for the new size at the present position, before anything changes.
  // With one screen spanning x 0 to 1919 and a 572 wide window left at x 2500, the target ends at
  // 3071, so the window moves to x 1348 and its right edge lands on 1919.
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
