// lumora::ProfileManagerImpl: the one registry of account profiles. It owns
// the Profiles folder (Documents/Profiles) with its "setting.json", every
// profile found or made in this run, the current one, and the grand
// profile of the multi-corporation account.
//
//   ProfileManagerImpl manager;   // scans Profiles, loads the current profile
//   manager.SetCorpList(corps);   // one profile per corporation account
//   manager.ChangeCurrentProfileByVid(vid);
//
// "setting.json" of the Profiles folder keeps "CurrentProfile" (the base
// name of the current profile's folder) and "Vid0Corps" (Base64 of the
// CorpInfoList of the corporations without an account, vid 0).
//
// At start-up two folders of one account are resolved: the current one
// wins; else one that is not marked for deletion; else, when both are
// alike, the one whose keys are usable, else the one whose "io_data.json"
// was written last. The loser's folder is deleted. With no usable current
// profile a temporary one (outside Profiles, not listed) becomes current.
//
// Threading: client thread 0 (the creator's); no lock.

#ifndef PROFILE_PROFILE_MANAGER_IMPL_H_
#define PROFILE_PROFILE_MANAGER_IMPL_H_

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "base/files/file_path.h"
#include "network/typed_key_value_storage.h"
#include "profile/grand_login/grand_profile.h"
#include "profile/profile.h"
#include "profile/profile_manager.h"

namespace lumora {

class ProfileImpl;

class ProfileManagerImpl final : public ProfileManager,
                                 public GrandProfile::Delegate,
                                 public ProfileContext,
                                 public ProfileObserver {
 public:
  static const TypedStorageKey<std::string> kCurrentProfileKey;
  static const TypedStorageKey<std::string> kVid0CorpsKey;

  ProfileManagerImpl();
  ProfileManagerImpl(const ProfileManagerImpl&) = delete;
  ProfileManagerImpl& operator=(const ProfileManagerImpl&) = delete;
  ~ProfileManagerImpl() override;

  // ProfileManager:
  ProfileHandle CreateProfile() override;
  Profile* GetCurrentProfile() override;
  const std::list<ProfileHandle>& GetProfiles() override;
  ProfileHandle ChangeCurrentProfile(ProfileHandle next) override;
  ProfileHandle ChangeCurrentProfileByVid(uint64_t vid) override;
  void UnloadCurrentProfile() override;
  void ClearProfiles() override;
  base::FilePath GetProfilesDir() override;
  GrandProfile* GetGrandProfile() override;
  ProfileHandle GetProfileByVid(uint64_t vid) override;
  void PreloadProfiles(const std::vector<uint64_t>& vids) override;
  void UnloadPreLoaded() override;
  GrandSession* GetGrandSession() override;
  void Reserved() override;
  void OnSessionInvalid(Profile* profile) override;
  void OnGidChanged() override;
  void SetCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) override;
  void OnCreateCorp(uint64_t corp_id) override;
  std::vector<CPlx_Jvk::CorpBriefInfo> GetCorpList() override;

  // GrandProfile::Delegate: OnGidChanged, SetCorpList, OnCreateCorp and
  // GetCorpList above.

  // ProfileObserver:
  void OnVidChanged(Profile* profile) override;

  // The value "CurrentProfile" holds (tests).
  std::string current_profile_name() const;

 private:
  void ScanProfiles();
  void FindCurrentProfile();
  void AddProfile(const ProfileHandle& profile);
  void RemoveProfile(const ProfileHandle& profile);
  ProfileHandle CreateTempProfile();
  // Of two folders of one account where neither rule decides: whether
  // |candidate| is the one to keep instead of |existing|.
  static bool PreferOver(ProfileImpl* candidate, ProfileImpl* existing);

  std::list<ProfileHandle> profiles_;
  ProfileHandle current_;
  std::unique_ptr<TypedKeyValueStorage> settings_;
  base::FilePath profiles_dir_;
  std::unique_ptr<GrandProfile> grand_profile_;
};

}  // namespace lumora

#endif  // PROFILE_PROFILE_MANAGER_IMPL_H_
