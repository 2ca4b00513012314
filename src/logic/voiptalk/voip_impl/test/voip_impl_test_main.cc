// Test entry of the media-engine side: a QApplication on the offscreen
// platform (ctest sets it; a run by hand gets it too), with thread 0's UI
// loop running inside Qt's event loop as in the program, and Qt's own
// threads (the global pool, D-Bus) started in the known state.

#include <stdlib.h>

#include <QApplication>

#include "base/at_exit.h"
#include "base/files/scoped_temp_dir.h"
#include "base/qt/message_pump_qt.h"
#include "desktop/leak_check.h"
#include "desktop/qt_worker_threads.h"
#include "gtest/gtest.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  base::AtExitManager at_exit;
  // Qt's runtime folder in a temporary folder of the run's own, not its
  // default one left in the temporary folder. A child started by a test
  // keeps its parent's, since it may not live to remove one of its own.
  base::ScopedTempDir runtime_dir;
  if (!getenv("XDG_RUNTIME_DIR")) {
    if (!runtime_dir.CreateUniqueTempDir())
      return 1;
    setenv("XDG_RUNTIME_DIR", runtime_dir.GetPath().value().c_str(), 1);
  }
  QApplication app(argc, argv);
  desktop::ScopedQtWorkerThreads qt_worker_threads;
  base::qt::InstallMessagePumpForUI();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  desktop::CheckLeaksBeforeTheDisplayCloses();
  return result;
}
