/*
 * Exercises the toast through showTip and toastAt over a real 800 x 660 window: width, placement,
 * the animation cycle, reuse per position and lifetime with the parent window. Time is not waited
 * for: the tests find the two animations by their durations, 2200 and 200 ms, and move them with
 * setCurrentTime, which applies opacity, placement and the finished signals on the spot. The slot
 * table is shared by the whole process; what clears it between tests is that the fixture's window
 * takes its toasts along when it is destroyed. A toast built for no window has to be deleted
 * within its test.
 */
#include "ui/base/toast_widget2.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"

namespace zuv {
namespace {

// A meeting window with its main widget (600 px high), known to the toasts
// through the host resolver as the meeting window's owner installs it.
class ToastWidget2Test : public ::testing::Test {
 protected:
  ToastWidget2Test() {
    window_.setGeometry(100, 80, 800, 660);
    main_widget_ = new QWidget(&window_);
    main_widget_->setGeometry(0, 60, 800, 600);
    window_.show();
    // Copied to locals so that the lambda captures the two pointers by value instead of this.
    QWidget* window = &window_;
    QWidget* main_widget = main_widget_;
    ToastWidget2::setHostResolver([window, main_widget] {
      return ToastHost{window, main_widget};
    });
  }
  // The resolver holds raw pointers into this fixture, so it is cleared before window_ is
  // destroyed; window_ then deletes its main widget and its toasts.
  ~ToastWidget2Test() override { ToastWidget2::setHostResolver(nullptr); }

  // The returned toast says nothing about visibility: a notice dropped for a hidden anchor still
  // leaves its toast in the slot.
  static ToastWidget2* Show(const QString& text, ToastWidget2::ICON_TYPE icon,
                            ToastWidget2::POSITION position, bool force = false) {
    ToastWidget2::showTip(text, icon, position, force, 20, nullptr);
    return ToastWidget2::toastAt(position);
  }

  static QLabel* TextLabel(ToastWidget2* toast) {
    // The icon label carries a pixmap or nothing, so the first label with text is the text label;
    // a toast with an empty text yields null.
    for (QLabel* label : toast->findChildren<QLabel*>()) {
      if (!label->text().isEmpty())
        return label;
    }
    return nullptr;
  }

  static QPropertyAnimation* Animation(ToastWidget2* toast, int duration) {
    for (auto* animation : toast->findChildren<QPropertyAnimation*>()) {
      if (animation->duration() == duration)
        return animation;
    }
    return nullptr;
  }

  // The toast's top-left in the main widget's coordinates.
  QPoint PlacedAt(ToastWidget2* toast) const {
    return toast->pos() - main_widget_->mapToGlobal(QPoint(0, 0));
  }

  // A text exactly |target| px wide in |font|, made of two glyphs.
  static QString TextOfWidth(const QFont& font, int target) {
    const QFontMetrics metrics(font);
    // Glyph widths depend on the installed font, so several pairs are tried until some mix of n
    // and m glyphs hits the target.
    const QString pairs[] = {"xi", "ne", "ol", "a.", "m "};
    for (const QString& pair : pairs) {
      for (int n = 0; n * 3 <= target; ++n) {
        for (int m = 0; m * 2 <= target; ++m) {
          const QString s = QString(n, pair[0]) + QString(m, pair[1]);
          const int w = metrics.horizontalAdvance(s);
          if (w == target)
            return s;
          if (w > target)
            break;
        }
      }
    }
    // An empty result means no pair fits; the caller asserts on it rather than test a wrong width.
    return QString();
  }

