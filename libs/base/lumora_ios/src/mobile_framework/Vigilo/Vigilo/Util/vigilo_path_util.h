// The monitor's cache folders and their age-based cleaning.
//
//   <caches>/Vigilo              vigiloCacheRootPath
//   <caches>/Vigilo/CrashBlock   crashBlockPluginCachePath
//   <caches>/Vigilo/AppReboot    appRebootAnalyzerCachePath
//   <caches>/Vigilo/MemoryStat   memoryStatPluginCachePath
//
// <caches> is the user's cache folder (base::DIR_CACHE: $XDG_CACHE_HOME or
// ~/.cache). Each path is computed once per process and its folder made
// then, with missing parents, mode 0700 (crash reports and dumps carry
// memory contents). A folder that cannot be made is not reported; later
// file operations in it fail on their own.
//
//   VigiloPathUtil::autoCleanDiretory(dir, 864000);   // 10 days
//
// removes every regular file below |dir| (sub-folders included) whose
// latest of access, modification, status-change and birth time lies at
// least the time-out back; folders and symbolic links stay. The clock is
// read after each file's status, so a file written during the walk is
// fresh; times after it are left out, and a file with none left counts as
// aged since 1970.
//
// Threading: any thread.

#ifndef VIGILO_VIGILO_UTIL_VIGILO_PATH_UTIL_H_
#define VIGILO_VIGILO_UTIL_VIGILO_PATH_UTIL_H_

#include <cstdint>
#include <functional>
#include <string>

class VigiloPathUtil final {
 public:
  VigiloPathUtil() = delete;

  static std::string vigiloCacheRootPath();
  static std::string crashBlockPluginCachePath();
  static std::string appRebootAnalyzerCachePath();
  static std::string memoryStatPluginCachePath();

  static void autoCleanDiretory(const std::string& directory, double timeout_seconds);
  // The latest of the four times that is not later than |cur|; 0 when none.
  static int64_t latestTimeWithCurTime(int64_t cur,
                                       int64_t access,
                                       int64_t modify,
                                       int64_t change,
                                       int64_t birth);
  // Makes |path| and its missing parents; made folders get mode 0700, and
  // so does |path| itself.
  static bool ensurePrivateDirectory(const std::string& path);

  // Tests: the cache root in place of <caches>/Vigilo, before the first
  // path is asked for.
  static void SetCacheRootForTesting(const std::string& root);
  // Tests: the clean-up's current time in seconds since 1970 (0: the
  // system clock), so that times a test cannot set (status change, birth)
  // lie in its future.
  static void SetCleanClockForTesting(int64_t now_seconds);
  // Tests: runs in the clean-up's walk just before each file's status is
  // read (with the file's path); an empty one removes it.
  static void SetBeforeCleanStatusForTesting(std::function<void(const std::string& path)> hook);
};

#endif  // VIGILO_VIGILO_UTIL_VIGILO_PATH_UTIL_H_
