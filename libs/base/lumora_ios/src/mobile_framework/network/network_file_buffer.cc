#include "network/network_file_buffer.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/posix/eintr_wrapper.h"

namespace network {

namespace internal {

BufferFile::~BufferFile() {
  Close();
}

bool BufferFile::Open(const std::string& path, int flags) {
  Close();
  fd_ = HANDLE_EINTR(open(path.c_str(), flags | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (fd_ < 0) {
    LOG(ERROR) << "Create File failed! error: " << strerror(errno) << " path: " << path;
    return false;
  }
  return true;
}

int64_t BufferFile::ReadAt(uint64_t offset, char* data, size_t size) {
  return HANDLE_EINTR(pread(fd_, data, size, static_cast<off_t>(offset)));
}

bool BufferFile::WriteAtCurrentPos(const char* data, size_t size) {
  return base::WriteFileDescriptor(fd_, base::StringPiece(data, size));
}

bool BufferFile::WriteAt(uint64_t offset, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = HANDLE_EINTR(pwrite(fd_, data, size, static_cast<off_t>(offset)));
    if (n <= 0)
      return false;
    data += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool BufferFile::SetLength(uint64_t length) {
  return HANDLE_EINTR(ftruncate(fd_, static_cast<off_t>(length))) == 0;
}

bool BufferFile::GetLength(uint64_t* length) {
  struct stat info;
  if (fstat(fd_, &info) != 0)
    return false;
  *length = static_cast<uint64_t>(info.st_size);
  return true;
}

void BufferFile::Close() {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
}

}  // namespace internal

namespace {

int OpenFlags(bool read_only, bool truncate, bool append) {
  if (read_only)
    return O_RDONLY;
  int flags = O_WRONLY | O_CREAT;
  if (append)
    flags |= O_APPEND;
  if (truncate)
    flags |= O_TRUNC;
  return flags;
}

}  // namespace

namespace internal {

FileBufferBase::FileBufferBase(const std::string& path, int flags, bool read_only,
                               uint64_t start_position, bool log_size)
    : read_only_(read_only), position_(start_position) {
  // The length stays 0 when opening or measuring fails.
  if (!file_.Open(path, flags))
    return;
  LOG(INFO) << "跟踪FD使用情况! Opened FD: " << file_.fd();
  uint64_t length = 0;
  if (!file_.GetLength(&length)) {
    LOG(ERROR) << "Get File info failed! path: " << path;
    return;
  }
  if (log_size)
    LOG(INFO) << "跟踪FD使用情况! FD size: " << length;
  file_length_ = length;
}

FileBufferBase::~FileBufferBase() = default;

bool FileBufferBase::IsMemoryBuffer() {
  return false;
}

// Reads from the position up to the length measured at open.
void FileBufferBase::Read(char* destination, size_t* length) {
  if (!file_.IsValid() || position_ >= file_length_ || *length == 0) {
    *length = 0;
    return;
  }
  const size_t wanted =
      static_cast<size_t>(std::min<uint64_t>(*length, file_length_ - position_));
  const int64_t n = file_.ReadAt(position_, destination, wanted);
  if (n <= 0) {
    *length = 0;
    return;
  }
  position_ += static_cast<uint64_t>(n);
  total_ += static_cast<uint64_t>(n);
  *length = static_cast<size_t>(n);
}

uint64_t FileBufferBase::GetPosition() {
  return position_;
}

uint64_t FileBufferBase::GetSize() {
  return file_length_;
}

int FileBufferBase::Clear() {
  if (file_.IsValid()) {
    LOG(INFO) << "跟踪FD使用情况! Close FD: " << file_.fd();
    file_.Close();
  }
  total_ = 0;
  position_ = 0;
  file_length_ = 0;
  return 0;
}

}  // namespace internal

NetWorkFileBuffer::NetWorkFileBuffer(const std::string& path, bool read_only, bool truncate,
                                     uint64_t start_position)
    : FileBufferBase(path, OpenFlags(read_only, truncate, true), read_only, start_position,
                     false) {}

NetWorkFileBuffer::~NetWorkFileBuffer() = default;

bool NetWorkFileBuffer::Write(const char* data, size_t length) {
  total_ += length;
  if (!file_.IsValid())
    return false;
  if (mark_)
    return true;
  return file_.WriteAtCurrentPos(data, length);
}

void NetWorkFileBuffer::SetPosition(uint64_t position) {
  position_ = position;
  if (!mark_ && !read_only_ && file_.IsValid())
    file_.SetLength(position);
}

NetWorkFileBufferExtra::NetWorkFileBufferExtra(const std::string& path, bool read_only,
                                               bool truncate, uint64_t start_position,
                                               bool append)
    : FileBufferBase(path, OpenFlags(read_only, truncate, append), read_only, start_position,
                     true) {}

NetWorkFileBufferExtra::~NetWorkFileBufferExtra() = default;

bool NetWorkFileBufferExtra::Write(const char* data, size_t length) {
  total_ += length;
  if (!file_.IsValid())
    return false;
  if (mark_)
    return true;
  if (!file_.WriteAt(write_offset + total_ - length, data, length)) {
    LOG(ERROR) << " NetWorkFileBufferExtra, write failed:" << -1;
    return false;
  }
  return true;
}

void NetWorkFileBufferExtra::SetPosition(uint64_t position) {
  position_ = position;
  // Cutting the file for a piece further in would cut off the pieces
  // behind it.
  if (!mark_ && !read_only_ && write_offset == 0 && file_.IsValid())
    file_.SetLength(position);
}

}  // namespace network
