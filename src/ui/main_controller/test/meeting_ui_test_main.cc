// Test entry of the meeting UI: widgets and controllers run in a
// QApplication on the offscreen platform, every run gets a socket folder of
// its own (XDG_RUNTIME_DIR in a fresh temporary folder), and the
// process-wide IPC loop gets test threads in place of the program's.

#include <stdlib.h>

#include <QApplication>

#include "base/at_exit.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/ipc/test/ipc_test_support.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  base::AtExitManager at_exit;
  base::ScopedTempDir runtime_dir;
  if (!runtime_dir.CreateUniqueTempDir())
    return 1;
  setenv("XDG_RUNTIME_DIR", runtime_dir.GetPath().value().c_str(), 1);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);

  // Lives until exit: the process-wide loop's worker keeps using it.
  ipc::SetIPCDelegate(ipc::test::ProcessTestDelegate());

  return RUN_ALL_TESTS();
}
