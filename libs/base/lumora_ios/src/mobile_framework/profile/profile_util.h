// ProfileUtil: where account profiles live. The Profiles folder is
// "Profiles" in the user's documents folder; each profile has a folder
// there named by 32 upper-case hex digits of random bytes. Stored paths
// relative to the Profiles folder are made absolute here.
//
//   base::FilePath dir;
//   if (ProfileUtil::NewProfilePath(&dir)) ...;       // made, private
//   ProfileUtil::MakeAbsoluteProfilePath(stored, &absolute);
//
// Profile folders hold the account's keys: they are made readable by
// their owner only.
//
// Stateless; any thread.

#ifndef PROFILE_PROFILE_UTIL_H_
#define PROFILE_PROFILE_UTIL_H_

#include "base/files/file_path.h"

namespace ProfileUtil {

// False (and an ERROR line) when the documents folder is unknown.
bool GetProfilesDir(base::FilePath* out);
// Makes a new profile folder; false when the Profiles folder is unknown.
// A folder that cannot be made ends the process.
bool NewProfilePath(base::FilePath* out);
// An absolute |path| as it is; a relative one below the Profiles folder.
// False (|out| untouched) when the Profiles folder is unknown.
bool MakeAbsoluteProfilePath(const base::FilePath& path, base::FilePath* out);

}  // namespace ProfileUtil

#endif  // PROFILE_PROFILE_UTIL_H_
