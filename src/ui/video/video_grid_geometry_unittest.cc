#include "ui/video/video_grid_geometry.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"

namespace zuv {
namespace video_grid {
namespace {

TEST(VideoGridGeometryTest, ColumnsAndCells) {
  struct Case {
    int on_stage;
    bool small_list;
    int position;
    int columns, row, column;
  };
  const Case cases[] = {
      {6, false, 5, 3, 1, 2},   // six on the stage: 3 columns
      {4, false, 3, 2, 1, 1},   // four: 2 columns
      {5, false, 4, 3, 1, 1},   // more than 4 turns to 3 columns
      {0, false, 1, 2, 0, 1},   // no members: 2 columns
      {9, true, 4, 1, 4, 0},    // the small member list: one column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.on_stage << " on stage, position " << c.position);
    const int columns = Columns(c.on_stage, c.small_list);
    EXPECT_EQ(c.columns, columns);
    const Cell cell = CellOf(c.position, columns);
    EXPECT_EQ(c.row, cell.row);
    EXPECT_EQ(c.column, cell.column);
  }
}

TEST(VideoGridGeometryTest, TileSizesAndMargins) {
  struct Case {
    QSize grid;
    int count;
    QSize tile;
    int side, top;
  };
  const Case cases[] = {
      // 1000 / 1.77 truncated; 600 is not less than 564.
      {{1000, 600}, 1, {1000, 564}, 0, 0},
      // Half 500, height 282; a pair gets the gap above it.
      {{1000, 600}, 2, {500, 282}, 0, 110},
      // Used width 999: (1000 - 999 - 2) / 2 truncates to 0.
      {{1000, 600}, 5, {333, 188}, 0, 0},
      // 2 * int(600 / 1.77) = 676 > 400: height 200, width int(1.77 * 200).
      {{1200, 400}, 3, {354, 200}, 245, 0},
      // One tile in a wide, low grid: the full height.
      {{1200, 400}, 1, {708, 400}, 245, 0},
      // No tile yet: the single-tile rule.
      {{1000, 600}, 0, {1000, 564}, 0, 0},
      // The owner's size before any: (-1, -1) gives no negative margin.
      {{-1, -1}, 1, {-1, -1}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.grid.width() << "x" << c.grid.height() << " with " << c.count);
    const TileLayout layout = CalcTileLayout(c.grid, c.count, false);
    EXPECT_EQ(c.tile, layout.tile);
    EXPECT_EQ(c.side, layout.side_margin);
    EXPECT_EQ(c.top, layout.top_margin);
  }
}

TEST(VideoGridGeometryTest, TheSmallMemberListAlwaysGets120By120WithoutMargins) {
  for (int count : {0, 1, 2, 7}) {
    const TileLayout layout = CalcTileLayout(QSize(1000, 600), count, true);
    EXPECT_EQ(QSize(120, 120), layout.tile);
    EXPECT_EQ(0, layout.side_margin);
    EXPECT_EQ(0, layout.top_margin);
  }
}

TEST(VideoGridGeometryTest, LayoutModes) {
  EXPECT_EQ(1, LayoutMode(0, false));
  EXPECT_EQ(1, LayoutMode(1, false));
  EXPECT_EQ(2, LayoutMode(2, false));
  EXPECT_EQ(2, LayoutMode(4, false));
  EXPECT_EQ(3, LayoutMode(5, false));
  EXPECT_EQ(1, LayoutMode(7, true));
}

TEST(VideoGridGeometryTest, TheOrderPutsTheLocalUserFirstThenVoiceThenEntryThenVid) {
  using meeting_ui_test::MakeMember;
  using meeting_ui_test::MemberFields;
  auto member = [](uint64_t vid, uint32_t enter, uint32_t voice) {
    MemberFields fields;
    fields.vid = vid;
    fields.enter_time = enter;
    auto made = MakeMember(fields);
    made->group_member.set_open_voice_timestamp(voice);
    return made;
  };
  constexpr uint64_t kSelf = meeting_ui_test::kSelfVid;
  std::vector<std::shared_ptr<meeting::MeetingMember>> members = {
      member(2001, 10, 0),  member(2002, 30, 0),  member(2003, 10, 50),
      member(kSelf, 1, 0),  member(2004, 30, 0),  member(2005, 20, 50),
  };
  std::sort(members.begin(), members.end(), [](const auto& x, const auto& y) {
    return ComesBefore(*x, *y, kSelf);
  });
  std::vector<uint64_t> order;
  for (const auto& m : members)
    order.push_back(m->Vid());
  // Self; the later voice opening (50, then by entry 20 > 10); the later
  // entry (30); equal entries by the larger vid; then the rest.
  EXPECT_EQ((std::vector<uint64_t>{kSelf, 2005, 2003, 2004, 2002, 2001}), order);
  EXPECT_FALSE(ComesBefore(*members[0], *members[0], kSelf)) << "a strict order, even for the local user";
}

}  // namespace
}  // namespace video_grid
}  // namespace zuv
