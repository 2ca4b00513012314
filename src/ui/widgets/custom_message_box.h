// A message box on CustomDialog: an optional icon, a main text, a grey
// secondary text and up to two buttons, 438 x 178 pixels whatever the text.
// The static functions ask a question or show a notice with one call:
//
//   if (CustomMessageBox::showNormalMessageBox(window, tr("Transfer host?"),
//           QString(), tr("Transfer"), tr("Cancel"),
//           CustomMessageBox::InfoIcon) == QDialog::Accepted) ...
//
// exec() gives 1 for any button but the cancel button, 0 for the cancel
// button, the close button, Escape or closing; also 0 when the parent, and
// with it the box, was deleted while the box ran. Without a parent a box is
// shown modeless, stays on top, deletes itself when closed, and the
// function returns -1 at once. A box of one's own runs through
// ExecOwnedModal (owned_modal.h), never on the stack.
//
// Texts are shown as plain text: they often carry names and messages from
// outside, which must neither be read as markup nor open links.
//
// Threading: GUI thread only.

#ifndef UI_WIDGETS_CUSTOM_MESSAGE_BOX_H_
#define UI_WIDGETS_CUSTOM_MESSAGE_BOX_H_

#include <QIcon>
#include <QString>

#include "ui/widgets/custom_dialog.h"

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

class CustomMessageBox : public CustomDialog {
  Q_OBJECT

 public:
  enum IconType {
    NoIcon = 0,
    InfoIcon = 1,
  };

  CustomMessageBox(QWidget* parent, const QString& text, const QString& informativeText,
                   const QString& okText, const QString& cancelText, const QIcon& icon);

  // Under the texts.
  void addWidget(QWidget* widget);
  // With the accept role.
  void addButton(QPushButton* button);
  QAbstractButton* clickedButton() const { return clicked_button_; }

  // Parentless buttons for addButton(), at least 80 x 26.
  static QPushButton* redButton(const QString& text);
  static QPushButton* redBorderButton(const QString& text);

  static int showNormalMessageBox(QWidget* parent, const QString& text,
                                  const QString& informativeText, const QString& okText,
                                  const QString& cancelText, const QIcon& icon);
  static int showNormalMessageBox(QWidget* parent, const QString& text,
                                  const QString& informativeText, const QString& okText,
                                  const QString& cancelText, IconType iconType);
  static int showNormalMessageBox(QWidget* parent, const QString& text,
                                  const QString& informativeText, const QString& okText);
  static int showOKMessageBox(QWidget* parent, const QString& text);
  static int showIKnowMessageBox(QWidget* parent, const QString& text);
  // The title centred in the title row and |text| grey below it; always
  // modal, also without a parent.
  static int showMiddleTitleTextMessageBox(QWidget* parent, const QString& title,
                                           const QString& text, const QString& okText,
                                           const QString& cancelText, IconType iconType);

 public slots:
  void onButtonClicked(QAbstractButton* button);

 private:
  friend class CustomMessageBoxTest;

  QLabel* icon_label_ = nullptr;
  QLabel* text_label_ = nullptr;
  QLabel* informative_label_ = nullptr;
  QDialogButtonBox* button_box_ = nullptr;
  QAbstractButton* clicked_button_ = nullptr;
  QPushButton* ok_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QVBoxLayout* text_layout_ = nullptr;
};

#endif  // UI_WIDGETS_CUSTOM_MESSAGE_BOX_H_
