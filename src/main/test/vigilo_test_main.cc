// Test entry of the monitor's tests. Started with "--vigilo-child=..." it
// is one start of a program with the monitor instead (vigilo_test_child.h).

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Vigilo/Vigilo/Util/vigilo_app_reboot_analyzer.h"
#include "base/at_exit.h"
#include "base/files/scoped_temp_dir.h"
#include "base/single_thread_task_runner.h"
#include "gtest/gtest.h"
#include "main/test/vigilo_test_child.h"

int main(int argc, char** argv) {
  base::AtExitManager at_exit;
  const int child = vigilo_test::MaybeRunChild(argc, argv);
  if (child >= 0)
    return child;
  testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt's runtime folder in a temporary folder of the run's own, not its
  // default one left in the temporary folder. A child started by a test
  // (a death test, a stall) keeps its parent's, since it may not live to
  // remove one of its own.
  base::ScopedTempDir runtime_dir;
  if (!getenv("XDG_RUNTIME_DIR")) {
    if (!runtime_dir.CreateUniqueTempDir()) {
      // Said, not silent: a full disk ends every test of the binary here.
      fprintf(stderr, "no temporary folder for the run: %s\n", strerror(errno));
      return 1;
    }
    setenv("XDG_RUNTIME_DIR", runtime_dir.GetPath().value().c_str(), 1);
  }
  const int result = RUN_ALL_TESTS();
  // The tests' cache folders are gone: the exit handler of the last-run
  // analyzer records nothing.
  VigiloAppRebootAnalyzer::ResetForTesting(nullptr, /*traced=*/true);
  return result;
}
