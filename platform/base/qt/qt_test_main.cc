// Runs the Qt attachment's tests inside a QApplication (offscreen
// platform under ctest), with the Qt pump installed for UI loops: the
// tests nest dialogs and menus in it.

#include <stdlib.h>

#include <QApplication>

#include "base/files/scoped_temp_dir.h"
#include "base/qt/message_pump_qt.h"
#include "gtest/gtest.h"

int main(int argc, char** argv) {
  // ctest sets the offscreen platform for runs but not when it lists the
  // tests; without a display the application could not start.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
  base::qt::InstallMessagePumpForUI();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
