/*
 * Walks a directory tree, giving one matching path per Next() call. Each directory is read whole
 * and sorted; Next() works through its entries, noting real subdirectories on the way, then takes
 * the next directory from the pending_dirs_ stack. A directory's own entries therefore come out
 * before anything inside its subdirectories. GetInfo() looks at the entry just before next_entry_,
 * so call it before advancing again.
 */
#include "base/files/file_enumerator.h"

#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>
#include <cstring>

namespace base {

FileEnumerator::FileInfo::FileInfo() {
  std::memset(&stat_, 0, sizeof(stat_));
}

bool FileEnumerator::FileInfo::IsDirectory() const {
  return S_ISDIR(stat_.st_mode);
}

FileEnumerator::FileEnumerator(const FilePath& root_path, bool recursive, int file_type)
    : FileEnumerator(root_path, recursive, file_type, FilePath::StringType()) {}

FileEnumerator::FileEnumerator(const FilePath& root_path, bool recursive, int file_type,
                               const FilePath::StringType& pattern)
    : recursive_(recursive), file_type_(file_type), pattern_(pattern) {
  pending_dirs_.push_back(root_path);
}

FileEnumerator::~FileEnumerator() = default;

FilePath FileEnumerator::Next() {
  while (true) {
    while (next_entry_ < entries_.size()) {
      const FileInfo& info = entries_[next_entry_++];
      const FilePath full_path = current_dir_.Append(info.filename_);
      if (recursive_) {
        // lstat tells real directories from links to them.
        struct stat link_info;
        // Following links could loop forever when one points to a parent directory. This runs
        // before ShouldReport, so directories that are filtered out of the results are still
        // entered.
        if (::lstat(full_path.value().c_str(), &link_info) == 0 &&
            S_ISDIR(link_info.st_mode)) {
          subdirs_.push_back(full_path);
        }
      }
      if (ShouldReport(info))
        return full_path;
    }
    // Enter this directory's subdirectories in name order.
    pending_dirs_.insert(pending_dirs_.end(), subdirs_.rbegin(), subdirs_.rend());
    subdirs_.clear();
    if (pending_dirs_.empty())
      return FilePath();
    // With subdirectories "a" and "b", "b" was pushed first, so "a" and everything below it is
    // finished before "b" starts.
    FilePath dir = pending_dirs_.back();
    pending_dirs_.pop_back();
    ReadDirectory(dir);
  }
}

FileEnumerator::FileInfo FileEnumerator::GetInfo() const {
  // Nothing has been taken from the current directory yet, so a zeroed FileInfo is returned.
  if (next_entry_ == 0 || next_entry_ > entries_.size())
    return FileInfo();
  return entries_[next_entry_ - 1];
}

void FileEnumerator::ReadDirectory(const FilePath& dir) {
  current_dir_ = dir;
  entries_.clear();
  next_entry_ = 0;
  DIR* handle = ::opendir(dir.value().c_str());
  // A directory that cannot be opened counts as empty, and Next() moves on to the next pending
  // one.
  if (!handle)
    return;
  while (struct dirent* entry = ::readdir(handle)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
      continue;
    FileInfo info;
    info.filename_ = FilePath(entry->d_name);
    const std::string full_path = dir.Append(entry->d_name).value();
    const bool show_links = (file_type_ & SHOW_SYM_LINKS) != 0;
    // Without SHOW_SYM_LINKS a link takes the type of its target, so a link to a directory is
    // reported as a directory.
    int result = show_links ? ::lstat(full_path.c_str(), &info.stat_)
                            : ::stat(full_path.c_str(), &info.stat_);
    // A dangling link is still an entry: report the link itself.
    if (result != 0 && ::lstat(full_path.c_str(), &info.stat_) != 0)
      continue;  // Gone since readdir.
    entries_.push_back(std::move(info));
  }
  ::closedir(handle);
  std::sort(entries_.begin(), entries_.end(), [](const FileInfo& a, const FileInfo& b) {
    return a.filename_ < b.filename_;
  });
}

bool FileEnumerator::ShouldReport(const FileInfo& info) const {
  const bool is_dir = info.IsDirectory();
  if (is_dir && !(file_type_ & DIRECTORIES))
    return false;
  // Whatever is not a directory counts as a file here, including sockets and links reported as
  // themselves.
  if (!is_dir && !(file_type_ & FILES))
    return false;
  // The pattern is matched against the last path component only, for directories as well as files.
  return pattern_.empty() ||
         ::fnmatch(pattern_.c_str(), info.filename_.value().c_str(), FNM_NOESCAPE) == 0;
}

}  // namespace base
