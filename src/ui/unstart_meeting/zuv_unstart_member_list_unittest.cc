// The invitee strip of a meeting not yet started over the registry's real
// meeting service: the answer of the main client becoming the title and at
// most eight tiles, and the invitees' member records.

#include "ui/unstart_meeting/zuv_unstart_member_list.h"

#include <memory>
#include <string>
#include <vector>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/room/lumora_user_info.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/test/ui_test_util.h"
#include "ui/unstart_meeting/unstart_member.h"
#include "ui/unstart_meeting/unstart_test_util.h"
#include "ui/unstart_meeting/zuv_unstart_member_item.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/ui_tool.h"
#include "ui/widgets/wlabel.h"

namespace meeting_ui_test {
namespace {

using meeting::MemberStatus;
using zuv::ZuvUnstartMemeberList;

// Reads the ids in layout order, so a comparison with an expected vector checks the order of the
// tiles as well as their number.
std::vector<uint64_t> TileVids(const ZuvUnstartMemeberList* list) {
  std::vector<uint64_t> vids;
  for (auto* tile : list->tiles())
    vids.push_back(tile->memberVid());
  return vids;
}

class UnstartMemberListTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    // The local member is in the live meeting before the controller is built over it, since the
    // strip asks that controller who the local user is.
    self_ = MakeMember(kSelfVid, MemberStatus::kInRoom, 2);
    live()->members[kSelfVid] = self_;
    controller_ = std::make_shared<zuv::MainController>(live());
    list_ = std::make_unique<ZuvUnstartMemeberList>(controller_, nullptr);
  }
  void TearDown() override {
    // The strip shares ownership of the controller, so it goes first; otherwise resetting
    // controller_ would not drop the last of the two references.
    list_.reset();
    controller_.reset();
  }
  QString Title() const { return list_->titleLabel()->text(); }

  std::shared_ptr<meeting::VoipMember> self_;
  std::shared_ptr<zuv::MainController> controller_;
  std::unique_ptr<ZuvUnstartMemeberList> list_;
};

TEST_F(UnstartMemberListTest, TwelveRecordsGiveEightTilesAndATitleOfTwelve) {
  list_->onLumoraUserInfo(Records(Invitees(12)));
  EXPECT_EQ("To start the meeting, the following 12 participants will be called into the meeting", Title());
  // The title keeps the full count of 12 while the row stops after the first eight records.
  EXPECT_EQ(Invitees(8), TileVids(list_.get()));
  EXPECT_EQ(QSize(532, 90), list_->size());
  // Each tile names its invitee.
  EXPECT_EQ("Guest 1", list_->tiles()[0]->nameLabel()->text());
  EXPECT_EQ("Guest 8", list_->tiles()[7]->nameLabel()->text());

  // As the meeting window shows it: the application sheet on a dark frame.
  QWidget frame;
  frame.setStyleSheet(ui_test::DarkStyleSheet());
  UiTool::addCssClass(&frame, "voip-main-window", false);
  auto* layout = new QVBoxLayout(&frame);
  // The layout makes the frame the parent of the strip, although list_ still owns it.
  layout->addWidget(list_.get());
  frame.show();
  ui_test::SaveGrab(&frame, "unstart_member_list_12");
  // A tile's geometry is relative to the strip, so it is moved by the strip's position before it
  // is compared with the frame's rectangle.
  for (auto* tile : list_->tiles())
    EXPECT_TRUE(frame.rect().contains(tile->geometry().translated(list_->pos())));
  // Takes the strip back before the frame goes out of scope. Otherwise the frame would delete its
  // child and TearDown() would delete it a second time.
  list_->setParent(nullptr);
}

TEST_F(UnstartMemberListTest, TheOwnRecordHasNoTileButCounts) {
  std::vector<uint64_t> vids = Invitees(3);
  // The own record stands second, so the row has to skip it and go on with the invitees behind it:
  // four records, three tiles.
  vids.insert(vids.begin() + 1, kSelfVid);
  list_->onLumoraUserInfo(Records(vids));
  EXPECT_EQ("To start the meeting, the following 4 participants will be called into the meeting", Title());
  EXPECT_EQ(Invitees(3), TileVids(list_.get()));
}

TEST_F(UnstartMemberListTest, AnEmptyAnswerKeepsWhatWasShownAndANewOneReplacesIt) {
  list_->onLumoraUserInfo(Records(Invitees(3)));
  // A QPointer turns null when its object is destroyed, which lets the test see later whether the
  // old tiles were really deleted.
  std::vector<QPointer<QWidget>> first;
  for (auto* tile : list_->tiles())
    first.push_back(tile);
  // With no records the handler returns before it touches the title or the row.
  list_->onLumoraUserInfo({});
  EXPECT_EQ("To start the meeting, the following 3 participants will be called into the meeting", Title());
  EXPECT_EQ(Invitees(3), TileVids(list_.get()));

  // Ids 2006 and 2007 are not among the first three, so a tile left from the first answer would
  // show up in the comparison.
  list_->onLumoraUserInfo(Records({kFirstInvitee + 5, kFirstInvitee + 6}));
  EXPECT_EQ("To start the meeting, the following 2 participants will be called into the meeting", Title());
  EXPECT_EQ((std::vector<uint64_t>{kFirstInvitee + 5, kFirstInvitee + 6}), TileVids(list_.get()));
  // No event loop runs in between: the old tiles must be deleted at once, not by a deferred
  // delete.
  for (const auto& tile : first)
    EXPECT_TRUE(tile.isNull());
  // Two stretches and the two tiles: nothing left over.
  EXPECT_EQ(4, list_->findChild<QHBoxLayout*>()->count());
}

