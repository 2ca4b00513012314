#include "base/logging.h"
#include "common/placeholders/setting_manager_placeholder.h"

void SettingManager::SelectDockerID(const std::string& docker_id) {
  LOG(WARNING) << "SelectDockerID: " << docker_id;
  docker_id_ = docker_id;
}
