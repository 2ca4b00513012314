// A small frameless top-level window that the user drags by a left press
// anywhere inside it; Escape closes it.
//
// It watches the mouse through an event filter on the application object
// and acts on the events that reach the window itself (its own and those a
// child passes on). It never consumes an event.
//
// Threading: GUI thread only.

#ifndef UI_WIDGETS_FRAMELESS_WINDOW_H_
#define UI_WIDGETS_FRAMELESS_WINDOW_H_

#include <QPoint>
#include <QWidget>

class FramelessWindow : public QWidget {
  Q_OBJECT

 public:
  explicit FramelessWindow(QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool pressed_ = false;
  QPoint press_offset_;
};

#endif  // UI_WIDGETS_FRAMELESS_WINDOW_H_
