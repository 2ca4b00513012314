/*
 * Tells whether standard error goes anywhere by comparing device numbers, and maps severity
 * numbers to syslog priorities.
 */
#include "common/logging/system_log.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace logging {
namespace internal {

bool StandardErrorLeadsNowhere() {
  struct stat err_stat;
  if (fstat(STDERR_FILENO, &err_stat) != 0)
    return true;
  // A regular file or pipe is no character device, so it counts as a real destination.
  if (!S_ISCHR(err_stat.st_mode))
    return false;
  struct stat null_stat;
  if (stat("/dev/null", &null_stat) != 0 || !S_ISCHR(null_stat.st_mode))
    return true;
  return err_stat.st_rdev == null_stat.st_rdev;
}

void WriteToSystemLog(int severity, const char* text) {
  // Severities above 3 keep this priority.
  int priority = LOG_NOTICE;
  if (severity < 0)
    priority = LOG_DEBUG;
  else if (severity == 0)
    priority = LOG_INFO;
  else if (severity == 1)
    priority = LOG_WARNING;
  else if (severity == 2)
    priority = LOG_ERR;
  else if (severity == 3)
    priority = LOG_CRIT;
  // The fixed format keeps percent signs in |text| literal.
  syslog(LOG_USER | priority, "%s", text);
}

}  // namespace internal
}  // namespace logging
