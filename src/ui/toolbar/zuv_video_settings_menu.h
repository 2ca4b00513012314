// The video settings menu of the camera button's arrow: the camera choice
// (with two or more cameras), the face-beauty slider and video mirroring.
// Both settings live in the meeting configuration kept in step with the
// main client: "meeting_facebeauty_level" (0 to 100, default 20) and
// "meeting_enable_video_mirror" (default true).
//
//   auto* menu = new zuv::ZuvVideoSettingsMenu(toolbar, controller);
//   menu->updateMenu();     // before every showing: cameras and check box
//   menu->popup(pos);
//
// The beauty pop-up sets the level live while the user drags (the meeting
// service passes it to the camera's beauty filter) and stores it only on
// OK; Escape or losing focus leaves the stored level as it was.
//
// Threading: the Qt main thread only.

#ifndef UI_TOOLBAR_ZUV_VIDEO_SETTINGS_MENU_H_
#define UI_TOOLBAR_ZUV_VIDEO_SETTINGS_MENU_H_

#include <memory>
#include <string>

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "base/memory/weak_ptr.h"
#include "ui/main_controller/meeting_observer.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QWidgetAction;

namespace zuv {

class MainController;

// Sets the action's and its default widget's visibility; nothing for null.
void setWidgetActionVisible(QWidgetAction* action, bool visible);

// A dark menu row: icon, text, and a check box at the right that a click
// anywhere on the row toggles.
class ZuvCustomMenuItem final : public QWidget {
  Q_OBJECT

 public:
  explicit ZuvCustomMenuItem(QWidget* parent);

  void setText(const QString& text);
  void setIconStyleSheet(const QString& style);
  void setChecked(bool checked);
  void blockCheckboxSignals(bool block);
  QCheckBox* checkBox() const { return checkBox_; }

 signals:
  void checkStateChanged(int state);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* iconLabel_ = nullptr;
  QLabel* textLabel_ = nullptr;
  QCheckBox* checkBox_ = nullptr;
};

// The frameless level slider over the meeting's video area.
class ZuvBeautySliderPopupWidget final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDefaultLevel = 20;

  explicit ZuvBeautySliderPopupWidget(QWidget* parent);
  ~ZuvBeautySliderPopupWidget() override;

  QSlider* slider() const { return slider_; }
  QPushButton* okButton() const { return okButton_; }
  int level() const { return level_; }

  // Where a press at |x| on a groove |width| wide puts the level.
  static int levelAtX(double x, int width, int minimum, int maximum);
  // The pop-up's place in its parent: centred over the largest 1.77 area
  // of the parent, 40 pixels above its bottom.
  static QPoint popupPosition(const QSize& parent, const QSize& popup);

 signals:
  void applied();

 public slots:
  void applyValue(int value);
  void onApplyClicked();
  void adjustPosition();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MainController* controller_ = nullptr;
  QPointer<QWidget> mainWindow_;
  QPushButton* okButton_ = nullptr;
  QSlider* slider_ = nullptr;
  int level_ = kDefaultLevel;
};

class ZuvVideoSettingsMenu final : public QMenu,
                                   public MeetingObserver,
                                   public base::SupportsWeakPtr<ZuvVideoSettingsMenu> {
  Q_OBJECT

 public:
  ZuvVideoSettingsMenu(QWidget* parent, const std::shared_ptr<MainController>& controller);
  ~ZuvVideoSettingsMenu() override;

  // Rebuilds the camera section and refreshes beauty and mirroring.
  void updateMenu();
  bool hasCameraItems() const { return cameraItems_; }
  bool isCameraAction(QAction* action) const;
  bool isSupportBeauty() const;

  QAction* beautyAction() const { return beautyAction_; }
  ZuvCustomMenuItem* mirrorItem() const { return mirrorItem_; }
  QWidgetAction* mirrorAction() const { return mirrorAction_; }
  ZuvBeautySliderPopupWidget* beautyPopup() const { return beautyPopup_; }
  const QString& currentCamera() const { return currentCamera_; }

  // MeetingObserver:
  void OnSelectCameraChanged(const std::string& camera) override;

 public slots:
  void onCameraDeviceChanged(std::vector<std::string> devices, bool changed);
  void onCameraSelectedAction();
  void onVideoBeautyAction(bool checked);
  void onVideoMirrorAction(int state);

 private:
  void createCamerasAction();
  void createVideoSettingAction();

  std::shared_ptr<MainController> controller_;
  QAction* beautyAction_ = nullptr;
  ZuvBeautySliderPopupWidget* beautyPopup_ = nullptr;
  ZuvCustomMenuItem* mirrorItem_ = nullptr;
  QWidgetAction* mirrorAction_ = nullptr;
  QString currentCamera_;
  bool cameraItems_ = false;
};

}  // namespace zuv

#endif  // UI_TOOLBAR_ZUV_VIDEO_SETTINGS_MENU_H_
