#include "base/path_service.h"

#include <map>
#include <mutex>
#include <vector>

#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/logging.h"

namespace base {

namespace {

struct Provider {
  PathService::ProviderFunc func;
  int key_start;
  int key_end;
};

struct PathData {
  PathData() {
    providers.push_back({&PathProvider, PATH_START, PATH_END});
    providers.push_back({&PathProviderPosix, PATH_USER_START, PATH_USER_END});
    providers.push_back({&PathProviderPosix, PATH_POSIX_START, PATH_POSIX_END});
  }

  std::mutex lock;
  // Asked from the back: later registrations come first.
  std::vector<Provider> providers;
  std::map<int, FilePath> overrides;
};

PathData& GetPathData() {
  // Never destroyed: paths may be asked for during process exit.
  static PathData* const data = new PathData();
  return *data;
}

}  // namespace

// static
bool PathService::Get(int key, FilePath* path) {
  DCHECK(path);
  if (key == DIR_CURRENT)
    return GetCurrentDirectory(path);

  PathData& data = GetPathData();
  std::vector<Provider> providers;
  {
    std::lock_guard<std::mutex> hold(data.lock);
    auto it = data.overrides.find(key);
    if (it != data.overrides.end()) {
      *path = it->second;
      return true;
    }
    providers = data.providers;
  }
  // Providers may ask for other keys, so they run without the lock.
  for (auto it = providers.rbegin(); it != providers.rend(); ++it) {
    if (key <= it->key_start || key >= it->key_end)
      continue;
    FilePath result;
    if (it->func(key, &result) && !result.empty()) {
      *path = result;
      return true;
    }
  }
  return false;
}

// static
bool PathService::Override(int key, const FilePath& path) {
  return OverrideAndCreateIfNeeded(key, path, /*is_absolute=*/false, /*create=*/true);
}

// static
bool PathService::OverrideAndCreateIfNeeded(int key, const FilePath& path, bool is_absolute,
                                            bool create) {
  // The current directory is the process's, not a setting.
  if (key == DIR_CURRENT || path.empty())
    return false;
  FilePath absolute = path;
  if (!is_absolute && !path.IsAbsolute()) {
    FilePath current;
    if (!GetCurrentDirectory(&current))
      return false;
    absolute = current.Append(path);
  }
  if (create && !DirectoryExists(absolute) && !CreateDirectory(absolute))
    return false;

  PathData& data = GetPathData();
  std::lock_guard<std::mutex> hold(data.lock);
  data.overrides[key] = absolute;
  return true;
}

// static
bool PathService::RemoveOverride(int key) {
  PathData& data = GetPathData();
  std::lock_guard<std::mutex> hold(data.lock);
  return data.overrides.erase(key) > 0;
}

// static
void PathService::RegisterProvider(ProviderFunc provider, int key_start, int key_end) {
  DCHECK(provider);
  DCHECK_LT(key_start, key_end);
  PathData& data = GetPathData();
  std::lock_guard<std::mutex> hold(data.lock);
  data.providers.push_back({provider, key_start, key_end});
}

}  // namespace base
