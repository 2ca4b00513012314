#include "ui/widgets/custom_title_bar_window.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/title_bar_widget.h"
#include "ui/widgets/ui_tool.h"

namespace {

// Records the order of the maximise hooks.
class HookWindow : public CustomTitleBarWindow {
 public:
  HookWindow() : CustomTitleBarWindow(SysButtonMin | SysButtonMax | SysButtonClose) {}
  TitleBarWidget* bar() const { return titleBar; }
  void showMainWindowMaskWidegt() override { calls.append("mask"); }
  void onMaximized() override { calls.append(QString("maximized:%1").arg(isMaximized())); }
  void onNormalized() override { calls.append(QString("normalized:%1").arg(isMaximized())); }
  void setMemberListVisible(bool a, bool b, bool c, bool d) override {
    calls.append(QString("members:%1%2%3%4:%5").arg(a).arg(b).arg(c).arg(d).arg(isMaximized()));
  }
  QStringList calls;
};

class CustomTitleBarWindowTest : public ::testing::Test {
 protected:
  CustomTitleBarWindowTest() {
    window_.setGeometry(100, 100, 400, 300);
    window_.setClientWidget(new QWidget());
    window_.show();
  }

  // A press with the cursor at |local| (window coordinates), as the
  // platform delivers it: the cursor is there first.
  void PressAt(QWidget* target, const QPoint& local) {
    QCursor::setPos(target->mapToGlobal(local));
    ui_test::SendMouse(target, QEvent::MouseButtonPress, local);
  }

  // The cursor moves to |global| and the window hears of it.
  void MoveCursorTo(const QPoint& global) {
    QCursor::setPos(global);
    QMouseEvent move(QEvent::MouseMove, window_.mapFromGlobal(global), global, Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window_, &move);
  }

