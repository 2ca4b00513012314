#include "audio/system_log.h"

#include <syslog.h>

namespace audio {

void WriteSystemLog(const std::string& text) {
  syslog(LOG_NOTICE, "%s", text.c_str());
}

}  // namespace audio
