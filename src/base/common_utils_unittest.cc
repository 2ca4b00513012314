/*
 * Runs the helpers on real Qt widgets, often acting through a child and reading the result from
 * its top-level window. The widget tests need a QApplication to exist already, as QWidget
 * requires. In debug builds a death test also covers the deliberate crash.
 */
#include "base/common_utils.h"

#include <QCoreApplication>
#include <QWidget>

#include "gtest/gtest.h"

namespace cu {
namespace {

TEST(CommonUtilsTest, FormatsPointsAndSizes) {
  EXPECT_EQ(qsizeStr(QSize(640, 360)), "{w:640, h:360}");
  EXPECT_EQ(qpointStr(QPoint(-3, 7)), "{x:-3, y:7}");
}

TEST(CommonUtilsTest, MediaCheckAnswersYesAndNeverCallsAnEmptyCallback) {
  int calls = 0;
  bool granted = false;
  checkAndAskMediaDeviceAuthStatus(true, [&](const bool& ok) {
    ++calls;
    granted = ok;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(granted);
  // nullptr becomes an empty std::function; calling it would throw std::bad_function_call and fail
  // the test.
  checkAndAskMediaDeviceAuthStatus(false, nullptr);
}

TEST(CommonUtilsTest, WindowLevelsAndStates) {
  QWidget window;
  QWidget* child = new QWidget(&window);
  EXPECT_FALSE(checkWindowIsSticked(child));
  setWindowPopupLevel(child);
  // The popup level keeps the window on top too, yet it is 101 and not 3, so the check for the
  // kept-on-top level stays false.
  EXPECT_FALSE(checkWindowIsSticked(&window));
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);

  window.show();
  EXPECT_FALSE(checkWindowFullscreen(child));
  window.showFullScreen();
  EXPECT_TRUE(checkWindowFullscreen(child));
  exitFullscreen(child);
  EXPECT_FALSE(checkWindowFullscreen(&window));

  window.showMinimized();
  exitMiniaturize(child);
  EXPECT_FALSE(window.isMinimized());

  EXPECT_NE(getQWidgetWindowId(child), 0);
  // Both calls end at the same top-level window, so the ids must match.
  EXPECT_EQ(getQWidgetWindowId(child), getQWidgetWindowId(&window));
}

TEST(CommonUtilsTest, NullWidgetsDoNothing) {
  EXPECT_EQ(getQWidgetWindowId(nullptr), 0);
  setWindowPopupLevel(nullptr);
  EXPECT_FALSE(checkWindowIsSticked(nullptr));
  EXPECT_FALSE(checkWindowFullscreen(nullptr));
  exitFullscreen(nullptr);
  exitMiniaturize(nullptr);
  configNSPanel(nullptr);
  EXPECT_FALSE(checkVideoWidgetHasChildRenderViewMac(nullptr));
  EXPECT_EQ(videoWidgetChildInfoMac(nullptr), "");
  // Offscreen windows have no X11 title.
  EXPECT_EQ(getWindowTextByWinId(12345), "");
  // Negative ids are refused by the range check, whatever the platform.
  EXPECT_EQ(getWindowTextByWinId(-1), "");
}

TEST(CommonUtilsTest, ChildViewInfo) {
  QWidget video;
  EXPECT_FALSE(checkVideoWidgetHasChildRenderViewMac(&video));
  // "(nil)" is how glibc prints a null %p.
  EXPECT_EQ(videoWidgetChildInfoMac(&video), "count:0, firstPos:(nil)");
  QWidget* view = new QWidget(&video);
  EXPECT_TRUE(checkVideoWidgetHasChildRenderViewMac(&video));
  char expected[64];
  snprintf(expected, sizeof(expected), "count:1, firstPos:%p", static_cast<void*>(view));
  EXPECT_EQ(videoWidgetChildInfoMac(&video), expected);
}

#ifndef NDEBUG
TEST(CommonUtilsDeathTest, DebugCrashEndsTheProcessFromTheMainLoop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Nothing above the program's main loop catches: the test trigger's
  // exception ends the process through std::terminate.
  EXPECT_DEATH(
      []() noexcept {
        // This call only queues the throw; processEvents() then delivers it inside the death
        // test's child process. The noexcept lambda makes sure an exception that gets this far
        // ends in std::terminate and is not caught by the test framework.
        debugMakeACrash();
        QCoreApplication::processEvents();
      }(),
      "Something bad happened");
}
#endif

}  // namespace
}  // namespace cu