  HookWindow window_;
};

TEST_F(CustomTitleBarWindowTest, NearEdgePressesDoNotStartADrag) {
  ASSERT_LT(window_.bar()->height(), 60);
  struct Case {
    QPoint press;
    bool drags;
  } cases[] = {
      {QPoint(3, 10), false},   // 3 px from the left edge
      {QPoint(5, 10), true},    // 5 px in
      {QPoint(200, 2), false},  // within the top 4 px of the title strip
      {QPoint(200, 5), true},
      {QPoint(396, 10), false},  // right edge is column 399
      {QPoint(394, 10), true},
      {QPoint(200, 100), false},  // the client area never drags
  };
  for (const Case& c : cases) {
    PressAt(&window_, c.press);
    EXPECT_EQ(window_.isDragging(), c.drags) << c.press.x() << "," << c.press.y();
    ui_test::SendMouse(&window_, QEvent::MouseButtonRelease, c.press);
    EXPECT_FALSE(window_.isDragging());
  }
}

TEST_F(CustomTitleBarWindowTest, DragFollowsTheCursorUntilARelease) {
  PressAt(&window_, QPoint(50, 10));
  ASSERT_TRUE(window_.isDragging());
  MoveCursorTo(QPoint(300, 200));
  EXPECT_EQ(window_.pos(), QPoint(250, 190));
  ui_test::SendMouse(&window_, QEvent::MouseButtonRelease, QPoint(50, 10));
  MoveCursorTo(QPoint(500, 400));
  EXPECT_EQ(window_.pos(), QPoint(250, 190));
}

TEST_F(CustomTitleBarWindowTest, RightButtonChangesNothing) {
  QCursor::setPos(window_.mapToGlobal(QPoint(50, 10)));
  ui_test::SendMouse(&window_, QEvent::MouseButtonPress, QPoint(50, 10), Qt::RightButton);
  EXPECT_FALSE(window_.isDragging());
}

TEST_F(CustomTitleBarWindowTest, AReleaseOverAChildEndsTheDrag) {
  PressAt(&window_, QPoint(50, 10));
  ASSERT_TRUE(window_.isDragging());
  // The close button takes the release itself.
  QPushButton* close = window_.bar()->closeButton;
  ASSERT_TRUE(close->isVisible());
  QSignalSpy closed(window_.bar(), &TitleBarWidget::onClose);
  ui_test::SendMouse(close, QEvent::MouseButtonPress, QPoint(5, 5));
  ui_test::SendMouse(close, QEvent::MouseButtonRelease, QPoint(5, 5));
  EXPECT_FALSE(window_.isDragging());
  const QPoint before = window_.pos();
  MoveCursorTo(QPoint(10, 10));
  EXPECT_EQ(window_.pos(), before);
}

TEST_F(CustomTitleBarWindowTest, SecondClickAtAReusedEventAddressStillEndsTheDrag) {
  for (int i = 0; i < 3; ++i) {
    PressAt(&window_, QPoint(50, 10));
    ASSERT_TRUE(window_.isDragging()) << i;
    QPushButton* min = window_.bar()->minButton;
    // Same stack slot each round: the release may reuse the address.
    ui_test::SendMouse(min, QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_FALSE(window_.isDragging()) << i;
  }
}

TEST_F(CustomTitleBarWindowTest, MaximisedWindowDoesNotMove) {
  window_.showMaximized();
  const QPoint before = window_.pos();
  PressAt(&window_, QPoint(50, 10));
  MoveCursorTo(QPoint(700, 500));
  EXPECT_EQ(window_.pos(), before);
  ui_test::SendMouse(&window_, QEvent::MouseButtonRelease, QPoint(50, 10));
}

TEST_F(CustomTitleBarWindowTest, DoubleClickDoesNothing) {
  ui_test::SendMouse(&window_, QEvent::MouseButtonDblClick, QPoint(50, 10));
  EXPECT_FALSE(window_.isMaximized());
}

TEST_F(CustomTitleBarWindowTest, MaximiseHooksRunInOrder) {
  window_.onMaximizeClicked();
  EXPECT_TRUE(window_.isMaximized());
  EXPECT_EQ(window_.calls, QStringList({"maximized:0", "mask"}));
  EXPECT_TRUE(window_.bar()->maxButton->isChecked());
  window_.calls.clear();
  window_.onMaximizeClicked();
  EXPECT_FALSE(window_.isMaximized());
  EXPECT_EQ(window_.calls, QStringList({"members:0110:1", "normalized:0", "mask"}));
  EXPECT_FALSE(window_.bar()->maxButton->isChecked());
}

TEST_F(CustomTitleBarWindowTest, TitleBarButtonsDriveTheWindow) {
  QSignalSpy mini(&window_, &CustomTitleBarWindow::switchMini);
  window_.onSwitchMini();
  EXPECT_EQ(mini.count(), 1);
  window_.bar()->minButton->click();
  EXPECT_TRUE(window_.isMinimized());
  window_.showNormal();
  window_.bar()->closeButton->click();
  EXPECT_FALSE(window_.isVisible());
}

TEST_F(CustomTitleBarWindowTest, SettingAClientTwiceKeepsTheFirstAlive) {
  QPointer<QLabel> first = new QLabel("first");
  window_.setClientWidget(first);
  auto* second = new QLabel("second");
  window_.setClientWidget(second);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first->parentWidget(), &window_);
  EXPECT_EQ(window_.layout()->indexOf(second), -1);  // in the root layout, not the outer
  window_.setClientWidget(nullptr);
  EXPECT_EQ(second->parentWidget(), &window_);
}

TEST_F(CustomTitleBarWindowTest, FramelessWithItsClasses) {
  EXPECT_TRUE(window_.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window_.windowTitle(), "Lumora meeting");
  EXPECT_TRUE(UiTool::hasCssClass(&window_, "custom-titlebar-window"));
  EXPECT_TRUE(UiTool::hasCssClass(&window_, "window"));
}

TEST_F(CustomTitleBarWindowTest, StickKeepsTheWindowAbove) {
  window_.onStickClicked(true);
  EXPECT_TRUE(window_.isVisible());
  EXPECT_TRUE(window_.windowFlags() & Qt::WindowStaysOnTopHint ||
              window_.property("lumora-window-level").toInt() == 3);
  EXPECT_EQ(window_.property("lumora-window-level").toInt(), 3);
  window_.onStickClicked(false);
  EXPECT_EQ(window_.property("lumora-window-level").toInt(), 0);
}

TEST(CustomTitleBarWindowLookTest, DarkWindowWithTitleAndClient) {
  qApp->setStyleSheet(ui_test::DarkStyleSheet());
  {
    HookWindow window;
    UiTool::addCssClass(&window, "voip-main-window", false);
    auto* title = new QLabel("Design review");
    title->setAlignment(Qt::AlignCenter);
    window.bar()->centerLayout->addWidget(title);
    auto* client = new QLabel("Waiting for the host to start the meeting");
    client->setAlignment(Qt::AlignCenter);
    window.setClientWidget(client);
    window.resize(480, 270);
    window.show();
    EXPECT_EQ(window.bar()->height(), 32);
    const QImage image = ui_test::SaveGrab(&window, "custom_title_bar_window");
    EXPECT_EQ(image.pixelColor(5, image.height() - 5), QColor(0x1A, 0x1A, 0x1A));
  }
  qApp->setStyleSheet(QString());
}

}  // namespace
