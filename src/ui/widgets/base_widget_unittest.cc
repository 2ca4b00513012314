/*
 * Checks the basic widgets by sending them events directly and reading back signals, window
 * positions, flags and single pixels. It covers the click and window queries of BaseWidget,
 * dragging and closing a FramelessWindow, the window levels set by UiToolMac, and how AvatarWidget
 * clips, loads and drops its picture. Picture tests wait for loading to finish before they look at
 * a pixel.
 */
#include "ui/widgets/base_widget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/frameless_window.h"
#include "ui/widgets/ui_tool.h"
#include "ui/widgets/ui_tool_mac.h"

namespace {

// Sends a move whose local and global positions agree for the target's current place. The left
// button is reported as held, so whether the window moves depends on the press it saw before.
void MoveTo(QWidget* target, const QPoint& global) {
  QMouseEvent move(QEvent::MouseMove, target->mapFromGlobal(global), global, Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
}

TEST(BaseWidgetTest, LeftReleaseClicksWhereverItHappens) {
  BaseWidget widget;
  widget.resize(50, 50);
  QSignalSpy clicked(&widget, &BaseWidget::clicked);
  // Released far outside, with no press before.
  ui_test::SendMouse(&widget, QEvent::MouseButtonRelease, QPoint(500, 500));
  // The right release must add nothing, which keeps the count at 1.
  ui_test::SendMouse(&widget, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::RightButton);
  EXPECT_EQ(clicked.count(), 1);
}

TEST(BaseWidgetTest, WindowQuestionsGoToTheOutermostAncestor) {
  BaseWidget top;
  // A plain QWidget sits between the two, so the climb has to pass through parents that are not
  // BaseWidgets.
  auto* child = new BaseWidget(new QWidget(&top));
  EXPECT_EQ(child->windowWidget(), &top);
  EXPECT_FALSE(child->isWindowMaximized());
  top.setWindowState(Qt::WindowMaximized);
  EXPECT_TRUE(child->isWindowMaximized());
  EXPECT_FALSE(child->isWindowFullScreen());
  top.setFixedSize(300, 200);
  EXPECT_TRUE(child->isWindowFixedSize());
  EXPECT_EQ(top.windowWidget(), &top);
  EXPECT_FALSE(child->screenGeometry().isEmpty());
}

TEST(BaseWidgetTest, StyleSheetBackgroundPaints) {
  BaseWidget widget;
  widget.setStyleSheet("BaseWidget { background: rgb(10, 20, 30); }");
  widget.resize(20, 20);
  EXPECT_EQ(ui_test::ColorAt(&widget, QPoint(10, 10)), QColor(10, 20, 30));
}

TEST(FramelessWindowTest, LeftDragMovesUntilAnyRelease) {
  FramelessWindow window;
  window.setGeometry(100, 100, 200, 100);
  window.show();
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  // A right press must not start a drag, so the move after it leaves the window at (100, 100).
  ui_test::SendMouse(&window, QEvent::MouseButtonPress, QPoint(20, 30), Qt::RightButton);
  MoveTo(&window, QPoint(400, 400));
  EXPECT_EQ(window.pos(), QPoint(100, 100));

  ui_test::SendMouse(&window, QEvent::MouseButtonPress, QPoint(20, 30));
  // Grabbed at (20, 30) inside the window, the pointer at (420, 430) puts the corner at (400,
  // 400).
  MoveTo(&window, QPoint(420, 430));
  EXPECT_EQ(window.pos(), QPoint(400, 400));
  // The drag was started with the left button, yet releasing the middle one ends it.
  ui_test::SendMouse(&window, QEvent::MouseButtonRelease, QPoint(20, 30), Qt::MiddleButton);
  MoveTo(&window, QPoint(0, 0));
  EXPECT_EQ(window.pos(), QPoint(400, 400));
}

TEST(FramelessWindowTest, EscapeCloses) {
  FramelessWindow window;
  window.show();
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
}

TEST(UiToolMacTest, LevelsOfAHiddenWindowBecomeTheStaysOnTopFlag) {
  QWidget window;
  UiToolMac::setWindowStickOnTop(&window, true);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window.property("lumora-window-level").toInt(), 3);
  UiToolMac::setWindowStickOnTop(&window, false);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  UiToolMac::setWindowPopupLevel(&window);
  EXPECT_EQ(window.property("lumora-window-level").toInt(), 101);
  // Null windows are accepted: these two calls only have to return.
  UiToolMac::setWindowPopupLevel(nullptr);
  UiToolMac::setWindowStickOnTop(nullptr, true);
}

TEST(AvatarWidgetTest, ClipsThePictureToRoundedCorners) {
  AvatarWidget avatar;
  EXPECT_TRUE(UiTool::hasCssClass(&avatar, "avatar-widget"));
  EXPECT_EQ(avatar.heightForWidth(56), 56);
  avatar.setStyleSheet("AvatarWidget { background: rgb(0, 0, 255); }");
  avatar.resize(56, 56);
  // Without a picture only the sheet's background shows.
  EXPECT_EQ(ui_test::ColorAt(&avatar, QPoint(28, 28)), QColor(0, 0, 255));
  avatar.setAvatarIconPath(":/icons/avatar_test.png");
  ASSERT_TRUE(ui_test::WaitForPictures());
  avatar.setRoundCornerRadius(20);
  EXPECT_EQ(avatar.roundCornerRadius(), 20);
  const QImage image = avatar.grab().toImage();
  EXPECT_NE(image.pixelColor(28, 28), QColor(0, 0, 255));
  // The corner lies outside the clip: the background stays.
  EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 0, 255));
  // A picture that cannot be loaded replaces the old one with nothing: the path is kept as given,
  // and the centre shows the blue background again.
  avatar.setAvatarIconPath("/no/such/picture.png");
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_EQ(avatar.avatarIconPath(), "/no/such/picture.png");
  EXPECT_EQ(ui_test::ColorAt(&avatar, QPoint(28, 28)), QColor(0, 0, 255));
}

TEST(AvatarWidgetTest, TheSamePathIsLoadedOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("face");  // no suffix: the data tells
  auto save = [&](const QColor& color) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    // A failed ASSERT here leaves only the lambda, not the test.
    ASSERT_TRUE(image.save(path, "PNG"));
  };
  save(Qt::red);
  AvatarWidget avatar;
  avatar.resize(16, 16);
  avatar.setAvatarIconPath(path);
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_EQ(ui_test::ColorAt(&avatar, QPoint(8, 8)), QColor(Qt::red));
  // The file turns green under an unchanged path. The pixel staying red shows that setting the
  // same path again did not bring in the new content.
  save(Qt::green);
  avatar.setAvatarIconPath(path);
  ASSERT_TRUE(ui_test::WaitForPictures());
  EXPECT_EQ(ui_test::ColorAt(&avatar, QPoint(8, 8)), QColor(Qt::red));
}

}  // namespace
