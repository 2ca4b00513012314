#include "base/at_exit.h"

#include <atomic>

#include "base/bind.h"
#include "base/logging.h"

namespace base {

namespace {

// The innermost manager. Written only while constructing or destroying a
// manager, which the owner does on one thread.
std::atomic<AtExitManager*> g_top_manager{nullptr};

void RunCallback(AtExitManager::AtExitCallbackType func, void* param) {
  func(param);
}

}  // namespace

AtExitManager::AtExitManager() : AtExitManager(false) {}

AtExitManager::AtExitManager(bool shadow)
    : next_manager_(g_top_manager.load()) {
  CHECK(shadow || !next_manager_) << "an AtExitManager exists already; tests "
                                     "use ShadowingAtExitManager";
  g_top_manager.store(this);
}

AtExitManager::~AtExitManager() {
  CHECK(g_top_manager.load() == this)
      << "AtExitManagers must be destroyed in reverse order of creation";
  ProcessList(this, true);
  ProcessList(this, false);
  g_top_manager.store(next_manager_);
}

// static
void AtExitManager::RegisterCallback(AtExitCallbackType func,
                                     void* param,
                                     bool second_list) {
  CHECK(func);
  RegisterTask(Bind(&RunCallback, func, param), second_list);
}

// static
void AtExitManager::RegisterTask(Closure task, bool second_list) {
  AtExitManager* manager = g_top_manager.load();
  if (!manager) {
    // Without a manager there is no exit to run at: what registered here
    // simply lives until the process ends.
    LOG(WARNING) << "at-exit registration without an AtExitManager; "
                    "the object is never destroyed";
    return;
  }
  AutoLock hold(manager->lock_);
  manager->List(second_list).push_back(std::move(task));
}

// static
void AtExitManager::ProcessCallbacksNow(bool second_list) {
  AtExitManager* manager = g_top_manager.load();
  CHECK(manager) << "ProcessCallbacksNow without an AtExitManager";
  ProcessList(manager, second_list);
}

// static
bool AtExitManager::IsActive() {
  return g_top_manager.load() != nullptr;
}

// static
void AtExitManager::ProcessList(AtExitManager* manager, bool second_list) {
  // One at a time, outside the lock: a callback may register another,
  // which is then the newest and runs next.
  for (;;) {
    Closure task;
    {
      AutoLock hold(manager->lock_);
      std::vector<Closure>& list = manager->List(second_list);
      if (list.empty())
        return;
      task = std::move(list.back());
      list.pop_back();
    }
    task.Run();
  }
}

}  // namespace base
