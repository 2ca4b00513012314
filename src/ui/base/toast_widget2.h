// The meeting UI's toast: a dark rounded bubble with an optional 16-pixel
// icon, placed at the centre, the bottom or the top of the meeting window's
// main widget, visible about 2.4 s (200 ms fade-in, 2000 ms held, 200 ms
// fade-out), then hidden.
//
//   zuv::ToastWidget2::showTip(tr("Sharing stopped"), zuv::ToastWidget2::ICON_NONE,
//                              zuv::ToastWidget2::POSITION_BOTTOM, true, 20, nullptr);
//
// There is one toast per position for the whole process, reused for every
// later notice at that position: a new notice cuts the one showing there
// off at once and starts its own cycle. The toasts are children of the
// meeting window (their own top-level windows) and die with it; the next
// notice builds a new one, as does the first notice over another window (a
// toast built without a window is not reused over one).
//
// A notice without anchor, or with the meeting window as anchor, goes over
// the meeting window's main widget. The UI foundation sits below the
// meeting window, so the window's owner installs a ToastHostResolver that
// names both; without one such a notice is dropped. A notice over a hidden
// anchor is dropped unless forced.
//
// Threading: GUI thread only; the slot table and the icons are unguarded.

#ifndef UI_BASE_TOAST_WIDGET2_H_
#define UI_BASE_TOAST_WIDGET2_H_

#include <functional>

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPaintEvent;
class QPropertyAnimation;

namespace zuv {

// The meeting window (parent of new toasts) and its main widget (where
// notices without anchor go). Either may be null.
struct ToastHost {
  QWidget* main_window = nullptr;
  QWidget* main_widget = nullptr;
};
using ToastHostResolver = std::function<ToastHost()>;

class ToastWidget2 : public QWidget {
  Q_OBJECT

 public:
  enum ICON_TYPE {
    ICON_NONE = 0,
    ICON_INFO = 1,
    ICON_COMPLETE = 2,
    ICON_ERROR_INFO = 3,
  };
  enum POSITION {
    POSITION_CENTER = 0,
    POSITION_BOTTOM = 1,
    POSITION_TOP = 2,
  };

  // Shows |text| at |position| over |anchor| (see above). A position other
  // than the three is logged and the notice dropped. |offset| only counts
  // when the toast of that position is first built.
  static void showTip(const QString& text, ICON_TYPE icon, POSITION position, bool force,
                      int offset, QWidget* anchor);

  // Replaces the resolver; an empty one forgets it.
  static void setHostResolver(ToastHostResolver resolver);

  // The toast of |position|, null when none lives (or the position is not
  // one of the three).
  static ToastWidget2* toastAt(POSITION position);

  ToastWidget2(const QString& text, ICON_TYPE icon, QWidget* parent, POSITION position,
               bool force, int offset);
  ~ToastWidget2() override;

  ToastWidget2(const ToastWidget2&) = delete;
  ToastWidget2& operator=(const ToastWidget2&) = delete;

  // The text label only; the width stays.
  void setText(const QString& text);
  // Any value other than the three icons shows none.
  void setIcon(ICON_TYPE icon);
  // 280 px with a wrapped text when text and icon need more than 241 px,
  // else exactly their width plus 38 px on one line.
  void adjustWidth(const QString& text);
  // Shows and starts the cycle when the anchor lives and is visible or the
  // toast is forced; otherwise nothing.
  void showAction();
  // Hides at once and stops both animations.
  void hideAction();
  // Moves the toast over the anchor; nothing when the anchor is gone.
  void adjustPosition(POSITION position, int offset);

  QString text() const;
  bool hasIcon() const { return has_icon_; }
  POSITION position() const { return position_; }
  int offset() const { return offset_; }
  bool force() const { return force_; }
  QWidget* anchor() const { return anchor_.data(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void initLayout();
  void initAnimations();

  QPointer<QWidget> anchor_;
  QLabel* text_label_ = nullptr;
  QLabel* icon_label_ = nullptr;
  bool has_icon_ = false;
  QPropertyAnimation* show_animation_ = nullptr;
  QPropertyAnimation* hide_animation_ = nullptr;
  POSITION position_ = POSITION_CENTER;
  int offset_ = 0;
  bool force_ = false;
};

}  // namespace zuv

#endif  // UI_BASE_TOAST_WIDGET2_H_
