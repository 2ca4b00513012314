// The setting manager: the settings file and the selected server
// environment. Until profiles and settings land, the build links a
// placeholder implementation (common/placeholders, see its README.md) that
// keeps the selected server environment in memory only.

#ifndef SETTING_SETTING_MANAGER_H_
#define SETTING_SETTING_MANAGER_H_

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

#endif  // SETTING_SETTING_MANAGER_H_
