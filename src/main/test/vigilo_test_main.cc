// Test entry of the monitor's tests. Started with "--vigilo-child=..." it
// is one start of a program with the monitor instead (vigilo_test_child.h).

#include <stdlib.h>

#include "base/at_exit.h"
#include "gtest/gtest.h"
#include "main/test/vigilo_test_child.h"

int main(int argc, char** argv) {
  base::AtExitManager at_exit;
  const int child = vigilo_test::MaybeRunChild(argc, argv);
  if (child >= 0)
    return child;
  testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return RUN_ALL_TESTS();
}
