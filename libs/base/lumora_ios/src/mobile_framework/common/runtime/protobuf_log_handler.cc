#include "common/runtime/protobuf_log_handler.h"

#include <stdio.h>

#include "base/logging.h"

namespace {

const char* LevelName(google::protobuf::LogLevel level) {
  switch (level) {
    case google::protobuf::LOGLEVEL_INFO:
      return "INFO";
    case google::protobuf::LOGLEVEL_WARNING:
      return "WARNING";
    case google::protobuf::LOGLEVEL_ERROR:
      return "ERROR";
    case google::protobuf::LOGLEVEL_FATAL:
      return "FATAL";
  }
  return "UNKNOWN";
}

}  // namespace

void LogProtobufMessage(google::protobuf::LogLevel level,
                        const char* filename,
                        int line,
                        const std::string& message) {
  if (level == google::protobuf::LOGLEVEL_INFO) {
    fprintf(stderr, "[libprotobuf %s %s:%d] %s\n", LevelName(level), filename ? filename : "(null)",
            line, message.c_str());
    fflush(stderr);
    return;
  }
  LOG(WARNING) << "[libprotobuf error level_names:" << LevelName(level)
               << " filename:" << (filename ? filename : "(null)") << " line:" << line
               << " message:" << message << "]\n";
}
