// The screen-sharing layout over the registry's real meeting service: its
// form, the two presentations, the render area following the sharer's
// screen stream, redraws, and the small member list's button with the main
// widget that hosts the layout.

#include "ui/share_screen/zuv_voip_screen_layout.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QLabel>
#include <QTest>
#include <QTranslator>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/base/zuv_small_member_list_widget.h"
#include "ui/component/video_render_widget.h"
#include "ui/main/zuv_main_widget.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/share_screen/mini_share_screen.h"
#include "ui/share_screen/share_screen_items.h"
#include "ui/share_screen/share_screen_test_util.h"
#include "ui/test/ui_test_util.h"

namespace meeting_ui_test {
namespace {

using zuv::ZuvVoipScreenLayout;


// Counts the paints a widget receives.
class PaintCounter final : public QObject {
 public:
  // Works as an event filter, so the widget needs no subclass. The count starts at installation;
  // earlier paints are not seen.
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint;
    // False lets the event go on to the widget, which still paints as usual.
    return false;
  }
  int paints = 0;
};

// Gives each test a controller over the live service, three members and a layout, with the view
// requests recorded in views_ and the log lines in log_.
class ScreenLayoutTest : public MeetingServiceFixture {
 protected:
  // The recorder is installed before SetUp() builds the layout, so its render area finds it from
  // the start.
  ScreenLayoutTest() { VideoRenderWidget::SetViewSourceForTesting(&views_); }
  ~ScreenLayoutTest() override {
    // The layout goes first, while the recorder is still installed, so a view request made during
    // its teardown still lands in views_. Left to the member destructors, it would come after the
    // source was reset.
    layout_.reset();
    controller_.reset();
    VideoRenderWidget::SetViewSourceForTesting(nullptr);
  }

  void SetUp() override {
    live()->meeting_type = 1;
    live()->members[kSelfVid] = MakeMember(kSelfVid, meeting::MemberStatus::kInRoom, 2);
    auto ada = MakeMember(kAda, meeting::MemberStatus::kInRoom, 2);
    // Ada is the only member given a stream id here, so she can be attached at once; the tests set
    // those of Bo and the user where they need them.
    ada->screen_stream_id = "screen-ada";
    live()->members[kAda] = ada;
    live()->members[kBo] = MakeMember(kBo, meeting::MemberStatus::kInRoom, 2);
    controller_ = std::make_shared<zuv::MainController>(live());
    layout_ = std::make_unique<ZuvVoipScreenLayout>(nullptr, controller_);
  }

