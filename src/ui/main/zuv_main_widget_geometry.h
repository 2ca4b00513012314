// The sizes of the meeting window's frames and where the window goes when a
// frame switch resizes it, as plain functions over screen rectangles so that
// any arrangement of screens can be checked without one.
//
//   QSize size = zuv::DefaultWindowSize(zuv::kShowVoip, /*videoMeeting=*/true,
//                                       screen->availableGeometry().height());
//   zuv::WindowPlacement place = zuv::PlaceWindow(QRect(window->pos(), size), screens);
//   if (place.move) window->move(place.topLeft);
//
// A window whose target rectangle (its current top-left corner with the
// frame's default size) meets some screen's available geometry stays where
// it is; otherwise it moves into the screen whose centre is nearest.

#ifndef UI_MAIN_ZUV_MAIN_WIDGET_GEOMETRY_H_
#define UI_MAIN_ZUV_MAIN_WIDGET_GEOMETRY_H_

#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

namespace zuv {

enum ZuvMainLayoutShowType {
  kShowUnstart = 0,
  kShowVoip = 1,
  kShowScreenShare = 2,
  kShowDocument = 3,
  kShowDocumentLoad = 4,
};

// The frames the main widget switches between.
enum class ZuvMainFrame {
  kVoice,
  kVideo,
  kUnstart,
  kShareScreen,
  kUploadDocument,
  kLoadDocument,
  kShareDocument,
};

// The window's default size for |type|; the height never exceeds
// |availableHeight| (the available height of the window's screen; 0 or
// less: no screen, no cap).
QSize DefaultWindowSize(ZuvMainLayoutShowType type, bool videoMeeting, int availableHeight);

// The window's minimum size while |frame| shows.
QSize FrameMinimumSize(ZuvMainFrame frame);
ZuvMainLayoutShowType FrameShowType(ZuvMainFrame frame);

struct WindowPlacement {
  // False: the window stays where it is.
  bool move = false;
  // Where its top-left corner goes when it moves.
  QPoint topLeft;
  // The chosen screen's available geometry and the offset into it.
  QRect screen;
  QPoint offset;
};

// |target|: the window's top-left corner with its new size; |screens|: the
// available geometry of each screen, in the order the system lists them.
WindowPlacement PlaceWindow(const QRect& target, const std::vector<QRect>& screens);

}  // namespace zuv

#endif  // UI_MAIN_ZUV_MAIN_WIDGET_GEOMETRY_H_
