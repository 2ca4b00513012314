// zuv::ZuvToolBarWidget: the row of round buttons at the bottom of the
// meeting window: microphone, camera (with the arrow of the video settings
// menu), screen sharing, document presentation, invite, participants, more,
// and end or exit.
//
//   auto* toolBar = new zuv::ZuvToolBarWidget(controller, window);
//   connect(toolBar, &zuv::ZuvToolBarWidget::quitMeetingButtonClicked, window, &QWidget::close);
//   toolBar->changeExitButton(tr("Exit"), tr("Quit meeting"));
//
// Microphone and camera clicks go to the meeting service as the user's own
// PV control requests; when the server refuses one (the speaker limit, or
// the host's blocks) the toolbar explains why in a box. The state of both
// devices lives in the buttons: "off-state" marks a closed device, and the
// buttons follow the own member's mute and camera events.
//
// Buttons other than exit stay disabled until the user's own member is
// known (at creation, or its first user-information event).
//
// Threading: the Qt main thread only. PV control answers are bound through
// weak pointers: an answer for a destroyed toolbar is dropped.

#ifndef UI_TOOLBAR_ZUV_TOOLBAR_WIDGET_H_
#define UI_TOOLBAR_ZUV_TOOLBAR_WIDGET_H_

#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "base/memory/weak_ptr.h"
#include "ui/main_controller/meeting_observer.h"

class QHBoxLayout;
class ToolBarButton;

namespace meeting {
namespace cgi {
namespace pb {
class PVControlResp;
}  // namespace pb
}  // namespace cgi
}  // namespace meeting

namespace zuv {

class MainController;
class ZuvInvitePopupMenu;
class ZuvMorePopupMenu;
class ZuvVideoSettingsMenu;

class ZuvToolBarWidget final : public QWidget,
                               public MeetingObserver,
                               public base::SupportsWeakPtr<ZuvToolBarWidget> {
  Q_OBJECT

 public:
  // One button: its text (also the tooltip), object name, click slot (a
  // SLOT() signature or null) and the member that keeps it (or null).
  struct CreateToolButtonParams {
    QString text;
    const char* objectName = nullptr;
    const char* slot = nullptr;
    ToolBarButton** member = nullptr;
  };

  // The statistics key of the toolbar's usage events.
  static constexpr int kStatisticsKey = 79505634;

  ZuvToolBarWidget(const std::shared_ptr<MainController>& controller, QWidget* parent);
  ~ZuvToolBarWidget() override;

  // The manage, more, invite and exit buttons by object name (exact
  // case); null for every other name.
  QWidget* findButton(const QString& objectName) const;

  void setVoiceButtonOpen(bool open);
  void setVideoButtonOpen(bool open);
  static QString getVoiceButtonText(bool open);
  static QString getVideoButtonText(bool open);

  ZuvInvitePopupMenu* inviteMenu() const { return inviteMenu_; }
  ZuvMorePopupMenu* moreMenu() const { return moreMenu_; }
  // Null until the camera's arrow was first clicked.
  ZuvVideoSettingsMenu* videoSettingsMenu() const { return videoSettingsMenu_; }

  // The PV control answers: the microphone path passes |microphone| true.
  void handlePvControlResp(const meeting::cgi::pb::PVControlResp& resp, bool microphone);
  void handleCameraControlResp(long long error, const std::string& text,
                               const meeting::cgi::pb::PVControlResp& resp);

  // MeetingObserver:
  void OnMuteChanged(const std::shared_ptr<meeting::MeetingMember>& member, bool muted) override;
  void OnCameraChanged(const std::shared_ptr<meeting::MeetingMember>& member, bool open) override;
  void OnLumoraMemberInfoChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                                 const meeting::LumoraMemberInfo& info) override;

 signals:
  void quitMeetingButtonClicked();
  void presenterTransfered(const QString& text);
  void inviteShareClicked();

 public slots:
  void changeManageMemberButton(const QString& text);
  void changeExitButton(const QString& text, const QString& toolTip);

 private slots:
  void onVoiceButtonClick();
  void onVideoButtonClick();
  void onVideoExtButtonClick();
  void onShareScreenButtonClick();
  void onShareDocsButtonClick();
  void onInviteButtonClick();
  void onManageMemberButtonClick();
  void onMoreButtonClick();
  void onExitButtonClick();

 private:
  void createLeftButtons();
  void createCenterButtons();
  void createRightButtons();
  ToolBarButton* createButton(const CreateToolButtonParams& params);
  void initDeviceButtons();
  void initInviteMenu();
  void initMoreMenu();
  void openMic(bool open);
  void openCamera(bool open);
  void handlePvResultWaitAdminOpenMic();
  void handlePvResultWaitAdminOpenVideo();
  void handlePvResultAudioLimited();
  void handlePvResultCameraLimited();
  bool isSelf(const std::shared_ptr<meeting::MeetingMember>& member) const;
  void showErrorToast(const QString& text);

  std::shared_ptr<MainController> controller_;
  QHBoxLayout* leftLayout_ = nullptr;
  QHBoxLayout* centerLayout_ = nullptr;
  QHBoxLayout* rightLayout_ = nullptr;
  ToolBarButton* voiceButton_ = nullptr;
  ToolBarButton* videoButton_ = nullptr;
  ToolBarButton* moreButton_ = nullptr;
  ToolBarButton* inviteButton_ = nullptr;
  ToolBarButton* manageButton_ = nullptr;
  ToolBarButton* exitButton_ = nullptr;
  ZuvInvitePopupMenu* inviteMenu_ = nullptr;
  ZuvMorePopupMenu* moreMenu_ = nullptr;
  ZuvVideoSettingsMenu* videoSettingsMenu_ = nullptr;
};

}  // namespace zuv

#endif  // UI_TOOLBAR_ZUV_TOOLBAR_WIDGET_H_