  QWidget window_;
  QWidget* main_widget_ = nullptr;
};

TEST_F(ToastWidget2Test, WidthWrapsFromTextPlusIconOf242) {
  // The probe supplies the label font as the sheet sets it, so the texts are measured as
  // adjustWidth measures them.
  ToastWidget2* probe = Show("probe", ToastWidget2::ICON_NONE, ToastWidget2::POSITION_CENTER);
  ASSERT_NE(probe, nullptr);
  const QFont font = TextLabel(probe)->font();
  EXPECT_EQ(font.pixelSize(), 14);
  const QString w230 = TextOfWidth(font, 230);
  const QString w225 = TextOfWidth(font, 225);
  const QString w226 = TextOfWidth(font, 226);
  ASSERT_FALSE(w230.isEmpty());
  ASSERT_FALSE(w225.isEmpty());
  ASSERT_FALSE(w226.isEmpty());
  // The limit is text + icon + 10 > 251. 226 + 16 + 10 = 252 wraps at 280 px, 225 + 16 + 10 = 251
  // does not and gives 279, and 230 without icon gives 240 and a width of 268.
  struct Case {
    QString text;
    int icon;
    int width;
    bool wraps;
  } cases[] = {
      {w230, ToastWidget2::ICON_INFO, 280, true},
      {w230, ToastWidget2::ICON_NONE, 268, false},
      // Values outside the icon table show no icon.
      {w230, 7, 268, false},
      {w226, ToastWidget2::ICON_ERROR_INFO, 280, true},
      {w225, ToastWidget2::ICON_COMPLETE, 225 + 16 + 38, false},
      {w225, ToastWidget2::ICON_NONE, 225 + 38, false},
  };
  for (const Case& c : cases) {
    ToastWidget2* toast = Show(c.text, static_cast<ToastWidget2::ICON_TYPE>(c.icon),
                               ToastWidget2::POSITION_BOTTOM);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->width(), c.width) << c.text.size() << " icon " << c.icon;
    EXPECT_EQ(TextLabel(toast)->wordWrap(), c.wraps) << c.text.size() << " icon " << c.icon;
    EXPECT_EQ(toast->hasIcon(), c.icon >= 1 && c.icon <= 3) << c.icon;
  }
}

TEST_F(ToastWidget2Test, PlacedCentredAtBottomOrTopOfTheMainWidget) {
  struct Case {
    ToastWidget2::POSITION position;
    const char* text;
  } cases[] = {
      {ToastWidget2::POSITION_CENTER, "In the middle"},
      {ToastWidget2::POSITION_BOTTOM, "At the bottom"},
      {ToastWidget2::POSITION_TOP, "On top"},
  };
  for (const Case& c : cases) {
    ToastWidget2* toast = Show(c.text, ToastWidget2::ICON_INFO, c.position);
    ASSERT_NE(toast, nullptr);
    ASSERT_TRUE(toast->isVisible()) << c.text;
    // Placed as the show animation runs.
    Animation(toast, 2200)->setCurrentTime(1000);
    const QSize t = toast->size();
    // Indexed by the POSITION value, so the order is centre, bottom, top; 20 is the offset that
    // Show passes.
    const int expected_y[] = {600 / 2 - t.height() / 2, 600 - t.height() - 20, 20};
    EXPECT_EQ(PlacedAt(toast), QPoint(800 / 2 - t.width() / 2, expected_y[c.position]))
        << c.text;
  }
}

TEST_F(ToastWidget2Test, BottomToastOf48PxSitsAt532) {
  ToastWidget2* toast = Show("Meeting ended", ToastWidget2::ICON_NONE,
                             ToastWidget2::POSITION_BOTTOM);
  ASSERT_NE(toast, nullptr);
  // Fixing the height takes the font out of the sum: 600 - 48 - 20 = 532. The time step afterwards
  // changes the opacity, and that runs adjustPosition with the new height.
  toast->setFixedHeight(48);
  Animation(toast, 2200)->setCurrentTime(500);
  EXPECT_EQ(PlacedAt(toast).y(), 532);
}

TEST_F(ToastWidget2Test, HiddenAnchorShowsOnlyForcedNotices) {
  main_widget_->hide();
  ToastWidget2* toast = Show("Not shown", ToastWidget2::ICON_NONE, ToastWidget2::POSITION_TOP);
  // The refused notice has still built its toast, which the forced one then reuses.
  ASSERT_NE(toast, nullptr);
  EXPECT_FALSE(toast->isVisible());
  toast = Show("Sharing stopped", ToastWidget2::ICON_NONE, ToastWidget2::POSITION_TOP, true);
  EXPECT_TRUE(toast->isVisible());
  EXPECT_EQ(toast->text(), "Sharing stopped");
}

TEST_F(ToastWidget2Test, CycleFadesInHoldsFadesOutAndHides) {
  ToastWidget2* toast = Show("Cycle", ToastWidget2::ICON_NONE, ToastWidget2::POSITION_CENTER);
  QPropertyAnimation* show = Animation(toast, 2200);
  QPropertyAnimation* hide = Animation(toast, 200);
  ASSERT_NE(show, nullptr);
  ASSERT_NE(hide, nullptr);
  ASSERT_EQ(show->state(), QAbstractAnimation::Running);
  // The fade-in key lies at 0.091 * 2200 = 200.2 ms, so 100 ms gives 100 / 200.2, about 0.4995;
  // the tolerance of 0.02 covers the difference. 2199 ms is the last step before the animation
  // ends.
  struct Step {
    int ms;
    double opacity;
  } steps[] = {{0, 0.0}, {100, 0.5}, {200, 1.0}, {1500, 1.0}, {2199, 1.0}};
  for (const Step& s : steps) {
    show->setCurrentTime(s.ms);
    EXPECT_NEAR(toast->windowOpacity(), s.opacity, 0.02) << s.ms;
  }
  show->setCurrentTime(2200);
  EXPECT_EQ(hide->state(), QAbstractAnimation::Running);
  EXPECT_TRUE(toast->isVisible());
  hide->setCurrentTime(100);
  EXPECT_NEAR(toast->windowOpacity(), 0.5, 0.02);
  hide->setCurrentTime(200);
  EXPECT_FALSE(toast->isVisible());
  // Hidden, not destroyed: the next notice reuses it.
  EXPECT_EQ(Show("Again", ToastWidget2::ICON_NONE, ToastWidget2::POSITION_CENTER), toast);
  EXPECT_TRUE(toast->isVisible());
}

TEST_F(ToastWidget2Test, NewNoticeCutsOffOnlyItsOwnPosition) {
  ToastWidget2* centre = Show("Centre", ToastWidget2::ICON_NONE, ToastWidget2::POSITION_CENTER);
  ToastWidget2* first = Show("First", ToastWidget2::ICON_NONE, ToastWidget2::POSITION_BOTTOM);
  // Parks the centre toast in the middle of its hold, as a mark that the notices at the bottom
  // must leave alone.
  Animation(centre, 2200)->setCurrentTime(1200);
  Animation(first, 2200)->setCurrentTime(2200);  // now fading out
  ASSERT_EQ(Animation(first, 200)->state(), QAbstractAnimation::Running);

  // Arrives during the fade-out, so hideAction has to stop that animation; left running, it would
  // go on driving the opacity and hide the new notice at its end.
  ToastWidget2* second = Show("Second", ToastWidget2::ICON_COMPLETE,
                              ToastWidget2::POSITION_BOTTOM);
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->text(), "Second");
  EXPECT_TRUE(second->hasIcon());
  EXPECT_EQ(Animation(second, 200)->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(Animation(second, 2200)->state(), QAbstractAnimation::Running);
  EXPECT_LT(Animation(second, 2200)->currentTime(), 100);
  EXPECT_NEAR(second->windowOpacity(), 0.0, 0.05);
  // The centre notice goes on undisturbed.
  EXPECT_EQ(Animation(centre, 2200)->currentTime(), 1200);
  EXPECT_TRUE(centre->isVisible());
  EXPECT_EQ(centre->text(), "Centre");
}

TEST_F(ToastWidget2Test, PositionOutsideTheSlotsIsRefused) {
  ScopedLogCapture log;
  // 3 is the first value past POSITION_TOP and -1 the last before POSITION_CENTER; the notice is
  // forced, so the anchor's visibility plays no part in the refusal.
  for (int position : {3, -1, 1000}) {
    ToastWidget2::showTip("Nowhere", ToastWidget2::ICON_NONE,
                          static_cast<ToastWidget2::POSITION>(position), true, 20, nullptr);
    EXPECT_EQ(ToastWidget2::toastAt(static_cast<ToastWidget2::POSITION>(position)), nullptr);
  }
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "[ToastWidget2::showTip] no slot for position 3"));
  // A toast is a top-level window, so one built outside the table would still turn up here.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* toast = qobject_cast<ToastWidget2*>(w);
    EXPECT_TRUE(!toast || toast->text() != "Nowhere");
  }
}

