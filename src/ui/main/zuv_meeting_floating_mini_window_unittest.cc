// The floating mini window over the registry's real meeting service: its
// texts and clock on a set clock, the timer following show and hide, its
// place on the offscreen screen, and on a private 1440x900 X server with a
// 25-pixel panel at the top, where it is also dragged.

#include "ui/main/zuv_meeting_floating_mini_window.h"

#include <memory>
#include <string>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "logic/voiptalk/voip_impl/voip_common/private_x_server_test_util.h"
#include "ui/main/test/x_root_test_util.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/wlabel.h"

namespace meeting_ui_test {
namespace {

using zuv::ZuvMeetingFloatingMiniWindow;


class MiniWindowTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    live()->topic = "Weekly planning";
    reference_.move(100, 100);
  }

  std::unique_ptr<ZuvMeetingFloatingMiniWindow> Make() {
    auto bar = std::make_unique<ZuvMeetingFloatingMiniWindow>(&reference_);
    bar->setClockForTesting([this] { return now_; });
    return bar;
  }
  static QString Clock(const ZuvMeetingFloatingMiniWindow& bar) {
    return bar.timeLabelForTesting()->text();
  }

  QWidget reference_;
  int64_t now_ = kTalkStart;
};

TEST_F(MiniWindowTest, BuildsATopLevelBarOfItsOwnSize) {
  auto bar = Make();
  EXPECT_EQ(nullptr, bar->parentWidget());
  EXPECT_TRUE(bar->isWindow());
  EXPECT_TRUE(bar->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(bar->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(QSize(224, 40), bar->size());
  EXPECT_EQ(QSize(30, 40), bar->resumeButton()->size());
  EXPECT_FALSE(bar->resumeButton()->icon().isNull());
  EXPECT_EQ("Weekly planning", bar->topicLabelForTesting()->text());
}

TEST_F(MiniWindowTest, ClockTurnsToHoursAndShowsNoEngineSuffix) {
  live()->conference.set_talktime(kTalkStart);
  auto bar = Make();
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {{0, "00:00"}, {3599, "59:59"}, {3600, "01:00:00"}, {360000, "100:00:00"}, {-30, "00:00"}};
  for (const Case& c : cases) {
    now_ = kTalkStart + c.seconds;
    bar->onTimerFired();
    EXPECT_EQ(c.text, Clock(*bar)) << c.seconds;
  }
  // The timer's own tick one second on.
  now_ = kTalkStart + 3599;
  bar->updateTimeText();
  ASSERT_NE(nullptr, bar->clockTimerForTesting());
  now_ += 1;
  QMetaObject::invokeMethod(bar->clockTimerForTesting(), "timeout");
  EXPECT_EQ("01:00:00", Clock(*bar));
}

TEST_F(MiniWindowTest, WithoutTalkStartTheTimeStaysEmpty) {
  auto bar = Make();
  bar->updateTimeText();
  EXPECT_EQ("", Clock(*bar));
  EXPECT_EQ("Weekly planning", bar->topicLabelForTesting()->text());
}

TEST_F(MiniWindowTest, ShowingRefreshesAtOnceAndTheTimerRunsOnlyWhileShown) {
  live()->conference.set_talktime(kTalkStart);
  auto bar = Make();
  QTimer* timer = bar->clockTimerForTesting();
  ASSERT_NE(nullptr, timer);
  EXPECT_EQ(1000, timer->interval());
  now_ = kTalkStart + 61;
  bar->show();
  EXPECT_EQ("01:01", Clock(*bar));  // not a second late
  EXPECT_TRUE(timer->isActive());
  bar->hide();
  EXPECT_FALSE(timer->isActive());
  now_ = kTalkStart + 125;
  bar->show();
  EXPECT_EQ("02:05", Clock(*bar));
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(1, bar->findChildren<QTimer*>().size());
}

TEST_F(MiniWindowTest, WithoutMeetingRecordNothingIsFilledAndNoTimerRuns) {
  businiss::BusinissServiceImpl::GetInstance()->Reset(nullptr);
  ASSERT_EQ(nullptr, meeting::MeetingService::GetInstance());
  auto bar = Make();
  EXPECT_EQ("", bar->topicLabelForTesting()->text());
  EXPECT_EQ(nullptr, bar->clockTimerForTesting());
  bar->show();
  bar->hide();
  bar->show();
  EXPECT_EQ("", Clock(*bar));
  EXPECT_TRUE(bar->findChildren<QTimer*>().isEmpty());
}

TEST_F(MiniWindowTest, ResumeButtonIsTheOwnersToConnect) {
  auto bar = Make();
  QSignalSpy clicked(bar->resumeButton(), &QPushButton::clicked);
  bar->show();
  QTest::mouseClick(bar->resumeButton(), Qt::LeftButton);
  EXPECT_EQ(1, clicked.count());
  EXPECT_TRUE(bar->isVisible());  // restoring the window is the owner's job
}

TEST_F(MiniWindowTest, PlacedTwentyPixelsInFromTheTopRightOfTheReferencesScreen) {
  auto bar = Make();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(QPoint(available.right() - 224 - 20, available.top() + 20), bar->pos());

  // No reference: the bar stays.
  bar->move(7, 8);
  bar->adjustGeometry(nullptr);
  EXPECT_EQ(QPoint(7, 8), bar->pos());

  // A reference on no screen: the screen under the cursor.
  QWidget lost;
  lost.move(-5000, -5000);
  QCursor::setPos(10, 10);
  if (QCursor::pos() != QPoint(10, 10))
    FAIL() << "the offscreen platform did not move the cursor";
  bar->adjustGeometry(&lost);
  EXPECT_EQ(QPoint(available.right() - 224 - 20, available.top() + 20), bar->pos());

  // Nor a screen under the cursor: it stays where it is.
  bar->move(7, 8);
  QCursor::setPos(-4000, -4000);
  bar->adjustGeometry(&lost);
  EXPECT_EQ(QPoint(7, 8), bar->pos());
  QCursor::setPos(10, 10);
}

TEST_F(MiniWindowTest, GrabOfTheBar) {
  live()->topic = "Quarterly review with the design team";
  live()->conference.set_talktime(kTalkStart);
  auto bar = Make();
  now_ = kTalkStart + 3725;
  bar->show();
  const QImage image = ui_test::SaveGrab(bar.get(), "floating_mini_window");
  EXPECT_EQ("01:02:05", Clock(*bar));
  // The dark panel, and the return button darker still at the right.
  const QColor panel = ui_test::ColorAt(bar.get(), QPoint(4, 4));
  EXPECT_EQ(QColor(50, 50, 50), panel);
  const QColor button = ui_test::ColorAt(bar.get(), QPoint(222, 2));
  EXPECT_EQ(QColor(0x1F, 0x1F, 0x1F), button);
  // Topic and time both fit beside the button.
  EXPECT_LE(bar->timeLabelForTesting()->geometry().right(), bar->resumeButton()->geometry().left());
  EXPECT_GT(bar->timeLabelForTesting()->width(), 0);
}

// ---------------------------------------------------------------------------
// On a real X server. The test binary's application runs on the offscreen
// platform, so the part that needs the X server runs in a child process of
// the same binary.

constexpr char kChildTest[] = "MiniWindowOnXServer.DISABLED_PlacedUnderThePanelAndDragged";

// The window's top left corner as the X server has it (no window manager:
// the window is a child of the root).
QPoint ServerPosition(const QWidget& window) {
  int x = -1;
  int y = -1;
  title_test::WindowPositionOnRoot(window.winId(), &x, &y);
  return QPoint(x, y);
}

class MiniWindowOnXServer : public MiniWindowTest {};

// Run by MiniWindowOnScreenTest in a child on the private X server.
TEST_F(MiniWindowOnXServer, DISABLED_PlacedUnderThePanelAndDragged) {
  ASSERT_EQ("xcb", QGuiApplication::platformName());
  live()->conference.set_talktime(kTalkStart);
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_EQ(QRect(0, 0, 1440, 900), screen->geometry());
  ASSERT_EQ(QRect(0, 25, 1440, 875), screen->availableGeometry());

  auto bar = Make();
  EXPECT_EQ(QPoint(1195, 45), bar->pos());
  now_ = kTalkStart + 754;
  bar->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get(), kWaitMs));

  EXPECT_TRUE(QTest::qWaitFor([&] { return ServerPosition(*bar) == QPoint(1195, 45); }, kWaitMs))
      << ServerPosition(*bar).x() << "," << ServerPosition(*bar).y();
  ui_test::SaveGrab(bar.get(), "floating_mini_window_xvfb");

  // A press on the topic, a move of (-300, +200), a release: the bar follows.
  const QPoint grip(60, 20);
  QWidget* topic = bar->topicLabelForTesting();
  ui_test::SendMouse(topic, QEvent::MouseButtonPress, topic->mapFrom(bar.get(), grip));
  const QPoint target = QPoint(1195, 45) + grip + QPoint(-300, 200);
  QMouseEvent move(QEvent::MouseMove, bar->mapFromGlobal(target), target, Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(bar.get(), &move);
  ui_test::SendMouse(bar.get(), QEvent::MouseButtonRelease, bar->mapFromGlobal(target));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ServerPosition(*bar) == QPoint(895, 245); }, kWaitMs))
      << ServerPosition(*bar).x() << "," << ServerPosition(*bar).y();
  EXPECT_EQ(QPoint(895, 245), bar->pos());

  // After the release a move does not drag any more.
  QMouseEvent stray(QEvent::MouseMove, QPoint(5, 5), QPoint(10, 10), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(bar.get(), &stray);
  EXPECT_EQ(QPoint(895, 245), bar->pos());
}

TEST(MiniWindowOnScreenTest, PlacedTopRightOn1440x900AndDragged) {
  // -noreset: the panel's properties on the root survive the moments
  // without any client.
  imeeting::test::PrivateXServer server(1440, 900, {"-noreset"});
  ASSERT_TRUE(server.ok()) << "Xvfb did not start";
  ASSERT_TRUE(title_test::ReserveTopPanel(server.name(), 1440, 900, 25));

  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("DISPLAY", QString::fromStdString(server.name()));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start("/proc/self/exe", {QString("--gtest_filter=") + kChildTest, "--gtest_also_run_disabled_tests"});
  ASSERT_TRUE(child.waitForStarted(kWaitMs));
  ASSERT_TRUE(child.waitForFinished(kWaitMs * 2));
  const std::string output = child.readAll().toStdString();
  EXPECT_EQ(QProcess::NormalExit, child.exitStatus()) << output;
  EXPECT_EQ(0, child.exitCode()) << output;
  EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test")) << output;
}

}  // namespace
}  // namespace meeting_ui_test
