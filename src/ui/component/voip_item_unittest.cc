// The tile base and the member-info updaters over the real meeting service:
// registration with the controller, the destroy notice, and what the
// updaters put into a tile's avatar, name and job-title widgets.

#include "ui/component/voip_item.h"

#include <memory>
#include <string>
#include <vector>

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/component/tiles_test_util.h"
#include "ui/main_controller/main_controller.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/avatar_widget.h"
#include "ui/widgets/ui_tool.h"
#include "ui/widgets/wlabel.h"

namespace tiles_test {
namespace {

using meeting::MemberStatus;
using Journal = std::vector<std::string>;


// A tile with the three widgets the updaters look for (each optional).
class FormTile : public zuv::ZuvVoipStyledItem {
 public:
  // A nameLabel handed in is reparented to the tile, so the tile deletes it together with its
  // other children; pass one made with new, not one on the stack. With withName false no label is
  // made and a supplied one is left alone.
  FormTile(const MemberPtr& member,
           zuv::ZuvVoipItemStyle style = zuv::kMainStyle,
           bool withName = true,
           QLabel* nameLabel = nullptr)
      : ZuvVoipStyledItem(nullptr, style, member) {
    auto* box = new QHBoxLayout(this);
    avatar = new AvatarWidget(this);
    // Object names are the link between a tile and whoever fills it: DestroyWatcher below finds
    // the label through "name_label" in the same way. Renaming one here cuts that link without any
    // compile error.
    avatar->setObjectName("avatar_widget");
    box->addWidget(avatar);
    if (withName) {
      name = nameLabel ? nameLabel : new WLabel(this);
      name->setParent(this);
      name->setObjectName("name_label");
      box->addWidget(name);
    }
    title = new WLabel(this);
    title->setObjectName("job_title_label");
    box->addWidget(title);
  }

  // Writes down each delivery with its value, so a test can tell a missed event, a doubled one and
  // a wrong flag apart.
  void OnMuteChanged(bool muted) override { journal.push_back(muted ? "mute 1" : "mute 0"); }

