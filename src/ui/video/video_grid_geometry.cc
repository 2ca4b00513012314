/*
 * Computes the grid from its arguments alone and keeps no state. Columns() supplies the divisor
 * for CellOf(), while CalcTileLayout() picks its own number of tiles per row from the count.
 */
#include "ui/video/video_grid_geometry.h"

#include "logic/voiptalk/meeting/room/meeting_info.h"

namespace zuv {
namespace video_grid {

int Columns(int on_stage_count, bool small_list) {
  if (small_list)
    return 1;
  return on_stage_count > 4 ? 3 : 2;
}

Cell CellOf(int position, int columns) {
  Cell cell;
  // Guards the division against zero columns; bad input yields cell 0, 0.
  if (columns <= 0 || position < 0)
    return cell;
  cell.row = position / columns;
  cell.column = position % columns;
  return cell;
}

TileLayout CalcTileLayout(const QSize& size, int count, bool small_list) {
  TileLayout layout;
  if (small_list) {
    layout.tile = QSize(kSmallTileSide, kSmallTileSide);
    return layout;
  }
  const int w = size.width();
  const int h = size.height();
  const float a = kAspectRatio;
  int tile_width = 0;
  int tile_height = 0;
  int used_width = 0;
  if (count <= 1) {
    tile_height = static_cast<int>(w / a);
    tile_width = w;
    // Too tall at full width, so height decides: 1200 by 400 gives 708 by 400.
    if (h < tile_height) {
      tile_width = static_cast<int>(a * h);
      tile_height = h;
    }
    used_width = tile_width;
  } else if (count <= 4) {
    const int half = w / 2;
    tile_height = static_cast<int>(half / a);
    if (2 * tile_height > h) {
      tile_height = h / 2;
      tile_width = static_cast<int>(a * (h / 2));
    } else {
      tile_width = half;
    }
    used_width = 2 * tile_width;
  } else {
    // Only the width limits these tiles; the rows may exceed the grid's height.
    tile_width = w / 3;
    tile_height = static_cast<int>(tile_width / a);
    used_width = 3 * tile_width;
  }
  // Two pixels stay unused: (1200 - 708 - 2) / 2 = 245.
  const int side = (w - used_width - 2) / 2;
  layout.side_margin = side < 0 ? 0 : side;
  layout.top_margin = count == 2 ? kTwoTilesTopMargin : 0;
  layout.tile = QSize(tile_width, tile_height);
  return layout;
}

int LayoutMode(int member_count, bool small_list) {
  if (member_count < 2 || small_list)
    return 1;
  return member_count >= 5 ? 3 : 2;
}

// Keeps the strict order std::sort needs: a member never comes before itself, not even the local
// user.
bool ComesBefore(const meeting::MeetingMember& x, const meeting::MeetingMember& y, uint64_t self_vid) {
  if (x.Vid() == self_vid)
    return y.Vid() != self_vid;
  if (y.Vid() == self_vid)
    return false;
  if (x.OpenVoiceTimestamp() != y.OpenVoiceTimestamp())
    return x.OpenVoiceTimestamp() > y.OpenVoiceTimestamp();
  if (x.EnterTime() != y.EnterTime())
    return x.EnterTime() > y.EnterTime();
  return x.Vid() > y.Vid();
}

}  // namespace video_grid
}  // namespace zuv
