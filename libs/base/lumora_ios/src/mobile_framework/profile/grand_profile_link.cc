#include "profile/grand_profile_link.h"

#include "base/logging.h"

namespace lumora {
namespace internal {

GrandProfile* CreateGrandProfile(const base::FilePath& /*profiles_dir*/,
                                 ProfileManagerImpl* /*manager*/) {
  LOG(WARNING) << "ProfileManager no grand profile in this build";
  return nullptr;
}

void DeleteGrandProfile(GrandProfile* /*grand*/) {}

GrandSession* GetGrandSessionOf(GrandProfile* /*grand*/) {
  return nullptr;
}

}  // namespace internal
}  // namespace lumora
