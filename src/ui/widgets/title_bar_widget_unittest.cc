/*
 * Checks a title bar's system buttons (which ones show, their order, icons, tooltips and signals)
 * and the arithmetic that balances the widths of its two side areas. The base fixture hands out
 * the inner areas and the main layout; a derived one fills the areas with spacers so that the
 * widths are exact numbers. Bars are shown before visibility is read, because QWidget::isVisible()
 * stays false while a parent is hidden. The last test draws a bar under an application-wide style
 * sheet and has to take that sheet away again.
 */
#include "ui/widgets/title_bar_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/ui_tool.h"

class TitleBarWidgetTest : public ::testing::Test {
 protected:
  static QWidget* StickArea(TitleBarWidget* bar) { return bar->stick_area_; }
  static QWidget* SysArea(TitleBarWidget* bar) { return bar->sys_button_area_; }
  static QHBoxLayout* MainLayout(TitleBarWidget* bar) { return bar->main_layout_; }
};

namespace {

// Sorts by on-screen position, so the result reflects the layout and not the order of the list
// below. The bar must be shown and laid out first.
QStringList VisibleButtonsLeftToRight(TitleBarWidget* bar) {
  QList<QPushButton*> buttons;
  for (QPushButton* b : {bar->stickButton, bar->switchButton, bar->minButton, bar->maxButton,
                         bar->closeButton}) {
    if (b->isVisible())
      buttons.append(b);
  }
  std::sort(buttons.begin(), buttons.end(), [bar](QPushButton* a, QPushButton* b) {
    // The buttons may sit in different child areas, so their own x() values are not comparable;
    // mapping to the bar gives one coordinate system.
    return a->mapTo(bar, QPoint()).x() < b->mapTo(bar, QPoint()).x();
  });
  QStringList names;
  // Relies on the identifying class being the first one on each button; shared classes such as
  // "sys-button" must come after it.
  for (QPushButton* b : buttons)
    names.append(UiTool::cssClass(b).first());
  return names;
}

TEST_F(TitleBarWidgetTest, FlagsChooseTheVisibleButtons) {
  TitleBarWidget bar(nullptr, SysButtonStick | SysButtonSwitch);
  bar.resize(400, 32);
  bar.show();
  EXPECT_TRUE(bar.stickButton->isVisible());
  EXPECT_TRUE(bar.switchButton->isVisible());
  EXPECT_FALSE(bar.closeButton->isVisible());
  EXPECT_FALSE(bar.minButton->isVisible());
  EXPECT_FALSE(bar.maxButton->isVisible());
  bar.setCloseButtonVisible(true);
  EXPECT_TRUE(bar.closeButton->isVisible());
  EXPECT_TRUE(UiTool::hasCssClass(bar.closeButton, "sys-button"));
  EXPECT_TRUE(UiTool::hasCssClass(&bar, "sys-title-bar"));
}

TEST_F(TitleBarWidgetTest, LinuxOrderLeadsWithTheStickArea) {
  // The expected order holds for the non-mac arrangement only, so the test stops here on the other
  // one.
  ASSERT_FALSE(TitleBarWidget(nullptr, {}).isMacOSX());
  TitleBarWidget bar(nullptr, SysButtonStick | SysButtonSwitch | SysButtonMin | SysButtonMax |
                                  SysButtonClose);
  bar.resize(600, 32);
  bar.show();
  EXPECT_EQ(VisibleButtonsLeftToRight(&bar),
            QStringList({"sys-stick-button", "sys-switch-button", "sys-min-button",
                         "sys-max-button", "sys-close-button"}));
  // Items 0 and 2 are the two side areas, which leaves index 1 between them.
  EXPECT_EQ(MainLayout(&bar)->itemAt(0)->widget(), StickArea(&bar));
  EXPECT_EQ(MainLayout(&bar)->itemAt(2)->widget(), SysArea(&bar));
}

TEST_F(TitleBarWidgetTest, MaximiseAndStickButtonsSwitchIconAndTooltip) {
  TitleBarWidget bar(nullptr, SysButtonMax | SysButtonStick);
  QSignalSpy maximize(&bar, &TitleBarWidget::onMaximize);
  QSignalSpy stick(&bar, &TitleBarWidget::onStick);
  // Taken before the click, as the baseline that the icon must differ from afterwards.
  const QImage max_icon = bar.maxButton->icon().pixmap(32, 24).toImage();
  bar.maxButton->click();
  EXPECT_EQ(maximize.count(), 1);
  EXPECT_TRUE(bar.maxButton->isChecked());
  EXPECT_EQ(bar.maxButton->toolTip(), "Restore");
  EXPECT_EQ(bar.maxButton->icon().pixmap(32, 24).toImage(),
            QIcon(":/icons/common/icon_return_normal.svg").pixmap(32, 24).toImage());
  EXPECT_NE(bar.maxButton->icon().pixmap(32, 24).toImage(), max_icon);

  bar.stickButton->click();
  // An assertion, because at(0) below needs a recorded emission to index.
  ASSERT_EQ(stick.count(), 1);
  EXPECT_TRUE(stick.at(0).at(0).toBool());
  EXPECT_EQ(bar.stickButton->toolTip(), "Unsticky");
  // The second click unchecks the button: emission 0 carried true, emission 1 carries false, and
  // the tooltip returns to its first text.
  bar.stickButton->click();
  EXPECT_FALSE(stick.at(1).at(0).toBool());
  EXPECT_EQ(bar.stickButton->toolTip(), "Sticky on top");
}

TEST_F(TitleBarWidgetTest, OtherButtonsEmitTheirSignals) {
  TitleBarWidget bar(nullptr, SysButtonMin | SysButtonClose | SysButtonSwitch);
  QSignalSpy minimize(&bar, &TitleBarWidget::onMinimize);
  QSignalSpy close(&bar, &TitleBarWidget::onClose);
  QSignalSpy mini(&bar, &TitleBarWidget::onSwitchMini);
  bar.minButton->click();
  bar.closeButton->click();
  bar.switchButton->click();
  EXPECT_EQ(minimize.count(), 1);
  EXPECT_EQ(close.count(), 1);
  EXPECT_EQ(mini.count(), 1);
}

// Stick buttons taking 40 px, system buttons taking 100 px (spacers stand
// in for buttons of those widths).
class TitleBarWidthTest : public TitleBarWidgetTest {
 protected:
  // No flags are passed, so no button adds to the spacers. Margins and spacing are zeroed to keep
  // the widths at exactly 40 and 100.
  TitleBarWidthTest() : bar_(nullptr, {}) {
    auto* stick = StickArea(&bar_)->layout();
    stick->setContentsMargins(0, 0, 0, 0);
    static_cast<QHBoxLayout*>(stick)->addSpacing(40);
    static_cast<QHBoxLayout*>(SysArea(&bar_)->layout())->addSpacing(100);
    MainLayout(&bar_)->setSpacing(0);
    bar_.setStyleSheet(QString());
    bar_.show();
  }

