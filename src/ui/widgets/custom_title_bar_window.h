// A frameless window with a drawn title bar on top and one client widget
// or layout below it. It drags by its title strip (not from within 4
// pixels of an edge), and maximises, restores, minimises, sticks on top and
// switches to the mini window on the title bar's buttons. It never resizes
// itself from its edges and a double click does nothing.
//
//   class MeetingWindow : public CustomTitleBarWindow {
//    public:
//     MeetingWindow() : CustomTitleBarWindow(SysButtonStick | SysButtonSwitch) {
//       titleBar->centerLayout->addWidget(new QLabel(...));
//       setClientWidget(new MainWidget(this));
//     }
//    protected:
//     void onMaximized() override;   // hooks run around the state change
//   };
//
// It filters the whole application's events: hover moves over the window
// keep the near-edge flags current and carry a drag, and a left release
// over any descendant ends the drag even when the descendant consumes it.
//
// Threading: GUI thread only.

#ifndef UI_WIDGETS_CUSTOM_TITLE_BAR_WINDOW_H_
#define UI_WIDGETS_CUSTOM_TITLE_BAR_WINDOW_H_

#include <QPoint>

#include "ui/widgets/base_widget.h"

class QHBoxLayout;
class QLayout;
class QVBoxLayout;
class TitleBarWidget;

class CustomTitleBarWindow : public BaseWidget {
  Q_OBJECT

 public:
  explicit CustomTitleBarWindow(const QFlags<TitleBarSysButtonType>& buttons,
                                QWidget* parent = nullptr);

  // Replaces the client; the previous one stays a child of the window.
  void setClientWidget(QWidget* w);
  void setClientLayout(QLayout* l);
  void removeClientWidgetAndLayout();
  // Recomputes the near-edge flags from the cursor position.
  void mouseStateUpdate();
  // The window never changes the cursor shape.
  void setMouseStyle() {}

  bool isNearLeft() const { return near_left_; }
  bool isNearRight() const { return near_right_; }
  bool isNearTop() const { return near_top_; }
  bool isNearBottom() const { return near_bottom_; }
  bool isDragging() const { return dragging_; }

  virtual void showMainWindowMaskWidegt() {}
  virtual void onMaximized() {}
  virtual void onNormalized() {}
  virtual void setMemberListVisible(bool, bool, bool, bool) {}

 signals:
  void switchMini();

 public slots:
  void onStickClicked(bool on);
  void onMinimizeClicked();
  void onSwitchMini();
  void onMaximizeClicked();

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

  TitleBarWidget* titleBar = nullptr;

 private:
  void updateNearEdges(const QPoint& global_cursor);

  QHBoxLayout* outer_layout_ = nullptr;
  bool near_left_ = false;
  bool near_right_ = false;
  bool near_top_ = false;
  bool near_bottom_ = false;
  bool dragging_ = false;
  bool near_edge_at_press_ = false;
  QPoint press_pos_;
  QVBoxLayout* root_layout_ = nullptr;
  QFlags<TitleBarSysButtonType> buttons_;
  // Identity only: an application filter sees a release again at every
  // parent it propagates to. Forgotten at the next press, since a later
  // release may be built at the same address.
  const QEvent* last_release_ = nullptr;
};

#endif  // UI_WIDGETS_CUSTOM_TITLE_BAR_WINDOW_H_
