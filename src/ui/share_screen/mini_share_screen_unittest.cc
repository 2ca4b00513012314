// The mini share-screen window over the registry's real meeting service:
// its form, its thumbnail following the user's own screen stream, the
// buttons, dragging and its end; and, on a private two-screen X desktop,
// its place on the meeting window's screen and a real drag there.

#include "ui/share_screen/mini_share_screen.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "logic/voiptalk/voip_impl/voip_common/private_x_server_test_util.h"
#include "ui/component/video_render_widget.h"
#include "ui/main/test/x_root_test_util.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/main_window_delegate.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/share_screen/share_screen_test_util.h"
#include "ui/share_screen/test/two_screen_x_server_test_util.h"
#include "ui/test/ui_test_util.h"

namespace meeting_ui_test {
namespace {

using zuv::MiniShareScreen;


// The meeting window as the controller sees it: a plain top-level widget.
class FakeMeetingWindow final : public zuv::MainWindowDelegate {
 public:
  zuv::ZuvVoipMeetingMainWindow* meetingMainWindow() override { return nullptr; }
  // The one answer here that matters to the mini window: it reaches this widget through the
  // controller's mainWindow(), places itself by it and shows it again on switching back.
  QWidget* windowWidget() override { return &widget; }
  QWidget* mainWidgetOfWindow() override { return nullptr; }
  zuv::ZuvToolBarWidget* toolBarOfWindow() override { return nullptr; }
  bool isUnstartMeeting() const override { return false; }
  zuv::ZuvVoipVideoWidget* currentVideoWidget() override { return nullptr; }
  void switchMyselfVideoToLargeMode() override {}
  void switchToSmallVideoMode() override {}
  zuv::ZuvVoipDocumentSharedocInfoManager* makeSharedocInfoManager(QObject*) override { return nullptr; }
  void updateInviteShareButtons(bool) override {}
  void setMeetingVideoSettings(bool) override {}
  void setMemberListWindowVisible(bool, bool) override {}
  uint64_t currentScreenSharerVid() const override { return 0; }
  uint64_t currentDocSharerVid() const override { return 0; }
  void setSuppressShareStoppedTip(bool) override {}
  void switchToUploadDocumentFrame(const QString&) override {}
  void handleUploadFileFailed() override {}

  QWidget widget;
};

class MiniShareScreenTest : public MeetingServiceFixture {
 protected:
  // Every VideoRenderWidget made after this takes its views from views_, so a test can read from
  // views_.calls which stream a thumbnail was attached to, without any real video.
  MiniShareScreenTest() { VideoRenderWidget::SetViewSourceForTesting(&views_); }
  ~MiniShareScreenTest() override {
    // The mini window goes first, since its destructor still unregisters from the controller and
    // detaches the thumbnail. mini_ is null when the test has already closed or deleted the
    // window, and deleting null does nothing.
    delete mini_.data();
    controller_.reset();
    // Cleared before the members are destroyed, so that no pointer to views_ outlives it.
    VideoRenderWidget::SetViewSourceForTesting(nullptr);
  }

  // Two members in the room, each with a stream of its own, so that the tests can tell the user's
  // own share from another member's.
  void SetUp() override {
    auto self = MakeMember(kSelfVid, meeting::MemberStatus::kInRoom, 2);
    self->screen_stream_id = "screen-self";
    live()->members[kSelfVid] = self;
    auto ada = MakeMember(kAda, meeting::MemberStatus::kInRoom, 2);
    ada->screen_stream_id = "screen-ada";
    live()->members[kAda] = ada;
    controller_ = std::make_shared<zuv::MainController>(live());
  }

