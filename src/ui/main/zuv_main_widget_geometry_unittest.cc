// The frames' sizes and the window's placement over one and two screens.

#include "ui/main/zuv_main_widget_geometry.h"

#include <vector>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"

namespace zuv {
namespace {

TEST(ZuvMainWidgetGeometryTest, DefaultSizesByShowTypeAndMeetingKind) {
  struct Case {
    ZuvMainLayoutShowType type;
    bool video;
    int available;
    QSize expected;
  };
  const Case cases[] = {
      {kShowUnstart, true, 1080, {572, 690}},       {kShowUnstart, false, 1080, {572, 690}},
      {kShowVoip, true, 1080, {903, 720}},          {kShowVoip, false, 1080, {572, 690}},
      {kShowScreenShare, false, 1080, {1008, 684}}, {kShowDocument, true, 1080, {1008, 684}},
      {kShowDocumentLoad, true, 1080, {1008, 684}},
      // A screen lower than the default height caps the height only.
      {kShowVoip, true, 600, {903, 600}},           {kShowScreenShare, true, 684, {1008, 684}},
      {kShowUnstart, false, 689, {572, 689}},
      // No screen: no cap.
      {kShowVoip, true, 0, {903, 720}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, DefaultWindowSize(c.type, c.video, c.available))
        << c.type << " video " << c.video << " available " << c.available;
  }
}

TEST(ZuvMainWidgetGeometryTest, MinimumSizesAndShowTypesOfTheFrames) {
  struct Case {
    ZuvMainFrame frame;
    QSize minimum;
    ZuvMainLayoutShowType type;
  };
  const Case cases[] = {
      {ZuvMainFrame::kVoice, {572, 506}, kShowVoip},
      {ZuvMainFrame::kVideo, {600, 439}, kShowVoip},
      {ZuvMainFrame::kUnstart, {572, 579}, kShowUnstart},
      {ZuvMainFrame::kShareScreen, {680, 439}, kShowScreenShare},
      {ZuvMainFrame::kUploadDocument, {680, 439}, kShowDocumentLoad},
      {ZuvMainFrame::kLoadDocument, {680, 439}, kShowDocumentLoad},
      {ZuvMainFrame::kShareDocument, {680, 439}, kShowDocument},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.minimum, FrameMinimumSize(c.frame)) << static_cast<int>(c.frame);
    EXPECT_EQ(c.type, FrameShowType(c.frame)) << static_cast<int>(c.frame);
  }
}

TEST(ZuvMainWidgetGeometryTest, AWindowThatMeetsAScreenStaysWhereItIs) {
  const std::vector<QRect> one = {QRect(0, 0, 1920, 1050)};
  const std::vector<QRect> two = {QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 1000)};
  for (const QRect& target : {QRect(100, 100, 903, 720), QRect(1800, 900, 903, 720),
                              QRect(-800, -600, 903, 720)}) {
    EXPECT_FALSE(PlaceWindow(target, one).move) << target.x() << "," << target.y();
  }
  // Half on the second screen: it stays.
  EXPECT_FALSE(PlaceWindow(QRect(2500, 500, 903, 720), two).move);
  // A corner touching nothing by one pixel is not a meeting.
  EXPECT_TRUE(PlaceWindow(QRect(1920, 1050, 903, 720), one).move);
}

TEST(ZuvMainWidgetGeometryTest, AWindowOffEveryScreenMovesIntoTheNearestOne) {
  const QRect left(0, 0, 1920, 1050);
  const QRect right(1920, 0, 1280, 1000);
  struct Case {
    const char* name;
    std::vector<QRect> screens;
    QRect target;
    QRect screen;
    QPoint topLeft;
  };
  const Case cases[] = {
      // Past the right edge of the only screen: right-aligned, same height.
      {"right of one", {left}, QRect(2000, 100, 903, 720), left, QPoint(1920 - 903, 100)},
      // Below it: bottom-aligned.
      {"below one", {left}, QRect(300, 1200, 903, 720), left, QPoint(300, 1050 - 720)},
      // Left of and above it: aligned to its left and top.
      {"above left", {left}, QRect(-2000, -2000, 903, 720), left, QPoint(0, 0)},
      // Wider than the screen: aligned to the screen's left.
      {"too wide", {QRect(0, 0, 800, 1050)}, QRect(1000, 100, 1008, 684), QRect(0, 0, 800, 1050),
       QPoint(0, 100)},
      // Two screens: the one whose centre is nearest takes it.
      {"right of two", {left, right}, QRect(3500, 200, 903, 720), right, QPoint(3200 - 903, 200)},
      {"left of two", {left, right}, QRect(-1500, 200, 903, 720), left, QPoint(0, 200)},
      {"under the right one", {left, right}, QRect(2100, 1400, 903, 720), right,
       QPoint(2100, 1000 - 720)},
      // Screens with an offset origin.
      {"offset screen", {QRect(-1280, -200, 1280, 1000)}, QRect(-3000, 900, 903, 720),
       QRect(-1280, -200, 1280, 1000), QPoint(-1280, 800 - 720)},
  };
  for (const Case& c : cases) {
    const WindowPlacement placement = PlaceWindow(c.target, c.screens);
    EXPECT_TRUE(placement.move) << c.name;
    EXPECT_EQ(c.screen, placement.screen) << c.name;
    EXPECT_EQ(c.topLeft, placement.topLeft) << c.name;
    EXPECT_EQ(c.topLeft - c.screen.topLeft(), placement.offset) << c.name;
  }
}

TEST(ZuvMainWidgetGeometryTest, EqualDistancesKeepTheFirstScreen) {
  // Two screens mirrored around the target: the first listed wins.
  const QRect a(0, 0, 1000, 1000);
  const QRect b(3000, 0, 1000, 1000);
  const QRect target(1750, 2000, 500, 500);
  EXPECT_EQ(a, PlaceWindow(target, {a, b}).screen);
  EXPECT_EQ(b, PlaceWindow(target, {b, a}).screen);
}

TEST(ZuvMainWidgetGeometryTest, NoScreenLeavesTheWindowWhereItIs) {
  EXPECT_FALSE(PlaceWindow(QRect(5000, 5000, 903, 720), {}).move);
}

}  // namespace
}  // namespace zuv
