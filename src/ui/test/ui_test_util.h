// Helpers of the UI foundation's tests: where grab() pictures go, and
// reading a colour off a rendered widget.

#ifndef UI_TEST_UI_TEST_UTIL_H_
#define UI_TEST_UI_TEST_UTIL_H_

#include <functional>
#include <ostream>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace ui_test {

// Renders |widget| (grab()) and keeps the picture as NAME.png in the test
// artifact folder "ui_artifacts" beside the test binary (not the source
// tree). Returns the image.
QImage SaveGrab(QWidget* widget, const QString& name);

// Writes a PNG of |size| all of |colour| at |path|; whether it was written.
bool SaveSolidPng(const QString& path, const QSize& size, const QColor& colour);

// The colour at |point| (device-independent pixels) of a grab() of
// |widget|.
QColor ColorAt(QWidget* widget, const QPoint& point);

// The application sheet ":/styles/dark.qss" as text.
QString DarkStyleSheet();

// Sends a mouse event to |target| at |local| (its coordinates) with the
// matching global position, through the application's event filters.
void SendMouse(QWidget* target, int type, const QPoint& local, int button = Qt::LeftButton);

// Runs the UI thread's events until |condition| holds or the test's
// deadline (scaled for the build) passes; returns whether it held.
bool WaitFor(const std::function<bool()>& condition);

// Waits until the program's picture loader has delivered every picture
// asked for (tries to come after a pause are not waited for).
bool WaitForPictures();

// A picture decoder held back, as one that has stopped: the reader's
// decoders are this program's own decoder behind a gate, which each waits
// at before it starts until Open(). Installed while it lives.
class HeldPictureDecoder {
 public:
  HeldPictureDecoder();
  ~HeldPictureDecoder();
  HeldPictureDecoder(const HeldPictureDecoder&) = delete;
  HeldPictureDecoder& operator=(const HeldPictureDecoder&) = delete;

  // Whether the gate and its decoder were made.
  bool ok() const { return ok_; }
  // Lets every decoder, waiting or to come, start.
  void Open();

 private:
  QString dir_;
  QString gate_;
  bool ok_ = false;
};

}  // namespace ui_test

// Readable values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '[' << l.join(", ").toStdString() << ']';
}
inline void PrintTo(const QColor& c, std::ostream* os) {
  *os << "rgba(" << c.red() << ',' << c.green() << ',' << c.blue() << ',' << c.alpha() << ')';
}
inline void PrintTo(const QPoint& p, std::ostream* os) {
  *os << '(' << p.x() << ", " << p.y() << ')';
}
inline void PrintTo(const QSize& s, std::ostream* os) {
  *os << s.width() << 'x' << s.height();
}
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

#endif  // UI_TEST_UI_TEST_UTIL_H_
