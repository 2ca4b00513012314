/*
 * Tests one video tile at a time: avatar or picture, the stream watch, large mode, clicks, the
 * name line and the tile's size in a layout. A test adds a member through the fixture, builds a
 * tile for it and then calls the tile's handlers directly, such as OnCameraChanged,
 * OnVolumeChanged and OnD2DRedraw. The results are read from the tile's widgets, its signals and
 * the fixture's record of views created and destroyed. The stream watch needs no real waiting: a
 * test sets now_ms and fires the timer slot through the peer class.
 */
#include "ui/video/zuv_voip_video_item.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/base/zuv_member_status_label.h"
#include "ui/component/video_render_widget.h"
#include "ui/main_controller/main_controller.h"
#include "ui/test/ui_test_util.h"
#include "ui/video/video_test_util.h"
#include "ui/widgets/wlabel.h"

namespace zuv {

// Reaches the tile's private timer slot, as the timer would.
class ZuvVoipVideoItemTestPeer {
 public:
  static void FireDetectTimer(ZuvVoipVideoItem* tile) { tile->onVideoStreamDetectTimerFired(); }
};

namespace {

using meeting_ui_test::kSelfVid;
using video_test::VideoMemberFields;

constexpr uint64_t kAda = 2000;
constexpr uint64_t kBo = 3000;

class VideoTileTest : public video_test::VideoUiFixture {
 protected:
  std::unique_ptr<ZuvVoipVideoItem> MakeTile(const std::shared_ptr<meeting::VoipMember>& member,
                                             ZuvVoipItemStyle style = kMainStyle) {
    // Without a parent, the unique_ptr is the tile's only owner. setupUi is a separate step that
    // has to follow construction.
    auto tile = std::make_unique<ZuvVoipVideoItem>(nullptr, style, member);
    tile->setupUi();
    return tile;
  }
  VideoRenderWidget* Render(ZuvVoipVideoItem* tile) { return tile->form()->render_widget; }
  // Both halves are checked, so a tile showing the avatar and the render view together does not
  // count. isHidden() works here for tiles that are never shown on screen, where isVisible() would
  // be false.
  bool ShowsAvatar(ZuvVoipVideoItem* tile) {
    return !tile->form()->avatar_out_widget->isHidden() && tile->form()->render_widget->isHidden();
  }
};

TEST_F(VideoTileTest, CameraOffShowsTheAvatarWithoutTimerAndCameraOnRequestsTheVideo) {
  auto ada = Add({kAda});
  std::unique_ptr<ZuvVoipVideoItem> tile = MakeTile(ada);
  EXPECT_TRUE(ShowsAvatar(tile.get()));
  EXPECT_EQ(nullptr, tile->detectTimer());
  EXPECT_TRUE(views_.calls.empty());

  std::vector<uint64_t> requests;
  QObject::connect(tile.get(), &ZuvVoipVideoItem::requestVideo, [&requests](uint64_t vid) { requests.push_back(vid); });
  // The member's record changes before the call, so the tile finds the same state whether it goes
  // by the argument or by the record.
  ada->group_member.mutable_clientsceneextlist(0)->set_sceneextstatus(1);
  tile->OnCameraChanged(true);
  EXPECT_FALSE(ShowsAvatar(tile.get()));
  ASSERT_NE(nullptr, tile->detectTimer());
  EXPECT_TRUE(tile->detectTimer()->isActive());
  EXPECT_EQ(5000, tile->detectTimer()->interval());
  // Exactly one request: turning the camera on must not ask for the same video twice.
  EXPECT_EQ(std::vector<uint64_t>{kAda}, requests);
  EXPECT_EQ((std::vector<std::string>{"create video-in-2000"}), views_.calls);

  // Camera off: the view goes back, the avatar returns, the timer goes.
  ada->group_member.mutable_clientsceneextlist(0)->set_sceneextstatus(0);
  tile->OnCameraChanged(false);
  EXPECT_EQ("destroy video-in-2000", views_.calls.back());
  EXPECT_TRUE(ShowsAvatar(tile.get()));
  EXPECT_EQ(nullptr, tile->detectTimer());
}

TEST_F(VideoTileTest, NoFrameForMoreThanFiveSecondsRaisesTheAvatarFlagAndTheNextFrameLowersIt) {
  std::unique_ptr<ZuvVoipVideoItem> tile = MakeTile(Add({kAda, meeting::MemberStatus::kInRoom, 2, true}));
  VideoRenderWidget* render = Render(tile.get());
  tile->OnD2DRedraw(meeting::VideoType::kCamera);
  // The redraw above counts as a frame at this moment; the ticks below are measured from it.
  const int64_t frame_at = now_ms;

  struct Tick {
    int64_t after_ms;
    bool no_video;
  };
  // The limit is strict: 5000 ms after the frame the picture still counts as live, at 5001 ms it
  // does not. The tick at 9000 checks that the flag stays up while no frame comes.
  for (const Tick& tick : {Tick{1000, false}, Tick{5000, false}, Tick{5001, true}, Tick{9000, true}}) {
    now_ms = frame_at + tick.after_ms;
    ZuvVoipVideoItemTestPeer::FireDetectTimer(tile.get());
    EXPECT_EQ(tick.no_video, render->renderAvatar()) << tick.after_ms << " ms after the frame";
    EXPECT_EQ(tick.no_video, tile->isNoVideo());
  }
  // The new frame lowers the flag by itself, without waiting for the next timer tick.
  tile->OnD2DRedraw(meeting::VideoType::kCamera);
  EXPECT_FALSE(render->renderAvatar());
  EXPECT_FALSE(tile->isNoVideo());
}

TEST_F(VideoTileTest, AMemberAnsweringASystemCallShowsTheAvatarAndItsStatusEvenWithTheCameraOn) {
  VideoMemberFields fields{kAda};
  fields.camera = true;
  fields.system_call = true;
  std::unique_ptr<ZuvVoipVideoItem> tile = MakeTile(Add(fields));
  EXPECT_TRUE(tile->isNeedShowInSysCall());
  EXPECT_TRUE(ShowsAvatar(tile.get()));
  EXPECT_EQ(kUIMemberStatusSystemCall, tile->statusLabel()->status());
  // With the avatar up no stream is being watched, so there is no timer although the camera is on.
  EXPECT_EQ(nullptr, tile->detectTimer());
}

// Adds the local user and a controller to the tile fixture. MakeTile does not hand the controller
// to the tile; the tests use it to change the share state.
class VideoTileLargeModeTest : public VideoTileTest {
 protected:
  void SetUp() override {
    self_ = Add({kSelfVid});
    controller_ = std::make_shared<MainController>(live());
  }
  void TearDown() override { controller_.reset(); }

