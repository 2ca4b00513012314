// The flow lists and their tiles over the real meeting service: ordered
// insertion, the "full-size" first tile, the under-stage status texts, the
// voice tile's system-call status and voice level, and hostile names shown
// as they stand.

#include "ui/voice/voip_voice_item_list.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QBoxLayout>
#include <QLayout>
#include <QTest>

#include "gtest/gtest.h"
#include "ui/component/tiles_test_util.h"
#include "ui/main_controller/main_controller.h"
#include "ui/base/zuv_css_class.h"
#include "ui/test/ui_test_util.h"
#include "ui/voice/voip_voice_item.h"
#include "ui/widgets/ui_tool.h"
#include "ui/widgets/wlabel.h"

namespace tiles_test {
namespace {

using meeting::MemberStatus;
using Vids = std::vector<uint64_t>;


class VoiceListTest : public ControllerFixture {
 protected:
  // Reads the tiles in layout order, so entry i tells whether the tile at place i is wide. Every
  // layout item must hold a widget, because spacers are not skipped.
  static std::vector<bool> FullSize(zuv::ZuvVoipItemList* list) {
    std::vector<bool> out;
    for (int i = 0; i < list->itemLayout()->count(); ++i)
      out.push_back(UiTool::hasCssClass(list->itemLayout()->itemAt(i)->widget(), "full-size"));
    return out;
  }
};

TEST_F(VoiceListTest, MembersAreInsertedInOrderAndStayThere) {
  Start({});
  zuv::ZuvVoipVoiceItemList list(4, zuv::kMainStyle, true);
  EXPECT_TRUE(UiTool::hasCssClass(&list, "voice-item-list"));
  // The values that differ here are the vid, the status, a flag that is true only for the speaker,
  // and a time. The two members with time 10 are equal for sorting, which lets the test see how
  // ties are placed.
  const VoipMemberPtr muted_early = Member({2, kIn, false, 10, 0, 2});
  const VoipMemberPtr muted_late = Member({3, kIn, false, 30, 0, 2});
  const VoipMemberPtr speaker = Member({4, kIn, true, 5, 9});
  const VoipMemberPtr same_as_early = Member({5, kIn, false, 10, 0, 2});
  const VoipMemberPtr waiting = Member({6, kWaiting, false, 1});
  // Added as 3, 6, 2, 4, 5, so nearly every insertion has to find a place before the end. Member 6
  // has the smallest time, 1, yet must end up last because it is still waiting: status counts
  // before time.
  for (const VoipMemberPtr& member : {muted_late, waiting, muted_early, speaker, same_as_early})
    list.addMember(member);
  // An equal member goes after those it equals.
  const Vids order{4, 2, 5, 3, 6};
  EXPECT_EQ(order, MemberVids(&list));
  std::vector<uint64_t> tiles;
  // The member list and the widget layout are read separately and must agree, since a tile
  // inserted at the wrong index would not show in the member list.
  for (int i = 0; i < list.itemLayout()->count(); ++i)
    tiles.push_back(static_cast<zuv::ZuvVoipStyledItem*>(list.itemLayout()->itemAt(i)->widget())->memberVid());
  EXPECT_EQ(order, tiles);

  // Mute changes and info updates do not move tiles.
  muted_late->group_member.set_conference_ability_flag(1);
  muted_late->group_member.set_open_voice_timestamp(99);
  // The record is changed first and the update is sent afterwards, so the list has every chance to
  // see the new values and still must keep the tile where it is.
  list.UpdateMember(muted_late, meeting::LumoraMemberInfo());
  EXPECT_EQ(order, MemberVids(&list));

  list.addMember(speaker);  // again: nothing
  EXPECT_EQ(order, MemberVids(&list));
}

// Runs the same members through three lists to show that only the voice list in the main style
// widens a tile. The under-stage list and the participants style stay even at every count.
TEST_F(VoiceListTest, AnOddStageListWidensItsFirstTile) {
  Start({});
  zuv::ZuvVoipVoiceItemList stage(4, zuv::kMainStyle, true);
  zuv::ZuvVoipUnderMemberItemList under(zuv::kMainStyle);
  zuv::ZuvVoipVoiceItemList side(4, zuv::kParticipantsStyle, true);
  // Only this list gets the controller. The last step changes the meeting type on that same
  // controller's meeting.
  stage.SetMainController(controller_);
  // Row i is the state after i + 1 members. With 3 tiles the first takes a row of its own and the
  // other two pair up; with 4 there are two pairs and nothing needs widening.
  const std::vector<std::vector<bool>> expected = {
      {true}, {false, false}, {true, false, false}, {false, false, false, false},
      {true, false, false, false, false}};
  // The times rise with i, so each new tile goes to the end and vid 10 stays first until it is
  // removed.
  for (uint64_t i = 0; i < 5; ++i) {
    const VoipMemberPtr member = Member({10 + i, kIn, false, static_cast<uint32_t>(i), 0, 2});
    stage.addMember(member);
    under.addMember(member);
    side.addMember(member);
    EXPECT_EQ(expected[i], FullSize(&stage)) << i + 1 << " tiles";
    EXPECT_EQ(std::vector<bool>(i + 1, false), FullSize(&under));
    EXPECT_EQ(std::vector<bool>(i + 1, false), FullSize(&side));
  }
  // A removal re-applies the rule: 4 tiles, none wide.
  stage.removeMember(10);
  EXPECT_EQ(std::vector<bool>(4, false), FullSize(&stage));
  // Vids 12, 13 and 14 remain. The count is odd again, so 12, which was narrow until now, becomes
  // the wide one.
  stage.removeMember(11);
  EXPECT_EQ((std::vector<bool>{true, false, false}), FullSize(&stage));

  // In a video meeting the list leaves the classes as they are.
  controller_->meeting().meeting()->meeting_type = 1;
  // Time 9 puts vid 15 last and makes four tiles. The usual rule would clear the wide tile at an
  // even count, so the leading true below shows that the rule was not applied.
  stage.addMember(Member({15, kIn, false, 9, 0, 2}));
  EXPECT_EQ((std::vector<bool>{true, false, false, false}), FullSize(&stage));
}

// One record state and the status type an under-stage tile must show for it. The text in what is
// printed when a row fails.
struct StatusCase {
  const char* what;
  MemberStatus status;
  uint32_t reason;
  bool systemCall;
  zuv::UIMemberStatusType shown;
};

// The reason decides the result only for members who left. Reasons 2, 7 and 1003 share one status
// with the unknown 555, which pins the fallback, while 100 shows nothing. A joined member in a
// system call also shows nothing here, unlike on a stage tile.
const StatusCase kStatusCases[] = {
    {"waiting", kWaiting, 0, false, zuv::kUIMemberStatusInviting},
    {"no answer", kLeft, 2, false, zuv::kUIMemberStatusUnhandled},
    {"no answer (timeout)", kLeft, 7, false, zuv::kUIMemberStatusUnhandled},
    {"joined, in a system call", kIn, 0, true, zuv::kUIMemberStatusNone},
    {"joined", kIn, 0, false, zuv::kUIMemberStatusNone},
    {"left, rejected", kLeft, 1, false, zuv::kUIMemberStatusNotNow},
    {"left, busy", kLeft, 3, false, zuv::kUIMemberStatusBusy},
    {"left, old version", kLeft, 1004, false, zuv::kUIMemberStatusLowVersion},
    {"left normally", kLeft, 100, false, zuv::kUIMemberStatusNone},
    {"left, removed", kLeft, 1003, false, zuv::kUIMemberStatusUnhandled},
    {"left, unknown reason", kLeft, 555, false, zuv::kUIMemberStatusUnhandled},
};

// Clears the list first, so a second call replaces the entry instead of adding another. Turning it
// off writes an entry with status 0 rather than leaving the list empty. No event is sent, so a
// tile that already exists must be notified separately.
void SetSystemCall(const VoipMemberPtr& member, bool on) {
  member->group_member.clear_clientsceneextlist();
  auto* ext = member->group_member.add_clientsceneextlist();
  ext->set_sceneexttype(meeting::kSceneExtSystemCallHold);
  ext->set_sceneextstatus(on ? 1 : 0);
}

TEST_F(VoiceListTest, UnderStageTilesSayWhyAMemberIsNotTalking) {
  Start({});
  for (const StatusCase& c : kStatusCases) {
    const VoipMemberPtr member = Member({2, c.status, false, 1, 0, 0, c.reason});
    SetSystemCall(member, c.systemCall);
    // A new tile is built for each row, so this checks what the constructor reads from the record
    // and not what an event changes. The tile is destroyed before its member.
    zuv::ZuvVoipUnderMemberItem tile(nullptr, zuv::kMainStyle, member);
    EXPECT_EQ(c.shown, tile.statusLabel()->status()) << c.what;
    EXPECT_EQ(c.shown, tile.getUIMemberStatus()) << c.what;
  }
}

TEST_F(VoiceListTest, UnderStageTileFollowsStatusEventsButNotAStaleJoin) {
  const VoipMemberPtr bo = Member({3000, kWaiting});
  Start({bo});
  zuv::ZuvVoipUnderMemberItem tile(nullptr, zuv::kMainStyle, bo);
  EXPECT_TRUE(UiTool::hasCssClass(&tile, "under-member-item"));
  EXPECT_EQ(zuv::kUIMemberStatusInviting, tile.statusLabel()->status());
  ChangeStatus(bo, kLeft, 3);  // waiting -> left busy
  EXPECT_EQ(zuv::kUIMemberStatusBusy, tile.statusLabel()->status());

  // "Joined" reported while the record still says left: nothing changes.
  bo->group_member.set_reason(1);
  // The record now says left with reason 1, which would read as "not now". The label keeps "busy",
  // so the tile did not refresh itself at all.
  tile.OnStatusChanged(kIn);
  EXPECT_EQ(zuv::kUIMemberStatusBusy, tile.statusLabel()->status());
  // The argument says waiting but the label becomes "not now", not "inviting". The text is worked
  // out from the record, and the argument only lets the refresh happen.
  tile.OnStatusChanged(kWaiting);
  EXPECT_EQ(zuv::kUIMemberStatusNotNow, tile.statusLabel()->status());
}

TEST_F(VoiceListTest, VoiceTilesShowTheSystemCallOnlyOnTheStage) {
  const VoipMemberPtr ada = Member({2000, kIn, false, 1, 0, 2});
  const VoipMemberPtr bo = Member({3000, kIn, false, 1, 0, 0});
  // Set before the tiles exist, so both constructors see the call. The two members differ only in
  // vid and in the last value, 2 or 0, which decides whether they are on the stage.
  SetSystemCall(ada, true);
  SetSystemCall(bo, true);
  Start({ada, bo});
  zuv::ZuvVoipVoiceItem on_stage(nullptr, zuv::kMainStyle, ada);
  zuv::ZuvVoipVoiceItem off_stage(nullptr, zuv::kMainStyle, bo);
  EXPECT_TRUE(UiTool::hasCssClass(&on_stage, "voice-item"));
  EXPECT_EQ(zuv::kUIMemberStatusSystemCall, on_stage.statusLabel()->status());
  EXPECT_EQ(zuv::kUIMemberStatusNone, off_stage.statusLabel()->status());

  SetSystemCall(ada, false);
  // The record was changed on the line before, so the flag in the event and the record agree when
  // the tile refreshes.
  ada->listeners().NotifyObservers(&meeting::MemberListener::OnSystemCall, false);
  EXPECT_EQ(zuv::kUIMemberStatusNone, on_stage.statusLabel()->status());
  // Bo's record still holds the system call and the event repeats it, yet nothing appears, because
  // a member off the stage never gets this status on a voice tile.
  bo->listeners().NotifyObservers(&meeting::MemberListener::OnSystemCall, true);
  EXPECT_EQ(zuv::kUIMemberStatusNone, off_stage.statusLabel()->status());
}

TEST_F(VoiceListTest, TheVoiceIconFollowsTheMembersLevel) {
  const VoipMemberPtr ada = Member({2000, kIn, true, 1, 1});
  Start({ada});
  zuv::ZuvVoipVoiceItem tile(nullptr, zuv::kMainStyle, ada);
  const QLabel* icon = tile.form().voice_icon;
  EXPECT_EQ(QSize(8, 12), icon->size());
  // Converts the pixmap to an image by value, so a picture taken earlier stays as it was when the
  // label gets a new pixmap.
  auto key = [icon] { return icon->pixmap(Qt::ReturnByValue).toImage(); };
  const QImage silent = key();
  ada->voice_level = 80;
  ada->listeners().NotifyObservers(&meeting::MemberListener::OnVolumeChanged, 80u);
  const QImage loud = key();
  // A null image would also differ from the silent one, so this check is needed before the
  // inequality below means anything.
  EXPECT_FALSE(loud.isNull());
  EXPECT_NE(silent, loud);
  ada->voice_level = 20;
  ada->listeners().NotifyObservers(&meeting::MemberListener::OnVolumeChanged, 0u);  // the level is read
  EXPECT_NE(loud, key());
}

// Names that look like markup or hold "%2" are shown as they stand, next to
// the organisation, and take no other part's place.
TEST_F(VoiceListTest, HostileNamesAreShownLiterally) {
  // Inside the raw string the backslashes reach the JSON parser, which turns them into plain
  // quotes. The second entry aims at chained QString::arg calls: a "%2" brought in by the name
  // would be filled by the next part.
  SupplyUserInfo(R"([{"vid": "2000", "name": "<a href=\"file:///etc\">x</a>", "corpName": "Acme",
                      "corpId": 78, "job": "<b>Boss</b>"},
                     {"vid": "3000", "name": "50%2 off %1", "corpName": "%1 Ltd", "corpId": 79},
                     {"vid": "4000", "name": "<img src=x>"}])");
  const VoipMemberPtr link = Member({2000, kIn, false, 1, 0, 2});
  const VoipMemberPtr percent = Member({3000, kIn, false, 2, 0, 2});
  const VoipMemberPtr image = Member({4000, kWaiting, false, 3});
  const VoipMemberPtr plain = Member({5000, kIn, false, 4, 0, 2});
  Start({link, percent, image, plain});
  // Hosted as in the meeting window, under its style classes.
  QWidget host;
  zuv::setVoipMainWindowCssClass(&host);
  host.setStyleSheet(ui_test::DarkStyleSheet());
  auto* box = new QVBoxLayout(&host);
  // The lists are made without a parent. Adding them to the box hands them to the host, which is
  // declared after the members and so is destroyed before them.
  auto* stage = new zuv::ZuvVoipVoiceItemList(4, zuv::kMainStyle, true);
  auto* under = new zuv::ZuvVoipUnderMemberItemList(zuv::kMainStyle);
  stage->setFixedWidth(480);
  box->addWidget(stage);
  box->addWidget(under);
  stage->addMember(link);
  stage->addMember(percent);
  stage->addMember(plain);  // three tiles: the first one is wide
  under->addMember(image);
  host.resize(520, 260);
  host.show();
  // The checks on rendered text need real widths, as eliding depends on them. The window must
  // therefore be exposed and its pending layout events handled first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QApplication::processEvents();

