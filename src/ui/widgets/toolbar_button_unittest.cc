/*
 * Tests the toolbar button through its public calls and through synthetic events sent to its
 * children, so no real mouse is needed. The fixture shows one button and exposes its private
 * children; the hover state is set by hand through Qt::WA_UnderMouse, which underMouse() reads.
 * The text-sized push button is tested separately, without the fixture.
 */
#include "ui/widgets/toolbar_button.h"

#include <QApplication>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QToolTip>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/wlabel.h"

// Declared outside the unnamed namespace because ToolBarButton befriends the global class of this
// name. Friendship is not inherited by the classes TEST_F derives, so the tests need Icon() and
// Arrow().
class ToolBarButtonTest : public ::testing::Test {
 protected:
  ToolBarButtonTest() { button_.show(); }
  QPushButton* Icon() { return button_.icon_; }
  QPushButton* Arrow() { return button_.ext_btn_; }
  // QIcon has no equality operator, so icons are compared by their rendered pixels.
  static QImage Picture(const QIcon& icon) { return icon.pixmap(16, 19).toImage(); }
  static QImage Picture(const char* path) { return Picture(QIcon(path)); }

  ToolBarButton button_;
};

namespace {

const char kNormal[] = ":/icons/toolbar/btn_icon_triangle.svg";
const char kHover[] = ":/icons/toolbar/btn_icon_triangle_pressed.svg";

TEST_F(ToolBarButtonTest, BuiltAsTheToolbarForm) {
  EXPECT_EQ(button_.objectName(), "ToolBarButton");
  EXPECT_FALSE(button_.extBtnVisible());
  EXPECT_NE(button_.findChild<WLabel*>("label"), nullptr);
  button_.setText("Mute");
  EXPECT_EQ(button_.text(), "Mute");
  button_.setExtBtnVisible(true);
  EXPECT_TRUE(button_.extBtnVisible());
  EXPECT_EQ(button_.extBtnPos(), Arrow()->mapTo(&button_, QPoint()));
}

TEST_F(ToolBarButtonTest, ArrowShowsHoverIconWhileTheMouseIsOverIt) {
  // If both files rendered alike, the comparisons below would prove nothing.
  ASSERT_NE(Picture(kNormal), Picture(kHover));
  button_.setExtBtnVisible(true);
  button_.setExtBtnIconPath(kNormal, kHover);
  EXPECT_EQ(Picture(Arrow()->icon()), Picture(kNormal));

  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(Arrow(), &enter);
  EXPECT_EQ(Picture(Arrow()->icon()), Picture(kHover));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Arrow(), &leave);
  EXPECT_EQ(Picture(Arrow()->icon()), Picture(kNormal));

  // Set while the mouse is over the arrow: the hover icon at once.
  Arrow()->setAttribute(Qt::WA_UnderMouse, true);
  // The paths are swapped on purpose: kNormal is now the hover path, so seeing it proves that the
  // second argument was chosen.
  button_.setExtBtnIconPath(kHover, kNormal);
  EXPECT_EQ(Picture(Arrow()->icon()), Picture(kNormal));

  // An empty path leaves the icon as it is on that transition.
  button_.setExtBtnIconPath(kNormal, QString());
  // Captured after the call above, because that call sets an icon itself.
  const QImage before = Picture(Arrow()->icon());
  QApplication::sendEvent(Arrow(), &enter);
  EXPECT_EQ(Picture(Arrow()->icon()), before);
}

TEST_F(ToolBarButtonTest, TooltipIsSwallowedOverTheArrowOnly) {
  button_.setToolTip("Mute");
  button_.setExtBtnVisible(true);
  QToolTip::hideText();
  Arrow()->setAttribute(Qt::WA_UnderMouse, true);
  // Both events use the same point; only the under-mouse flag differs, so it alone decides whether
  // the tooltip shows.
  QHelpEvent over_arrow(QEvent::ToolTip, QPoint(5, 5), button_.mapToGlobal(QPoint(5, 5)));
  EXPECT_TRUE(QApplication::sendEvent(&button_, &over_arrow));
  EXPECT_FALSE(QToolTip::isVisible());
  Arrow()->setAttribute(Qt::WA_UnderMouse, false);
  QHelpEvent elsewhere(QEvent::ToolTip, QPoint(5, 5), button_.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&button_, &elsewhere);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), "Mute");
  // The tooltip is global to the application and would otherwise outlast this test.
  QToolTip::hideText();
}

TEST_F(ToolBarButtonTest, ClicksEmitAndEndTheHoverLook) {
  QSignalSpy clicked(&button_, &ToolBarButton::clicked);
  QSignalSpy ext(&button_, &ToolBarButton::extBtnClicked);
  Icon()->setAttribute(Qt::WA_UnderMouse, true);
  // A count of exactly 1 also proves that the connection by name was made, and made once.
  Icon()->click();
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_FALSE(Icon()->testAttribute(Qt::WA_UnderMouse));
  button_.setExtBtnVisible(true);
  Arrow()->setAttribute(Qt::WA_UnderMouse, true);
  Arrow()->click();
  EXPECT_EQ(ext.count(), 1);
  // Still 1: a click on the arrow does not count as a click on the button.
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_FALSE(Arrow()->testAttribute(Qt::WA_UnderMouse));
}

TEST(WMinWidthPushButtonTest, SizeFollowsTheTextOnly) {
  WMinWidthPushButton empty;
  WMinWidthPushButton xxxx("XXXX");
  EXPECT_EQ(empty.sizeHint(), xxxx.sizeHint());
  EXPECT_EQ(empty.minimumSizeHint(), empty.sizeHint());
  WMinWidthPushButton flat("OK");
  flat.setFlat(true);
  // A flat button without a menu, outside a dialog, adds nothing to the measured text.
  const QSize text = QFontMetrics(flat.font()).size(Qt::TextShowMnemonic, "OK");
  EXPECT_EQ(flat.sizeHint(), text);
  // Narrower than a standard push button of the same text.
  QPushButton standard("OK");
  WMinWidthPushButton ok("OK");
  EXPECT_LT(ok.sizeHint().width(), standard.sizeHint().width());
  WMinWidthPushButton with_icon(QIcon(kNormal), "OK");
  EXPECT_EQ(with_icon.sizeHint(), ok.sizeHint());
}

}  // namespace
