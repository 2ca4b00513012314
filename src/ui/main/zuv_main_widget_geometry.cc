/*
 * Holds the size tables for the frames and the arithmetic that brings a window back onto a screen.
 * A frame kind maps to a show type, the type to a default size, and that size at the window's
 * position is the rectangle PlaceWindow() tests. The functions keep no state and touch no widget,
 * so the caller applies the results.
 */
#include "ui/main/zuv_main_widget_geometry.h"

#include <algorithm>
#include <limits>

#include "ui/widgets/ui_tool.h"

namespace zuv {

namespace {

QPoint CentreOf(const QRect& r) {
  // Integer halves of the inclusive corners, as the screens report them.
  return QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
}

// The offset into a screen along one axis: aligned to the screen's start
// when the window starts before it or is larger than it, else pulled back
// by as much as it sticks out past the end.
int AxisOffset(int targetStart, int targetEnd, int targetLength, int screenStart, int screenEnd,
               int screenLength) {
  if (targetStart < screenStart || screenLength < targetLength)
    return 0;
  // Ends are inclusive, as in QRect. A target from 2000 to 3007 (length 1008) on a screen from 0
  // to 1919 gives 2000 + (1919 - 3007) = 912, so it then covers 912 to 1919.
  return (targetStart - screenStart) + std::min(0, screenEnd - targetEnd);
}

}  // namespace

QSize DefaultWindowSize(ZuvMainLayoutShowType type, bool videoMeeting, int availableHeight) {
  QSize size;
  switch (type) {
    case kShowUnstart:
      size = QSize(572, 690);
      break;
    case kShowVoip:
      size = videoMeeting ? QSize(903, 720) : QSize(572, 690);
      break;
    // These three share one size, so the step from loading to presenting does not change the
    // default.
    case kShowScreenShare:
    case kShowDocument:
    case kShowDocumentLoad:
      size = QSize(1008, 684);
      break;
  }
  // With 680 available, the video size 903 x 720 becomes 903 x 680; the width is not capped.
  if (availableHeight > 0 && size.height() > availableHeight)
    size.setHeight(availableHeight);
  return size;
}

QSize FrameMinimumSize(ZuvMainFrame frame) {
  switch (frame) {
    case ZuvMainFrame::kVoice:
      return QSize(572, 506);
    case ZuvMainFrame::kVideo:
      return QSize(600, 439);
    case ZuvMainFrame::kUnstart:
      return QSize(572, 579);
    case ZuvMainFrame::kShareScreen:
    case ZuvMainFrame::kUploadDocument:
    case ZuvMainFrame::kLoadDocument:
    case ZuvMainFrame::kShareDocument:
      return QSize(680, 439);
  }
  return QSize();
}

ZuvMainLayoutShowType FrameShowType(ZuvMainFrame frame) {
  switch (frame) {
    case ZuvMainFrame::kVoice:
    case ZuvMainFrame::kVideo:
      return kShowVoip;
    case ZuvMainFrame::kUnstart:
      return kShowUnstart;
    case ZuvMainFrame::kShareScreen:
      return kShowScreenShare;
    case ZuvMainFrame::kUploadDocument:
    case ZuvMainFrame::kLoadDocument:
      return kShowDocumentLoad;
    case ZuvMainFrame::kShareDocument:
      return kShowDocument;
  }
  return kShowVoip;
}

WindowPlacement PlaceWindow(const QRect& target, const std::vector<QRect>& screens) {
  WindowPlacement placement;
  int best = std::numeric_limits<int>::max();
  const QRect* nearest = nullptr;
  for (const QRect& screen : screens) {
    // One shared pixel is enough to leave the window alone, even if most of it lies outside.
    if (screen.intersects(target))
      return placement;
    const int distance =
        static_cast<int>(uihelper::twoPointtDistance(CentreOf(screen), CentreOf(target)));
    // The strict comparison keeps the earlier screen when distances are equal. With no screens at
    // all, nearest stays null and the window is not moved.
    if (distance < best) {
      best = distance;
      nearest = &screen;
    }
  }
  if (!nearest)
    return placement;
  const QRect& a = *nearest;
  placement.move = true;
  placement.screen = a;
  placement.offset = QPoint(
      AxisOffset(target.left(), target.right(), target.width(), a.left(), a.right(), a.width()),
      AxisOffset(target.top(), target.bottom(), target.height(), a.top(), a.bottom(), a.height()));
  placement.topLeft = a.topLeft() + placement.offset;
  return placement;
}

}  // namespace zuv