  meeting::VoipMember* Member(uint64_t vid) {
    // at() throws for an unknown vid, and the cast relies on the fixture's records being
    // VoipMember objects.
    return static_cast<meeting::VoipMember*>(live()->members.at(vid).get());
  }
  // Counts lines, not occurrences: a line holding the text twice adds one.
  int Count(const std::string& text) const {
    int count = 0;
    for (const ScopedLogCapture::Line& line : log_.lines())
      count += line.message.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  RecordingViewSource views_;
  std::shared_ptr<zuv::MainController> controller_;
  std::unique_ptr<ZuvVoipScreenLayout> layout_;
  ScopedLogCapture log_;
};

// The layout is not shown here, so isVisible() would be false for all its children; isHidden()
// instead reads the explicit hide() in the constructor.
TEST_F(ScreenLayoutTest, BuildsTheHeaderTheNoticeAndTheRenderArea) {
  ZuvVoipScreenLayout* layout = layout_.get();
  EXPECT_EQ("ZuvVoipScreenLayout", layout->objectName());
  EXPECT_EQ("ZuvVoipScreenLayout", layout->windowTitle());
  EXPECT_EQ(QSizePolicy::Expanding, layout->sizePolicy().horizontalPolicy());
  EXPECT_EQ(QSizePolicy::Preferred, layout->sizePolicy().verticalPolicy());
  EXPECT_EQ(24, layout->shareHeadWidget()->minimumHeight());
  EXPECT_EQ(24, layout->shareHeadWidget()->maximumHeight());
  QPushButton* stop = layout->stopButton();
  EXPECT_EQ("Stop Sharing", stop->text());
  EXPECT_TRUE(stop->isFlat());
  EXPECT_FALSE(stop->icon().isNull());
  EXPECT_EQ(Qt::PointingHandCursor, stop->cursor().shape());
  QPushButton* member = layout->showMemberButton();
  EXPECT_TRUE(member->isHidden());
  EXPECT_EQ(QSize(21, 21), member->size());
  EXPECT_TRUE(member->text().isEmpty());
  EXPECT_FALSE(member->icon().isNull());
  EXPECT_EQ("Sharing screen. Click the right top button to continue to share by switching to "
            "\"Mini Window\"",
            layout->notice()->text());
  EXPECT_EQ(QSize(20, 20), layout->notice()->iconSize());
  EXPECT_FALSE(layout->notice()->icon().isNull());
  // The column is a plain layout without a widget of its own, so the header and the render area
  // are both direct children of the frame.
  EXPECT_EQ(layout->shareHeadWidget()->parentWidget(), layout->showArea()->parentWidget());
}

TEST_F(ScreenLayoutTest, TheSharerChoosesThePresentation) {
  struct Case {
    const char* name;
    uint64_t sharer;
    bool own;
  };
  const Case cases[] = {{"the user shares", kSelfVid, true}, {"another member shares", kAda, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh layout per case keeps the first presentation from leaking into the second. The old
    // one is destroyed only after the new one is built, and both hold the same controller.
    layout_ = std::make_unique<ZuvVoipScreenLayout>(nullptr, controller_);
    layout_->resize(860, 600);
    layout_->show();
    // Drops whatever building and replacing the layouts recorded, so the comparison below sees
    // only the requests of startScreenShare().
    views_.calls.clear();
    layout_->startScreenShare(c.sharer, "ignored");
    EXPECT_EQ(c.own, layout_->selfWidget()->isVisible());
    EXPECT_EQ(c.own, layout_->stopButton()->isVisible());
    EXPECT_EQ(!c.own, layout_->showArea()->isVisible());
    EXPECT_EQ(!c.own, layout_->showArea()->isAttached());
    EXPECT_EQ(c.own ? std::vector<std::string>{} : std::vector<std::string>{"create screen-ada"},
              views_.calls);
    ui_test::SaveGrab(layout_.get(), c.own ? "screen_layout_own_share" : "screen_layout_other_share");
    // The panel's margins are 11 pixels, so the point 20 pixels in lies within the notice button,
    // and the panel's colour has to show through it.
    if (c.own) {
      // The notice on its dark panel, the stop button in red.
      EXPECT_EQ(QColor(37, 40, 43), ui_test::ColorAt(layout_.get(), layout_->selfWidget()->geometry().topLeft() +
                                                                       QPoint(20, 20)));
    }
  }
}

// Covers both early returns of the update, an empty stream id and an unknown vid, then the
// recovery. The logged size of 3 is the user, Ada and Bo from SetUp().
TEST_F(ScreenLayoutTest, ASharerWithoutKnownStreamIsRetriedByTheNextScreenData) {
  Member(kBo)->screen_stream_id.clear();
  layout_->startScreenShare(kBo, std::string());
  EXPECT_FALSE(layout_->showArea()->isAttached());
  EXPECT_EQ(1, Count("ZuvVoipScreenLayout::updateScreenShareVideoStream, stream_id not found. vid: 3000"));
  // A sharer not (yet) in the member map.
  layout_->updateScreenShareVideoStream(4242);
  EXPECT_EQ(1, Count("ZuvVoipScreenLayout::updateScreenShareVideoStream, member not found. vid: 4242 "
                     "members size: 3"));
  EXPECT_TRUE(views_.calls.empty());
  // Bo's stream becomes known: his next screen data attaches it, and each
  // further one attaches it again.
  Member(kBo)->screen_stream_id = "screen-bo";
  // Sent through the controller rather than to the layout, so this also checks that the layout
  // registered itself as an observer.
  controller_->OnScreenShareDataReceived(kBo);
  EXPECT_TRUE(layout_->showArea()->isAttached());
  controller_->OnScreenShareDataReceived(kBo);
  EXPECT_EQ((std::vector<std::string>{"create screen-bo", "create screen-bo"}), views_.calls);
  EXPECT_EQ("screen-bo", layout_->showArea()->videoStreamId());
}

TEST_F(ScreenLayoutTest, TheUsersOwnScreenDataNeverReachesTheRenderArea) {
  // With a known stream id, only the comparison with the user's own vid can keep the data out. An
  // empty id would stop the attachment by itself and prove nothing.
  Member(kSelfVid)->screen_stream_id = "screen-self";
  layout_->startScreenShare(kSelfVid, std::string());
  controller_->OnScreenShareDataReceived(kSelfVid);
  EXPECT_TRUE(views_.calls.empty());
  EXPECT_FALSE(layout_->showArea()->isAttached());
}

TEST_F(ScreenLayoutTest, AShareEndDetachesTheRenderAreaWhoeverEnded) {
  for (uint64_t ender : {kAda, kBo, kSelfVid}) {
    SCOPED_TRACE(ender);
    // Each round attaches again, since the end in the round before detached the area; the
    // assertion makes sure there is something to detach.
    layout_->startScreenShare(kAda, std::string());
    ASSERT_TRUE(layout_->showArea()->isAttached());
    controller_->OnScreenShareEnd(ender);
    EXPECT_FALSE(layout_->showArea()->isAttached());
  }
}

TEST_F(ScreenLayoutTest, RedrawsOfOtherMembersRepaintTheFrameTheUsersOwnDoNot) {
  layout_->resize(860, 600);
  layout_->startScreenShare(kAda, std::string());
  layout_->show();
  // The first paints must be over before counting starts, or they would pass for repaints caused
  // by a redraw. The zero wait lets events still pending run.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(layout_.get(), kWaitMs));
  QTest::qWait(0);
  PaintCounter counter(layout_.get());
  struct Case {
    uint64_t vid;
    bool repaints;
  };
  // Bo is not the sharer, and still repaints.
  for (const Case& c : {Case{kSelfVid, false}, Case{kBo, true}, Case{kAda, true}}) {
    SCOPED_TRACE(c.vid);
    counter.paints = 0;
    layout_->OnD2DRedraw(live()->members.at(c.vid), meeting::VideoType::kScreen);
    // update() only schedules a paint, so the posted events have to be delivered before the count
    // is read.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.repaints, counter.paints > 0);
  }
  // A null member must simply return, without a crash.
  layout_->OnD2DRedraw(nullptr, meeting::VideoType::kScreen);
}

TEST_F(ScreenLayoutTest, TheMemberButtonShowsOnlyAfterTheListWasFoldedAndAsksForIt) {
  QSignalSpy asked(layout_.get(), &ZuvVoipScreenLayout::showMemberList);
  // Shown first because isVisible() is false for any child of a hidden window, which would let the
  // next check pass for the wrong reason.
  layout_->show();
  EXPECT_FALSE(layout_->showMemberButton()->isVisible());
  layout_->onShowMemberListButton();
  EXPECT_EQ(1, Count("ZuvVoipScreenLayout::onShowMemberListButton"));
  EXPECT_TRUE(layout_->showMemberButton()->isVisible());
  QTest::mouseClick(layout_->showMemberButton(), Qt::LeftButton);
  // Exactly one signal shows that the click slot is connected by name, and connected once.
  EXPECT_EQ(1, asked.count());
  EXPECT_FALSE(layout_->showMemberButton()->isVisible());
}

// The main widget hosts the layout beside its small member list: folding
// the list offers the layout's button, which brings the list back.
TEST_F(ScreenLayoutTest, InTheMainWidgetTheButtonBringsTheFoldedMemberListBack) {
  // Removes the fixture's layout so that the one hosted by the main widget is the only layout
  // observing the controller.
  layout_.reset();
  QWidget window;
  // Owned by the window, which is a local and so dies before the fixture's destructor resets the
  // view source.
  auto* main = new zuv::ZuvMainWidget(&window, controller_);
  window.resize(900, 600);
  main->resize(900, 600);
  window.show();
  main->switchToShareScreenFrame(kAda, "Ada's screen");
  ASSERT_EQ(zuv::ZuvMainFrame::kShareScreen, main->currentFrameKind());
  // The cast gives null when the current frame is of another class, which the assertion below
  // catches.
  auto* layout = qobject_cast<ZuvVoipScreenLayout*>(main->currentFrame());
  ASSERT_TRUE(layout);
  EXPECT_EQ(main, layout->parentWidget());
  EXPECT_TRUE(layout->showArea()->isAttached());
  EXPECT_EQ(QSize(680, 439), window.minimumSize());
  ASSERT_TRUE(main->smallMemberList());
  EXPECT_TRUE(main->smallMemberList()->isVisible());
  EXPECT_FALSE(layout->showMemberButton()->isVisible());

  QTest::mouseClick(main->memberListButton(), Qt::LeftButton);
  EXPECT_FALSE(main->smallMemberList()->isVisible());
  EXPECT_TRUE(layout->showMemberButton()->isVisible());
  QTest::mouseClick(layout->showMemberButton(), Qt::LeftButton);
  EXPECT_TRUE(main->smallMemberList()->isVisible());
  EXPECT_TRUE(main->memberListButton()->isVisible());
  EXPECT_FALSE(layout->showMemberButton()->isVisible());

  // A second share frame is connected once as well.
  main->switchToShareScreenFrame(kAda, "Ada's screen");
  auto* second = qobject_cast<ZuvVoipScreenLayout*>(main->currentFrame());
  ASSERT_TRUE(second);
  // The spy watches the second frame only. A count of one shows that hosting a second layout does
  // not double the connection.
  QSignalSpy asked(second, &ZuvVoipScreenLayout::showMemberList);
  QTest::mouseClick(main->memberListButton(), Qt::LeftButton);
  EXPECT_TRUE(second->showMemberButton()->isVisible());
  QTest::mouseClick(second->showMemberButton(), Qt::LeftButton);
  EXPECT_EQ(1, asked.count());
  ui_test::SaveGrab(&window, "screen_layout_in_main_widget");
}

}  // namespace
}  // namespace meeting_ui_test

namespace meeting_ui_test {
namespace {

// Both catalogues carry the layout's and the mini window's texts.
TEST_F(ScreenLayoutTest, TheTextsComeFromTheInstalledCatalogue) {
  // The stop text is the same in both catalogues, so only the notice varies by case.
  struct Case {
    const char* catalogue;
    const char* notice;
  };
  const Case cases[] = {
      {":/translations/zh_CN/zuv_zh.qm", "屏幕演示中，点击右上角按钮切换到“小窗口”继续演示"},
      {":/translations/zh_HK/zuv_zh.qm", "螢幕演示中，點擊右上角按鈕切換到「小視窗」繼續演示"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.catalogue);
    QTranslator translator;
    ASSERT_TRUE(translator.load(QString::fromUtf8(c.catalogue)));
    // Must be installed before the widgets are built: the layout reads its texts once, in its
    // constructor.
    QCoreApplication::installTranslator(&translator);
    ZuvVoipScreenLayout layout(nullptr, controller_);
    EXPECT_EQ(QString::fromUtf8(c.notice), layout.notice()->text());
    EXPECT_EQ(QString::fromUtf8("停止演示"), layout.stopButton()->text());
    zuv::MiniShareScreen mini(controller_);
    // U+2026 is the ellipsis. The mini window may shorten the label: "停止…" would become "停止", with
    // which the full text begins.
    EXPECT_TRUE(QString::fromUtf8("停止演示").startsWith(mini.stopButton()->text().remove(QChar(0x2026))));
    zuv::VideoItem item;
    EXPECT_FALSE(item.imageLabel()->text().isEmpty());
    // Differing from the English source text shows that the label was really translated.
    EXPECT_NE("Profile Photo", item.imageLabel()->text());
    QCoreApplication::removeTranslator(&translator);
  }
}

}  // namespace
}  // namespace meeting_ui_test
