#include "profile/profile_util.h"

#include <sys/stat.h>

#include <string>

#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/rand_util.h"

namespace ProfileUtil {

namespace {

constexpr size_t kNameBytes = 16;

std::string RandomName() {
  static const char kDigits[] = "0123456789ABCDEF";
  const std::string bytes = base::RandBytesAsString(kNameBytes);
  std::string name;
  for (unsigned char byte : bytes) {
    name += kDigits[byte >> 4];
    name += kDigits[byte & 15];
  }
  return name;
}

}  // namespace

bool GetProfilesDir(base::FilePath* out) {
  base::FilePath documents;
  if (!base::PathService::Get(base::DIR_USER_DOCUMENTS, &documents)) {
    LOG(ERROR) << "compute profiels path failed";
    return false;
  }
  *out = documents.Append("Profiles");
  return true;
}

bool NewProfilePath(base::FilePath* out) {
  base::FilePath profiles;
  if (!GetProfilesDir(&profiles))
    return false;
  base::FilePath profile_path;
  do {
    profile_path = profiles.Append(RandomName());
  } while (base::PathExists(profile_path));
  CHECK(base::CreateDirectory(profile_path)) << "创建Profile at " << profile_path.value() << " 失败";
  // The folder will hold the account's keys.
  chmod(profile_path.value().c_str(), 0700);
  *out = profile_path;
  return true;
}

bool MakeAbsoluteProfilePath(const base::FilePath& path, base::FilePath* out) {
  base::FilePath profiles;
  if (!GetProfilesDir(&profiles))
    return false;
  *out = path.IsAbsolute() ? path : profiles.Append(path.value());
  return true;
}

}  // namespace ProfileUtil
