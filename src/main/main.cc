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

#if defined(LUMORA_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::unique_ptr<ZuvApplication> MakeApplication(int& argc, char** argv) {
#if defined(LUMORA_ASAN)
  // Qt's platform integration keeps its screen objects past the
  // application's end; they are not ours to free.
  __lsan::ScopedDisabler qt_platform_objects;
#endif
  return std::make_unique<ZuvApplication>(argc, argv);
}

}  // namespace

int main(int argc, char* argv[]) {
  InitQtDpiSettings();
  std::unique_ptr<ZuvApplication> app = MakeApplication(argc, argv);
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
