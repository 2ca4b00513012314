// The system debug log behind the logging's LOG_TO_SYSTEM_DEBUG_LOG
// destination: standard error, and the system log (syslog) when standard
// error leads nowhere (closed, or /dev/null as for a program started by the
// desktop). Kept apart from the logging because <syslog.h> defines macros
// named like the log severities.

#ifndef COMMON_LOGGING_SYSTEM_LOG_H_
#define COMMON_LOGGING_SYSTEM_LOG_H_

namespace logging {
namespace internal {

// True when standard error cannot be read, or is /dev/null, or /dev/null
// does not look like the null device (so nothing can be compared).
bool StandardErrorLeadsNowhere();

// Sends |text| to the system log at the priority that matches |severity|
// (0 information, 1 warning, 2 error, 3 fatal, negative verbose).
void WriteToSystemLog(int severity, const char* text);

}  // namespace internal
}  // namespace logging

#endif  // COMMON_LOGGING_SYSTEM_LOG_H_
