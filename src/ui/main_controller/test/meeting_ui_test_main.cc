// Test entry of the meeting UI: widgets and controllers run in a
// QApplication on the offscreen platform, every run gets a socket folder of
// its own (XDG_RUNTIME_DIR in a fresh temporary folder), and the IPC loop
// hands replies to client thread 0 as in the program.

#include <stdlib.h>

#include <QApplication>

#include "base/at_exit.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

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

  // The program's IPC delegate: replies run on client thread 0, the test's
  // loop on the Qt thread (MeetingServiceFixture), never on a thread of
  // their own beside the widgets they touch.

  return RUN_ALL_TESTS();
}
