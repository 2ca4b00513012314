// Runs the Qt attachment's tests inside a QGuiApplication (offscreen
// platform under ctest), with the Qt pump installed for UI loops.

#include <QGuiApplication>

#include "base/qt/message_pump_qt.h"
#include "gtest/gtest.h"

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
