// zuv::ZuvMainWidget: the client area of the meeting main window above the
// tool bar. It shows one frame at a time in a stacked layout (the voice
// layout, the video widget, the layout of a meeting not yet started, the
// sharing frames) and, with every switch, sets the window's minimum size
// and, unless the window is maximised or full screen, resizes the window to
// the frame's default size and keeps it on a screen
// (zuv_main_widget_geometry.h). The main window decides which frame shows;
// this widget builds and exchanges them (zuv_main_frames.h).
//
//   auto* mainWidget = new zuv::ZuvMainWidget(window, controller);
//   mainWidget->switchToVoipFrame();    // voice or video by the meeting
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_ZUV_MAIN_WIDGET_H_
#define UI_MAIN_ZUV_MAIN_WIDGET_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "ui/main/zuv_main_widget_geometry.h"
#include "ui/widgets/base_widget.h"

class AutoHideScrollbarScollArea;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class ZuvSmallMemberListWidget;

namespace zuv {

class MainController;
class ZuvVoipVideoWidget;

class ZuvMainWidget : public BaseWidget {
  Q_OBJECT

 public:
  // |parent| is the meeting main window, whose size and position the
  // switches set.
  ZuvMainWidget(QWidget* parent, const std::shared_ptr<MainController>& controller);
  ~ZuvMainWidget() override;

  void switchToVoipFrame();
  void switchToVoiceFrame();
  void switchToVideoFrame();
  void switchToUnstartMeetingFrame(bool withInfo);
  void switchToShareScreenFrame(uint64_t vid, const std::string& title);
  void switchToUploadDocumentFrame(const QString& path);
  void switchToLoadDocumentFrame(uint64_t vid, const std::vector<std::string>& urls);
  void switchToShareDocumentFrame(uint64_t vid, const std::vector<std::string>& urls, bool readyNow);

  // Sizes the owning window for |type| and keeps it on a screen.
  void AdjustWindowSize(ZuvMainLayoutShowType type);
  // Deletes the current frame at once; |all| also drops the small member
  // list and folds its column away.
  void removeOldWidgets(bool all);
  // Beside the sharing frames: the narrow column with the small member
  // list, made on first use and refreshed afterwards, then shown.
  void AddSmallMemberList();

  // The stack's current frame (null before the first switch) and which
  // kind it is.
  QWidget* currentFrame() const;
  ZuvMainFrame currentFrameKind() const { return currentKind_; }
  // The current frame when it is the video widget, else null.
  ZuvVoipVideoWidget* videoWidget() const;

  // The member column: the fold button above the scroll area that holds
  // the small member list (null while no sharing frame needs it).
  ZuvSmallMemberListWidget* smallMemberList() const { return smallMemberList_; }
  QPushButton* memberListButton() const { return memberListButton_; }
  AutoHideScrollbarScollArea* memberScrollArea() const { return memberScrollArea_; }
  QVBoxLayout* memberColumn() const { return memberColumn_; }

 signals:
  // The user folded the small member list away.
  void showMemberListButton();

 public slots:
  // Shows the folded small member list again; the sharing layouts'
  // showMemberList() comes here.
  void onShowMemberList();

 private:
  void initMemberListLayout();

  // A presentation waiting for its first page replaces the current frame
  // once it shows; another switch drops it.
  void showPendingDocumentFrame();
  void dropPendingDocumentFrame();

  // Puts |frame| in the stack as the current one, then the size step.
  void showFrame(ZuvMainFrame kind, QWidget* frame, const char* operation);

  QWidget* window_;
  std::shared_ptr<MainController> controller_;
  QStackedLayout* stack_ = nullptr;
  ZuvSmallMemberListWidget* smallMemberList_ = nullptr;
  QPushButton* memberListButton_ = nullptr;
  QVBoxLayout* memberColumn_ = nullptr;
  AutoHideScrollbarScollArea* memberScrollArea_ = nullptr;
  ZuvMainFrame currentKind_ = ZuvMainFrame::kVoice;
  QPointer<QWidget> pendingDocumentFrame_;
};

}  // namespace zuv

#endif  // UI_MAIN_ZUV_MAIN_WIDGET_H_
