// Thin scroll bars that float over the right edge of a list or scroll area,
// show only while the mouse is inside and there is something to scroll,
// and take no room from the content. The view's own vertical bar stays
// hidden and keeps value and range; the floating bar mirrors it both ways.
//
// AutoHideScrollbarScollArea instead switches its own bars on only while
// the mouse is inside.
//
// Threading: GUI thread only.

#ifndef UI_WIDGETS_FLOATING_SCROLL_BAR_H_
#define UI_WIDGETS_FLOATING_SCROLL_BAR_H_

#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>

class FloatingScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  FloatingScrollBar(Qt::Orientation orientation, QWidget* parent);

 public slots:
  void slt_valueChange_scrollBar(int value);
  // The minimum is always 0; hides the bar when |max| is 0 or less.
  void slt_rangeChanged(int min, int max);
};

class FloatingScrollbarListWidget : public QListWidget {
  Q_OBJECT

 public:
  explicit FloatingScrollbarListWidget(QWidget* parent = nullptr);

 public slots:
  void slt_valueChange_widget(int value);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  FloatingScrollBar* floating_bar_;
};

class FloatingScrollbarScrollArea : public QScrollArea {
  Q_OBJECT

 public:
  explicit FloatingScrollbarScrollArea(QWidget* parent = nullptr);

 public slots:
  void slt_valueChange_widget(int value);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  FloatingScrollBar* floating_bar_;
};

class AutoHideScrollbarScollArea : public QScrollArea {
 public:
  explicit AutoHideScrollbarScollArea(QWidget* parent = nullptr);

  // Switching a flag on reserves 20 px of viewport margin on the bar's
  // sides; switching it off restores neither margins nor policy.
  void setAutoHideHorzScrollBar(bool on);
  void setAutoHideVertScrollBar(bool on);

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool auto_hide_horz_ = false;
  bool auto_hide_vert_ = false;
};

#endif  // UI_WIDGETS_FLOATING_SCROLL_BAR_H_
