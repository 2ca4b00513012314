// AtExitManager runs registered callbacks when it is destroyed, newest
// first, like atexit() but at a moment the program chooses. main() (or the
// runtime) owns one on its stack; singletons and lazy instances register
// their destruction with it.
//
//   int main() {
//     base::AtExitManager exit_manager;
//     ...
//   }  // every registered callback runs here, last registered first
//
// There are two lists. Callbacks registered with |second_list| true belong
// to the shutdown phase that ProcessCallbacksNow(true) runs early, before
// the threads stop; everything else waits for ProcessCallbacksNow() or the
// manager's destruction, which runs the second list and then the first.
// Each list runs in LIFO order. A callback may register further callbacks;
// they run in the same pass.
//
// Managers nest: a ShadowingAtExitManager (for tests) hides the outer one
// until it is destroyed, so each test can start with fresh singletons.
// All static methods are thread-safe.

#ifndef BASE_AT_EXIT_H_
#define BASE_AT_EXIT_H_

#include <vector>

#include "base/callback.h"
#include "base/macros.h"
#include "base/synchronization/lock.h"

namespace base {

class AtExitManager {
 public:
  typedef void (*AtExitCallbackType)(void*);

  AtExitManager();
  // Runs both lists.
  ~AtExitManager();

  // Registers |func|(|param|). Without a manager nothing is registered
  // (a warning is logged): the object then lives until the process ends.
  static void RegisterCallback(AtExitCallbackType func,
                               void* param,
                               bool second_list = false);
  static void RegisterTask(Closure task, bool second_list = false);

  // Runs, newest first, the callbacks of one list and empties it.
  static void ProcessCallbacksNow(bool second_list = false);

  // True while a manager exists.
  static bool IsActive();

 protected:
  // With |shadow| true the manager may sit on top of another one.
  explicit AtExitManager(bool shadow);

 private:
  static void ProcessList(AtExitManager* manager, bool second_list);
  std::vector<Closure>& List(bool second_list) {
    return second_list ? second_stack_ : stack_;
  }

  Lock lock_;
  std::vector<Closure> stack_;
  std::vector<Closure> second_stack_;
  AtExitManager* next_manager_;

  DISALLOW_COPY_AND_ASSIGN(AtExitManager);
};

// Hides the current manager for its lifetime (tests only).
class ShadowingAtExitManager : public AtExitManager {
 public:
  ShadowingAtExitManager() : AtExitManager(true) {}
};

}  // namespace base

#endif  // BASE_AT_EXIT_H_
