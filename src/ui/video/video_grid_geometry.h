// The video grid's arithmetic, apart from any widget: how many columns the
// stage gets, which cell a tile position takes, how large a tile is and
// how the grid is centred, and the order of the members' tiles.
//
//   const int columns = zuv::video_grid::Columns(on_stage_count, small_list);
//   zuv::video_grid::Cell cell = zuv::video_grid::CellOf(position, columns);
//   zuv::video_grid::TileLayout layout =
//       zuv::video_grid::CalcTileLayout(QSize(1000, 600), 2, false);
//   // layout.tile == QSize(500, 282), layout.top_margin == 110
//
// Integer divisions truncate toward zero, as do float-to-int conversions.

#ifndef UI_VIDEO_VIDEO_GRID_GEOMETRY_H_
#define UI_VIDEO_VIDEO_GRID_GEOMETRY_H_

#include <stdint.h>

#include <memory>

#include <QSize>

namespace meeting {
class MeetingMember;
}  // namespace meeting

namespace zuv {
namespace video_grid {

// Width over height of a tile.
constexpr float kAspectRatio = 1.77f;
// The small member list's tiles.
constexpr int kSmallTileSide = 120;
// The gap above a pair of tiles.
constexpr int kTwoTilesTopMargin = 110;

// 1 in the small member list; 3 for more than 4 members on the stage;
// else 2.
int Columns(int on_stage_count, bool small_list);

struct Cell {
  int row = 0;
  int column = 0;
};
Cell CellOf(int position, int columns);

struct TileLayout {
  QSize tile;
  int side_margin = 0;
  int top_margin = 0;
};
// |count| tiles in a grid of |size|.
TileLayout CalcTileLayout(const QSize& size, int count, bool small_list);

// 1 for fewer than 2 members or the small member list, 3 from 5 members,
// else 2.
int LayoutMode(int member_count, bool small_list);

// Whether |x|'s tile comes before |y|'s: the local user first, then the
// later voice opening, the later entry, the larger vid.
bool ComesBefore(const meeting::MeetingMember& x, const meeting::MeetingMember& y, uint64_t self_vid);

}  // namespace video_grid
}  // namespace zuv

#endif  // UI_VIDEO_VIDEO_GRID_GEOMETRY_H_
