// The bottom of the widget library: BaseWidget, the styled base of the
// program's own widgets; NativeRenderWidget, the frame that hosts a native
// video view; and the flags that choose the buttons of a drawn title bar.
//
// BaseWidget paints through the style (PE_Widget), so style-sheet
// backgrounds, borders and radii apply to every subclass, and it reports a
// left-button release as clicked().
//
// Threading: GUI thread only.

#ifndef UI_WIDGETS_BASE_WIDGET_H_
#define UI_WIDGETS_BASE_WIDGET_H_

#include <QFlags>
#include <QFrame>
#include <QRect>
#include <QWidget>

class QMouseEvent;

// Which system buttons of a title bar are visible.
enum TitleBarSysButtonType {
  SysButtonMin = 1,
  SysButtonMax = 2,
  SysButtonClose = 4,
  SysButtonStick = 8,
  SysButtonSwitch = 16,
};
Q_DECLARE_FLAGS(TitleBarSysButtonTypes, TitleBarSysButtonType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TitleBarSysButtonTypes)

class BaseWidget : public QWidget {
  Q_OBJECT

 public:
  explicit BaseWidget(QWidget* parent = nullptr, Qt::WindowFlags f = {});

  // The outermost ancestor along the parent chain; this widget without one.
  QWidget* windowWidget() const;
  bool isWindowMaximized() const;
  bool isWindowFullScreen() const;
  bool isWindowFixedSize() const;
  bool isLeftButtonMouseEvent(QMouseEvent* event) const;
  // Of the primary screen.
  QRect screenGeometry() const;
  QRect workspaceGeometry() const;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A left release emits clicked() wherever the cursor is, then propagates.
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A plain frame that hosts a native render view; no behaviour of its own.
class NativeRenderWidget : public QFrame {
 public:
  explicit NativeRenderWidget(QWidget* parent = nullptr);
};

#endif  // UI_WIDGETS_BASE_WIDGET_H_
