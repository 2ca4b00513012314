#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/breakpoint.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/logging.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/osslog_util.h"

namespace osslog {

namespace {

// Far more than the two numbers it holds.
constexpr int64_t kMaxFileSize = 4096;

}  // namespace

constexpr char Breakpoint::kFileName[];

Breakpoint::Breakpoint(const std::string& directory) : directory_(directory) {}

std::string Breakpoint::path() const {
  return directory_ + "/" + kFileName;
}

int Breakpoint::Load() {
  const std::string file_path = path();
  if (!IsFileExists(file_path))
    return kBreakpointMissing;
  // Two short lines: anything but a small regular file of the user's is of
  // no use, and is renamed aside, so that the next save can put a position
  // in its place; one that cannot be read now is kept and read again next time.
  std::string text;
  const base::OwnFileStatus status =
      base::ReadOwnFile(base::FilePath(file_path), kMaxFileSize, &text);
  switch (base::OwnFileActionFor(status)) {
    case base::OwnFileAction::kUse:
      break;
    case base::OwnFileAction::kStartAfresh:
      return kBreakpointMissing;
    case base::OwnFileAction::kKeepForLater:
      LOG(ERROR) << "[HbqLogReport] read position " << file_path << " cannot be read now, kept";
      return kBreakpointNotReadNow;
    case base::OwnFileAction::kSetAside:
      LOG(ERROR) << "[HbqLogReport] read position " << file_path << " "
                 << base::OwnFileStatusText(status) << ", set aside";
      if (!base::ReplaceOwnFileAside(base::FilePath(file_path), base::FilePath(file_path + ".bad"))) {
        // Read on as without it; the save cannot replace it either.
        LOG(ERROR) << "[HbqLogReport] cannot set aside " << file_path << ": errno " << errno;
        return kBreakpointMissing;
      }
      return kBreakpointUnreadable;
  }
  // Each number on a line of its own; the second line may lack its end.
  const size_t first_end = text.find('\n');
  if (first_end == std::string::npos || first_end + 1 == text.size())
    return kBreakpointUnreadable;
  // Signed, as Save writes it; text beyond the 64-bit range stops at its
  // bound, which the reader then refuses as a position.
  log_time_ = static_cast<int64_t>(strtoll(text.c_str(), nullptr, 10));
  offset_ = static_cast<uint64_t>(strtoull(text.c_str() + first_end + 1, nullptr, 10));
  return 0;
}

int Breakpoint::Save() {
  // Written beside and renamed into place, so a run that ends mid-save
  // leaves the previous position rather than a broken file.
  const std::string file_path = path();
  const std::string temporary = file_path + ".tmp";
  FILE* file = fopen(temporary.c_str(), "we");
  if (!file) {
    LOG(ERROR) << "[HbqLogReport] cannot write the read position " << file_path;
    return kBreakpointUnwritable;
  }
  const int written = fprintf(file, "%lld\n%llu\n", static_cast<long long>(log_time_),
                              static_cast<unsigned long long>(offset_));
  const bool closed = fclose(file) == 0;
  if (written < 0 || !closed || rename(temporary.c_str(), file_path.c_str()) != 0) {
    LOG(ERROR) << "[HbqLogReport] cannot write the read position " << file_path;
    remove(temporary.c_str());
    return kBreakpointUnwritable;
  }
  return 0;
}

}  // namespace osslog
