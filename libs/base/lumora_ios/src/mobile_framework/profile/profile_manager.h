// lumora::ProfileManager: the registry of account profiles, as the
// application and the shell's login helpers reach it. The one
// implementation is lumora::ProfileManagerImpl (profile_manager_impl.h),
// which the application object creates last in its start-up.
//
//   lumora::ProfileManager* profiles = lumora::Application::GetInstance()->GetProfileManager();
//   lumora::Profile* current = profiles->GetCurrentProfile();
//   profiles->ChangeCurrentProfileByVid(vid);   // unloads the old, loads the new
//
// Threading: client thread 0.

#ifndef PROFILE_PROFILE_MANAGER_H_
#define PROFILE_PROFILE_MANAGER_H_

#include <cstdint>
#include <list>
#include <vector>

#include "base/files/file_path.h"
#include "profile/profile.h"
#include "profile/grand_login/grand_login.pb.h"

class GrandProfile;
class GrandSession;

namespace lumora {

class ProfileManager {
 public:
  virtual ~ProfileManager() = default;

  // A profile over a new folder, added to the list.
  virtual ProfileHandle CreateProfile() = 0;
  virtual Profile* GetCurrentProfile() = 0;
  virtual const std::list<ProfileHandle>& GetProfiles() = 0;
  // Makes |next| (may be empty) current; returns the previous current one.
  virtual ProfileHandle ChangeCurrentProfile(ProfileHandle next) = 0;
  virtual ProfileHandle ChangeCurrentProfileByVid(uint64_t vid) = 0;
  virtual void UnloadCurrentProfile() = 0;
  virtual void ClearProfiles() = 0;
  virtual base::FilePath GetProfilesDir() = 0;
  virtual GrandProfile* GetGrandProfile() = 0;
  // The first listed profile of |vid|, or an empty handle.
  virtual ProfileHandle GetProfileByVid(uint64_t vid) = 0;
  virtual void PreloadProfiles(const std::vector<uint64_t>& vids) = 0;
  virtual void UnloadPreLoaded() = 0;
  // The grand account's session; the caller receives no reference.
  virtual GrandSession* GetGrandSession() = 0;
  virtual void Reserved() = 0;
  virtual void OnSessionInvalid(Profile* profile) = 0;
  // The grand account changed: every account profile is marked.
  virtual void OnGidChanged() = 0;
  // The grand account's corporations: one profile per account.
  virtual void SetCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) = 0;
  virtual void OnCreateCorp(uint64_t corp_id) = 0;
  virtual std::vector<CPlx_Jvk::CorpBriefInfo> GetCorpList() = 0;
};

}  // namespace lumora

#endif  // PROFILE_PROFILE_MANAGER_H_