  std::shared_ptr<meeting::VoipMember> self_;
  std::shared_ptr<MainController> controller_;
};

// Each step removes one obstacle and tries again: nobody else there, another member only waiting,
// a share running. The refused attempts must also stay silent, so the signal count is still 1
// after the first success.
TEST_F(VideoTileLargeModeTest, LargeModeNeedsAnotherJoinedMemberAndNoShare) {
  std::unique_ptr<ZuvVoipVideoItem> tile = MakeTile(self_);
  QSignalSpy switches(tile.get(), &ZuvVoipVideoItem::switchVideoMode);
  tile->switchLayoutMode();
  EXPECT_FALSE(tile->isLargeMode()) << "the local user alone";
  Add({kAda, meeting::MemberStatus::kWaiting});
  tile->switchLayoutMode();
  EXPECT_FALSE(tile->isLargeMode()) << "the other member is only invited";

  Add({kBo});
  controller_->setShareScreen();
  tile->switchLayoutMode();
  EXPECT_FALSE(tile->isLargeMode()) << "not while sharing";
  controller_->resetShareStatus();
  tile->switchLayoutMode();
  EXPECT_TRUE(tile->isLargeMode());
  ASSERT_EQ(1, switches.count());
  EXPECT_TRUE(switches.at(0).at(1).toBool());
  // trySwitchSizeMode names the wanted state, whereas switchLayoutMode toggles. Asking for the
  // state the tile already has does nothing and emits no signal.
  tile->trySwitchSizeMode(true);
  EXPECT_EQ(1, switches.count()) << "already large";
  tile->trySwitchSizeMode(false);
  EXPECT_FALSE(tile->isLargeMode());
}

TEST_F(VideoTileLargeModeTest, AClickThreePixelsFromTheWindowEdgeDoesNotSwitchButFivePixelsInsideDoes) {
  // Large mode needs another joined member, otherwise the clicks inside would be refused too and
  // prove nothing.
  Add({kAda});
  auto bo = Add({kBo});
  std::unique_ptr<ZuvVoipVideoItem> tile = MakeTile(bo);  // camera off: the avatar takes clicks
  tile->setFixedSize(400, 240);
  tile->move(100, 80);
  tile->show();
  // The click test compares global positions, so the window has to be on screen before the first
  // click.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tile.get()));
  QSignalSpy switches(tile.get(), &ZuvVoipVideoItem::switchVideoMode);

  struct Case {
    QPoint local;
    int switches;
  };
  // The counts are running totals. In a tile of 400x240 the last pixels are x 399 and y 239, so
  // 396 lies 3 pixels from the right edge and 234 lies 5 from the bottom. The fourth click enters
  // large mode and the fifth leaves it; both emit the signal.
  const Case cases[] = {{{3, 120}, 0}, {{200, 3}, 0}, {{396, 120}, 0}, {{5, 120}, 1}, {{200, 234}, 2}};
  for (const Case& c : cases) {
    QTest::mousePress(tile.get(), Qt::LeftButton, Qt::NoModifier, c.local);
    QTest::mouseRelease(tile.get(), Qt::LeftButton, Qt::NoModifier, c.local);
    EXPECT_EQ(c.switches, switches.count()) << c.local.x() << "," << c.local.y();
  }

  // The render view's clicks pass the cursor's global position through
  // the same test.
  const QPoint origin = tile->mapToGlobal(QPoint(0, 0));
  // The signal is emitted by hand with a global position, 3 and then 5 pixels from the tile's left
  // edge, to reach the same edge test without a real mouse event.
  emit Render(tile.get())->clicked(origin + QPoint(3, 100));
  EXPECT_EQ(2, switches.count());
  emit Render(tile.get())->clicked(origin + QPoint(5, 100));
  EXPECT_EQ(3, switches.count());
}

TEST_F(VideoTileLargeModeTest, TheNameLineCarriesTheJobTitleOnlyInLargeMode) {
  // The user info has to be there before the tile is made, because the name line is read right
  // after construction and setup.
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada", "corpName": "Acme", "corpId": 78, "job": "Chair"}])");
  std::unique_ptr<ZuvVoipVideoItem> tile = MakeTile(Add({kAda}));
  const QString normal = tile->nameTextView()->text();
  // The text is rich text, with each run inside its own tag, so the name is looked for between >
  // and <.
  EXPECT_TRUE(normal.contains(">Ada<"));
  EXPECT_FALSE(normal.contains("Chair"));
  tile->switchLayoutMode();
  ASSERT_TRUE(tile->isLargeMode());
  EXPECT_TRUE(tile->nameTextView()->text().contains(">| Chair<"));
  tile->switchLayoutMode();
  EXPECT_FALSE(tile->nameTextView()->text().contains("Chair"));
}

TEST_F(VideoTileTest, AMarkupNameIsShownAsTyped) {
  const std::string name = R"(<a href="file:///etc">x</a>)";
  // Name, corporation and job title each carry markup, since each becomes a run of its own in the
  // line and must be escaped by itself.
  SupplyUserInfo(R"([{"vid": "2000", "name": "<a href=\"file:///etc\">x</a>", "corpName": "<b>C</b>",)"
                 R"( "corpId": 78, "job": "<i>j</i>"}])");
  std::unique_ptr<ZuvVoipVideoItem> tile = MakeTile(Add({kAda}));
  const QString line = tile->nameTextView()->text();
  EXPECT_FALSE(line.contains("<a href")) << line.toStdString();
  EXPECT_TRUE(line.contains("&lt;a href=&quot;file:///etc&quot;&gt;x&lt;/a&gt;")) << line.toStdString();
  EXPECT_FALSE(line.contains("<b>"));
  // The same check for text passed straight to the setter, without going through the user info.
  tile->setNameLabelText("<img src=x>", "@<u>y</u>", "<i>t</i>", false, false);
  EXPECT_FALSE(tile->nameTextView()->text().contains("<img"));
  EXPECT_FALSE(tile->nameTextView()->text().contains("<u>"));
  EXPECT_FALSE(tile->nameTextView()->text().contains("<i>"));
  // The label does interpret markup, which is why the runs must be escaped. In a plain text label
  // the entities would show as typed.
  EXPECT_EQ(Qt::RichText, tile->nameTextView()->textFormat());

