// Where the main widget gets its frames: the one place that chooses each
// frame's class. The video widget, the voice layout, the layout of a
// meeting not yet started and the panels' sharing frames live in libraries
// of their own; a frame whose library is not linked yet is a plain
// placeholder that says what would show there.
//
//   QWidget* frame = zuv::MakeMainFrame(zuv::ZuvMainFrame::kVideo, parent, controller);
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_ZUV_MAIN_FRAMES_H_
#define UI_MAIN_ZUV_MAIN_FRAMES_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "ui/main/zuv_main_widget_geometry.h"

class QWidget;

namespace zuv {

class MainController;
class ZuvMemberListWindow;
class ZuvVoipScreenLayout;
class ZuvVoipVideoWidget;

// A new frame of |kind|, a child of |parent|, ready to enter the stack.
QWidget* MakeMainFrame(ZuvMainFrame kind, QWidget* parent,
                       const std::shared_ptr<MainController>& controller);

// The frame of a screen share, without parent until the stack takes it;
// the caller starts it on the sharer.
ZuvVoipScreenLayout* MakeShareScreenFrame(const std::shared_ptr<MainController>& controller);

// The member management column of the meeting window |window|.
ZuvMemberListWindow* MakeMemberListWindow(QWidget* window,
                                          const std::shared_ptr<MainController>& controller);

// Tells the layout of a meeting not yet started to show the meeting's
// information; nothing for other frames.
void ShowUnstartMeetingInfo(QWidget* frame);

// |frame| as the video widget, else null.
ZuvVoipVideoWidget* AsVideoWidget(QWidget* frame);
void SwitchMyselfVideoToLargeMode(ZuvVoipVideoWidget* video);
void SwitchToSmallVideoMode(ZuvVoipVideoWidget* video);

}  // namespace zuv

#endif  // UI_MAIN_ZUV_MAIN_FRAMES_H_
