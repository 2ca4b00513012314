// The video settings menu and the beauty slider: what the menu shows, that
// opening it never changes the mirroring, the slider's press-to-point and
// its place over the video, and that only OK stores the level.

#include "ui/toolbar/zuv_video_settings_menu.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWidgetAction>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/test/ui_test_util.h"
#include "utils/meeting_config/meeting_config.h"

namespace meeting_ui_test {
namespace {

using zuv::ZuvBeautySliderPopupWidget;
using zuv::ZuvVideoSettingsMenu;

constexpr char kBeautyKey[] = "meeting_facebeauty_level";
constexpr char kMirrorKey[] = "meeting_enable_video_mirror";

// Each test sets up the record through Make(), since the meeting type has to be in place before
// the menu is built.
class VideoSettingsMenuTest : public MeetingServiceFixture {
 protected:
  // The type and the user's own member go into the live record before the controller and the menu
  // are constructed from it. A second call replaces both, so a pointer returned by an earlier call
  // dangles from then on.
  ZuvVideoSettingsMenu* Make(uint8_t type) {
    live()->meeting_type = type;
    live()->members[kSelfVid] = MakeMember(kSelfVid, meeting::MemberStatus::kInRoom);
    controller_ = std::make_shared<zuv::MainController>(live());
    menu_ = std::make_unique<ZuvVideoSettingsMenu>(nullptr, controller_);
    return menu_.get();
  }
  void TearDown() override {
    // The menu holds its own share of the controller. Resetting it first means the fixture's
    // reference is dropped only after the menu is gone.
    menu_.reset();
    controller_.reset();
  }

  std::shared_ptr<zuv::MainController> controller_;
  std::unique_ptr<ZuvVideoSettingsMenu> menu_;
  ScopedLogCapture log_;
};

TEST_F(VideoSettingsMenuTest, AVideoMeetingOffersBeautyAndMirroringAndNoCameraChoiceForOneCamera) {
  ZuvVideoSettingsMenu* menu = Make(1);
  menu->updateMenu();
  EXPECT_FALSE(menu->hasCameraItems());
  ASSERT_TRUE(menu->beautyAction());
  ASSERT_TRUE(menu->mirrorAction());
  // Comparing the whole list fixes the order too, and a camera row or a stray separator would fail
  // it.
  EXPECT_EQ((QList<QAction*>{menu->beautyAction(), menu->mirrorAction()}), menu->actions());
  EXPECT_EQ("Set Video Beauty", menu->beautyAction()->text());
  EXPECT_FALSE(menu->isCameraAction(menu->beautyAction()));
  EXPECT_FALSE(menu->isCameraAction(menu->mirrorAction()));
  EXPECT_FALSE(menu->isCameraAction(nullptr));
  // A voice meeting has neither.
  Make(0);
  // Read through menu_, because the second Make() has destroyed the object that the local pointer
  // refers to.
  EXPECT_EQ(nullptr, menu_->beautyAction());
  EXPECT_TRUE(menu_->actions().isEmpty());
}

TEST_F(VideoSettingsMenuTest, OpeningShowsTheStoredMirroringWithoutSendingIt) {
  ZuvVideoSettingsMenu* menu = Make(1);
  zuv::MeetingConfig* config = zuv::MeetingConfig::GetInstance();
  config->SetBoolValue(kMirrorKey, true);
  int changes = 0;
  QObject::connect(menu->mirrorItem(), &zuv::ZuvCustomMenuItem::checkStateChanged, [&changes] { ++changes; });
  // The values alternate so that the box has to flip in both directions between passes. A refresh
  // that let the box's signal through would raise the counter.
  for (bool mirror : {false, true, false}) {
    config->SetBoolValue(kMirrorKey, mirror);
    menu->updateMenu();
    EXPECT_EQ(mirror, menu->mirrorItem()->checkBox()->isChecked());
  }
  EXPECT_EQ(0, changes);
  // The user's click on the row does change it.
  menu->mirrorItem()->resize(180, 28);
  // The row was never laid out, hence the explicit size. The last pass stored false, so one click
  // must store true, and the fallback of false below cannot pass for it.
  QTest::mouseClick(menu->mirrorItem(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 14));
  EXPECT_EQ(1, changes);
  EXPECT_TRUE(config->GetBoolValue(kMirrorKey, false));
}

TEST_F(VideoSettingsMenuTest, APressOnTheGrooveMovesTheHandleThere) {
  ZuvBeautySliderPopupWidget popup(nullptr);
  QSlider* slider = popup.slider();
  EXPECT_EQ(132, slider->width());
  slider->setValue(0);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(66, 10));
  EXPECT_EQ(50, slider->value());
  EXPECT_EQ(50, popup.level());
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(66, 10));
  // The cases fix the rounding: x goes to the nearest whole pixel first, then the level is cut
  // down. 65.6 becomes 66 and gives 50; 1.4 becomes 1 and gives 0.76, so 0; 2 gives 1.52, so 1.
  struct Case {
    double x;
    int level;
  } cases[] = {{0, 0}, {66, 50}, {65.6, 50}, {1.4, 0}, {2, 1}, {131, 99}, {132, 100}};
  for (const Case& c : cases)
    EXPECT_EQ(c.level, ZuvBeautySliderPopupWidget::levelAtX(c.x, 132, 0, 100)) << c.x;
}