  AvatarWidget* avatar = nullptr;
  // Stays null when the tile is built without a name. The type is the base QLabel because tests
  // put a WLabel, a MutiStyleWLabel or a plain QLabel here.
  QLabel* name = nullptr;
  WLabel* title = nullptr;
  Journal journal;
};

class DestroyWatcher : public zuv::ZuvVoipItemObserver {
 public:
  // The search runs inside the notice itself, because the QWidget base destructor deletes the
  // children afterwards. FormTile's own members, such as journal, are already gone at this point,
  // so treat the item as its base class only.
  void onVoipItemDestroy(zuv::ZuvVoipStyledItem* item) override {
    heard.push_back(item);
    nameLabelAlive = item->findChild<QLabel*>("name_label") != nullptr;
  }
  std::vector<zuv::ZuvVoipStyledItem*> heard;
  // Starts false, so a notice that does not come at all fails the check just like one that comes
  // too late.
  bool nameLabelAlive = false;
};

class VoipItemTest : public ControllerFixture {};

// A tile handed no member record shows nothing of one and takes no part
// in the member events; its updaters fill nothing.
TEST_F(VoipItemTest, ATileWithoutAMemberRecordShowsNothingOfOne) {
  Start({Member({kAda, MemberStatus::kInRoom, false, 1, 0, 2})});
  for (const zuv::ZuvVoipItemStyle style : {zuv::kMainStyle, zuv::kParticipantsStyle}) {
    FormTile tile(nullptr, style);
    EXPECT_EQ(0u, tile.memberVid());
    EXPECT_FALSE(tile.isMySelf());
    // The remaining calls carry no expectations: the test passes by getting through setup, an info
    // change and an avatar click with a null member, in both styles. Ada is in the meeting
    // meanwhile, so there is a record that could wrongly be picked up.
    zuv::ZuvVoipMemberInfoUpdater updater(nullptr, style, true);
    updater.setupUi(&tile);
    updater.OnLumoraMemberInfoChanged(meeting::LumoraMemberInfo());
    updater.onAvatarWidgetClick();
    zuv::ZuvVoipVideoTopMemberInfoUpdater top(nullptr, style, false);
    top.setupUi(&tile);
    top.updateUIElements(meeting::LumoraMemberInfo());
  }
}

TEST_F(VoipItemTest, ATileHearsItsMembersEventsOnlyWhileItLives) {
  VoipMemberPtr ada = Member({kAda, MemberStatus::kInRoom, false, 1, 0, 2});
  VoipMemberPtr bo = Member({kBo, MemberStatus::kInRoom, false, 1, 0, 2});
  // Made while no controller exists: never registered.
  auto early = std::make_unique<FormTile>(ada);
  Start({ada, bo});
  auto tile = std::make_unique<FormTile>(ada);
  EXPECT_EQ(kAda, tile->memberVid());
  EXPECT_FALSE(tile->isMySelf());
  EXPECT_TRUE(UiTool::hasCssClass(tile.get(), "in-main-style"));

  // Unmuting Ada gives the one entry "mute 0". If tiles did not filter by member, Bo's event on
  // the next line would add "mute 1" and the comparison would fail.
  ChangeMute(ada, false);
  ChangeMute(bo, true);  // another member's event
  EXPECT_EQ(Journal{"mute 0"}, tile->journal);
  EXPECT_TRUE(early->journal.empty());

  // The tile goes while the controller is still there, so its registration has to end with it;
  // otherwise the next mute event would call into a deleted object.
  tile.reset();
  ChangeMute(ada, true);  // reaches nobody, harms nothing
  early.reset();
}

TEST_F(VoipItemTest, ItemObserversHearTheDestroyBeforeTheWidgetsGo) {
  Start({Member({kAda, MemberStatus::kInRoom})});
  auto tile = std::make_unique<FormTile>(controller_->meeting().meetingMembers().at(kAda));
  DestroyWatcher grid;
  DestroyWatcher gone;
  tile->AddObserver(&grid);
  tile->AddObserver(&gone);
  // Removed before the tile is destroyed, so this watcher must hear nothing, while grid, which
  // stays registered, hears exactly one notice.
  tile->RemoveObserver(&gone);
  // Kept for comparing addresses after the reset; from then on it points to a deleted tile and
  // must not be dereferenced.
  zuv::ZuvVoipStyledItem* raw = tile.get();
  tile.reset();
  EXPECT_EQ(std::vector<zuv::ZuvVoipStyledItem*>{raw}, grid.heard);
  EXPECT_TRUE(grid.nameLabelAlive);
  EXPECT_TRUE(gone.heard.empty());
}

TEST_F(VoipItemTest, TheListSizeBecomesTheTilesFixedSize) {
  Start({});
  FormTile tile(Member({kAda, MemberStatus::kInRoom}), zuv::kParticipantsStyle);
  EXPECT_TRUE(UiTool::hasCssClass(&tile, "in-participants-style"));
  tile.onVoipItemListSizeChange(QSize(120, 80));
  // Equal minimum and maximum sizes are how Qt expresses a fixed size, so checking both shows that
  // a layout can neither shrink nor stretch the tile.
  EXPECT_EQ(QSize(120, 80), tile.minimumSize());
  EXPECT_EQ(QSize(120, 80), tile.maximumSize());
}

TEST_F(VoipItemTest, AvatarComesFromTheEventThenTheMemberThenThePlaceholder) {
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada", "imagePath": "/p/ada.png"}])");
  VoipMemberPtr ada = Member({kAda, MemberStatus::kInRoom});
  VoipMemberPtr bo = Member({kBo, MemberStatus::kInRoom});
  Start({ada, bo});
  FormTile ada_tile(ada);
  FormTile bo_tile(bo);
  zuv::ZuvVoipMemberInfoUpdater ada_updater(ada, zuv::kMainStyle, true);
  zuv::ZuvVoipMemberInfoUpdater bo_updater(bo, zuv::kMainStyle, true);
  ada_updater.setupUi(&ada_tile);
  bo_updater.setupUi(&bo_tile);
  // Right after setup no event has come yet: Ada's path is taken from her user record, and Bo, who
  // has no record, falls to the placeholder.
  EXPECT_EQ("/p/ada.png", ada_tile.avatar->avatarIconPath());
  EXPECT_EQ(zuv::UiMember::kDefaultAvatar, bo_tile.avatar->avatarIconPath());

