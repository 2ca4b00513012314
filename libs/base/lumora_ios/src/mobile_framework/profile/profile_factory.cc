#include "profile/profile_factory.h"

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "profile/profile_impl.h"
#include "profile/profile_util.h"

namespace ProfileFactory {

lumora::ProfileImpl* CreateProfile(lumora::ProfileContext* context) {
  base::FilePath profile_path;
  CHECK(ProfileUtil::NewProfilePath(&profile_path)) << "ProfileUtil::NewProfilePath(&profile_path)";
  return new lumora::ProfileImpl(profile_path, context, nullptr);
}

lumora::ProfileImpl* CreateTempProfile(lumora::ProfileContext* context) {
  base::FilePath profile_path;
  if (!base::CreateNewTempDirectory("temp_profile_", &profile_path) ||
      !base::DirectoryExists(profile_path)) {
    LOG(ERROR) << "Get tmpdir failed";
    ProfileUtil::NewProfilePath(&profile_path);
  }
  return new lumora::ProfileImpl(profile_path, context, nullptr);
}

}  // namespace ProfileFactory
