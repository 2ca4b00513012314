#include "common/thread_task_observer.h"

#include <string.h>

#include "base/logging.h"

namespace internal {

namespace {

// The file name after its last slash, else after its last backslash, else
// the whole name.
const char* ShortName(const char* file) {
  if (!file)
    return "";
  if (const char* slash = strrchr(file, '/'))
    return slash + 1;
  if (const char* backslash = strrchr(file, '\\'))
    return backslash + 1;
  return file;
}

}  // namespace

void ReportTaskCost(const tracked_objects::Location& posted_from, base::TimeDelta elapsed) {
  const int64_t milliseconds = elapsed.InMilliseconds();
  if (milliseconds < kSlowTaskMilliseconds)
    return;
  LOG(WARNING) << "[ThreadTask] " << ShortName(posted_from.file_name()) << ":"
               << posted_from.line_number() << " cost time: " << milliseconds << " ms!";
}

}  // namespace internal
