// The host's requests to speak: the blue bubble above the toolbar's
// participants button that names the one applicant or counts them
// (ZuvApplyBubbleWidget), the list window the bubble opens, with one row
// per request and its "Reject" and "Agree" buttons (ZuvApplyListWindow,
// ZuvApplySpeakItem).
//
//   auto* bubble = new zuv::ZuvApplyBubbleWidget(mainWindow, *controller);
//   bubble->updateBubble();            // the text from the pending requests
//   bubble->showBubble(pointInMainWindow);
//
// The host control handler (ui/pv_control) makes the bubble on the first
// change of the pending requests and shows, updates or hides it on every
// change. The list is made on the first click and rebuilt on every click
// and, while it shows, on every change (queued, so a row is never deleted
// inside its own reply).
//
// Names are outside text: they are escaped before they go into the
// bubble's and the rows' rich text.
//
// Threading: the Qt main thread only; replies are bound to weak pointers
// of the rows.

#ifndef UI_MSG_BOX_ZUV_APPLY_BUBBLE_WIDGET_H_
#define UI_MSG_BOX_ZUV_APPLY_BUBBLE_WIDGET_H_

#include <stdint.h>

#include <memory>

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "base/memory/weak_ptr.h"
#include "ui/widgets/custom_dialog.h"

class AvatarWidget;
class QLabel;
class QPushButton;
class QVBoxLayout;
class WLabel;
class FloatingScrollbarScrollArea;

namespace meeting {
class MeetingMember;
namespace cgi {
namespace pb {
class PVControlApplyMsg;
}  // namespace pb
}  // namespace cgi
}  // namespace meeting

namespace zuv {

class MainController;
class ZuvApplyListWindow;
class ZuvMemberItemApplyMenu;

class ZuvApplyBubbleWidget final : public QWidget {
  Q_OBJECT

 public:
  ZuvApplyBubbleWidget(QWidget* parent, MainController& controller);
  ~ZuvApplyBubbleWidget() override;

  // The text from the pending requests (unchanged without any); the open
  // list rebuilds.
  void updateBubble();
  void showBubble(const QPoint& point);
  void hideBubble();
  // |text| is rich text (names in it escaped) followed by " requested to
  // speak"; an empty one changes nothing.
  void setDisplayText(const QString& text);
  void moveWindow();
  void moveWindowMac();
  void setVisible(bool visible) override;
  bool mouseInClickArea(const QPoint&) const { return true; }

  QLabel* textLabel() const { return textLabel_; }
  ZuvApplyListWindow* listWindow() const { return listWindow_.data(); }

 signals:
  void bubble_clicked();
  void syncMessageBox();

 public slots:
  void onClickedBubble();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool hasPendingRequests() const;

  MainController& controller_;
  QPointer<ZuvApplyListWindow> listWindow_;
  QLabel* textLabel_ = nullptr;
  QIcon pointerIcon_;
  QPointer<QWidget> manageButton_;
  QPointer<QWidget> topWindow_;
};

class ZuvApplyListWindow final : public CustomDialog {
  Q_OBJECT

 public:
  explicit ZuvApplyListWindow(QWidget* parent);
  ~ZuvApplyListWindow() override;

  static int getApplyStatus(const meeting::cgi::pb::PVControlApplyMsg* request);
  QVBoxLayout* rowLayout() const { return rowLayout_; }
  // The text of the title row.
  QString titleText() const;

 public slots:
  void onSyncMessageBox();

 private:
  QVBoxLayout* rowLayout_ = nullptr;
  FloatingScrollbarScrollArea* scrollArea_ = nullptr;
};

class ZuvApplySpeakItem final : public QWidget, public base::SupportsWeakPtr<ZuvApplySpeakItem> {
  Q_OBJECT

 public:
  enum OperationType {
    kNoOperation = -1,
    kMic = 0,
    kCamera = 1,
    kMicAndCamera = 2,
  };

  ZuvApplySpeakItem(const std::shared_ptr<meeting::MeetingMember>& member, QWidget* parent);
  ~ZuvApplySpeakItem() override;

  void setIcon(const QString& path);
  // With |cropName| or |style|: |style| with %1 the name and %2 the
  // corporation, both escaped; otherwise the plain name.
  void setNameLabel(const QString& name, const QString& cropName, const QString& style);
  void setOperationLabel(int kind);
  void setButtonType(const std::shared_ptr<meeting::cgi::pb::PVControlApplyMsg>& request);
  void doPvControl(bool agree, uint32_t control_type, uint32_t sub_type);
  Q_INVOKABLE QString displayStyle() const;

  WLabel* nameLabel() const { return nameLabel_; }
  WLabel* operationLabel() const { return operationLabel_; }
  QPushButton* refuseButton() const { return refuseButton_; }
  QPushButton* agreeButton() const { return agreeButton_; }
  ZuvMemberItemApplyMenu* applyMenu() const { return applyMenu_; }

 public slots:
  void on_refuse_button_clicked();
  void singleApplyAgree();
  void setButtonEnable(bool enable);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<meeting::MeetingMember> member_;
  std::shared_ptr<meeting::cgi::pb::PVControlApplyMsg> request_;
  AvatarWidget* avatar_ = nullptr;
  WLabel* nameLabel_ = nullptr;
  WLabel* operationLabel_ = nullptr;
  QPushButton* refuseButton_ = nullptr;
  QPushButton* agreeButton_ = nullptr;
  ZuvMemberItemApplyMenu* applyMenu_ = nullptr;
};

}  // namespace zuv

#endif  // UI_MSG_BOX_ZUV_APPLY_BUBBLE_WIDGET_H_
