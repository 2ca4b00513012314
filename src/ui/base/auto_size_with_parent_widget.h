// A widget that keeps itself exactly as large as its parent, at (0, 0): an
// overlay that needs no layout.
//
//   auto* cover = new AutoSizeWithParentWidget<QLabel>(tile);
//
// It watches the parent's resize events; every event passes on unchanged.
// Threading: GUI thread only.

#ifndef UI_BASE_AUTO_SIZE_WITH_PARENT_WIDGET_H_
#define UI_BASE_AUTO_SIZE_WITH_PARENT_WIDGET_H_

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

template <typename Base>
class AutoSizeWithParentWidget : public Base {
 public:
  explicit AutoSizeWithParentWidget(QWidget* parent = nullptr) : Base(parent) {
    if (parent) {
      parent->installEventFilter(this);
      // A parent already laid out sends no further resize until it changes.
      Base::setGeometry(0, 0, parent->width(), parent->height());
    }
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == Base::parentWidget() && event->type() == QEvent::Resize) {
      const QSize size = static_cast<QResizeEvent*>(event)->size();
      Base::setGeometry(0, 0, size.width(), size.height());
    }
    return Base::eventFilter(watched, event);
  }
};

#endif  // UI_BASE_AUTO_SIZE_WITH_PARENT_WIDGET_H_
