// Two small widgets the meeting UI puts straight over its own views.
//
// ZuvMacOSStandartButton keeps one of the window's standard buttons (close,
// minimise, zoom) at a fixed place in a parent widget and shows it only
// while the observed window is full screen, where the frameless meeting
// window otherwise has no such buttons. A click does what the window
// manager's button would: close, minimise, or leave full screen.
//
// ZuvNormalText is a plain one-line label (a member's name over a video
// picture) that ends in an ellipsis when too long and can report a left
// press. Its text is always plain: names come from outside.
//
//   auto* close = new ZuvMacOSStandartButton(ZuvMacOSStandartButton::kClose,
//                                            QPoint(8, 5));
//   close->setupParentView(titleBar);
//   close->setupObserveWindow(mainWindow);
//
// Threading: GUI thread only.

#ifndef UI_BASE_NATIVE_WINDOW_BUTTONS_H_
#define UI_BASE_NATIVE_WINDOW_BUTTONS_H_

#include <functional>

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

class ZuvMacOSStandartButton : public QPushButton {
  Q_OBJECT

 public:
  // The kinds, numbered as the window buttons are.
  enum ButtonType {
    kClose = 0,
    kMiniaturize = 1,
    kZoom = 2,
  };

  ZuvMacOSStandartButton(unsigned type, const QPoint& pos);

  // Puts the button into |view| at its position.
  void setupParentView(QWidget* view);
  // Shows the button while |window| is full screen; held weakly.
  void setupObserveWindow(QWidget* window);

  // Stored, never called: the click does the window's own action.
  void setLeftMouseDownHandler(std::function<void()> handler) {
    left_mouse_down_handler_ = std::move(handler);
  }
  const std::function<void()>& leftMouseDownHandler() const { return left_mouse_down_handler_; }
  QWidget* observeWnd() const { return observe_wnd_; }
  unsigned type() const { return type_; }

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  void onClicked();

  unsigned type_;
  QPoint pos_;
  std::function<void()> left_mouse_down_handler_;
  QPointer<QWidget> observe_wnd_;
};

class ZuvNormalText : public QLabel {
  Q_OBJECT

 public:
  ZuvNormalText(const QColor& textColor, const QFont& font, QWidget* parent = nullptr);

  // The full text; the label shows it elided to its width.
  void setText(const QString& text);
  QString text() const { return text_; }

  void setLeftMouseDownHandler(std::function<void()> handler) {
    left_mouse_down_handler_ = std::move(handler);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  QString text_;
  std::function<void()> left_mouse_down_handler_;
};

#endif  // UI_BASE_NATIVE_WINDOW_BUTTONS_H_
