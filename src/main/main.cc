// Entry point of the meeting program. The main client starts it with its
// IPC port name and, optionally, a launch command on the command line.

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  QApplication app(argc, argv);
  std::printf("lumora-meeting %s started\n", LUMORA_VERSION);
  // The start-up road (runtime, IPC link, heartbeat) is not wired in yet:
  // leave the event loop once it has turned over.
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return app.exec();
}
