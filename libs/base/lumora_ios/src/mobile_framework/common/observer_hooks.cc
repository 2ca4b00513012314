#include "common/observer_hooks.h"

namespace lumora {

namespace {

std::atomic<bool> g_hooks_enabled{false};

}  // namespace

void SetObserverHooksEnabled(bool enabled) {
  g_hooks_enabled.store(enabled, std::memory_order_release);
}

bool ObserverHooksEnabled() {
  return g_hooks_enabled.load(std::memory_order_acquire);
}

LogMessageObserverHook& LogMessageHook() {
  static LogMessageObserverHook* hook =
      new LogMessageObserverHook(&LogMessageObserver::OnLogMessage);
  return *hook;
}

}  // namespace lumora
