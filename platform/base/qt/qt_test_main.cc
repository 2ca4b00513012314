// Runs the Qt attachment's tests inside a QGuiApplication (offscreen
// platform under ctest), with the Qt pump installed for UI loops.

#include <QGuiApplication>

#include "base/qt/message_pump_qt.h"
#include "gtest/gtest.h"

#if defined(LUMORA_ASAN)
// Qt's offscreen platform keeps its screen objects until exit; those are
// Qt's, not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libqoffscreen.so\nleak:libQt5Gui.so\nleak:libQt5Core.so\n";
}
#endif

int main(int argc, char** argv) {
  // ctest sets the offscreen platform for runs but not when it lists the
  // tests; without a display the application could not start.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  base::qt::InstallMessagePumpForUI();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
