#include "setting/setting_manager.h"

#include "base/logging.h"

void SettingManager::SelectDockerID(const std::string& docker_id) {
  LOG(WARNING) << "SelectDockerID: " << docker_id;
  docker_id_ = docker_id;
}