  tile->setNameLabelText(QString::fromStdString(name), QString(), true, false);
  tile->setFixedSize(480, 270);
  tile->setStyleSheet(ui_test::DarkStyleSheet());
  ui_test::SaveGrab(tile.get(), "video_tile_markup_name");
}

TEST_F(VideoTileTest, TheNameLineStaysReadableOverAWhitePicture) {
  std::unique_ptr<ZuvVoipVideoItem> tile =
      MakeTile(Add({kAda, meeting::MemberStatus::kInRoom, 2, true}));
  tile->setNameLabelText("Ada Lovelace", QString(), true, false);
  tile->setFixedSize(480, 270);
  // The name line as it lands on a white camera picture.
  QWidget* name = tile->nameTextView();
  QWidget white;
  white.setAutoFillBackground(true);
  QPalette palette = white.palette();
  palette.setColor(QPalette::Window, Qt::white);
  white.setPalette(palette);
  // The name sits at 4,4 in a widget 8 pixels larger each way, which leaves a rim of 4 pixels on
  // every side for the shadow.
  white.resize(name->size() + QSize(8, 8));
  name->setParent(&white);
  name->move(4, 4);
  // setParent() hides a widget, so it has to be shown again before the grab.
  name->show();
  const QImage picture = ui_test::SaveGrab(&white, "video_tile_name_over_white");
  // The name must go back to the tile before the test ends. The white widget is destroyed before
  // the tile and would delete the name as its child, leaving the tile with a dangling pointer.
  name->setParent(tile.get());
  int dark = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x)
      dark += picture.pixelColor(x, y).lightness() < 110 ? 1 : 0;
  }
  // The white letters carry a dark edge that sets them off the picture.
  EXPECT_GT(dark, 40);
}

