// Entry point of the meeting program. The main client starts it with its
// IPC port name and, optionally, a launch command on the command line:
//
//   lumora-meeting MAC_SERVER_PORT=<name> [MAC_LAUNCH_MEETING_INFO=<Base64>]
//                  [warmup_child_app]

#include <QDir>

#include <memory>

#include "desktop/leak_check.h"
#include "desktop/qt_worker_threads.h"
#include "main/zuv_application.h"

int main(int argc, char* argv[]) {
  InitQtDpiSettings();
  std::unique_ptr<ZuvApplication> app = std::make_unique<ZuvApplication>(argc, argv);
  // Only in TSan builds; gone before the application.
  desktop::ScopedQtWorkerThreads qt_worker_threads;
  QDir::setCurrent(QCoreApplication::applicationDirPath());
  app->RunStitches();
  const int result = app->exec();
  // Whatever ended the loop, the IO thread may still be finishing a CGI:
  // it stops before the application object and the exit handlers go.
  StopClientThreadsAtExit();
  desktop::CheckLeaksBeforeTheDisplayCloses();
  return result;
}
