/*
 * Checks the style classes against the application sheet: what the setters store on a widget, and
 * what the sheet then makes of it in sizes and rendered pixels. The fixture puts the sheet on the
 * application before each test and takes it off afterwards, so no styling carries over. Rendering
 * goes through grab, which paints at once, so a change of class can be compared as pictures
 * without running an event loop.
 */
#include "ui/base/zuv_css_class.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/base_widget.h"
#include "ui/widgets/toolbar_button.h"
#include "ui/widgets/ui_tool.h"
#include "ui/widgets/wlabel.h"

namespace zuv {
namespace {

// Runs each test under the application sheet, as the program does.
class StyleClassTest : public ::testing::Test {
 protected:
  StyleClassTest() { qApp->setStyleSheet(ui_test::DarkStyleSheet()); }
  ~StyleClassTest() override { qApp->setStyleSheet(QString()); }
};

// A pixel counts as red above 180 in red and below 120 in green and blue, which leaves out greys
// and white; the bool adds 0 or 1.
int RedPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      count += c.red() > 180 && c.green() < 120 && c.blue() < 120;
    }
  }
  return count;
}

TEST_F(StyleClassTest, OffStateSwitchesTheVoiceButtonImageAtOnce) {
  ASSERT_FALSE(ui_test::DarkStyleSheet().isEmpty());
  BaseWidget bar;
  bar.setStyleSheet("BaseWidget { background: #1A1A1A; }");
  auto* layout = new QHBoxLayout(&bar);
  auto* voice = new ToolBarButton(&bar);
  voice->setObjectName("voice_button");
  voice->setText("Mute");
  setToolbarButtonCssClass(voice);
  layout->addWidget(voice);
  bar.show();
  QWidget* icon = voice->findChild<QWidget*>("icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->size(), QSize(34, 34));
  // The picture before the change is kept, so that removal can be checked as an exact return to
  // it.
  const QImage on = icon->grab().toImage();
  EXPECT_EQ(RedPixels(on), 0);

  // Must restyle the button at once, including its icon child, since the grab follows directly.
  setOffStateCssClass(voice);
  EXPECT_TRUE(hasOffStateCssClass(voice));
  const QImage off = icon->grab().toImage();
  EXPECT_GT(RedPixels(off), 10);

  removeOffStateCssClass(voice);
  EXPECT_EQ(icon->grab().toImage(), on);
  EXPECT_FALSE(hasOffStateCssClass(voice));
}

TEST_F(StyleClassTest, ToggleOffStateReportsThePresence) {
  QPushButton button;
  EXPECT_TRUE(toggleOffStateCssClass(&button));
  EXPECT_FALSE(toggleOffStateCssClass(&button));
  // After two toggles the class list itself is empty again, not just free of off-state.
  EXPECT_TRUE(UiTool::cssClass(&button).isEmpty());
  removeOffStateCssClass(&button);  // absent: nothing
  EXPECT_TRUE(UiTool::cssClass(&button).isEmpty());
  // Null widgets are tolerated: the setter returns and the query answers false.
  setOffStateCssClass(nullptr);
  EXPECT_FALSE(hasOffStateCssClass(nullptr));
}

// The sheet's widths are the content's; the tile's 8-pixel margins come on
// top of them.
TEST_F(StyleClassTest, FullSizeWidensOnlyMainStyleVoiceTiles) {
  const int margins = 2 * 8;
  // Expected widths with the margins: the main style goes from 220 + 16 = 236 to 460 + 16 = 476,
  // the participants style stays at 124 + 16 = 140 with or without full-size.
  struct Case {
    ZuvVoipItemStyle style;
    int normal;
    int full;
  } cases[] = {{kMainStyle, 220, 460}, {kParticipantsStyle, 124, 124}};
  for (const Case& c : cases) {
    BaseWidget tile;
    setVoiceItemCssClass(&tile);
    setItemStyleCssClass(&tile, c.style);
    // The two setters above do not ask for an update and the tile is never shown, so the sheet's
    // widths are applied here by hand.
    tile.ensurePolished();
    EXPECT_EQ(tile.maximumWidth(), c.normal + margins) << c.style;
    // No polish is needed after this one: its setter updates at once, and the removal below is
    // expected to as well.
    setFullSizeCssClass(&tile);
    EXPECT_EQ(tile.maximumWidth(), c.full + margins) << c.style;
    EXPECT_EQ(tile.minimumWidth(), c.full + margins) << c.style;
    removeFullSizeCssClass(&tile);
    EXPECT_EQ(tile.maximumWidth(), c.normal + margins) << c.style;
  }
}

TEST_F(StyleClassTest, SettersOnlyAdd) {
  QWidget w;
  setItemStyleCssClass(&w, kMainStyle);
  setItemStyleCssClass(&w, kParticipantsStyle);
  setMeetingTypeCssClass(&w, kZuvVideoMeeting);
  // Repeated on purpose: a class already present is not listed twice, while the two item styles
  // stand side by side, in the order they were added.
  setMeetingTypeCssClass(&w, kZuvVideoMeeting);
  EXPECT_EQ(UiTool::cssClass(&w),
            QStringList({"in-main-style", "in-participants-style", "video-meeting"}));
  // off-state and full-size are left out; the tests above cover them.
  const struct {
    void (*set)(QWidget*);
    const char* cls;
  } setters[] = {{setVoipMainWindowCssClass, "voip-main-window"},
                 {setVoipAskWindowCssClass, "ask-window"},
                 {setLoginWindowCssClass, "login-window"},
                 {setStatusLabelCssClass, "status-label"},
                 {setMemberNameCssClass, "member-name"},
                 {setMemberJobTitleCssClass, "member-job-title"},
                 {setMemberStatusCssClass, "member-status"},
                 {setVoiceLayoutCssClass, "voice-layout"},
                 {setVideoLayoutCssClass, "video-layout"},
                 {setVoiceItemListCssClass, "voice-item-list"},
                 {setUnderItemListCssClass, "under-item-list"},
                 {setVoiceItemCssClass, "voice-item"},
                 {setVideoItemCssClass, "video-item"},
                 {setMemberItemCssClass, "member-item"},
                 {setUnderMemberItemCssClass, "under-member-item"},
                 {setToolbarButtonCssClass, "toolbar-button"},
                 {setStandardButtonCssClass, "standard-button"}};
  for (const auto& s : setters) {
    QWidget target;
    s.set(&target);
    EXPECT_EQ(UiTool::cssClass(&target), QStringList{s.cls});
    s.set(nullptr);
  }
}

// A window of sample widgets under the application sheet, kept as a
// picture of the look.
TEST_F(StyleClassTest, SampleWidgetsUnderTheApplicationSheet) {
  BaseWidget window;
  setVoipMainWindowCssClass(&window);
  window.resize(560, 300);
  auto* column = new QVBoxLayout(&window);

  auto* tiles = new QHBoxLayout();
  for (const char* name : {"Ann Lee", "Konstantin Aleksandrovich"}) {
    // Tiles start without a parent; adding the finished row to the window's layout below makes
    // them its children, and so has the window delete them.
    auto* tile = new BaseWidget();
    setVoiceItemCssClass(tile);
    setItemStyleCssClass(tile, kMainStyle);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 0, 8, 0);
    auto* avatar = new AvatarWidget();
    avatar->setAvatarIconPath(":/icons/avatar_test.png");
    row->addWidget(avatar);
    auto* texts = new QVBoxLayout();
    auto* label = new WLabel();
    setMemberNameCssClass(label);
    label->setText(name);
    auto* job = new WLabel();
    setMemberJobTitleCssClass(job);
    job->setText("Product design");
    texts->addWidget(label);
    texts->addWidget(job);
    row->addLayout(texts);
    tiles->addWidget(tile);
  }
  column->addLayout(tiles);

  auto* toolbar = new QHBoxLayout();
  const char* const buttons[][2] = {{"voice_button", "Mute"},
                                    {"video_button", "Stop video"},
                                    {"share_screen_button", "Share"},
                                    {"invite_button", "Invite"},
                                    {"manage_button", "Members"},
                                    {"more_button", "More"},
                                    {"exit_button", "Leave"}};
  for (const auto& b : buttons) {
    auto* button = new ToolBarButton();
    button->setObjectName(b[0]);
    button->setText(b[1]);
    setToolbarButtonCssClass(button);
    // b[0] is a char pointer, so the QString gives a comparison of text instead of addresses.
    if (QString(b[0]) == "video_button") {
      setOffStateCssClass(button);
      button->setExtBtnVisible(true);
    }
    toolbar->addWidget(button);
  }
  column->addLayout(toolbar);

  auto* row = new QHBoxLayout();
  auto* check = new QCheckBox("Mute members on entry");
  check->setChecked(true);
  row->addWidget(check);
  auto* cancel = new QPushButton("Cancel");
  UiTool::addCssClass(cancel, "cancel-button", false);
  cancel->setMinimumSize(80, 26);
  row->addWidget(cancel);
  auto* blue = new QPushButton("Confirm");
  // A dynamic property that a sheet can select on; it is set before show, so the first polish
  // already sees it.
  blue->setProperty("type", "blue");
  row->addWidget(blue);
  column->addLayout(row);
  window.show();

  const QImage image = ui_test::SaveGrab(&window, "style_sheet_samples");
  // Samples the bottom left corner, 2 px in, where the window's own background is expected.
  EXPECT_EQ(ui_test::ColorAt(&window, QPoint(2, window.height() - 2)), QColor(0x1A, 0x1A, 0x1A));
  EXPECT_EQ(blue->minimumWidth() >= 83 || blue->width() >= 83, true);
}

}  // namespace
}  // namespace zuv
