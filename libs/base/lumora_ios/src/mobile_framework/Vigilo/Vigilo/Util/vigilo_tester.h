// VigiloTester crashes, stalls or loads the process on request, so that the
// crash and stall monitor can be exercised on a real build. Each operation
// is a plain call on a freshly made tester:
//
//   VigiloTester(main_runner).cppexceptionCrash();   // never returns
//
// Crash triggers (each ends the process through the crash kit):
//   notFoundSelectorCrash    calls an operation the tester does not have
//                            (an empty function object)
//   wrongFormatCrash         formats the number 1 as a text pointer
//   deadSignalCrash          raises SIGBUS
//   nsexceptionCrash         throws VigiloPlatformException "testcrash"
//   cppexceptionCrash        throws MyException
//   cppToNsExceptionCrash    catches cppexceptionCrash's exception, then
//                            nsexceptionCrash
//   childNsexceptionCrash    throws ForceCrashException "child nsexception"
//   overflowCrash            recurses with a 4,424-byte stack buffer until
//                            the stack overflows
// Stall and load triggers:
//   generateMainThreadLagLog              busy-waits over 5 s on the main thread
//   generateMainThreadBlockToBeKilledLog  blocks the main thread for good
//                                         while background threads spin
//   testSpecialSceneOfLag                 two timers every 2 s that sleep 1 s
//   costCPUALot                           toggles two spinning background tasks
//
// The crash functions are never inlined, so that a report's top frames name
// them.
//
// Threading: the stall triggers post to |main_runner|; the rest run on the
// caller's thread.

#ifndef VIGILO_VIGILO_UTIL_VIGILO_TESTER_H_
#define VIGILO_VIGILO_UTIL_VIGILO_TESTER_H_

#include <exception>
#include <stdexcept>
#include <string>

#include "base/memory/ref_counted.h"
#include "base/single_thread_task_runner.h"

namespace base {
class SingleThreadTaskRunner;
}  // namespace base

class MyException final : public std::exception {
 public:
  const char* what() const noexcept override { return "Something bad happened..."; }
};

// This system's platform exception: a name and a reason.
class VigiloPlatformException : public std::runtime_error {
 public:
  VigiloPlatformException(const std::string& name, const std::string& reason)
      : std::runtime_error(name + ": " + reason), name_(name) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

class ForceCrashException final : public VigiloPlatformException {
 public:
  using VigiloPlatformException::VigiloPlatformException;
};

class VigiloTester final {
 public:
  explicit VigiloTester(scoped_refptr<base::SingleThreadTaskRunner> main_runner = nullptr);
  ~VigiloTester();

  [[noreturn]] void notFoundSelectorCrash();
  void wrongFormatCrash();
  void deadSignalCrash();
  [[noreturn]] void nsexceptionCrash();
  [[noreturn]] void cppexceptionCrash();
  [[noreturn]] void cppToNsExceptionCrash();
  [[noreturn]] void childNsexceptionCrash();
  void overflowCrash();

  void generateMainThreadLagLog();
  void generateMainThreadBlockToBeKilledLog();
  void testSpecialSceneOfLag();
  // Returns whether the load is on after the call.
  bool costCPUALot();
  // How many load tasks run now.
  static int RunningLoadTasksForTesting();

 private:
  scoped_refptr<base::SingleThreadTaskRunner> main_runner_;
};

#endif  // VIGILO_VIGILO_UTIL_VIGILO_TESTER_H_