  meeting::LumoraMemberInfo info;
  info.vid = kAda;
  info.image_path = "/p/ada-new.png";
  ChangeInfo(ada, info);
  EXPECT_EQ("/p/ada-new.png", ada_tile.avatar->avatarIconPath());
  // An empty path in an event means that it brings no picture, not that the picture is to be
  // cleared, so Ada goes back from ada-new.png to the ada.png of her record.
  info.image_path.clear();
  ChangeInfo(ada, info);
  EXPECT_EQ("/p/ada.png", ada_tile.avatar->avatarIconPath());
}

// In the participants look, a member whose records carry no small picture
// is asked for over IPC once per update; the main look never asks.
TEST_F(VoipItemTest, SmallAvatarsAreAskedForOnlyInTheParticipantsLook) {
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada"},
                     {"vid": "3000", "name": "Bo", "smallImagePath": "/p/bo-s.png"}])");
  VoipMemberPtr ada = Member({kAda, MemberStatus::kInRoom});
  VoipMemberPtr bo = Member({kBo, MemberStatus::kInRoom});
  Start({ada, bo});
  // Requests are counted through the log line that each one writes, so the text searched for here
  // has to change together with that message.
  auto asks = [](const ScopedLogCapture& log, uint64_t vid) {
    int count = 0;
    for (const auto& line : log.lines())
      count += line.message.find("GetUserSmallAvatarPathByIPC, vid:" + std::to_string(vid)) != std::string::npos;
    return count;
  };
  // Opened before the updaters are set up, because setupUi already triggers the first request and
  // it has to be counted.
  ScopedLogCapture log;
  FormTile side_tile(ada, zuv::kParticipantsStyle);
  FormTile main_tile(ada, zuv::kMainStyle);
  FormTile bo_tile(bo, zuv::kParticipantsStyle);
  zuv::ZuvVoipMemberInfoUpdater side(ada, zuv::kParticipantsStyle, true);
  zuv::ZuvVoipMemberInfoUpdater main(ada, zuv::kMainStyle, true);
  // Has the participants look but false as its last argument, which shows that the look alone is
  // not enough to ask.
  zuv::ZuvVoipMemberInfoUpdater not_asked(ada, zuv::kParticipantsStyle, false);
  zuv::ZuvVoipMemberInfoUpdater bo_updater(bo, zuv::kParticipantsStyle, true);
  side.setupUi(&side_tile);
  main.setupUi(&main_tile);
  not_asked.setupUi(&main_tile);
  bo_updater.setupUi(&bo_tile);
  // Three updaters serve Ada, yet one request is logged: main has the wrong look, not_asked has
  // the flag off, and side alone meets both conditions.
  EXPECT_EQ(1, asks(log, kAda));
  EXPECT_EQ(0, asks(log, kBo));  // his record has one

  meeting::LumoraMemberInfo info;
  info.vid = kAda;
  ChangeInfo(ada, info);  // an update: asked again, by the participants look only
  // One request from the setup plus one from this event, whose info has no small picture, makes 2.
  // The next event brings a path, so the count stays at 2.
  EXPECT_EQ(2, asks(log, kAda));
  info.small_image_path = "/p/ada-s.png";
  ChangeInfo(ada, info);  // the event brings one: not asked
  EXPECT_EQ(2, asks(log, kAda));
}

TEST_F(VoipItemTest, ExternalMembersShowTheirOrganisationColleaguesOnlyTheName) {
  // Corp id 78 makes Ada an external member and 77 makes Bo a colleague. Both records name an
  // organisation, so it is the id and not the presence of corpName that decides what is shown.
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada", "corpName": "Acme", "corpId": 78, "job": "Chair"},
                     {"vid": "3000", "name": "Bo", "corpName": "Home", "corpId": 77}])");
  VoipMemberPtr ada = Member({kAda, MemberStatus::kInRoom});
  VoipMemberPtr bo = Member({kBo, MemberStatus::kInRoom});
  Start({ada, bo});
  FormTile ada_tile(ada);
  FormTile bo_tile(bo);
  ada_tile.resize(400, 60);
  bo_tile.resize(400, 60);
  zuv::ZuvVoipMemberInfoUpdater ada_updater(ada, zuv::kMainStyle, false);
  zuv::ZuvVoipMemberInfoUpdater bo_updater(bo, zuv::kMainStyle, false);
  ada_updater.setupUi(&ada_tile);
  bo_updater.setupUi(&bo_tile);
  // The cast holds because no label was passed to either tile, so the FormTile constructor made a
  // WLabel for each.
  auto* ada_name = static_cast<WLabel*>(ada_tile.name);
  auto* bo_name = static_cast<WLabel*>(bo_tile.name);
  EXPECT_EQ("Ada@Acme", ada_name->text());
  // The label's format follows its content: a name with an organisation appended is rich text,
  // while a bare name is plain text.
  EXPECT_EQ(Qt::RichText, ada_name->textFormat());
  EXPECT_EQ("Bo", bo_name->text());
  EXPECT_EQ(Qt::PlainText, bo_name->textFormat());
  EXPECT_TRUE(UiTool::hasCssClass(ada_name, "member-name"));
  EXPECT_TRUE(UiTool::hasCssClass(ada_tile.title, "member-job-title"));
  EXPECT_EQ("Chair", ada_tile.title->text());
}

