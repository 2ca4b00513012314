// zuv::ZuvVoipExitWindow: the small modal dialog the host sees on quitting a
// started meeting. It only collects the choice, as the result of exec():
// -1 stay (close button, "Cancel", Escape, a close from the window manager),
// 0 end the meeting for everybody ("End meeting" only), 1 hand the host role
// over and leave. The main window carries it out.
//
//   auto* dialog = new zuv::ZuvVoipExitWindow(window);
//   dialog->setRoleType(transferPossible ? ZuvVoipExitWindow::kRoleTransfer
//                                        : ZuvVoipExitWindow::kRoleEndOnly);
//   int choice = ZuvVoipExitWindow::kStay;
//   ExecOwnedModal(dialog, [&] { choice = dialog->choice(); });
//
// Read choice(), not result(): exec() sets the result to 0 when it starts,
// so a loop ended by anything but a button (the application quitting, the
// dialog hidden) would read as "end the meeting". The choice is "stay"
// until "End meeting" or "Transfer host role and quit" sets another. A
// dialog gone with its parent gives no answer at all (ExecOwnedModal).
//
// It drags by its background: it filters the application's mouse events
// and acts on those addressed to itself only. Only one such dialog exists at
// a time, so the drag state is kept once for the class.
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_ZUV_VOIP_EXIT_WINDOW_H_
#define UI_MAIN_ZUV_VOIP_EXIT_WINDOW_H_

#include <QDialog>
#include <QPoint>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace zuv {

class ZuvVoipExitWindow : public QDialog {
  Q_OBJECT

 public:
  // 0: the host may hand the role over; anything else: only ending.
  enum RoleType {
    kRoleTransfer = 0,
    kRoleEndOnly = 1,
  };
  // The results of exec().
  enum Choice {
    kStay = -1,
    kEndForAll = 0,
    kTransferAndLeave = 1,
  };

  explicit ZuvVoipExitWindow(QWidget* parent);
  ~ZuvVoipExitWindow() override;

  void setRoleType(RoleType role);
  // The host role passed to somebody else while the dialog is open: |notice|
  // takes the question's place and the one leaving button, named |quitText|,
  // only quits; nothing is offered for the role any more. The texts are the
  // caller's.
  void showRoleMoved(const QString& notice, const QString& quitText);
  // The role is the user's again: the dialog as built, then as
  // setRoleType(|role|) leaves it.
  void showHostRole(RoleType role);
  // kStay unless one of the two leaving buttons was pressed.
  Choice choice() const { return choice_; }

  QPushButton* closeButton() const { return closeButton_; }
  QPushButton* exitButton() const { return exitButton_; }
  QPushButton* transferButton() const { return transferButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QLabel* titleLabel() const { return titleLabel_; }
  QLabel* hintLabel() const { return hintLabel_; }
  QLabel* questionLabel() const { return questionLabel_; }

 public slots:
  void onCancel();
  void onExitVoip();
  void onTransferAndExit();
  // Every other way out (a close event among them) means stay.
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void initTitleLayout();
  void initTextAreaLayout();
  void initLayout();
  void initConnect();
  void setButtonPaddingStyle();

  QHBoxLayout* titleRow_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QPushButton* exitButton_ = nullptr;
  QPushButton* transferButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QLabel* textArea_ = nullptr;
  QLabel* questionLabel_ = nullptr;
  QLabel* hintLabel_ = nullptr;
  Choice choice_ = kStay;

  static bool dragging_;
  static QPoint pressPos_;
};

}  // namespace zuv

#endif  // UI_MAIN_ZUV_VOIP_EXIT_WINDOW_H_