TEST_F(ToastWidget2Test, AnchorResolution) {
  // A child of the window but not its main widget, and visible, so that an unforced notice over it
  // is shown.
  QWidget other(&window_);
  other.setGeometry(0, 0, 300, 200);
  other.show();
  struct Case {
    const char* what;
    QWidget* given;
    QWidget* expected;
  } cases[] = {
      {"no anchor: the main widget", nullptr, main_widget_},
      {"the window: its main widget", &window_, main_widget_},
      {"any other widget: itself", &other, &other},
  };
  for (const Case& c : cases) {
    ToastWidget2::showTip(c.what, ToastWidget2::ICON_NONE, ToastWidget2::POSITION_TOP, false,
                          20, c.given);
    ToastWidget2* toast = ToastWidget2::toastAt(ToastWidget2::POSITION_TOP);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->anchor(), c.expected) << c.what;
    EXPECT_EQ(toast->parentWidget(), &window_) << c.what;
  }
}

TEST_F(ToastWidget2Test, WithoutMeetingWindowANoticeIsDropped) {
  ToastWidget2::setHostResolver(nullptr);
  // Forced, to show that force does not make up for a missing anchor.
  ToastWidget2::showTip("No window", ToastWidget2::ICON_NONE, ToastWidget2::POSITION_CENTER,
                        true, 20, nullptr);
  ToastWidget2* toast = ToastWidget2::toastAt(ToastWidget2::POSITION_CENTER);
  ASSERT_NE(toast, nullptr);
  EXPECT_FALSE(toast->isVisible());
  // Nothing owns it, and left alive it would stay in the table for later tests.
  delete toast;  // top-level without parent
}

