// The profile manager: the account profiles of the process. Until profiles
// and settings land, the build links a placeholder implementation
// (common/placeholders, see its README.md) that holds no profile.

#ifndef PROFILE_PROFILE_MANAGER_H_
#define PROFILE_PROFILE_MANAGER_H_

namespace lumora {

class ProfileManager {
 public:
  virtual ~ProfileManager() = default;
};

class ProfileManagerImpl final : public ProfileManager {
 public:
  ProfileManagerImpl();
  ~ProfileManagerImpl() override;

  // The unload and clear steps of the application's Uninit().
  void Unload(bool notify);
  void Clear();
};

}  // namespace lumora

#endif  // PROFILE_PROFILE_MANAGER_H_