TEST_F(VideoTileTest, TheCorporationMarkFollowsTheMembersCorporation) {
  std::unique_ptr<ZuvVoipVideoItem> tile = MakeTile(Add({kAda}));
  struct Case {
    bool same_corp, hcv;
    const char* colour;  // empty: no mark
  };
  // The first two cases show that the same corporation suppresses the mark whatever the second
  // flag says. The other two show that the flag then chooses the colour only.
  for (const Case& c : {Case{true, false, ""}, Case{true, true, ""}, Case{false, true, "#2eaa49"},
                        Case{false, false, "#f3801f"}}) {
    tile->setNameLabelText("Ada", "@Acme", c.same_corp, c.hcv);
    const QString line = tile->nameTextView()->text();
    if (*c.colour == 0) {
      EXPECT_FALSE(line.contains("@Acme")) << line.toStdString();
    } else {
      EXPECT_TRUE(line.contains(QString("color:%1; font-size:12pt;\">@Acme<").arg(c.colour))) << line.toStdString();
      EXPECT_TRUE(line.contains("font-size:14pt;\">Ada<"));
    }
  }
}

TEST_F(VideoTileTest, TheOverlayIsMadeOnceAndKeptAboveTheRenderView) {
  std::unique_ptr<ZuvVoipVideoItem> tile = MakeTile(Add({kAda, meeting::MemberStatus::kInRoom, 2, true}));
  // An attach after construction adds the view under the render widget;
  // the overlay stays the last children of the tile, above it.
  const QObjectList& children = tile->children();
  // Qt keeps the children in stacking order, the topmost last, and raise() moves a widget to the
  // end. Comparing indexes therefore compares what lies above what.
  const int render_at = children.indexOf(Render(tile.get()));
  EXPECT_GT(children.indexOf(tile->micIconView()), render_at);
  EXPECT_GT(children.indexOf(tile->nameTextView()), children.indexOf(tile->micIconView()));
  Render(tile.get())->raise();
  tile->bringChildToFront();
  EXPECT_EQ(tile->nameTextView(), tile->children().last());
  EXPECT_EQ(tile->micIconView(), tile->children().at(tile->children().size() - 2));

  // Width: never negative.
  tile->nameTextView()->move(35, 0);
  // The slot is called by name. Caller and tile share a thread, so the call runs at once and the
  // width can be read on the next line. With the name at 35, a width of 30 leaves -10 and is held
  // at 0; 300 leaves 260.
  QMetaObject::invokeMethod(tile.get(), "updateNameLabelWidth", Q_ARG(float, 30.f));
  EXPECT_EQ(0, tile->nameTextView()->width());
  QMetaObject::invokeMethod(tile.get(), "updateNameLabelWidth", Q_ARG(float, 300.f));
  EXPECT_EQ(260, tile->nameTextView()->width());
  EXPECT_EQ(21, tile->nameTextView()->height());

  // An unknown icon status changes nothing.
  tile->setVolumnIconStatus(kVolumnIconSpeaking);
  // Equal cache keys mean equal pixmap contents, so the key shows whether the icon was exchanged.
  const qint64 speaking = tile->micIconView()->pixmap(Qt::ReturnByValue).cacheKey();
  tile->setVolumnIconStatus(static_cast<VolumnIconStatus>(3));
  EXPECT_EQ(kVolumnIconSpeaking, tile->volumnIconStatus());
  EXPECT_EQ(speaking, tile->micIconView()->pixmap(Qt::ReturnByValue).cacheKey());
}

