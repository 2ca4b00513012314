// The one dialog of the meeting UI: window-modal, frameless, dark, with
// rounded corners, a 32-pixel title row (a small close button at the left,
// a centred title) and a vertical layout below it for the content. It is
// dragged by a press anywhere on its own surface; Escape rejects it.
//
//   auto* dialog = new CustomDialog(window);
//   dialog->setWindowTitle(tr("Reminder"));
//   dialog->customLayout()->addWidget(content);
//   if (ExecOwnedModal(dialog) == QDialog::Accepted) ...
//
// Made with new and run through ExecOwnedModal (owned_modal.h), never on
// the stack: it goes with its parent, also while it runs.
//
// Threading: GUI thread only.

#ifndef UI_WIDGETS_CUSTOM_DIALOG_H_
#define UI_WIDGETS_CUSTOM_DIALOG_H_

#include <QDialog>
#include <QPoint>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

class CustomDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CustomDialog(QWidget* parent = nullptr);

  // The content layout, below the title row.
  QVBoxLayout* customLayout() const { return content_layout_; }
  // The title row's text; the dialog has no native title.
  void setWindowTitle(const QString& title);

 public slots:
  void onClose();

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  QLabel* titleLabel() const { return title_label_; }
  QPushButton* closeButton() const { return close_button_; }

 private:
  QVBoxLayout* content_layout_;
  QHBoxLayout* title_row_layout_;
  QLabel* title_label_;
  QPushButton* close_button_;
  QHBoxLayout* left_area_layout_;
  QHBoxLayout* right_area_layout_;
  bool pressed_ = false;
  QPoint press_offset_;
};

#endif  // UI_WIDGETS_CUSTOM_DIALOG_H_
