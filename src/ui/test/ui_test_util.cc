/*
 * Helpers that render widgets into images, send them mouse events, wait by turning the event loop,
 * and hold back picture decoding. WaitFor is the one waiting loop, and WaitForPictures builds on
 * it. HeldPictureDecoder installs a shell script as the decoder program; the script polls for a
 * gate file, which Open() creates, and then becomes the real decoder.
 */
#include "ui/test/ui_test_util.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <chrono>

#include "base/test/test_timeouts.h"
#include "ui/base/picture_loader.h"
#include "ui/base/picture_reader.h"

#include "ui/base/application_style.h"

namespace ui_test {

// RGB32 has no alpha channel, so a translucent colour is saved as opaque.
bool SaveSolidPng(const QString& path, const QSize& size, const QColor& colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image.save(path, "PNG");
}

QImage SaveGrab(QWidget* widget, const QString& name) {
  const QImage image = widget->grab().toImage();
  // Beside the test binary: each binary keeps its pictures apart.
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/ui_artifacts");
  QDir().mkpath(dir);
  image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
  return image;
}

QColor ColorAt(QWidget* widget, const QPoint& point) {
  const QImage image = widget->grab().toImage();
  // The grab is in device pixels: at a ratio of 2, point (10, 5) is read at pixel (20, 10).
  const qreal ratio = image.devicePixelRatio();
  return image.pixelColor(QPoint(static_cast<int>(point.x() * ratio),
                                 static_cast<int>(point.y() * ratio)));
}

QString DarkStyleSheet() {
  return zuv::ApplicationStyleSheet();
}


void SendMouse(QWidget* target, int type, const QPoint& local, int button) {
  const auto b = static_cast<Qt::MouseButton>(button);
  // Qt reports the buttons held after the event, so a release has none, while a move has them here
  // but no button that caused it. With the default button a move is therefore a drag.
  const Qt::MouseButtons buttons =
      type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(b);
  QMouseEvent event(static_cast<QEvent::Type>(type), local, target->mapToGlobal(local),
                    type == QEvent::MouseMove ? Qt::NoButton : b, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = base::test::DeadlineFromNow();
  // The condition is tested before the clock, so one that already holds succeeds without turning
  // the loop, and one met during the last turn still counts.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    // A short turn of the loop, so that waiting costs no CPU.
    QEventLoop turn;
    QTimer::singleShot(5, &turn, &QEventLoop::quit);
    turn.exec();
  }
  return true;
}

bool WaitForPictures() {
  return WaitFor([] {
    ui::PictureLoader* loader = ui::PictureLoader::Instance();
    // No loader means nothing was asked for. The instance is fetched anew at each test, as events
    // run in between.
    return !loader || loader->idle();
  });
}

HeldPictureDecoder::HeldPictureDecoder() {
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/held-decoder-XXXXXX"));
  if (!dir.isValid())
    return;
  // The folder must outlive the local |dir|; from here the destructor removes it, even after an
  // early return below.
  dir.setAutoRemove(false);
  dir_ = dir.path();
  gate_ = dir_ + QStringLiteral("/open");
  const QString program = dir_ + QStringLiteral("/held-decoder");
  const QString real = QCoreApplication::applicationDirPath() + QStringLiteral("/lumora-picture-decoder");
  QFile script(program);
  if (!QFile::exists(real) || !script.open(QIODevice::WriteOnly))
    return;
  // The folder test ends a waiting script once the folder is gone, and exec keeps the process id
  // and open pipes for the real decoder.
  const QString text = QStringLiteral("#!/bin/sh\n"
                                      "while [ ! -e '%1' ]; do\n"
                                      "  [ -d '%2' ] || exit 1\n"
                                      "  sleep 0.01\n"
                                      "done\n"
                                      "exec '%3'\n")
                           .arg(gate_, dir_, real);
  if (script.write(text.toUtf8()) < 0)
    return;
  // Flushes the text, and Linux refuses to run a file that is still open for writing.
  script.close();
  if (!script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
    return;
  ui::SetPictureDecoderProgramForTesting(program);
  ok_ = true;
}

HeldPictureDecoder::~HeldPictureDecoder() {
  // Opened first, so that waiting scripts can go on before the folder is removed.
  Open();
  ui::SetPictureDecoderProgramForTesting(QString());
  if (!dir_.isEmpty())
    QDir(dir_).removeRecursively();
}

void HeldPictureDecoder::Open() {
  if (gate_.isEmpty())
    return;
  QFile gate(gate_);
  // The file's existence is the signal, so it stays empty and a second call changes nothing.
  gate.open(QIODevice::WriteOnly);
}

}  // namespace ui_test