TEST_F(VideoTileTest, AnEmptyNameGivesTheNameLineASingleBlank) {
  // setupUi is not called here: the constructor alone already makes the name line.
  auto tile = std::make_unique<ZuvVoipVideoItem>(nullptr, kMainStyle, Add({kAda}));
  EXPECT_TRUE(tile->nameTextView()->text().contains("> <")) << tile->nameTextView()->text().toStdString();
}

TEST_F(VideoTileTest, AMutedMembersIconIsTheMutedOneWhateverTheLevel) {
  VideoMemberFields fields{kAda};
  fields.muted = true;
  std::unique_ptr<ZuvVoipVideoItem> tile = MakeTile(Add(fields));
  tile->OnVolumeChanged(80);
  EXPECT_EQ(kVolumnIconMuted, tile->volumnIconStatus());

  // The same fields serve for a second, unmuted member, so the mute flag and the vid are all that
  // differs. Level 80 now gives the speaking icon and level 0 the silent one.
  fields.vid = kBo;
  fields.muted = false;
  std::unique_ptr<ZuvVoipVideoItem> speaking = MakeTile(Add(fields));
  speaking->OnVolumeChanged(80);
  EXPECT_EQ(kVolumnIconSpeaking, speaking->volumnIconStatus());
  speaking->OnVolumeChanged(0);
  EXPECT_EQ(kVolumnIconSilent, speaking->volumnIconStatus());
}

TEST_F(VideoTileTest, TheEngineAnswerIsSettledOnlyByTheRoomsRecord) {
  // A record made before the room answered says the AV SDK by default.
  live()->room_id = 0;
  live()->engine_type = meeting::kEngineTypeSiblingAv;
  EXPECT_TRUE(ZuvVoipVideoItem::isRkvEngine());
  live()->room_id = 901;
  live()->engine_type = meeting::kEngineTypeLumora;
  EXPECT_FALSE(ZuvVoipVideoItem::isRkvEngine()) << "the provisional answer was not kept";
  live()->engine_type = meeting::kEngineTypeSiblingAv;
  EXPECT_FALSE(ZuvVoipVideoItem::isRkvEngine()) << "the room's answer holds for the process";
}

// The name line is one line: in a narrow tile it is cut at the tail with an
// ellipsis, never merely clipped; a wider tile shows all of it again.
TEST_F(VideoTileTest, ANameTooLongForTheTileEndsInAnEllipsis) {
  std::unique_ptr<ZuvVoipVideoItem> tile = MakeTile(Add({kAda}));
  tile->setStyleSheet(ui_test::DarkStyleSheet());
  tile->show();
  tile->setNameLabelText("User 515 of the second floor", "@Acme", false, false);
  tile->onVoipItemListSizeChange(QSize(135, 76));
  ZuvNormalText* name = tile->nameTextView();
  // The same sum as in the overlay: with the name at 35, a tile of 135 leaves 135 - 35 - 5 = 95.
  EXPECT_EQ(135 - name->x() - 5, name->width());
  const QString cut = name->text();
  EXPECT_TRUE(cut.contains(QChar(0x2026))) << cut.toStdString();
  EXPECT_FALSE(cut.contains("@Acme")) << cut.toStdString();
  // The shortened text itself must fit. An ellipsis in a text still wider than the label would be
  // clipped at the edge.
  EXPECT_LE(name->sizeHint().width(), name->width()) << cut.toStdString();
  ui_test::SaveGrab(tile.get(), "video_tile_long_name_small");

  // No text is set again here, so the label must have kept the whole line and not just the
  // shortened one.
  tile->onVoipItemListSizeChange(QSize(480, 270));
  const QString whole = tile->nameTextView()->text();
  EXPECT_FALSE(whole.contains(QChar(0x2026))) << whole.toStdString();
  EXPECT_TRUE(whole.contains(">User 515 of the second floor<")) << whole.toStdString();
  EXPECT_TRUE(whole.contains(">@Acme<")) << whole.toStdString();

  // A short name in the small tile stays whole.
  tile->setNameLabelText("Ada", QString(), true, false);
  tile->onVoipItemListSizeChange(QSize(135, 76));
  EXPECT_TRUE(tile->nameTextView()->text().contains(">Ada<"));
  EXPECT_FALSE(tile->nameTextView()->text().contains(QChar(0x2026)));
}

