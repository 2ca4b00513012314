// Placeholder of the setting manager, until profiles and settings land
// (see README.md). It keeps the selected server environment in memory
// only.

#ifndef COMMON_PLACEHOLDERS_SETTING_MANAGER_PLACEHOLDER_H_
#define COMMON_PLACEHOLDERS_SETTING_MANAGER_PLACEHOLDER_H_

#include <string>

class SettingManager {
 public:
  SettingManager() = default;
  virtual ~SettingManager() = default;

  // Logs "SelectDockerID: " with |docker_id| and keeps it.
  void SelectDockerID(const std::string& docker_id);
  const std::string& docker_id() const { return docker_id_; }

 private:
  std::string docker_id_;
};

#endif  // COMMON_PLACEHOLDERS_SETTING_MANAGER_PLACEHOLDER_H_
