// The UI foundation's two helpers the shell calls, until the shell links that
// library (base/common_utils.h, see README.md).

#include "base/common_utils.h"

#include <stdlib.h>

#include <string>

#include "base/logging.h"

namespace cu {

bool isInSandBox() {
  static const bool in_sandbox = [] {
    const char* value = getenv("APP_SANDBOX_CONTAINER_ID");
    const std::string container_id = value ? value : "";
    LOG(WARNING) << "containerId is " << container_id;
    return !container_id.empty();
  }();
  return in_sandbox;
}

#ifndef NDEBUG
void debugMakeACrash() {
  LOG(WARNING) << "debugMakeACrash";
  // A FATAL line is written with its stack and ends the process.
  LOG(FATAL) << "debug crash requested by the main client";
  abort();  // not reached
}
#endif

}  // namespace cu
