#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/reader.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/logging.h"
#include "base/time/time.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/breakpoint.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/osslog_util.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/roller.h"

namespace osslog {

namespace {

constexpr size_t kChunkSize = 65536;

int64_t NowSeconds() {
  return base::Time::Now().ToTimeT();
}

}  // namespace

Reader::Reader(const std::string& directory, int32_t roll_mode)
    : directory_(directory),
      roller_(new Roller(roll_mode)),
      breakpoint_(new Breakpoint(directory)) {}

Reader::~Reader() = default;

uint64_t Reader::CurrentReadLogPos() const {
  return breakpoint_->offset();
}

int64_t Reader::CurrentReadLogTime() const {
  return breakpoint_->log_time();
}

bool Reader::RollToNextFile(int64_t now) {
  const std::string path = directory_ + "/" + roller_->file_name();
  if (!roller_->RollNext(now))
    return false;
  left_behind_.push_back(path);
  breakpoint_->set_log_time(roller_->log_time());
  breakpoint_->set_offset(0);
  return true;
}

std::vector<int64_t> Reader::PeriodsOnDisk() const {
  std::vector<int64_t> periods;
  DIR* directory = opendir(directory_.c_str());
  if (!directory)
    return periods;
  while (const dirent* entry = readdir(directory)) {
    const int64_t start = roller_->PeriodOfFileName(entry->d_name);
    if (start >= 0)
      periods.push_back(start);
  }
  closedir(directory);
  std::sort(periods.begin(), periods.end());
  return periods;
}

bool Reader::SkipToNextFile(const std::vector<int64_t>& periods, int64_t now) {
  // Straight to the next period that has a file, or to the current one:
  // the periods between have nothing to read.
  const auto next = std::upper_bound(periods.begin(), periods.end(), roller_->log_time());
  const int64_t target = next != periods.end() ? *next : roller_->PeriodStart(now);
  if (target <= roller_->log_time() || target >= now)
    return false;
  roller_->set_log_time(target);
  breakpoint_->set_log_time(roller_->log_time());
  breakpoint_->set_offset(0);
  return true;
}

int Reader::Read(int64_t max_size, std::string* text) {
  const int loaded = breakpoint_->Load();
  if (loaded < 0 && loaded != kBreakpointMissing)
    return loaded;
  const int64_t now = NowSeconds();
  const std::vector<int64_t> periods = PeriodsOnDisk();
  int64_t start = breakpoint_->log_time() != 0 ? breakpoint_->log_time() : now;
  // A damaged position would have the reader look at every period between
  // it and now: one before the oldest file or after now is refused, and
  // reading starts at the oldest file.
  const int64_t oldest = periods.empty() ? roller_->PeriodStart(now) : periods.front();
  if (start > now || start < oldest) {
    LOG(WARNING) << "[HbqLogReport] read position " << start << " refused, reading from "
                 << oldest;
    start = oldest;
    breakpoint_->set_log_time(oldest);
    breakpoint_->set_offset(0);
  }
  roller_->set_log_time(start);
  last_read_size_ = 0;
  // The roller starts again from the saved position, so rolls of an
  // earlier read that was not saved do not count.
  left_behind_.clear();
  while (true) {
    const std::string path = directory_ + "/" + roller_->file_name();
    if (!IsFileExists(path)) {
      if (SkipToNextFile(periods, now) && static_cast<int64_t>(text->size()) < max_size)
        continue;
      return 1;
    }
    const int result = ReadFile(path, max_size, text);
    if (result != 1)
      return result;
    if (!RollToNextFile(now))
      return 1;
  }
}

int Reader::ReadFile(const std::string& path, int64_t max_size, std::string* text) {
  // A FIFO, a link to a device or a directory in a period file's place, or
  // another user's file, holds no statistics this reader can read: it is
  // renamed aside, so that the writer makes the file again, and reading moves on as
  // after a file read to its end. One that cannot be read now fails this
  // read, to be read again.
  int fd = -1;
  const base::OwnFileStatus opened =
      base::OpenOwnFile(base::FilePath(path), /*max_size=*/-1, base::kOwnFileDefault, &fd);
  if (base::OwnFileActionFor(opened) == base::OwnFileAction::kSetAside) {
    LOG(ERROR) << "[HbqLogReport] statistics file " << path << " "
               << base::OwnFileStatusText(opened) << ", set aside";
    if (!base::ReplaceOwnFileAside(base::FilePath(path), base::FilePath(path + ".bad")))
      LOG(ERROR) << "[HbqLogReport] cannot set aside " << path << ": errno " << errno;
    breakpoint_->set_offset(0);
    return 1;
  }
  if (opened != base::OwnFileStatus::kOk) {
    LOG(ERROR) << "[HbqLogReport] cannot open statistics file " << path << ": "
               << base::OwnFileStatusText(opened);
    return kOpenFailed;
  }
  // An offset past the end of the file (or beyond what a file offset can
  // be) is a damaged position: the file is read again from its start, so
  // no line it holds is lost.
  struct stat status;
  if (fstat(fd, &status) == 0 &&
      (breakpoint_->offset() > static_cast<uint64_t>(INT64_MAX) ||
       breakpoint_->offset() > static_cast<uint64_t>(status.st_size))) {
    LOG(WARNING) << "[HbqLogReport] read position " << breakpoint_->offset() << " past the end of "
                 << path << " (" << status.st_size << " bytes) refused, reading it from its start";
    breakpoint_->set_offset(0);
  }
  if (lseek(fd, static_cast<off_t>(breakpoint_->offset()), SEEK_SET) < 0) {
    close(fd);
    LOG(ERROR) << "[HbqLogReport] cannot seek in statistics file " << path;
    return kReadFailed;
  }
  const size_t before = text->size();
  const size_t line_cap = max_size > 0 ? static_cast<size_t>(max_size) : kChunkSize;
  std::string chunk(kChunkSize, '\0');
  size_t line_length = 0;  // of the line being read, cut or not
  bool line_cut = false;
  while (true) {
    // Through the own-file reader's read, which a network folder's passing
    // error meets as any other: this read fails, and the file stays.
    const ssize_t count = base::ReadOwnFileChunk(fd, &chunk[0], chunk.size());
    if (count < 0) {
      LOG(ERROR) << "[HbqLogReport] read error in statistics file " << path << ": errno " << errno;
      close(fd);
      return kReadFailed;
    }
    if (count == 0)
      break;
    const size_t got = static_cast<size_t>(count);
    size_t start = 0;
    while (start < got) {
      const char* begin = chunk.data() + start;
      const void* end = memchr(begin, '\n', got - start);
      const size_t segment =
          end ? static_cast<size_t>(static_cast<const char*>(end) - begin) : got - start;
      const size_t room = line_length < line_cap ? line_cap - line_length : 0;
      text->append(begin, segment < room ? segment : room);
      if (segment > room)
        line_cut = true;
      line_length += segment;
      start += segment;
      if (!end)
        break;
      ++start;  // the "\n"
      text->push_back('\n');
      last_read_size_ += static_cast<int64_t>(line_length) + 1;
      if (line_cut) {
        LOG(ERROR) << "[HbqLogReport] statistics line of " << line_length << " bytes in " << path
                   << " cut to " << line_cap;
      }
      line_length = 0;
      line_cut = false;
      if (static_cast<int64_t>(text->size()) >= max_size) {
        close(fd);
        return 0;
      }
    }
  }
  close(fd);
  if (line_length > 0 || line_cut) {
    // The last line of the file has no "\n": it counts for its own bytes.
    text->push_back('\n');
    last_read_size_ += static_cast<int64_t>(line_length);
    if (line_cut) {
      LOG(ERROR) << "[HbqLogReport] statistics line of " << line_length << " bytes in " << path
                 << " cut to " << line_cap;
    }
  }
  return text->size() > before ? 0 : 1;
}

bool Reader::IsTheEndOfCurrentLog() {
  const int64_t size = GetFileSize(directory_ + "/" + roller_->file_name());
  if (size < 0)
    return false;
  return static_cast<uint64_t>(last_read_size_) + breakpoint_->offset() >=
         static_cast<uint64_t>(size);
}

int Reader::SaveBreakpoint() {
  if (IsTheEndOfCurrentLog() && RollToNextFile(NowSeconds())) {
    // The breakpoint names the start of the next period.
  } else {
    breakpoint_->set_log_time(roller_->log_time());
    breakpoint_->set_offset(breakpoint_->offset() + static_cast<uint64_t>(last_read_size_));
  }
  const int saved = breakpoint_->Save();
  if (saved < 0)
    return saved;
  last_read_size_ = 0;
  for (const std::string& path : left_behind_) {
    if (IsFileExists(path))
      DeleteFile(path);
  }
  left_behind_.clear();
  return 0;
}

}  // namespace osslog
