// Placeholder of the process-wide application-state manager, until the
// app-state monitor lands (see README.md). The start-up only makes sure it
// exists.

#ifndef COMMON_PLACEHOLDERS_APP_STATE_MANAGER_PLACEHOLDER_H_
#define COMMON_PLACEHOLDERS_APP_STATE_MANAGER_PLACEHOLDER_H_

namespace base {

class AppStateManager {
 public:
  // Made at the first call, never destroyed.
  static AppStateManager* GetInstance();

  // Whether the application is in the foreground: always, until the real
  // manager follows the application's state.
  bool IsForeground() const { return true; }

 private:
  AppStateManager() = default;
};

}  // namespace base

#endif  // COMMON_PLACEHOLDERS_APP_STATE_MANAGER_PLACEHOLDER_H_