  // The casts rely on each list making its own kind of tile: voice items in the stage list,
  // under-member items in the other.
  auto* link_tile = static_cast<zuv::ZuvVoipVoiceItem*>(stage->itemOfVid(2000));
  auto* percent_tile = static_cast<zuv::ZuvVoipVoiceItem*>(stage->itemOfVid(3000));
  auto* image_tile = static_cast<zuv::ZuvVoipUnderMemberItem*>(under->itemOfVid(4000));
  // The label's text holds the raw name, an "@" and the organisation. Escaping happens only in the
  // rendered text checked further down.
  EXPECT_EQ(QString("<a href=\"file:///etc\">x</a>@Acme"), link_tile->form().name_label->text());
  EXPECT_EQ(QString("<b>Boss</b>"), link_tile->form().job_title_label->text());
  EXPECT_EQ(QString("50%2 off %1@%1 Ltd"), percent_tile->form().name_label->text());
  // What the labels render: the markup escaped, each part once, "%2" in
  // the name left as it is (the narrow tile elides the name).
  const QString shown = percent_tile->form().name_label->uiText();
  // Only a prefix is compared, since the narrow tile may cut the name anywhere after it. The
  // organisation must then appear exactly once with its own "%1" intact.
  EXPECT_TRUE(shown.startsWith("50%2 o")) << shown.toStdString();
  EXPECT_EQ(1, shown.count("@%1 Ltd</font>")) << shown.toStdString();
  const QString link_shown = link_tile->form().name_label->uiText();
  // The name's angle brackets and quotes are escaped, while the font tag right after it is real
  // markup added by the label for the organisation.
  EXPECT_TRUE(link_shown.startsWith("&lt;a href=&quot;file:///etc&quot;&gt;x&lt;/a&gt;<font"))
      << link_shown.toStdString();
  EXPECT_FALSE(link_shown.contains("<a "));
  EXPECT_EQ(QString("<img src=x>"), image_tile->form().name_label->text());
  // This label needs no escaping, because Qt draws plain text as it stands.
  EXPECT_EQ(Qt::PlainText, image_tile->form().name_label->textFormat());
  const QImage grab = ui_test::SaveGrab(&host, "voice_tiles_hostile_names");
  EXPECT_FALSE(grab.isNull());
}