  MiniShareScreen* Make() {
    // Held by a QPointer and not by an owning pointer: the window may delete itself on close,
    // after which mini_ reads as null and the destructor does not delete it a second time.
    mini_ = new MiniShareScreen(controller_);
    return mini_.data();
  }
  // Gives access to the fields of a member added in SetUp(); at() throws for any other id.
  meeting::VoipMember* Member(uint64_t vid) {
    return static_cast<meeting::VoipMember*>(live()->members.at(vid).get());
  }
  // Presses, moves and releases |button| on the window: from |from| by
  // |by| (the window's coordinates), the cursor following.
  static void Drag(MiniShareScreen* mini, Qt::MouseButton button, const QPoint& from, const QPoint& by) {
    const QPoint start = mini->mapToGlobal(from);
    // The press handler reads QCursor::pos(), while the move handler reads the event's screen
    // position. Both have to start from the same point, or the first step would contain the gap
    // between them.
    QCursor::setPos(start);
    QMouseEvent press(QEvent::MouseButtonPress, from, start, button, button, Qt::NoModifier);
    // sendEvent() calls the handlers directly and returns when they are done, so the result can be
    // checked right after Drag().
    QApplication::sendEvent(mini, &press);
    QMouseEvent move(QEvent::MouseMove, from + by, start + by, Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(mini, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, from + by, start + by, button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(mini, &release);
  }

  // Counts the log lines that contain |text|, so a line that has it twice still counts once.
  int Count(const std::string& text) const {
    int count = 0;
    for (const ScopedLogCapture::Line& line : log_.lines())
      count += line.message.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  RecordingViewSource views_;
  std::shared_ptr<zuv::MainController> controller_;
  QPointer<MiniShareScreen> mini_;
  ScopedLogCapture log_;
};

TEST_F(MiniShareScreenTest, IsAFramelessTopWindowThatDeletesItselfWhenClosed) {
  MiniShareScreen* mini = Make();
  EXPECT_EQ(nullptr, mini->parentWidget());
  EXPECT_TRUE(mini->isWindow());
  // windowType() looks at the type bits alone, so the frameless and stay-on-top hints have to be
  // checked separately.
  EXPECT_EQ(Qt::ToolTip, mini->windowType());
  EXPECT_TRUE(mini->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(mini->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(mini->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_TRUE(mini->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ("MiniShareScreen", mini->objectName());
  EXPECT_EQ("MiniShareScreen", mini->windowTitle());
  EXPECT_EQ(QSize(312, 86), mini->size());
  // Equal minimum and maximum sizes are what setFixedSize() leaves behind: no layout or user can
  // resize the window.
  EXPECT_EQ(QSize(312, 86), mini->minimumSize());
  EXPECT_EQ(QSize(312, 86), mini->maximumSize());
  EXPECT_EQ(QSize(80, 56), mini->showArea()->size());
  EXPECT_EQ(QSize(76, 36), mini->stopButton()->size());
  EXPECT_TRUE(mini->stopButton()->isFlat());
  EXPECT_EQ(QSize(30, 86), mini->switchBackButton()->size());
  EXPECT_EQ(QSize(15, 15), mini->switchBackButton()->iconSize());
  EXPECT_FALSE(mini->switchBackButton()->icon().isNull());
  EXPECT_TRUE(mini->switchBackButton()->text().isEmpty());
  EXPECT_FALSE(mini->isDragging());
  EXPECT_EQ(0u, mini->sharedVid());

  // The texts fit their fixed widths, cut at the right end when longer.
  const QFontMetrics label(mini->label()->font());
  EXPECT_LE(label.horizontalAdvance(mini->label()->text()), 60);
  // U+2026 is the ellipsis that eliding appends. With it taken out of this copy of the text, the
  // rest must be a beginning of the full text, whether or not the font was wide enough to need a
  // cut.
  EXPECT_TRUE(QString("Sharing screen").startsWith(mini->label()->text().remove(QChar(0x2026))));
  const QFontMetrics stop(mini->stopButton()->font());
  // The button is 76 wide and keeps 20 free around its text, which leaves 56.
  EXPECT_LE(stop.horizontalAdvance(mini->stopButton()->text()), 76 - 20);
  EXPECT_TRUE(mini->stopButton()->text().startsWith("Stop"));

  // Closing is its end.
  mini->show();
  mini->close();
  // WA_DeleteOnClose deletes through deleteLater(), so the window survives close() until its
  // deferred delete event is delivered. No event loop is running here, hence the delivery by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(mini_.isNull());
  EXPECT_EQ(1, Count("[NOTI] MiniShareScreen dealloc"));
}

TEST_F(MiniShareScreenTest, LooksAsItsSheetSays) {
  MiniShareScreen* mini = Make();
  mini->initShowArea(kSelfVid);
  mini->show();
  ui_test::SaveGrab(mini, "mini_share_screen");
  // The panel, the darker return strip at the right edge, the black
  // thumbnail, rounded corners that let the desktop through.
  EXPECT_EQ(QColor(50, 50, 50), ui_test::ColorAt(mini, QPoint(6, 6)));
  EXPECT_EQ(QColor(38, 38, 38), ui_test::ColorAt(mini, QPoint(309, 12)));
  EXPECT_EQ(QColor(0, 0, 0), ui_test::ColorAt(mini, mini->showArea()->geometry().center()));
  // The very corner pixel lies outside the arc of radius 4, so nothing is painted there and its
  // alpha stays 0.
  EXPECT_EQ(0, ui_test::ColorAt(mini, QPoint(0, 0)).alpha());
  // The stop button's text in its red on the button's grey.
  const QImage picture = mini->stopButton()->grab().toImage();
  // Where the strokes of the text fall depends on the font, so no single pixel can be asked for;
  // more than ten clearly red ones are taken as the text.
  int red = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      red += pixel.red() > 150 && pixel.green() < 80 && pixel.blue() < 80;
    }
  }
  EXPECT_GT(red, 10);
}

TEST_F(MiniShareScreenTest, WithoutMeetingWindowItSitsAtTheTopRightOfThePrimaryScreen) {
  MiniShareScreen* mini = Make();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(QRect(available.x() + available.width() - 21 - 312, available.y() + 40, 312, 86),
            mini->geometry());
  // A meeting window on no screen: the screen under the cursor; nor one
  // there: the window stays.
  FakeMeetingWindow window;
  // A position on no screen: screenAt() gives null for it, and adjustPosition() turns to the
  // cursor.
  window.widget.move(-5000, -5000);
  controller_->setMainWindow(&window);
  QCursor::setPos(10, 10);
  // If the cursor could not be moved, the checks below would say nothing about the fallback, so
  // the test ends here.
  if (QCursor::pos() != QPoint(10, 10))
    FAIL() << "the offscreen platform did not move the cursor";
  // Moved away first, so that the expected place can only come from adjustPosition().
  mini->move(7, 8);
  mini->adjustPosition();
  EXPECT_EQ(QPoint(available.x() + available.width() - 21 - 312, available.y() + 40), mini->pos());
  mini->move(7, 8);
  // Now neither the meeting window nor the cursor is on a screen, so adjustPosition() returns
  // early and (7, 8) stays.
  QCursor::setPos(-4000, -4000);
  mini->adjustPosition();
  EXPECT_EQ(QPoint(7, 8), mini->pos());
  QCursor::setPos(10, 10);
  // |window| is a local and dies before the fixture's controller does, so the controller has to
  // forget it first.
  controller_->setMainWindow(nullptr);
}

TEST_F(MiniShareScreenTest, TheThumbnailShowsTheMembersScreenStreamOnceItIsKnown) {
  MiniShareScreen* mini = Make();
  VideoRenderWidget* thumbnail = mini->showArea();
  struct Case {
    const char* name;
    uint64_t vid;
    const char* stream;  // the member's screen stream, null: no member
    bool attached;
  };
  const Case cases[] = {
      {"known stream", kSelfVid, "screen-self", true},
      {"stream not yet known", kSelfVid, "", false},
      {"no such member", 4242, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row without a member must not get here, since Member() would throw for 4242.
    if (c.stream)
      Member(c.vid)->screen_stream_id = c.stream;
    views_.calls.clear();
    // The text stops before the address that the log line ends with. The first two rows use the
    // same id, so the check is that the count grows by one, not that it is one.
    const std::string logged = "init show area, vid:" + std::to_string(c.vid) + ", this:";
    const int before = Count(logged);
    mini->initShowArea(c.vid);
    EXPECT_EQ(c.vid, mini->sharedVid());
    EXPECT_TRUE(thumbnail->isRenderShareThumbnail());
    // The first row leaves the thumbnail attached, so the second also shows that a stream no
    // longer known detaches it.
    EXPECT_EQ(c.attached, thumbnail->isAttached());
    if (c.attached) {
      EXPECT_EQ(std::vector<std::string>{"create screen-self"}, views_.calls);
    }
    EXPECT_EQ(before + 1, Count(logged));
  }
}

TEST_F(MiniShareScreenTest, OnlyTheUsersOwnScreenDataRetriesTheThumbnail) {
  // The user's own stream starts out unknown, so the first attempt finds nothing to attach and a
  // retry has something left to do.
  Member(kSelfVid)->screen_stream_id.clear();
  MiniShareScreen* mini = Make();
  mini->initShowArea(kSelfVid);
  EXPECT_FALSE(mini->showArea()->isAttached());
  // Another member's screen never changes it.
  controller_->OnScreenShareDataReceived(kAda);
  EXPECT_FALSE(mini->showArea()->isAttached());
  EXPECT_EQ(kSelfVid, mini->sharedVid());
  EXPECT_TRUE(views_.calls.empty());
  // The own stream becomes known: the next data attaches it.
  Member(kSelfVid)->screen_stream_id = "screen-self";
  controller_->OnScreenShareDataReceived(kSelfVid);
  EXPECT_TRUE(mini->showArea()->isAttached());
  EXPECT_EQ(std::vector<std::string>{"create screen-self"}, views_.calls);
}

TEST_F(MiniShareScreenTest, SwitchingBackShowsTheMeetingWindowAndShowingAgainReattaches) {
  FakeMeetingWindow window;
  controller_->setMainWindow(&window);
  MiniShareScreen* mini = Make();
  mini->initShowArea(kSelfVid);
  mini->show();
  ASSERT_TRUE(mini->showArea()->isAttached());
  QTest::mouseClick(mini->switchBackButton(), Qt::LeftButton);
  EXPECT_TRUE(window.widget.isVisible());
  EXPECT_FALSE(mini->isVisible());
  // Switching back gives up the stream but keeps the stored id, which the second show below
  // depends on.
  EXPECT_FALSE(mini->showArea()->isAttached());
  EXPECT_FALSE(mini_.isNull());  // hidden, not closed: the share goes on
  // Back to the mini window: attached again through its show.
  views_.calls.clear();
  // show() leads to showEvent(), which calls initShowArea() with the stored id. Nothing else here
  // asks for the stream, so the one recorded creation is that reattachment.
  mini->show();
  EXPECT_TRUE(mini->showArea()->isAttached());
  EXPECT_EQ(std::vector<std::string>{"create screen-self"}, views_.calls);
  controller_->setMainWindow(nullptr);
  // Without a meeting window the button only hides.
  QTest::mouseClick(mini->switchBackButton(), Qt::LeftButton);
  EXPECT_FALSE(mini->isVisible());
}

TEST_F(MiniShareScreenTest, OnlyALeftPressOverTheWindowDragsIt) {
  MiniShareScreen* mini = Make();
  mini->show();
  mini->move(200, 150);
  struct Case {
    const char* name;
    Qt::MouseButton button;
    bool under_mouse;
    // How far the window is expected to move; a null point means that it stays.
    QPoint moved;
  };
  const Case cases[] = {
      {"left press over the window", Qt::LeftButton, true, QPoint(-120, 35)},
      {"right press", Qt::RightButton, true, QPoint()},
      {"cursor outside the window", Qt::LeftButton, false, QPoint()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from the same place, because the first one leaves the window at (200 - 120,
    // 150 + 35) = (80, 185).
    mini->move(200, 150);
    // What the platform's enter and leave events keep.
    mini->setAttribute(Qt::WA_UnderMouse, c.under_mouse);
    Drag(mini, c.button, QPoint(150, 40), QPoint(-120, 35));
    EXPECT_EQ(QPoint(200, 150) + c.moved, mini->pos());
    // Holds for the dragging row too, since Drag() ends with the release.
    EXPECT_FALSE(mini->isDragging());
  }
  // After the release a move drags nothing.
  mini->setAttribute(Qt::WA_UnderMouse, true);
  Drag(mini, Qt::LeftButton, QPoint(150, 40), QPoint(10, 10));
  const QPoint rest = mini->pos();
  // The drag before ended with the cursor at (360, 200) and the window at (210, 160), so this
  // event lies at (270, 220). Were dragging_ still set, the window would move by (-90, 20).
  QMouseEvent stray(QEvent::MouseMove, QPoint(5, 5), mini->mapToGlobal(QPoint(60, 60)), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(mini, &stray);
  EXPECT_EQ(rest, mini->pos());
}

TEST_F(MiniShareScreenTest, ItsEndGivesTheThumbnailBackAndItHearsNothingMore) {
  MiniShareScreen* mini = Make();
  mini->initShowArea(kSelfVid);
  views_.calls.clear();
  // Deleted directly and not closed, so the destructor alone has to detach the thumbnail and
  // unregister the observer.
  delete mini;
  EXPECT_EQ(1, Count("[NOTI] MiniShareScreen dealloc"));
  // The share's events go on; the controller no longer knows the window.
  controller_->OnScreenShareDataReceived(kSelfVid);
  controller_->OnScreenShareEnd(kSelfVid);
  // calls was cleared while the thumbnail was attached, so an entry here would mean that one of
  // the two events had created a view again.
  EXPECT_EQ(std::vector<std::string>{}, views_.calls);
}

// ---------------------------------------------------------------------------
// On a two-screen X desktop. The binary's application runs on the offscreen
// platform, so the part that needs the X server runs in a child process of
// the same binary.

constexpr char kChildTest[] = "MiniShareScreenOnTwoScreens.DISABLED_PlacedOnTheMeetingWindowsScreenAndDragged";

// Asks the X server and not Qt, whose pos() already holds the new place when move() returns. The
// server follows some time later, so callers poll this with qWaitFor().
QPoint ServerPosition(const QWidget& window) {
  int x = -1;
  int y = -1;
  title_test::WindowPositionOnRoot(window.winId(), &x, &y);
  return QPoint(x, y);
}

// Adds nothing to the fixture; the separate suite name lets the child's filter pick out exactly
// one test.
class MiniShareScreenOnTwoScreens : public MiniShareScreenTest {};

// Run by MiniShareScreenPlacementTest in a child on the two-screen desktop.
TEST_F(MiniShareScreenOnTwoScreens, DISABLED_PlacedOnTheMeetingWindowsScreenAndDragged) {
  ASSERT_EQ("xcb", QGuiApplication::platformName());
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_EQ(2, screens.size());
  ASSERT_EQ(QRect(0, 0, 1280, 800), screens[0]->geometry());
  // The screens lie side by side, so x = 1280 is where the second begins; the positions below are
  // computed from that.
  ASSERT_EQ(QRect(1280, 0, 1024, 768), screens[1]->geometry());

  FakeMeetingWindow window;
  controller_->setMainWindow(&window);
  // The meeting window on the second screen: the mini window goes to that
  // screen's top right corner.
  window.widget.setGeometry(1500, 200, 400, 300);
  // The constructor already places the window, so the meeting window had to be set and positioned
  // before this.
  MiniShareScreen* mini = Make();
  // 1280 + 1024 - 21 - 312 gives x = 1971.
  const QPoint second(1280 + 1024 - 21 - 312, 40);
  EXPECT_EQ(second, mini->pos());
  mini->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(mini, kWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ServerPosition(*mini) == second; }, kWaitMs))
      << ServerPosition(*mini).x() << "," << ServerPosition(*mini).y();
  EXPECT_EQ(screens[1], mini->screen());
  ui_test::SaveGrab(mini, "mini_share_screen_second_screen");

  // On the first screen it goes to that one's corner.
  window.widget.move(100, 100);
  mini->adjustPosition();
  // 1280 - 21 - 312 gives x = 947. The mini window does not follow the meeting window by itself,
  // hence the explicit adjustPosition() above.
  const QPoint first(1280 - 21 - 312, 40);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ServerPosition(*mini) == first; }, kWaitMs))
      << ServerPosition(*mini).x() << "," << ServerPosition(*mini).y();

  // A real pointer over the window: a left drag moves it across to the
  // second screen.
  imeeting::test::TestWindows pointer(qgetenv("DISPLAY").toStdString());
  ASSERT_TRUE(pointer.ok());
  const QPoint grip = first + QPoint(150, 40);
  // Moves the server's own pointer, so that a real enter event sets WA_UnderMouse, which the
  // offscreen tests set by hand.
  pointer.MovePointer(grip.x(), grip.y());
  ASSERT_TRUE(QTest::qWaitFor([&] { return mini->testAttribute(Qt::WA_UnderMouse); }, kWaitMs));
  // The press handler takes its starting point from QCursor::pos(). It must be the grip, (947 +
  // 150, 40 + 40) = (1097, 80), for the drag to move the window by exactly |by|.
  ASSERT_EQ(grip, QCursor::pos());
  // Far enough to cross over: the window goes from (947, 40) to (1547, 140), and its left edge is
  // then past x = 1280.
  const QPoint by(600, 100);
  QMouseEvent press(QEvent::MouseButtonPress, QPoint(150, 40), grip, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(mini, &press);
  QMouseEvent move(QEvent::MouseMove, QPoint(150, 40) + by, grip + by, Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(mini, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, QPoint(150, 40) + by, grip + by, Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(mini, &release);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ServerPosition(*mini) == first + by; }, kWaitMs))
      << ServerPosition(*mini).x() << "," << ServerPosition(*mini).y();
  // Qt updates the window's screen after the move has gone through the server, so this is waited
  // for as well.
  EXPECT_TRUE(QTest::qWaitFor([&] { return mini->screen() == screens[1]; }, kWaitMs));

  // The pointer away from the window: a press there drags nothing.
  pointer.MovePointer(10, 700);
  // (10, 700) is outside the window, and the leave event that clears WA_UnderMouse arrives later.
  // The press below still carries a point inside the window, so the attribute alone decides that
  // no drag starts.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !mini->testAttribute(Qt::WA_UnderMouse); }, kWaitMs));
  QMouseEvent outside(QEvent::MouseButtonPress, QPoint(150, 40), first + by + QPoint(150, 40),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(mini, &outside);
  EXPECT_FALSE(mini->isDragging());
  controller_->setMainWindow(nullptr);
}

// Qt picks its platform when the application is created, and this process already runs offscreen.
// The xcb part therefore needs a process of its own, started on a private X server with two
// screens.
TEST(MiniShareScreenPlacementTest, OnTheSecondOfTwoScreens) {
  share_screen_test::TwoScreenXServer desktop(QSize(1280, 800), QSize(1024, 768));
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  QProcess child;
  // The child inherits the whole environment with two entries replaced, so that it uses the X
  // platform and connects to the private server.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("DISPLAY", QString::fromStdString(desktop.name()));
  child.setProcessEnvironment(environment);
  // Merges stderr into the output that is read below, so a failure message shows everything the
  // child printed.
  child.setProcessChannelMode(QProcess::MergedChannels);
  // /proc/self/exe is the running test binary itself. The filter alone would not run a test with
  // the DISABLED_ prefix, so the second flag is needed too.
  child.start("/proc/self/exe", {QString("--gtest_filter=") + kChildTest, "--gtest_also_run_disabled_tests"});
  ASSERT_TRUE(child.waitForStarted(kWaitMs));
  ASSERT_TRUE(child.waitForFinished(kWaitMs * 2));
  const std::string output = child.readAll().toStdString();
  EXPECT_EQ(QProcess::NormalExit, child.exitStatus()) << output;
  EXPECT_EQ(0, child.exitCode()) << output;
  // An exit code of 0 is also what a filter matching no test gives, for example after a rename
  // that missed kChildTest. The summary line shows that one test really ran.
  EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test")) << output;
}

}  // namespace
}  // namespace meeting_ui_test
