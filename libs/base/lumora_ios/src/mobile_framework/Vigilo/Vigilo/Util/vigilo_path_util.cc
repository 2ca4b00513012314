#include "Vigilo/Vigilo/Util/vigilo_path_util.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "base/base_paths_posix.h"
#include "base/files/file_path.h"
#include "base/path_service.h"

namespace {

std::mutex& PathLock() {
  static std::mutex* const lock = new std::mutex();
  return *lock;
}

std::string& TestRoot() {
  static std::string* const root = new std::string();
  return *root;
}

std::string ComputeRoot() {
  if (!TestRoot().empty())
    return TestRoot();
  base::FilePath caches;
  if (!base::PathService::Get(base::DIR_CACHE, &caches))
    return std::string();
  return caches.Append("Vigilo").value();
}

// The four paths, computed at their first use.
struct CachedPaths {
  std::string root, crash_block, app_reboot, memory_stat;
  bool root_done = false, crash_block_done = false, app_reboot_done = false,
       memory_stat_done = false;
};

CachedPaths& Cached() {
  static CachedPaths* const paths = new CachedPaths();
  return *paths;
}

std::string MadeOnce(std::string* cache, bool* done, const char* child) {
  std::lock_guard<std::mutex> hold(PathLock());
  if (!*done) {
    *done = true;
    const std::string root = ComputeRoot();
    if (!root.empty()) {
      *cache = child ? root + "/" + child : root;
      VigiloPathUtil::ensurePrivateDirectory(*cache);
    }
  }
  return *cache;
}

struct CleanWalk {
  static double timeout;
  static std::vector<std::string>* aged;
};
double CleanWalk::timeout = 0;
std::vector<std::string>* CleanWalk::aged = nullptr;

// nftw keeps no state of its own per call; the walk's inputs are static,
// so walks are one at a time.
std::mutex& WalkLock() {
  static std::mutex* const lock = new std::mutex();
  return *lock;
}

// Tests: runs before each file's status is taken, under the walk lock.
std::function<void(const std::string&)>& BeforeStatusForTesting() {
  static auto* const hook = new std::function<void(const std::string&)>();
  return *hook;
}

std::atomic<int64_t> g_clean_clock_for_testing{0};

// Whole seconds since 1970, 0 when the clock cannot be read. The fine
// clock: the kernel may stamp a file from it, and time() reads the coarse
// one, up to a tick behind, so a file written a moment ago could lie in
// time()'s future and count as aged since 1970.
int64_t CleanClock() {
  const int64_t fixed = g_clean_clock_for_testing.load();
  if (fixed != 0)
    return fixed;
  struct timespec fine;
  return clock_gettime(CLOCK_REALTIME, &fine) == 0 ? static_cast<int64_t>(fine.tv_sec) : 0;
}

int CollectAged(const char* path, const struct stat* /*unused*/, int kind, FTW* /*unused*/) {
  if (kind != FTW_F)
    return 0;
  if (BeforeStatusForTesting())
    BeforeStatusForTesting()(path);
  struct statx info;
  if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW,
            STATX_TYPE | STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME, &info) != 0 ||
      !S_ISREG(info.stx_mode)) {
    return 0;
  }
  // The clock is read after the status: a file written while the walk
  // runs (a stall dump, a report) is stamped later than a clock read
  // before, and with every time in that clock's future it would count as
  // aged since 1970.
  const int64_t now = CleanClock();
  const int64_t birth = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : -1;
  const int64_t latest = VigiloPathUtil::latestTimeWithCurTime(
      now, info.stx_atime.tv_sec, info.stx_mtime.tv_sec, info.stx_ctime.tv_sec, birth);
  if (static_cast<double>(now - latest) >= CleanWalk::timeout)
    CleanWalk::aged->push_back(path);
  return 0;
}

}  // namespace

void VigiloPathUtil::SetCacheRootForTesting(const std::string& root) {
  std::lock_guard<std::mutex> hold(PathLock());
  TestRoot() = root;
  Cached() = CachedPaths();
}

std::string VigiloPathUtil::vigiloCacheRootPath() {
  return MadeOnce(&Cached().root, &Cached().root_done, nullptr);
}

std::string VigiloPathUtil::crashBlockPluginCachePath() {
  return MadeOnce(&Cached().crash_block, &Cached().crash_block_done, "CrashBlock");
}

std::string VigiloPathUtil::appRebootAnalyzerCachePath() {
  return MadeOnce(&Cached().app_reboot, &Cached().app_reboot_done, "AppReboot");
}

std::string VigiloPathUtil::memoryStatPluginCachePath() {
  return MadeOnce(&Cached().memory_stat, &Cached().memory_stat_done, "MemoryStat");
}

bool VigiloPathUtil::ensurePrivateDirectory(const std::string& path) {
  if (path.empty())
    return false;
  size_t start = 1;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string partial = path.substr(0, slash);
    if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
    if (slash == std::string::npos)
      break;
    start = slash + 1;
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return false;
  return (info.st_mode & 0777) == 0700 || chmod(path.c_str(), 0700) == 0;
}

int64_t VigiloPathUtil::latestTimeWithCurTime(int64_t cur,
                                              int64_t access,
                                              int64_t modify,
                                              int64_t change,
                                              int64_t birth) {
  int64_t latest = 0;
  for (int64_t time : {access, modify, change, birth}) {
    if (time >= 0 && time <= cur && time >= latest)
      latest = time;
  }
  return latest;
}

void VigiloPathUtil::SetCleanClockForTesting(int64_t now_seconds) {
  g_clean_clock_for_testing.store(now_seconds);
}

void VigiloPathUtil::SetBeforeCleanStatusForTesting(std::function<void(const std::string& path)> hook) {
  std::lock_guard<std::mutex> hold(WalkLock());
  BeforeStatusForTesting() = std::move(hook);
}

void VigiloPathUtil::autoCleanDiretory(const std::string& directory, double timeout_seconds) {
  std::vector<std::string> aged;
  {
    std::lock_guard<std::mutex> hold(WalkLock());
    CleanWalk::timeout = timeout_seconds;
    CleanWalk::aged = &aged;
    nftw(directory.c_str(), &CollectAged, 16, FTW_PHYS);
    CleanWalk::aged = nullptr;
  }
  for (const std::string& path : aged) {
    if (unlink(path.c_str()) != 0) {
      VIGILO_LOG(kVigiloLogError) << "remove file: " << path << " error: " << strerror(errno);
    } else {
      VIGILO_LOG(kVigiloLogInfo) << "remove file: " << path;
    }
  }
}
