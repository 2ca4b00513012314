// One line to the system log (syslog), for the few lines that go there
// rather than to the program's log file.
//
// Threading: any thread.

#ifndef AUDIO_SYSTEM_LOG_H_
#define AUDIO_SYSTEM_LOG_H_

#include <string>

namespace audio {

void WriteSystemLog(const std::string& text);

}  // namespace audio

#endif  // AUDIO_SYSTEM_LOG_H_
