// Placeholder of the profile registry, until profiles and settings land
// (see README.md): it holds no profile.

#ifndef COMMON_PLACEHOLDERS_PROFILE_MANAGER_PLACEHOLDER_H_
#define COMMON_PLACEHOLDERS_PROFILE_MANAGER_PLACEHOLDER_H_

namespace lumora {

class ProfileManager {
 public:
  virtual ~ProfileManager() = default;
};

class ProfileManagerImpl final : public ProfileManager {
 public:
  ProfileManagerImpl() = default;
  ~ProfileManagerImpl() override = default;

  // The unload and clear steps of the application's Uninit().
  void Unload(bool /*notify*/) {}
  void Clear() {}
};

}  // namespace lumora

#endif  // COMMON_PLACEHOLDERS_PROFILE_MANAGER_PLACEHOLDER_H_
