// Test entry of the shell's tests: every run gets a socket folder of its own
// (XDG_RUNTIME_DIR in a fresh temporary folder), which the programs and
// stand-in main clients it starts inherit.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/at_exit.h"
#include "base/files/scoped_temp_dir.h"
#include "desktop/qt_worker_threads.h"
#include "gtest/gtest.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  base::AtExitManager at_exit;

  base::ScopedTempDir runtime_dir;
  if (!runtime_dir.CreateUniqueTempDir()) {
    // Said, not silent: a full disk ends every test of the binary here.
    fprintf(stderr, "no temporary folder for the run: %s\n", strerror(errno));
    return 1;
  }
  setenv("XDG_RUNTIME_DIR", runtime_dir.GetPath().value().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The tests make their application objects one at a time; the D-Bus
  // thread outlives them all.
  desktop::ScopedQtWorkerThreads qt_worker_threads(
      desktop::ScopedQtWorkerThreads::GlobalPool::kLeftAlone);

  return RUN_ALL_TESTS();
}
