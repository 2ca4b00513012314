// The monitor tests' child program: the test binary started again with
// "--vigilo-child=..." runs one start of a program with the monitor, so
// each start is a fresh process, as the monitor expects.
//
//   vigilo_unittests --vigilo-child=crash --root=DIR --trigger=segv
//       starts the monitor with its caches under DIR and crashes by TRIGGER
//   vigilo_unittests --vigilo-child=next-start --root=DIR --out=FILE
//       starts the monitor again and writes to FILE (JSON) the last run's
//       reboot type and the pending crash report:
//       {"reboot_type": 4, "report_id": "...", "crash_data": "<report JSON>"}
//
// Triggers: segv (a write through a null pointer), bus (a read past the
// end of a mapped file), abort, exception (an uncaught C++ exception),
// overflow (stack overflow), threadOverflow (stack overflow on a thread
// started after the monitor), and the test triggers' names
// (notFoundSelectorCrash, wrongFormatCrash, deadSignalCrash,
// nsexceptionCrash, cppexceptionCrash, cppToNsExceptionCrash,
// childNsexceptionCrash, overflowCrash).

#ifndef MAIN_TEST_VIGILO_TEST_CHILD_H_
#define MAIN_TEST_VIGILO_TEST_CHILD_H_

#include <string>

namespace vigilo_test {

// Runs the child when argv asks for it and returns its exit status;
// -1 when argv is a normal test run.
int MaybeRunChild(int argc, char** argv);

// The function the report's first frame of this program must name for
// |trigger|.
std::string CrashingFunctionOf(const std::string& trigger);

}  // namespace vigilo_test

#endif  // MAIN_TEST_VIGILO_TEST_CHILD_H_