  // Lays out synchronously, without waiting for the event loop. The explicit geometries come last,
  // since activating the bar's layout may assign others.
  void LayOutAt(int width) {
    bar_.setFixedWidth(width);
    bar_.layout()->activate();
    // Spacer geometries are what the width calculation reads.
    StickArea(&bar_)->layout()->setGeometry(QRect(0, 0, 40, 24));
    SysArea(&bar_)->layout()->setGeometry(QRect(0, 0, 100, 24));
  }

  TitleBarWidget bar_;
};

// The cases sit on both sides of the limit. At 201 the free room is 101, more than the wider
// side's 100, so the stick area grows to 100. At 200 the room is exactly 100, which is not enough,
// and the area keeps its own 40. At 141 the room is 41, still above 40, so the width is pinned at
// 40.
TEST_F(TitleBarWidthTest, NarrowerSideTakesTheWiderSidesWidthWhenThereIsRoom) {
  struct Case {
    int width;  // free room = width - 100 (the centre holds nothing)
    int stick_width;
  } cases[] = {{400, 100}, {201, 100}, {200, 40}, {141, 40}};
  for (const Case& c : cases) {
    LayOutAt(c.width);
    // The previous case left minimum and maximum pinned to one value; releasing both makes each
    // case start unconstrained.
    StickArea(&bar_)->setMinimumWidth(0);
    StickArea(&bar_)->setMaximumWidth(QWIDGETSIZE_MAX);
    // Confirms the inputs of the arithmetic before its result is judged.
    ASSERT_EQ(bar_.calcWidgetTotalWidthForLayout(StickArea(&bar_)->layout()), 40);
    ASSERT_EQ(bar_.calcWidgetTotalWidthForLayout(SysArea(&bar_)->layout()), 100);
    bar_.adjustTitlebarWidth();
    EXPECT_EQ(StickArea(&bar_)->maximumWidth(), c.stick_width) << "width " << c.width;
    EXPECT_EQ(StickArea(&bar_)->minimumWidth(), c.stick_width) << "width " << c.width;
  }
  // With a free room of 40 or less nothing changes.
  LayOutAt(140);
  // Needed here above all: the loop ended with the area pinned at 40, which would hide that the
  // call changes nothing.
  StickArea(&bar_)->setMinimumWidth(0);
  StickArea(&bar_)->setMaximumWidth(QWIDGETSIZE_MAX);
  bar_.adjustTitlebarWidth();
  EXPECT_EQ(StickArea(&bar_)->minimumWidth(), 0);
  EXPECT_EQ(StickArea(&bar_)->maximumWidth(), QWIDGETSIZE_MAX);
}

TEST_F(TitleBarWidgetTest, HiddenButtonsCountNothing) {
  TitleBarWidget bar(nullptr, SysButtonMin | SysButtonClose);
  bar.show();
  QLayout* sys = SysArea(&bar)->layout();
  const int both = bar.calcWidgetTotalWidthForLayout(sys);
  bar.setMinButtonVisible(false);
  // The total drops by exactly the button's width, so no gap is counted with it. A hidden widget
  // still reports its last width.
  EXPECT_EQ(bar.calcWidgetTotalWidthForLayout(sys), both - bar.minButton->width());
  EXPECT_EQ(bar.calcWidgetTotalWidthForLayout(nullptr), 0);
}

TEST_F(TitleBarWidgetTest, LooksLikeATitleBar) {
  // The sheet applies to the whole application, so it is reset at the end; the inner scope
  // destroys the frame before that.
  qApp->setStyleSheet(ui_test::DarkStyleSheet());
  {
    BaseWidget frame;
    frame.setStyleSheet("BaseWidget { background: #1A1A1A; }");
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new TitleBarWidget(&frame, SysButtonStick | SysButtonSwitch | SysButtonMin |
                                               SysButtonMax | SysButtonClose);
    auto* title = new QLabel("Weekly planning");
    title->setStyleSheet("color: white;");
    title->setAlignment(Qt::AlignCenter);
    // Adding the label to the layout gives it a parent widget, so the frame on the stack ends up
    // deleting it with the bar.
    bar->centerLayout->addWidget(title);
    layout->addWidget(bar);
    layout->addStretch();
    // The frame is 8 px taller than the bar's expected 32; the stretch takes up the surplus.
    frame.resize(520, 40);
    frame.show();
    EXPECT_EQ(bar->height(), 32);
    EXPECT_EQ(bar->closeButton->size(), QSize(32, 24));
    ui_test::SaveGrab(&frame, "title_bar");
  }
  qApp->setStyleSheet(QString());
}

}  // namespace
