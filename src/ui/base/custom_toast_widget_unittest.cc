/*
 * Checks the toast's opacity curve, closing, replacement by text, hiding and look. The opacity
 * test moves the animation by hand through setCurrentTime() rather than by waiting, so the times
 * in its table are exact positions. Closing only posts the deletion, so the tests run deferred
 * deletes before they expect a QPointer to be null.
 */
#include "ui/base/custom_toast_widget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"

namespace {

const char kPanelSheet[] =
    "#CustomToastWidget{background-color:#FFFFFF; border:1px solid #dedede; "
    "border-radius:5px;}";

// Found as a child because the toast is the animation's parent.
QPropertyAnimation* Animation(CustomToastWidget* toast) {
  return toast->findChild<QPropertyAnimation*>();
}

void RunDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(CustomToastWidgetTest, OpacityFollowsFadeInStayFadeOutThenCloses) {
  struct Step {
    int ms;
    double opacity;
  };
  // The steps stay short of the total, since the end closes the toast. The last row has 100.6 + 0
  // + 100.6 = 201.2, cut to 201, so at 100 ms the fade-in is at 100 / 100.6, about 0.99.
  struct Case {
    const char* what;
    double fade_in, stay, fade_out;
    std::vector<Step> steps;
  } cases[] = {
      {"panel notice: full at once for 4 s", 0, 4000, 0, {{0, 1}, {2000, 1}, {3999, 1}}},
      {"all three", 100, 200, 100, {{0, 0}, {50, 0.5}, {100, 1}, {300, 1}, {350, 0.5}}},
      {"no stay", 100, 0, 300, {{50, 0.5}, {100, 1}, {250, 0.5}}},
      {"fractions truncate the duration", 100.6, 0, 100.6, {{100, 0.99}}},
  };
  for (const Case& c : cases) {
    QPointer<CustomToastWidget> toast =
        new CustomToastWidget("Only sharing members can flip", QPixmap(), QPoint(30, 40), true);
    toast->showAction(c.fade_in, c.stay, c.fade_out);
    ASSERT_TRUE(toast->isVisible()) << c.what;
    QPropertyAnimation* animation = Animation(toast);
    const int total = static_cast<int>(c.fade_in + c.stay + c.fade_out);
    EXPECT_EQ(animation->duration(), total) << c.what;
    for (const Step& s : c.steps) {
      animation->setCurrentTime(s.ms);
      EXPECT_NEAR(toast->windowOpacity(), s.opacity, 0.02) << c.what << " at " << s.ms;
    }
    // Reaching the end emits finished(), which closes the toast and posts its deletion.
    animation->setCurrentTime(total);
    RunDeferredDeletes();
    EXPECT_TRUE(toast.isNull()) << c.what;
  }
}

TEST(CustomToastWidgetTest, ZeroTimesCloseAtOnce) {
  QPointer<CustomToastWidget> toast =
      new CustomToastWidget("Gone", QPixmap(), QPoint(0, 0), false);
  // An animation of length 0 ends inside start(), so the toast is closed before showAction()
  // returns.
  toast->showAction(0, 0, 0);
  RunDeferredDeletes();
  EXPECT_TRUE(toast.isNull());
}

TEST(CustomToastWidgetTest, ExclusiveToastReplacesTheOneWithTheSameText) {
  QPointer<CustomToastWidget> first =
      new CustomToastWidget("Only sharing members can flip", QPixmap(), QPoint(0, 0), true);
  QPointer<CustomToastWidget> other =
      new CustomToastWidget("Another notice", QPixmap(), QPoint(0, 0), true);
  QPointer<CustomToastWidget> plain =
      new CustomToastWidget("Only sharing members can flip", QPixmap(), QPoint(0, 0), false);
  first->showAction(0, 4000, 0);
  other->showAction(0, 4000, 0);
  // Same text as first, but not exclusive: it neither closes first nor takes its place in the map,
  // so second still finds first there.
  plain->showAction(0, 4000, 0);
  EXPECT_FALSE(first.isNull());

  QPointer<CustomToastWidget> second =
      new CustomToastWidget("Only sharing members can flip", QPixmap(), QPoint(0, 0), true);
  second->showAction(0, 4000, 0);
  RunDeferredDeletes();
  EXPECT_TRUE(first.isNull());
  ASSERT_FALSE(second.isNull());
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(Animation(second)->state(), QAbstractAnimation::Running);
  // A different text, or a toast that is not exclusive, is left alone.
  ASSERT_FALSE(other.isNull());
  EXPECT_TRUE(other->isVisible());
  ASSERT_FALSE(plain.isNull());
  EXPECT_TRUE(plain->isVisible());
  // These toasts have most of their 4 s left and would otherwise outlive the test.
  for (CustomToastWidget* t : {second.data(), other.data(), plain.data()})
    t->close();
  RunDeferredDeletes();
}

TEST(CustomToastWidgetTest, HidingStopsTheAnimation) {
  QPointer<CustomToastWidget> toast =
      new CustomToastWidget("Scrolled away", QPixmap(), QPoint(0, 0), false);
  toast->showAction(0, 4000, 0);
  toast->hide();
  EXPECT_EQ(Animation(toast)->state(), QAbstractAnimation::Stopped);
  // hide() is not close(), so WA_DeleteOnClose does not apply and the test deletes the toast
  // itself.
  delete toast;
}

TEST(CustomToastWidgetTest, LayoutAndPicture) {
  QPixmap picture(16, 16);
  picture.fill(Qt::red);
  struct Case {
    const char* name;
    QPixmap picture;
  } cases[] = {{"custom_toast_text", QPixmap()}, {"custom_toast_picture", picture}};
  for (const Case& c : cases) {
    auto* toast = new CustomToastWidget("Only sharing members can flip", c.picture,
                                        QPoint(120, 90), true);
    toast->setStyleSheet(kPanelSheet);
    toast->setFixedWidth(220);
    toast->showAction(0, 4000, 0);
    EXPECT_EQ(toast->pos(), QPoint(120, 90)) << c.name;
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
    QWidget* inner = toast->findChild<QWidget*>("CustomToastWidget");
    ASSERT_NE(inner, nullptr);
    int pictures_shown = 0;
    // The text label has no pixmap and the picture label is hidden for an empty picture, so the
    // count is 0 or 1.
    for (QLabel* label : inner->findChildren<QLabel*>())
      pictures_shown += !label->pixmap(Qt::ReturnByValue).isNull() && label->isVisible();
    EXPECT_EQ(pictures_shown, c.picture.isNull() ? 0 : 1) << c.name;

    // Leaves 10 px of dark ground on each side, so that the toast's edge and rounded corners stand
    // out in the saved image.
    QPixmap shot(toast->size() + QSize(20, 20));
    shot.fill(QColor(40, 40, 40));
    {
      QPainter painter(&shot);
      painter.drawPixmap(10, 10, toast->grab());
    }
    QLabel shown;
    shown.setPixmap(shot);
    shown.resize(shot.size());
    const QImage image = ui_test::SaveGrab(&shown, c.name);
    // Middle column, 2 px below the toast's top: past the 1 px border and inside the 3 px layout
    // margin, where the white background shows.
    EXPECT_EQ(image.pixelColor(10 + toast->width() / 2, 10 + 2), QColor(Qt::white)) << c.name;
    toast->close();
    RunDeferredDeletes();
  }
}

}  // namespace
