#include "base/logging.h"
#include "common/placeholders/app_state_manager_placeholder.h"
#include "common/placeholders/setting_manager_placeholder.h"

namespace base {

// static
AppStateManager* AppStateManager::GetInstance() {
  static AppStateManager* instance = new AppStateManager();
  return instance;
}

}  // namespace base

void SettingManager::SelectDockerID(const std::string& docker_id) {
  LOG(WARNING) << "SelectDockerID: " << docker_id;
  docker_id_ = docker_id;
}