TEST_F(VoipItemTest, TheJobTitleHidesWhenEmptyAndComesBack) {
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada"}])");
  VoipMemberPtr ada = Member({kAda, MemberStatus::kInRoom});
  Start({ada});
  FormTile tile(ada);
  FormTile top_tile(ada);
  zuv::ZuvVoipMemberInfoUpdater updater(ada, zuv::kMainStyle, false);
  zuv::ZuvVoipVideoTopMemberInfoUpdater top(ada, zuv::kMainStyle, false);
  updater.setupUi(&tile);
  top.setupUi(&top_tile);
  // The tiles are never shown, so isVisible() would be false whatever the updaters did. For a
  // child widget isHidden() tells whether the label itself was hidden.
  EXPECT_TRUE(tile.title->isHidden());
  EXPECT_TRUE(top_tile.title->isHidden());

  // The job title reaches the tiles through the event below, whose info carries nothing but the
  // vid; the title itself comes from the newly supplied record.
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada", "job": "Chair"}])");
  meeting::LumoraMemberInfo info;
  info.vid = kAda;
  ChangeInfo(ada, info);
  EXPECT_FALSE(tile.title->isHidden());
  EXPECT_EQ("Chair", tile.title->text());
  // The top variant writes "| title" but leaves the label hidden.
  EXPECT_TRUE(top_tile.title->isHidden());
  EXPECT_EQ("| Chair", top_tile.title->text());
}

TEST_F(VoipItemTest, TheTopVariantAnnouncesTheNameEvenWithoutANameLabel) {
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada", "corpName": "Acme", "corpId": 78}])");
  VoipMemberPtr ada = Member({kAda, MemberStatus::kInRoom});
  Start({ada});
  FormTile tile(ada, zuv::kMainStyle, /*withName=*/false);
  zuv::ZuvVoipVideoTopMemberInfoUpdater top(ada, zuv::kMainStyle, true);
  // The spy must be connected before setupUi, since the signal is emitted during the setup and an
  // earlier one would be lost.
  QSignalSpy spy(&top, &zuv::ZuvVoipVideoTopMemberInfoUpdater::needUpdateNameLabel);
  top.setupUi(&tile);
  // An ASSERT rather than an EXPECT, because the lines below index the first emission and must not
  // run on an empty spy.
  ASSERT_EQ(1, spy.count());
  EXPECT_EQ("Ada", spy[0][0].toString());
  EXPECT_EQ("@Acme", spy[0][1].toString());
  EXPECT_FALSE(spy[0][2].toBool());
  EXPECT_FALSE(spy[0][3].toBool());

  // In a two-part label the organisation follows the name.
  auto* multi = new MutiStyleWLabel;
  FormTile named(ada, zuv::kMainStyle, true, multi);
  zuv::ZuvVoipVideoTopMemberInfoUpdater named_top(ada, zuv::kMainStyle, true);
  named_top.setupUi(&named);
  EXPECT_EQ("Ada@Acme", multi->text());
}

TEST_F(VoipItemTest, APlainNameLabelShowsMarkupAsText) {
  SupplyUserInfo(R"([{"vid": "2000", "name": "<b>Ada</b>"}])");
  VoipMemberPtr ada = Member({kAda, MemberStatus::kInRoom});
  Start({ada});
  auto* plain = new QLabel;
  // QLabel's default format, AutoText, would take this name for markup and draw a bold "Ada". The
  // updater therefore has to set the plain format as well as the text, for a label that is no
  // WLabel too.
  FormTile tile(ada, zuv::kMainStyle, true, plain);
  zuv::ZuvVoipMemberInfoUpdater updater(ada, zuv::kMainStyle, false);
  updater.setupUi(&tile);
  EXPECT_EQ("<b>Ada</b>", plain->text());
  EXPECT_EQ(Qt::PlainText, plain->textFormat());
}

}  // namespace
}  // namespace tiles_test