TEST_F(VideoSettingsMenuTest, ThePopupSitsCentredOverTheVideoArea) {
  // 1000 / 1.77 is 564 in whole pixels, and 564 - 48 - 40 = 476, counted from the parent's top;
  // across, (1000 - 300) / 2 = 350.
  EXPECT_EQ(QPoint(350, 476), ZuvBeautySliderPopupWidget::popupPosition({1000, 1000}, {300, 48}));
  // A wide parent: the video area is as high as the parent, centred.
  EXPECT_EQ(QPoint(850, 312), ZuvBeautySliderPopupWidget::popupPosition({2000, 400}, {300, 48}));
}

TEST_F(VideoSettingsMenuTest, OnlyOkStoresTheLevel) {
  zuv::MeetingConfig* config = zuv::MeetingConfig::GetInstance();
  config->SetMeetingConfig(kBeautyKey, 20);
  QWidget parent;
  parent.resize(800, 500);
  // A child widget is visible only while its parent is. With a hidden parent the isVisible() check
  // after Escape would pass without proving anything.
  parent.show();
  ZuvBeautySliderPopupWidget popup(&parent);
  popup.show();
  EXPECT_EQ(20, popup.slider()->value());
  popup.slider()->setValue(80);
  EXPECT_EQ(80, popup.level());
  QTest::keyClick(&popup, Qt::Key_Escape);
  EXPECT_FALSE(popup.isVisible());
  // The fallback of -1 lies outside 0 to 100, so a missing key cannot be taken for a stored level.
  EXPECT_EQ(20, config->GetIntValue(kBeautyKey, -1));
  // Showing again starts from the stored level; OK stores the new one.
  popup.show();
  // The slider was left at 80 by the cancelled round, so 20 here shows that the level is read
  // again on showing.
  EXPECT_EQ(20, popup.slider()->value());
  ui_test::SaveGrab(&popup, "beauty_slider");
  int applied = 0;
  QObject::connect(&popup, &ZuvBeautySliderPopupWidget::applied, [&applied] { ++applied; });
  popup.slider()->setValue(65);
  popup.okButton()->click();
  EXPECT_EQ(1, applied);
  EXPECT_EQ(65, config->GetIntValue(kBeautyKey, -1));
  EXPECT_FALSE(popup.isVisible());
}

TEST_F(VideoSettingsMenuTest, LooksLikeAMenu) {
  ZuvVideoSettingsMenu* menu = Make(1);
  menu->setStyleSheet(ui_test::DarkStyleSheet());
  menu->updateMenu();
  menu->popup(QPoint(20, 20));
  ui_test::SaveGrab(menu, "video_settings_menu");
  EXPECT_GE(menu->width(), 180);
  menu->hide();
}

}  // namespace
}  // namespace meeting_ui_test
