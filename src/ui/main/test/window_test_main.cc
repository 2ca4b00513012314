// Test entry of the meeting window: widgets run in a QApplication on the
// offscreen platform with the program's style sheet, every run gets a
// socket folder of its own (XDG_RUNTIME_DIR in a fresh temporary folder),
// and the IPC loop keeps the program's own delegate, so replies of the
// stand-in main client arrive on client thread 0 as in the program.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <QApplication>

#include "base/at_exit.h"
#include "base/files/scoped_temp_dir.h"
#include "desktop/qt_worker_threads.h"
#include "gtest/gtest.h"
#include "ui/base/application_style.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  base::AtExitManager at_exit;
  base::ScopedTempDir runtime_dir;
  if (!runtime_dir.CreateUniqueTempDir()) {
    // Said, not silent: a full disk ends every test of the binary here.
    fprintf(stderr, "no temporary folder for the run: %s\n", strerror(errno));
    return 1;
  }
  setenv("XDG_RUNTIME_DIR", runtime_dir.GetPath().value().c_str(), 1);
  QApplication app(argc, argv);
  // The program's look: every picture a test keeps is what a user sees.
  if (!zuv::ApplyApplicationStyle(&app)) {
    fprintf(stderr, "no application sheet in the resources\n");
    return 1;
  }
  desktop::ScopedQtWorkerThreads qt_worker_threads;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
