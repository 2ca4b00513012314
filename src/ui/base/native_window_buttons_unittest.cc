/*
 * Drives both widgets with real windows and checks what a user would see: when the button appears,
 * what a click does to the window, and how the label shortens its text. State changes are checked
 * straight after the call that makes them, without running the event loop.
 */
#include "ui/base/native_window_buttons.h"

#include <QApplication>
#include <QMouseEvent>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"

namespace {

TEST(ZuvMacOSStandartButtonTest, ShownOnlyWhileTheWindowIsFullScreen) {
  QWidget window;
  window.show();
  auto* bar = new QWidget(&window);
  auto* zoom = new ZuvMacOSStandartButton(ZuvMacOSStandartButton::kZoom, QPoint(28, 5));
  zoom->setupParentView(bar);
  zoom->setupObserveWindow(&window);
  EXPECT_EQ(zoom->parentWidget(), bar);
  EXPECT_EQ(zoom->pos(), QPoint(28, 5));
  EXPECT_TRUE(zoom->isHidden());

  window.showFullScreen();
  EXPECT_FALSE(zoom->isHidden());
  // The zoom button leaves full screen, and the button goes with it.
  zoom->click();
  EXPECT_FALSE(window.isFullScreen());
  EXPECT_TRUE(zoom->isHidden());
}

TEST(ZuvMacOSStandartButtonTest, MadeDuringFullScreenWaitsForTheNextEntry) {
  QWidget window;
  window.showFullScreen();
  auto* close = new ZuvMacOSStandartButton(ZuvMacOSStandartButton::kClose, QPoint(8, 5));
  close->setupParentView(&window);
  close->setupObserveWindow(&window);
  // Full screen was entered before the filter was installed, so no event told the button. It takes
  // a fresh change from normal to full screen to show it.
  EXPECT_TRUE(close->isHidden());
  window.showNormal();
  window.showFullScreen();
  EXPECT_FALSE(close->isHidden());
  bool called = false;
  close->setLeftMouseDownHandler([&] { called = true; });
  close->click();
  EXPECT_FALSE(called);  // stored, not called
  EXPECT_FALSE(window.isVisible());
}

TEST(ZuvMacOSStandartButtonTest, ObservedWindowIsHeldWeakly) {
  ZuvMacOSStandartButton button(ZuvMacOSStandartButton::kMiniaturize, QPoint());
  {
    QWidget window;
    button.setupObserveWindow(&window);
    EXPECT_EQ(button.observeWnd(), &window);
  }
  // The window died at the end of the block, which cleared the QPointer; the click below then
  // returns early in onClicked().
  EXPECT_EQ(button.observeWnd(), nullptr);
  button.click();  // nothing to act on
}

TEST(ZuvNormalTextTest, ElidesAndReportsOnlyLeftPresses) {
  QFont font;
  font.setPixelSize(14);
  ZuvNormalText text(Qt::white, font);
  text.resize(80, 21);
  text.show();
  // The qualified call reads what is on display, while text() gives the full string.
  EXPECT_EQ(text.QLabel::text(), " ");
  text.setText("<b>Konstantin Aleksandrovich</b>");
  EXPECT_EQ(text.text(), "<b>Konstantin Aleksandrovich</b>");
  // The string is wider than 80 pixels, so it ends in an ellipsis; being plain text, its tags are
  // shown as ordinary characters.
  EXPECT_TRUE(text.QLabel::text().endsWith(QChar(0x2026)));
  EXPECT_EQ(text.textFormat(), Qt::PlainText);

  int presses = 0;
  text.setLeftMouseDownHandler([&] { ++presses; });
  ui_test::SendMouse(&text, QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton);
  EXPECT_EQ(presses, 0);
  ui_test::SendMouse(&text, QEvent::MouseButtonPress, QPoint(5, 5));
  EXPECT_EQ(presses, 1);
}

}  // namespace
