#include "base/files/file_util.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/posix/eintr_wrapper.h"

namespace base {

namespace {

int DeleteTreeEntry(const char* path, const struct stat*, int type, struct FTW*) {
  int result = (type == FTW_DP) ? ::rmdir(path) : ::unlink(path);
  return (result == 0 || errno == ENOENT) ? 0 : -1;
}

}  // namespace

bool PathExists(const FilePath& path) {
  return ::access(path.value().c_str(), F_OK) == 0;
}

bool DirectoryExists(const FilePath& path) {
  struct stat info;
  return ::stat(path.value().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateDirectory(const FilePath& full_path) {
  if (full_path.empty()) {
    errno = ENOENT;
    return false;
  }
  // Collect the missing directories from the innermost outwards.
  std::vector<FilePath> missing;
  for (FilePath path = full_path; !DirectoryExists(path); path = path.DirName()) {
    missing.push_back(path);
    if (path.DirName() == path)
      break;  // The root or "." itself is missing: mkdir will say why.
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->value().c_str(), 0777) == 0)
      continue;
    // Another process may have created it meanwhile.
    int saved_errno = errno;
    if (!DirectoryExists(*it)) {
      errno = saved_errno;
      return false;
    }
  }
  return true;
}

bool DeleteFile(const FilePath& path, bool recursive) {
  const char* name = path.value().c_str();
  struct stat info;
  if (::lstat(name, &info) != 0)
    return errno == ENOENT;
  if (!S_ISDIR(info.st_mode))
    return ::unlink(name) == 0 || errno == ENOENT;
  if (!recursive)
    return ::rmdir(name) == 0 || errno == ENOENT;
  // Depth first, children before their directory, links not followed.
  return ::nftw(name, &DeleteTreeEntry, 64, FTW_DEPTH | FTW_PHYS) == 0;
}

bool Move(const FilePath& from_path, const FilePath& to_path) {
  if (::rename(from_path.value().c_str(), to_path.value().c_str()) == 0)
    return true;
  if (errno != EXDEV)
    return false;
  struct stat info;
  if (::lstat(from_path.value().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    errno = EXDEV;
    return false;
  }
  if (!CopyFile(from_path, to_path))
    return false;
  return ::unlink(from_path.value().c_str()) == 0;
}

bool CopyFile(const FilePath& from_path, const FilePath& to_path) {
  int in = HANDLE_EINTR(::open(from_path.value().c_str(), O_RDONLY | O_CLOEXEC));
  if (in < 0)
    return false;
  struct stat info;
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    errno = EINVAL;
    return false;
  }
  int out = HANDLE_EINTR(::open(to_path.value().c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 0777));
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> buffer(64 * 1024);
  while (true) {
    ssize_t got = HANDLE_EINTR(::read(in, buffer.data(), buffer.size()));
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0)
      break;
    if (!WriteFileDescriptor(out, StringPiece(buffer.data(), static_cast<size_t>(got)))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0)
    ok = false;
  return ok;
}

bool ReadFileToString(const FilePath& path, std::string* contents) {
  return ReadFileToStringWithMaxSize(path, contents, std::string::npos);
}

bool ReadFileToStringWithMaxSize(const FilePath& path, std::string* contents,
                                 size_t max_size) {
  if (contents)
    contents->clear();
  int fd = HANDLE_EINTR(::open(path.value().c_str(), O_RDONLY | O_CLOEXEC));
  if (fd < 0)
    return false;
  struct stat info;
  if (contents && ::fstat(fd, &info) == 0 && info.st_size > 0 &&
      static_cast<uint64_t>(info.st_size) < max_size) {
    contents->reserve(static_cast<size_t>(info.st_size));
  }
  // Read until the end rather than trusting st_size: files in /proc report 0.
  std::vector<char> buffer(64 * 1024);
  size_t total = 0;
  bool ok = true;
  while (true) {
    ssize_t got = HANDLE_EINTR(::read(fd, buffer.data(), buffer.size()));
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0)
      break;
    size_t take = static_cast<size_t>(got);
    if (take > max_size - total) {
      take = max_size - total;
      ok = false;
    }
    if (contents)
      contents->append(buffer.data(), take);
    total += take;
    if (!ok)
      break;
  }
  int saved_errno = errno;
  ::close(fd);
  errno = saved_errno;
  return ok;
}

int WriteFile(const FilePath& filename, const char* data, int size) {
  if (size < 0) {
    errno = EINVAL;
    return -1;
  }
  int fd = HANDLE_EINTR(
      ::open(filename.value().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd < 0)
    return -1;
  bool ok = WriteFileDescriptor(fd, StringPiece(data, static_cast<size_t>(size)));
  if (::close(fd) != 0)
    ok = false;
  return ok ? size : -1;
}

bool WriteFileDescriptor(int fd, StringPiece data) {
  while (!data.empty()) {
    ssize_t written = HANDLE_EINTR(::write(fd, data.data(), data.size()));
    // A write that takes nothing would be tried again for ever.
    if (written <= 0)
      return false;
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool GetFileSize(const FilePath& file_path, int64_t* file_size) {
  struct stat info;
  if (::stat(file_path.value().c_str(), &info) != 0)
    return false;
  *file_size = static_cast<int64_t>(info.st_size);
  return true;
}

bool GetCurrentDirectory(FilePath* path) {
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof(buffer)))
    return false;
  *path = FilePath(buffer);
  return true;
}

bool GetTempDir(FilePath* path) {
  const char* tmp = std::getenv("TMPDIR");
  *path = FilePath((tmp && *tmp) ? tmp : "/tmp");
  return true;
}

bool CreateTemporaryFileInDir(const FilePath& dir, FilePath* temp_file) {
  std::string name = dir.Append(".lumora.XXXXXX").value();
  int fd = ::mkostemp(&name[0], O_CLOEXEC);
  if (fd < 0)
    return false;
  ::close(fd);
  *temp_file = FilePath(name);
  return true;
}

bool CreateTemporaryDirInDir(const FilePath& base_dir, StringPiece prefix,
                             FilePath* new_dir) {
  std::string name = base_dir.Append(std::string(prefix) + "XXXXXX").value();
  if (!::mkdtemp(&name[0]))
    return false;
  *new_dir = FilePath(name);
  return true;
}

bool CreateNewTempDirectory(StringPiece prefix, FilePath* new_temp_path) {
  FilePath tmp;
  return GetTempDir(&tmp) && CreateTemporaryDirInDir(tmp, prefix, new_temp_path);
}

}  // namespace base