// A tile not yet of fixed size, laid out by a parent's column: its content
// areas follow its size. Neither the parent nor the tile may grow pass after
// pass, as they do when the tile asks for more than it has.
void ExpectSettlesInAParentsColumn(ZuvVoipVideoItem* tile) {
  QWidget* parent = tile->parentWidget();
  auto* column = new QVBoxLayout(parent);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(tile);
  parent->resize(320, 240);
  parent->show();
  QCoreApplication::processEvents();
  const QSize settled = parent->size();
  for (int pass = 0; pass < 10; ++pass) {
    QCoreApplication::processEvents();
    ASSERT_EQ(settled, parent->size()) << "pass " << pass;
  }
  EXPECT_EQ(settled, tile->size());
}

// The overlay shows the name and the microphone over the picture: the row
// of the hidden name labels and its margins take no room, so the picture
// fills the whole tile and the tile stays the size its parent gives it.
TEST_F(VideoTileTest, ATileInAParentsLayoutDoesNotGrowWithoutEnd) {
  QWidget parent;
  // The parent on the stack owns the tile and deletes it, so no unique_ptr holds it.
  auto* tile = new ZuvVoipVideoItem(&parent, kMainStyle, Add({kAda}));
  tile->setupUi();
  ExpectSettlesInAParentsColumn(tile);
  QWidget* picture = tile->form()->avatar_out_widget;
  ASSERT_FALSE(picture->isHidden());
  EXPECT_EQ(tile->rect(), picture->geometry());
  ui_test::SaveGrab(&parent, "video_tile_in_layout");
}

// Should a label of the tile's own name row show (the overlay draws the name
// and the microphone today, and the row stays empty), the row takes its
// share of the tile: the areas ask for the rest, so the tile still never
// asks its parent for more than it has.
TEST_F(VideoTileTest, ATileWhoseNameRowShowsDoesNotGrowItsParentsLayout) {
  QWidget parent;
  auto* tile = new ZuvVoipVideoItem(&parent, kMainStyle, Add({kAda}));
  tile->setupUi();
  // Shown before the layout exists, so the row counts from the first pass on.
  tile->form()->volumn_icon->show();
  ExpectSettlesInAParentsColumn(tile);
  QWidget* picture = tile->form()->avatar_out_widget;
  EXPECT_LT(picture->height(), tile->height());
  // The minimum height is what pushes a layout outwards, so it is checked as well as the actual
  // height.
  EXPECT_LE(picture->minimumHeight(), tile->height());
}

TEST_F(VideoTileTest, ParticipantsTilesOfTheFamilyEngineKeepTheirContentAtLeast120) {
  // The room id makes the engine type count as the room's own answer, see isRkvEngine() above.
  live()->room_id = 901;
  live()->engine_type = meeting::kEngineTypeLumora;
  std::unique_ptr<ZuvVoipVideoItem> tile = MakeTile(Add({kAda}), kParticipantsStyle);
  tile->onVoipItemListSizeChange(QSize(90, 60));
  // The tile takes the small size it is given; only the content areas inside it are held at 120 or
  // more.
  EXPECT_EQ(QSize(90, 60), tile->size());
  EXPECT_EQ(QSize(120, 120), tile->form()->render_widget->minimumSize());
  EXPECT_EQ(QSize(120, 120), tile->form()->avatar_out_widget->minimumSize());
}

}  // namespace
}  // namespace zuv
