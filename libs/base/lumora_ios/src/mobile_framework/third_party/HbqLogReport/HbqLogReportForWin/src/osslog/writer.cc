/*
 * Appends lines to one open descriptor and switches files when the roller reports a new period.
 * Write picks the period first, opens the file if needed, checks the size limit and then writes.
 * The position is counted in memory from the size found at opening, so bytes that another process
 * appends later do not count towards the limit.
 */
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/writer.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/logging.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/osslog_util.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/roller.h"

namespace osslog {

namespace {

// Continues after a partial write and retries when a signal interrupts it. On false, part of the
// data may already be in the file.
bool WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

// Whether the file's last byte is a line end (an empty file counts as one).
bool EndsWithLineEnd(int fd, int64_t size) {
  if (size <= 0)
    return true;
  char last = 0;
  // A last byte that cannot be read counts as a line end, so nothing is added to the file. pread
  // leaves the file offset alone.
  if (pread(fd, &last, 1, static_cast<off_t>(size - 1)) != 1)
    return true;
  return last == '\n';
}

}  // namespace

Writer::Writer(const std::string& directory, int32_t roll_mode, int32_t size_limit)
    : directory_(directory), roller_(new Roller(roll_mode)), size_limit_(size_limit) {}

Writer::~Writer() {
  Close();
}

void Writer::Close() {
  if (fd_ < 0)
    return;
  if (close(fd_) != 0)
    failed_ = true;
  fd_ = -1;
}

int64_t Writer::Position() const {
  return failed_ ? -1 : position_;
}

int Writer::Open() {
  Close();
  // Must follow Close, which can set the flag for the file being left.
  failed_ = false;
  position_ = 0;
  const std::string path = directory_ + "/" + roller_->file_name();
  // Reading is needed besides appending, because EndsWithLineEnd looks at the last byte. The file
  // type is only known after opening, so O_NONBLOCK and O_NOCTTY cover a FIFO or terminal found at
  // this path.
  fd_ = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd_ < 0) {
    LOG(ERROR) << "[HbqLogReport] cannot open statistics file " << path << ": errno " << errno;
    return kOpenFailed;
  }
  struct stat info;
  if (fstat(fd_, &info) != 0) {
    LOG(ERROR) << "[HbqLogReport] cannot size statistics file " << path << ": errno " << errno;
    Close();
    return kOpenFailed;
  }
  // A FIFO or a device there would take the lines (or stall on them):
  // the reader removes it, and a later write makes the file afresh.
  if (!S_ISREG(info.st_mode)) {
    LOG(ERROR) << "[HbqLogReport] statistics file " << path << " is not a regular file";
    Close();
    return kOpenFailed;
  }
  position_ = static_cast<int64_t>(info.st_size);
  if (!EndsWithLineEnd(fd_, position_)) {
    LOG(ERROR) << "[HbqLogReport] statistics file " << path
               << " ends inside a line; the line is closed";
    // The added byte counts towards the limit only if it was written.
    if (WriteAll(fd_, "\n", 1))
      ++position_;
  }
  return 0;
}

int Writer::Write(int64_t now, const std::string& text) {
  // A descriptor that is still closed, after construction or a failed Open, makes each Write try
  // again even within the same period.
  if (roller_->set_log_time(now) == 1 || fd_ < 0) {
    if (Open() != 0)
      return kOpenFailed;
  }
  // The test is strict and runs before the write: a file of exactly the limit still takes one more
  // line.
  if (size_limit_ > 0 && Position() > size_limit_)
    return kFileFull;
  // Line and "\n" are joined so that they normally go out in one write call; the member buffer
  // keeps its capacity between lines.
  buffer_.assign(text);
  buffer_.push_back('\n');
  if (WriteAll(fd_, buffer_.data(), buffer_.size()))
    position_ += static_cast<int64_t>(buffer_.size());
  else
    failed_ = true;
  return 0;
}

}  // namespace osslog