TEST_F(UnstartMemberListTest, NoIdsSendNoRequest) {
  // The capture has to exist before the call whose log lines it should hold.
  ScopedLogCapture log;
  list_->updateList({});
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[ZuvUnstartMemeberList::updateList size:0]"));
  // The size is logged before the early return, so that line appears even for no ids; the absence
  // of the request's own line shows that nothing was sent.
  EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "GetUserInfoByIPC"));
}

TEST_F(UnstartMemberListTest, TheMainClientIsAskedAboutTheInviteesOfTheMeetingsConversation) {
  live()->conversation_id = "conv-design";
  ScopedLogCapture log;
  list_->updateList({kFirstInvitee, kFirstInvitee + 1});
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[ZuvUnstartMemeberList::updateList size:2]"));
  // The request logs each id followed by a semicolon, which shows that both ids arrive in the
  // order given.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "vid_string=2001;2002;"));
}

TEST_F(UnstartMemberListTest, InviteeTileForm) {
  list_->onLumoraUserInfo(Records({kFirstInvitee}));
  zuv::ZuvUnstartMemberItem* tile = list_->tiles().at(0);
  EXPECT_EQ("UnstartMemberItem", tile->objectName());
  EXPECT_EQ(QSize(40, 40), tile->minimumSize());
  EXPECT_EQ(Qt::NoFocus, tile->focusPolicy());
  // This class comes from the tile itself, while the main style is the one the strip passes for
  // each tile it makes.
  EXPECT_TRUE(UiTool::cssClass(tile).contains("under-member-item"));
  EXPECT_TRUE(UiTool::cssClass(tile).contains("in-main-style"));
  EXPECT_TRUE(UiTool::cssClass(tile->nameLabel()).contains("member-name"));
  // The name lies inside the avatar, not beside it, so deleting the avatar also removes the label.
  EXPECT_EQ(tile->avatarWidget(), tile->nameLabel()->parentWidget());
  // A second set-up replaces the form.
  tile->setupUi();
  EXPECT_EQ(1, tile->findChildren<AvatarWidget*>().size());
  // The rebuilt label starts with the placeholder again, so this text proves that the updater
  // filled the second form too.
  EXPECT_EQ("Guest 1", tile->nameLabel()->text());
}

// The invitee's member record -------------------------------------------------

TEST(UnstartMemberTest, KnowsOnlyTheUserInformation) {
  // The flag depends on the bits from 48 upward: 28 there gives true, 30 there gives false, and a
  // plain 28 in the low bits gives false as well.
  struct Case {
    uint64_t vid;
    bool hcv;
  } cases[] = {{kFirstInvitee, false}, {(28ULL << 48) | 5, true}, {(30ULL << 48) | 5, false}, {28, false}};
  for (const Case& c : cases) {
    meeting::LumoraMemberInfo info;
    info.vid = c.vid;
    info.name = "Guest";
    meeting::UnstartMember member(info);
    EXPECT_EQ(c.vid, member.Vid());
    EXPECT_EQ(c.hcv, member.IsHcv()) << c.vid;
    // The record is built from an id and a name alone, so all that describes presence in the room
    // must hold its resting value.
    EXPECT_EQ(MemberStatus::kWaiting, member.Status());
    EXPECT_FALSE(member.IsCameraOpen());
    EXPECT_FALSE(member.IsMuted());
    EXPECT_FALSE(member.IsOnStage());
    EXPECT_EQ(0u, member.VoiceLevel());
    EXPECT_EQ(0u, member.EnterTime());
    EXPECT_EQ("", member.CameraStreamId());
    EXPECT_EQ("", member.ScreenStreamId());
    EXPECT_EQ("", member.Alias());
    EXPECT_EQ("Guest", member.getMemberInfo().name);
  }
}

// The order of the checks matters. getMemberInfo() first returns the information given at
// construction; LumoraMemberInfo() then adopts the cached entry, after which the cache no longer
// has it and getMemberInfo() returns the adopted data.
TEST_F(UnstartMemberListTest, AnInviteeTakesOverItsCacheEntryOnce) {
  SupplyUserInfo(R"([{"vid": "2001", "name": "Guest One", "job": "Designer"}])");
  meeting::LumoraMemberInfo info;
  info.vid = kFirstInvitee;
  info.name = "Old";
  meeting::UnstartMember member(info);
  EXPECT_EQ("Old", member.getMemberInfo().name);
  EXPECT_EQ("Guest One", member.LumoraMemberInfo().name);
  EXPECT_EQ("Designer", member.LumoraMemberInfo().job);
  EXPECT_EQ(nullptr, meeting::GetCachedLumoraUserInfo(kFirstInvitee));
  EXPECT_EQ("Guest One", member.getMemberInfo().name);
}

}  // namespace
}  // namespace meeting_ui_test
