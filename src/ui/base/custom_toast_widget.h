// A plain pop-up notice: a text with an optional picture at a caller-chosen
// screen point, faded in, held and faded out with caller-chosen times, then
// closed and deleted.
//
//   auto* toast = new CustomToastWidget(tr("Only sharing members can flip"), QPixmap(),
//                                       item->mapToGlobal(QPoint(10, 0)), true);
//   toast->setStyleSheet("#CustomToastWidget{background-color:#FFFFFF;}");
//   toast->showAction(0, 4000, 0);
//
// An exclusive toast closes the exclusive toast last shown with the same
// text, so repeating a notice never stacks copies. Callers style the inner
// widget through the object name "CustomToastWidget".
//
// Threading: GUI thread only; the map of exclusive toasts is unguarded.

#ifndef UI_BASE_CUSTOM_TOAST_WIDGET_H_
#define UI_BASE_CUSTOM_TOAST_WIDGET_H_

#include <QFrame>
#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>

class QHideEvent;
class QLabel;
class QPropertyAnimation;

class CustomToastWidget : public QFrame {
  Q_OBJECT

 public:
  // No parent: the toast is its own window and deletes itself on close.
  CustomToastWidget(const QString& text, const QPixmap& picture, const QPoint& position,
                    bool exclusive);
  ~CustomToastWidget() override;

  CustomToastWidget(const CustomToastWidget&) = delete;
  CustomToastWidget& operator=(const CustomToastWidget&) = delete;

  // Shows for fadeIn + stay + fadeOut milliseconds (opacity 0 to 1 over
  // fadeIn, 1 over stay, 1 to 0 over fadeOut), then closes. Negative times
  // count as 0; all three 0 closes at once.
  void showAction(double fadeIn, double stay, double fadeOut);

  QString text() const;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QLabel* text_label_ = nullptr;
  QLabel* picture_label_ = nullptr;
  QPoint position_;
  bool exclusive_ = false;
  QPropertyAnimation* opacity_animation_ = nullptr;

  static QMap<QString, QPointer<CustomToastWidget>> _exclusive_map_;
};

#endif  // UI_BASE_CUSTOM_TOAST_WIDGET_H_
