// How the profile manager makes, reaches and deletes the grand profile of
// the multi-corporation account. Kept apart so that the manager builds
// before the grand profile's own area is linked: until then no grand
// profile is made and every profile sees no grand session.
//
// Threading: client thread 0, like the manager.

#ifndef PROFILE_GRAND_PROFILE_LINK_H_
#define PROFILE_GRAND_PROFILE_LINK_H_

#include "base/files/file_path.h"

class GrandProfile;
class GrandSession;

namespace lumora {

class ProfileManagerImpl;

namespace internal {

// The grand profile over the Profiles folder with |manager| as its
// delegate, or null.
GrandProfile* CreateGrandProfile(const base::FilePath& profiles_dir, ProfileManagerImpl* manager);
void DeleteGrandProfile(GrandProfile* grand);
// Null for a null grand profile.
GrandSession* GetGrandSessionOf(GrandProfile* grand);

}  // namespace internal
}  // namespace lumora

#endif  // PROFILE_GRAND_PROFILE_LINK_H_
