// The main() of the runtime's tests: a QCoreApplication exists for the
// whole run, so that thread 0's UI loop can run inside Qt's event loop as
// it does in the program.

#include <QCoreApplication>

#include "base/qt/message_pump_qt.h"
#include "gtest/gtest.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  // Every UI loop of the tests runs over Qt, like the program's.
  base::qt::InstallMessagePumpForUI();
  return RUN_ALL_TESTS();
}
