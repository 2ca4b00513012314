// The ordered tile list: the member order, and how members, layout items
// and tiles stay in step through additions, re-sorts and removals.

#include "ui/component/voip_item_list.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QLayout>
#include <QTest>

#include "gtest/gtest.h"
#include "ui/component/tiles_test_util.h"

namespace tiles_test {
namespace {

using meeting::MemberStatus;
using meeting_ui_test::kSelfVid;
using Journal = std::vector<std::string>;


// One pair of members and the answer expected in each direction. Both flags false means the two
// are equivalent; both true would contradict a strict order.
struct OrderCase {
  const char* what;
  Fields a;
  Fields b;
  bool aFirst;
  bool bFirst;
};

// Fields: vid, status, speaking, enter, voice, stage, reason.
const OrderCase kOrderCases[] = {
    {"joined before waiting", {2, kIn, false, 50}, {3, kWaiting, true, 1}, true, false},
    {"joined before left", {2, kIn, false, 50}, {3, MemberStatus::kLeft, true, 1}, true, false},
    {"waiting members: earliest entrant first", {2, kWaiting, false, 1}, {3, kWaiting, false, 9}, true, false},
    {"speaking before muted", {2, kIn, true, 90, 1}, {3, kIn, false, 1}, true, false},
    {"most recent unmute first", {2, kIn, true, 1, 20}, {3, kIn, true, 99, 10}, true, false},
    {"same unmute: latest entrant first", {2, kIn, true, 30, 20}, {3, kIn, true, 10, 20}, true, false},
    {"same unmute and entry: larger vid first", {3, kIn, true, 10, 20}, {2, kIn, true, 10, 20}, true, false},
    {"muted: earliest entrant first", {2, kIn, false, 10}, {3, kIn, false, 30}, true, false},
    {"muted, same entry: equivalent", {2, kIn, false, 10}, {3, kIn, false, 10}, false, false},
    {"muted: the unmute time does not count", {2, kIn, false, 10, 1}, {3, kIn, false, 30, 99}, true, false},
    {"times compare unsigned", {2, kIn, true, 1, 0xFFFFFFF0u}, {3, kIn, true, 1, 5}, true, false},
    {"self gets no place of its own", {4, kIn, true, 1, 5}, {kSelfVid, kIn, false, 1}, true, false},
    {"self speaking like anyone", {kSelfVid, kIn, true, 1, 7}, {4, kIn, true, 1, 5}, true, false},
    {"a member equals itself", {2, kIn, true, 1, 5}, {2, kIn, true, 1, 5}, false, false},
};

class CompareItemsTest : public testing::TestWithParam<OrderCase> {};

TEST_P(CompareItemsTest, Order) {
  const OrderCase& c = GetParam();
  const MemberPtr a = Member(c.a);
  const MemberPtr b = Member(c.b);
  // Asking both ways catches a comparison that answers true for equal members, such as
  // less-or-equal on the entry time, which std::sort must not be given.
  EXPECT_EQ(c.aFirst, zuv::compareItems(a, b)) << c.what;
  EXPECT_EQ(c.bFirst, zuv::compareItems(b, a)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, CompareItemsTest, testing::ValuesIn(kOrderCases));

// The order reads status, microphone, times and vid only: the host, the
// presenter and the names (with or without a pinyin spelling, or empty)
// take no part in it.
class CompareItemsIgnoresTest : public ControllerFixture {};

// The expected order follows from the entry times alone: 10, 20, 30 and 40 for vids 4, 3, 2 and 5.
// Member 5 is the presenter and starts first in the vector, yet ends last.
TEST_F(CompareItemsIgnoresTest, HostPresenterAndNames) {
  SupplyUserInfo(R"([{"vid": "2", "name": "Zhao Lei", "pinyin": "zhaolei"},
                     {"vid": "3", "name": "Ada"},
                     {"vid": "4", "name": ""}])");
  VoipMemberPtr zhao = Member({2, kIn, false, 30});
  VoipMemberPtr ada = Member({3, kIn, false, 20});
  VoipMemberPtr unnamed = Member({4, kIn, false, 10});
  VoipMemberPtr host = Member({5, kIn, false, 40});
  Start({zhao, ada, unnamed, host}, 0, /*presenter=*/5);
  std::vector<MemberPtr> members{host, zhao, ada, unnamed};
  std::sort(members.begin(), members.end(), zuv::compareItems);
  std::vector<uint64_t> vids;
  for (const MemberPtr& member : members)
    vids.push_back(member->Vid());
  EXPECT_EQ((std::vector<uint64_t>{4, 3, 2, 5}), vids);
}

TEST(VoipItemListTest, AddingKeepsTheOrderAndTheHooksRunOncePerTile) {
  BoxItemList list;
  const VoipMemberPtr early = Member({2, kIn, false, 10});
  const VoipMemberPtr late = Member({3, kIn, false, 30});
  const VoipMemberPtr speaker = Member({4, kIn, true, 40, 5});
  list.addMember(late);
  list.addMember(early);
  list.addMember(speaker);
  // Later arrivals moved ahead of earlier ones: 2 entered before 3 (10 against 30), and 4 leads
  // because it is unmuted.
  EXPECT_EQ((std::vector<uint64_t>{4, 2, 3}), MemberVids(&list));
  EXPECT_EQ(MemberVids(&list), LayoutVids(&list));
  // The tile hook comes before the order hook on each addition; a tile moved by a later re-sort is
  // not announced again.
  EXPECT_EQ((Journal{"add 3", "order", "add 2", "order", "add 4", "order"}), list.journal);

  // A second add changes nothing; the tiles are the same widgets.
  QWidget* tile = list.itemOfVid(2);
  list.journal.clear();
  list.addMember(early);
  list.addMember(nullptr);
  EXPECT_TRUE(list.journal.empty());
  EXPECT_EQ(tile, list.itemOfVid(2));
  EXPECT_EQ(3, list.items().size());
  EXPECT_EQ(1, list.indexOfMember(2));
  EXPECT_EQ(-1, list.indexOfMember(99));
}

TEST(VoipItemListTest, RemovalKeepsTheOthersInPlaceAndDeletesTheTile) {
  BoxItemList list;
  // Entry times 0 to 3 make the display order equal the order of creation, 10 to 13, so removing
  // 11 takes an item from the middle.
  for (uint32_t i = 0; i < 4; ++i)
    list.addMember(Member({10 + i, kIn, false, i}));
  // QPointer turns null when its widget is destroyed, and no event loop runs before the check, so
  // the tile must die inside removeMember() rather than through deleteLater().
  QPointer<QWidget> gone = list.itemOfVid(11);
  list.journal.clear();
  list.removeMember(11);
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ((std::vector<uint64_t>{10, 12, 13}), MemberVids(&list));
  EXPECT_EQ(MemberVids(&list), LayoutVids(&list));
  EXPECT_EQ(nullptr, list.itemOfVid(11));
  EXPECT_EQ((Journal{"remove 11", "order"}), list.journal);

  list.journal.clear();
  list.removeMember(99);  // not shown: nothing
  list.removeMember(MemberPtr());
  EXPECT_TRUE(list.journal.empty());

  for (uint64_t vid : {10u, 12u})
    list.removeMember(vid);
  list.journal.clear();
  // This is a new record that merely shares the vid, so removal must match by vid and not by
  // pointer.
  list.removeMember(Member({13, kIn}));  // the last one, by record
  EXPECT_EQ((Journal{"remove 13", "order"}), list.journal);
  EXPECT_TRUE(list.items().isEmpty());
  EXPECT_EQ(0, list.itemLayout()->count());
}

TEST(VoipItemListTest, WithoutLayoutNothingIsAdded) {
  BoxItemList list(/*withLayout=*/false);
  list.addMember(Member({2, kIn}));
  EXPECT_TRUE(list.members().empty());
  EXPECT_TRUE(list.journal.empty());
  list.makeLayout();
  // This works only if the first add left no trace: a vid recorded in vids_ without a layout would
  // make the second look like a duplicate.
  list.addMember(Member({2, kIn}));
  EXPECT_EQ((std::vector<uint64_t>{2}), MemberVids(&list));
}

TEST(VoipItemListTest, InitListSortsTheCallersVectorAndAnEmptyOneDoesNothing) {
  BoxItemList list;
  std::vector<MemberPtr> none;
  list.initList(none);
  EXPECT_TRUE(list.journal.empty());

  // Vid 4 is joined and unmuted, so it leads; 5 and 2 are muted and follow by entry, 10 before 30;
  // 3 is still waiting and comes last.
  std::vector<MemberPtr> members{Member({2, kIn, false, 30}), Member({3, kWaiting}),
                                 Member({4, kIn, true, 1, 9}), Member({5, kIn, false, 10})};
  list.initList(members);
  std::vector<uint64_t> sorted;
  for (const MemberPtr& member : members)
    sorted.push_back(member->Vid());
  EXPECT_EQ((std::vector<uint64_t>{4, 5, 2, 3}), sorted);
  EXPECT_EQ(sorted, MemberVids(&list));
  EXPECT_EQ(sorted, LayoutVids(&list));
  // Tiles are made in display order, and the order hook runs once for the whole batch, where
  // addMember() runs it for each new member.
  EXPECT_EQ((Journal{"add 4", "add 5", "add 2", "add 3", "order"}), list.journal);
}

TEST(VoipItemListTest, InitListLeavesOutMembersWithoutARecord) {
  BoxItemList list;
  std::vector<MemberPtr> members{nullptr, Member({2, kIn, false, 30}), nullptr, Member({5, kIn, false, 10})};
  list.initList(members);
  EXPECT_EQ((std::vector<uint64_t>{5, 2}), MemberVids(&list));
  EXPECT_EQ(MemberVids(&list), LayoutVids(&list));
  EXPECT_EQ(2u, members.size());
  // A vector of nulls alone is empty once they are erased, so initList() returns before the order
  // hook.
  std::vector<MemberPtr> none{nullptr};
  BoxItemList empty;
  empty.initList(none);
  EXPECT_TRUE(empty.journal.empty());
}

TEST(VoipItemListTest, ReSortMovesTheSameItemsAndSkipsMismatchedCounts) {
  BoxItemList list;
  const VoipMemberPtr a = Member({2, kIn, false, 10});
  const VoipMemberPtr b = Member({3, kIn, false, 20});
  list.addMember(a);
  list.addMember(b);
  QWidget* tile_b = list.itemOfVid(3);
  // b starts to speak: a re-sort puts the same tile first.
  b->group_member.set_conference_ability_flag(1);
  b->group_member.set_open_voice_timestamp(5);
  // The list shares the records, so the change is already visible to it, but tiles move only when
  // a re-sort is asked for.
  list.reloadSortMembers();
  EXPECT_EQ((std::vector<uint64_t>{3, 2}), LayoutVids(&list));
  EXPECT_EQ(tile_b, list.itemLayout()->itemAt(0)->widget());

  // An item nobody accounts for: the layout keeps its order.
  list.itemLayout()->addWidget(new QWidget(&list));
  // Muted again, 3 belongs behind 2 by entry (20 against 10). With three layout items for two
  // members, reloadSortMembers() returns early, so 3 stays first; the 0 stands for the extra
  // widget.
  b->group_member.set_conference_ability_flag(2);
  list.reloadSortMembers();
  EXPECT_EQ((std::vector<uint64_t>{3, 2, 0}), LayoutVids(&list));
}

TEST(VoipItemListTest, InLargeVideoModeANewTileStartsHidden) {
  BoxItemList large(true, /*largeVideo=*/true);
  large.addMember(Member({2, kIn}));
  EXPECT_TRUE(large.itemOfVid(2)->isHidden());
}

class VoipItemListSelfTest : public ControllerFixture {};

TEST_F(VoipItemListSelfTest, TheOwnTileRepaintsAtOnce) {
  BoxItemList list;
  list.resize(200, 200);
  list.show();
  // A widget that is not on screen paints nothing, so counting paints makes sense only after the
  // window is exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  list.addMember(Member({2, kIn}));
  list.journal.clear();
  list.addMember(Member({kSelfVid, kIn}));
  // No event loop runs between the add and the count. repaint() paints before it returns, whereas
  // a paint merely scheduled by the layout change would not be counted yet.
  EXPECT_EQ(1, std::count(list.journal.begin(), list.journal.end(), "paint"));
  list.journal.clear();
  list.addMember(Member({3, kIn}));
  EXPECT_EQ(0, std::count(list.journal.begin(), list.journal.end(), "paint"));
}

}  // namespace
}  // namespace tiles_test
