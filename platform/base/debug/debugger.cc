/*
 * Detects a tracer from the TracerPid line of /proc/self/status, where 0 means none, and uses the
 * answer to choose between trapping and aborting.
 */
#include "base/debug/debugger.h"

#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <string>

namespace base {
namespace debug {

bool BeingDebugged() {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = "TracerPid:";
  while (std::getline(status, line)) {
    if (line.compare(0, key.size(), key) == 0)
      return std::stoi(line.substr(key.size())) != 0;
  }
  return false;
}

void BreakDebugger() {
  if (BeingDebugged())
    raise(SIGTRAP);
  // Also reached when a debugger resumes past the trap, so the function never returns.
  abort();
}

}  // namespace debug
}  // namespace base
