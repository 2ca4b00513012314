// Entry point of the meeting program. The main client starts it with its
// IPC port name and, optionally, a launch command on the command line:
//
//   lumora-meeting MAC_SERVER_PORT=<name> [MAC_LAUNCH_MEETING_INFO=<Base64>]
//                  [warmup_child_app]

#include <QDir>

#include "main/zuv_application.h"

int main(int argc, char* argv[]) {
  InitQtDpiSettings();
  ZuvApplication app(argc, argv);
  QDir::setCurrent(QCoreApplication::applicationDirPath());
  app.RunStitches();
  return app.exec();
}
