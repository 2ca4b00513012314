// The meeting toolbar's button: a round icon button, a caption below it
// and an optional small extension button (the arrow that opens a menu) at
// its right. The style sheet styles the children by object name ("icon",
// "label", "ext_btn") under the class "toolbar-button".
//
//   auto* button = new ToolBarButton(toolbar);
//   button->setObjectName("voice_button");
//   button->setText(tr("Mute"));
//   button->setExtBtnVisible(true);
//   connect(button, &ToolBarButton::extBtnClicked, ...);
//
// Threading: GUI thread only.

#ifndef UI_WIDGETS_TOOLBAR_BUTTON_H_
#define UI_WIDGETS_TOOLBAR_BUTTON_H_

#include <QIcon>
#include <QPoint>
#include <QPushButton>
#include <QString>

#include "ui/widgets/base_widget.h"

class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;
class WLabel;

class WMinWidthPushButton : public QPushButton {
  Q_OBJECT

 public:
  explicit WMinWidthPushButton(QWidget* parent = nullptr);
  explicit WMinWidthPushButton(const QString& text, QWidget* parent = nullptr);
  WMinWidthPushButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

  // Follows the text (or "XXXX" when empty) without the minimum width that
  // styles impose; the icon does not count.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
};

class ToolBarButton : public BaseWidget {
  Q_OBJECT

 public:
  explicit ToolBarButton(QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const;
  void setIcon(const QIcon& icon);
  QIcon icon() const;
  void setExtBtnVisible(bool visible) const;
  bool extBtnVisible() const;
  // Where the toolbar opens the extension menu, in this button's
  // coordinates.
  QPoint extBtnPos() const;
  // The arrow shows |hover| while the mouse is over it, else |normal|.
  void setExtBtnIconPath(const QString& normal, const QString& hover);

 signals:
  void clicked();
  void extBtnClicked();

 public slots:
  void on_icon_clicked();
  void onExtBtnClicked();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  friend class ToolBarButtonTest;

  QGridLayout* grid_layout_;
  QHBoxLayout* horizontal_layout_;
  QPushButton* icon_;
  WLabel* label_;
  QVBoxLayout* vertical_layout_;
  QPushButton* ext_btn_;
  QString ext_normal_icon_path_;
  QString ext_hover_icon_path_;
};

#endif  // UI_WIDGETS_TOOLBAR_BUTTON_H_
