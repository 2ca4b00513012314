/*
 * Keeps an owned directory as one path, where an empty path means nothing is owned: creating or
 * adopting fills it, deleting or giving it up empties it.
 */
#include "base/files/scoped_temp_dir.h"

#include "base/files/file_util.h"
#include "base/logging.h"

namespace base {

ScopedTempDir::ScopedTempDir() = default;

ScopedTempDir::~ScopedTempDir() {
  if (IsValid() && !Delete())
    LOG(WARNING) << "could not delete temporary directory " << path_;
}

bool ScopedTempDir::CreateUniqueTempDir() {
  if (IsValid())
    return false;
  return CreateNewTempDirectory(kPrefix, &path_);
}

bool ScopedTempDir::CreateUniqueTempDirUnderPath(const FilePath& base_path) {
  if (IsValid())
    return false;
  return CreateTemporaryDirInDir(base_path, kPrefix, &path_);
}

bool ScopedTempDir::Set(const FilePath& path) {
  if (IsValid() || path.empty() || !CreateDirectory(path))
    return false;
  path_ = path;
  return true;
}

bool ScopedTempDir::Delete() {
  if (!IsValid())
    return false;
  if (!DeleteFile(path_, /*recursive=*/true))
    return false;
  // Cleared only once the deletion succeeded, so a failed Delete() can be tried again, by the
  // destructor at the latest.
  path_.clear();
  return true;
}

FilePath ScopedTempDir::Take() {
  // Copied first; clearing the path is what keeps the destructor from deleting.
  FilePath taken = path_;
  path_.clear();
  return taken;
}

const FilePath& ScopedTempDir::GetPath() const {
  DCHECK(IsValid()) << "GetPath() on an empty ScopedTempDir";
  return path_;
}

}  // namespace base