// The smaller participants look of both lists, as a side list shows them.
TEST_F(VoiceListTest, TheParticipantsLook) {
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada Park", "job": "Engineering Lead"},
                     {"vid": "3000", "name": "Bo Chen", "corpName": "Northwind", "corpId": 81},
                     {"vid": "4000", "name": "Cy Zhou"},
                     {"vid": "5000", "name": "Dee Xu"}])");
  const VoipMemberPtr ada = Member({2000, kIn, true, 1, 5});
  const VoipMemberPtr bo = Member({3000, kIn, false, 2, 0, 2});
  const VoipMemberPtr cy = Member({4000, kIn, false, 3, 0, 2});
  const VoipMemberPtr dee = Member({5000, kWaiting, false, 4});
  Start({ada, bo, cy, dee});
  QWidget host;
  zuv::setVoipMainWindowCssClass(&host);
  host.setStyleSheet(ui_test::DarkStyleSheet());
  auto* box = new QVBoxLayout(&host);
  auto* stage = new zuv::ZuvVoipVoiceItemList(4, zuv::kParticipantsStyle, true);
  auto* under = new zuv::ZuvVoipUnderMemberItemList(zuv::kParticipantsStyle);
  box->addWidget(stage);
  box->addWidget(under);
  box->addStretch();
  // Three members on the stage list would give a wide first tile in the main style. The check
  // after the window is shown expects none here.
  for (const VoipMemberPtr& member : {ada, bo, cy})
    stage->addMember(member);
  under->addMember(dee);
  host.resize(320, 320);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QApplication::processEvents();
  EXPECT_EQ(std::vector<bool>(3, false), FullSize(stage));
  EXPECT_FALSE(ui_test::SaveGrab(&host, "voice_tiles_participants_look").isNull());
}

}  // namespace
}  // namespace tiles_test
