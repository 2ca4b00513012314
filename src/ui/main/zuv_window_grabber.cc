#include "ui/main/zuv_window_grabber.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "base/logging.h"

namespace zuv {

namespace {

QString SafeName(const QString& name) {
  QString safe;
  for (QChar c : name) {
    if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
      safe += c;
  }
  return safe.isEmpty() ? QStringLiteral("window") : safe.left(64);
}

}  // namespace

ZuvWindowGrabber::ZuvWindowGrabber(QWidget* window, const QString& folder, const QString& name,
                                   int seconds)
    : QObject(window), window_(window), folder_(folder), name_(SafeName(name)) {
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (!grabNow())
      timer_->stop();
  });
  timer_->start(seconds * 1000);
}

bool ZuvWindowGrabber::grabNow() {
  if (!window_ || !window_->isVisible())
    return true;  // nothing to show yet
  QPixmap picture;
  QScreen* screen = window_->screen();
  // What the display shows, drawn video included; the offscreen platform
  // has no display, so the widget renders itself there.
  if (screen && QGuiApplication::platformName() != QLatin1String("offscreen"))
    picture = screen->grabWindow(window_->winId());
  if (picture.isNull())
    picture = window_->grab();
  const QString path = QDir(folder_).filePath(
      QStringLiteral("%1-%2.png").arg(name_).arg(count_ + 1, 4, 10, QLatin1Char('0')));
  if (!picture.save(path, "PNG")) {
    LOG(ERROR) << "[UI] ZuvWindowGrabber cannot write " << path.toStdString() << "; stopping";
    return false;
  }
  ++count_;
  return true;
}

}  // namespace zuv