// Each window's notices go with that window: a toast built before it, for
// no window or for another one, is not reused, and none stays on screen
// once its window is gone.
TEST_F(ToastWidget2Test, AToastGoesWithTheWindowItWasBuiltFor) {
  QWidget* w = &window_;
  QWidget* m = main_widget_;
  ToastWidget2::setHostResolver(nullptr);
  ToastWidget2::showTip("Before any window", ToastWidget2::ICON_NONE,
                        ToastWidget2::POSITION_CENTER, false, 20, nullptr);
  // The notice was dropped for want of an anchor, yet its toast now sits in the slot; the guarded
  // pointer shows later that it was deleted, not just replaced.
  QPointer<ToastWidget2> windowless = ToastWidget2::toastAt(ToastWidget2::POSITION_CENTER);
  ToastWidget2::setHostResolver([w, m] { return ToastHost{w, m}; });
  ToastWidget2* first = Show("Over the window", ToastWidget2::ICON_NONE, ToastWidget2::POSITION_CENTER);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->parentWidget(), &window_);
  EXPECT_TRUE(windowless.isNull());

  // A second window: its notice gets a toast of its own, which goes with it.
  auto* other = new QWidget();
  auto* other_main = new QWidget(other);
  other->resize(400, 300);
  other_main->resize(400, 300);
  other->show();
  ToastWidget2::setHostResolver([other, other_main] { return ToastHost{other, other_main}; });
  QPointer<ToastWidget2> second = Show("Over the other", ToastWidget2::ICON_NONE, ToastWidget2::POSITION_CENTER);
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(second->parentWidget(), other);
  EXPECT_TRUE(second->isVisible());
  // Deletes the toast as a child; both the local pointer and the table's entry turn null.
  delete other;
  EXPECT_TRUE(second.isNull());
  EXPECT_EQ(ToastWidget2::toastAt(ToastWidget2::POSITION_CENTER), nullptr);
}

