// zuv::ZuvVoipScreenLayout: the centre frame of the meeting window while a
// screen is shared, below a thin header row. It has two presentations,
// chosen by startScreenShare():
//
// - another member shares: the render area shows that member's shared
//   screen; the header's "Stop Sharing" button is hidden;
// - the user shares: a notice that the share goes on in the mini window,
//   and "Stop Sharing" in the header; no render area.
//
//   auto* layout = new zuv::ZuvVoipScreenLayout(nullptr, controller);
//   connect(layout, &ZuvVoipScreenLayout::showMemberList, mainWidget, ...);
//   layout->startScreenShare(sharerVid, title);
//
// A sharer not yet in the member map, or whose screen stream id is still
// empty, leaves the render area detached and is only logged; the next
// screen data of that member tries again. A share's end detaches the render
// area; the main widget then replaces the frame.
//
// The header's small member button brings back the main widget's small
// member list after the user folded it away: the main widget tells the
// layout (onShowMemberListButton()), the button shows, and a click on it
// asks for the list (showMemberList()) and hides the button again.
//
// Threading: the Qt main thread only.

#ifndef UI_SHARE_SCREEN_ZUV_VOIP_SCREEN_LAYOUT_H_
#define UI_SHARE_SCREEN_ZUV_VOIP_SCREEN_LAYOUT_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "ui/main_controller/meeting_observer.h"
#include "ui/widgets/base_widget.h"

class QPushButton;
class QWidget;
class VideoRenderWidget;

namespace zuv {

class MainController;

class ZuvVoipScreenLayout : public BaseWidget, public MeetingObserver {
  Q_OBJECT

 public:
  ZuvVoipScreenLayout(QWidget* parent, const std::shared_ptr<MainController>& controller);
  ~ZuvVoipScreenLayout() override;

  ZuvVoipScreenLayout(const ZuvVoipScreenLayout&) = delete;
  ZuvVoipScreenLayout& operator=(const ZuvVoipScreenLayout&) = delete;

  // Shows the presentation for the sharer |vid|; |streamId| is not used:
  // the stream comes from the member record.
  void startScreenShare(uint64_t vid, const std::string& streamId);
  // Subscribes |vid|'s shared screen and attaches the render area to it.
  void updateScreenShareVideoStream(uint64_t vid);

  QWidget* shareHeadWidget() const { return shareHeadWidget_; }
  QWidget* selfWidget() const { return selfWidget_; }
  QPushButton* notice() const { return label_; }
  VideoRenderWidget* showArea() const { return showArea_; }
  QPushButton* stopButton() const { return btnStopShareScreen_; }
  QPushButton* showMemberButton() const { return btnShowMember_; }

  // MeetingObserver:
  void OnScreenSharing(const std::shared_ptr<meeting::MeetingMember>& member, bool sharing) override;
  void OnScreenShareEnd(uint64_t vid) override;
  void OnScreenShareDataReceived(uint64_t vid) override;
  void OnScreenShareSizeUpdated(int width, int height) override;
  void OnD2DRedraw(const std::shared_ptr<meeting::MeetingMember>& member,
                   meeting::VideoType type) override;

 signals:
  void showMemberList();

 public slots:
  void onShowMemberListButton();

 private slots:
  void on_btnStopShareScreen_clicked();
  void on_btnShowMember_clicked();

 private:
  void setupUi();
  void retranslateUi();
  // The user's own vid as the meeting service has it; 0 without service.
  uint64_t selfVid() const;

  std::shared_ptr<MainController> controller_;

  QWidget* shareHeadWidget_ = nullptr;
  QPushButton* btnStopShareScreen_ = nullptr;
  QPushButton* btnShowMember_ = nullptr;
  QWidget* selfWidget_ = nullptr;
  QPushButton* label_ = nullptr;
  VideoRenderWidget* showArea_ = nullptr;
};

}  // namespace zuv

#endif  // UI_SHARE_SCREEN_ZUV_VOIP_SCREEN_LAYOUT_H_
