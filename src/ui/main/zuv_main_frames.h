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

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/main/zuv_main_widget_geometry.h"

class QString;
class QWidget;

namespace zuv {

class MainController;
class ZuvMainWidget;
class ZuvMemberListWindow;
class ZuvVoipScreenLayout;
class ZuvVoipVideoWidget;

// A new frame of |kind|, a child of |parent|, ready to enter the stack.
QWidget* MakeMainFrame(ZuvMainFrame kind, QWidget* parent,
                       const std::shared_ptr<MainController>& controller);

// The frame of a screen share, without parent until the stack takes it;
// the caller starts it on the sharer.
ZuvVoipScreenLayout* MakeShareScreenFrame(const std::shared_ptr<MainController>& controller);

// The frame that uploads the user's document at |path| and then asks the
// meeting to present it.
QWidget* MakeUploadDocumentFrame(QWidget* parent, const std::shared_ptr<MainController>& controller,
                                 const QString& path);
// The frame that says "Loading" while the first of |urls| downloads; |done|
// runs once with whether it arrived (never for an empty list).
QWidget* MakeLoadDocumentFrame(QWidget* parent, const std::shared_ptr<MainController>& controller,
                               const std::vector<std::string>& urls,
                               std::function<void(bool loaded)> done);
// The presentation of |urls| by |presenterVid| in |mainWidget|, whose member
// list it can show again. |ready|, when set, runs once the first page shows.
QWidget* MakeShareDocumentFrame(ZuvMainWidget* mainWidget,
                                const std::shared_ptr<MainController>& controller,
                                uint64_t presenterVid, const std::vector<std::string>& urls,
                                std::function<void()> ready);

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