TEST_F(ToastWidget2Test, ToastDiesWithTheWindowAndIsRebuilt) {
  auto* window = new QWidget();
  auto* main_widget = new QWidget(window);
  window->resize(400, 300);
  main_widget->resize(400, 300);
  window->show();
  ToastWidget2::setHostResolver([window, main_widget] { return ToastHost{window, main_widget}; });
  ToastWidget2* toast = Show("Old", ToastWidget2::ICON_NONE, ToastWidget2::POSITION_BOTTOM);
  ASSERT_NE(toast, nullptr);
  delete window;
  EXPECT_EQ(ToastWidget2::toastAt(ToastWidget2::POSITION_BOTTOM), nullptr);

  QWidget* w = &window_;
  QWidget* m = main_widget_;
  // The old resolver names the deleted window, so it is replaced before the next notice.
  ToastWidget2::setHostResolver([w, m] { return ToastHost{w, m}; });
  toast = Show("New", ToastWidget2::ICON_NONE, ToastWidget2::POSITION_BOTTOM);
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->parentWidget(), &window_);
  EXPECT_TRUE(toast->isVisible());
}

// Pictures to look at: the bubble on a mid-grey backdrop, as over video.
TEST_F(ToastWidget2Test, Pictures) {
  struct Case {
    const char* name;
    QString text;
    ToastWidget2::ICON_TYPE icon;
    ToastWidget2::POSITION position;
  } cases[] = {
      {"toast_plain", "Anna joins the meeting", ToastWidget2::ICON_NONE,
       ToastWidget2::POSITION_BOTTOM},
      {"toast_error_icon", "Unable to open video. Camera not detected.",
       ToastWidget2::ICON_ERROR_INFO, ToastWidget2::POSITION_CENTER},
      {"toast_wrapped",
       "The time for scheduled meeting cannot be earlier than the current time.",
       ToastWidget2::ICON_INFO, ToastWidget2::POSITION_TOP},
  };
  for (const Case& c : cases) {
    ToastWidget2* toast = Show(c.text, c.icon, c.position);
    ASSERT_NE(toast, nullptr);
    Animation(toast, 2200)->setCurrentTime(1000);
    QWidget backdrop;
    backdrop.resize(toast->width() + 40, toast->height() + 40);
    backdrop.setStyleSheet("background:#808080");
    QPixmap picture(backdrop.size());
    picture.fill(QColor(128, 128, 128));
    {
      QPainter painter(&picture);
      painter.drawPixmap(20, 20, toast->grab());
    }
    QLabel shown;
    shown.setPixmap(picture);
    shown.resize(picture.size());
    const QImage image = ui_test::SaveGrab(&shown, c.name);
    // The bubble darkens the grey: black at alpha 170 over 128 gives about 43.
    const QColor inside = image.pixelColor(20 + 3, 20 + toast->height() / 2);
    // 128 * (1 - 170 / 255) is about 43. The sample lies 3 px inside the left edge at half height,
    // within the 14 px margin and clear of the text and the rounded corners.
    EXPECT_NEAR(inside.red(), 43, 12) << c.name;
    EXPECT_EQ(image.pixelColor(5, 5), QColor(128, 128, 128)) << c.name;
  }
}

}  // namespace
}  // namespace zuv
