/*
 * Writes five numbered lines to the log at WARNING level: the bundle id with the sandbox flag,
 * then four folders looked up through base::PathService. A folder the lookup cannot give is logged
 * as an empty text, so the numbers 0 to 4 keep their meaning from run to run.
 */
#include "main/launch_info.h"

#include "base/base_paths.h"
#include "base/common_utils.h"
#include "base/files/file_path.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/stringprintf.h"
#include "main/version.h"

namespace zuv {

namespace {

// The folder of |key|, or an empty text when this user has none.
std::string FolderOf(int key) {
  base::FilePath path;
  if (!base::PathService::Get(key, &path))
    return std::string();
  return path.value();
}

}  // namespace

void printMacLaunchInfo() {
  LOG(WARNING) << base::StringPrintf("launchInfo[%d], bundleId: %s, sandbox: %d", 0,
                                     BundleIdentifier(), cu::isInSandBox() ? 1 : 0);
  // The text FolderOf returns is a temporary that lives until the end of this statement, so its
  // c_str() is still valid while StringPrintf formats it.
  LOG(WARNING) << base::StringPrintf("launchInfo[%d], appSupportPath: %s", 1,
                                     FolderOf(base::DIR_APP_DATA).c_str());
  LOG(WARNING) << base::StringPrintf("launchInfo[%d], appCachePath: %s", 2,
                                     FolderOf(base::DIR_CACHE).c_str());
  LOG(WARNING) << base::StringPrintf("launchInfo[%d], appDocumentPath: %s", 3,
                                     FolderOf(base::DIR_USER_DOCUMENTS).c_str());
  LOG(WARNING) << base::StringPrintf("launchInfo[%d], appLibraryPath: %s", 4,
                                     FolderOf(base::DIR_USER_LIBRARY).c_str());
}

}  // namespace zuv
