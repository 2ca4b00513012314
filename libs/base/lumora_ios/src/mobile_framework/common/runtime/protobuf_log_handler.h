// The protobuf library's log handler: information goes to standard error
// as the library writes it; anything more serious becomes one WARNING line
// of the program's log, naming the level.
//
//   google::protobuf::SetLogHandler(&LogProtobufMessage);

#ifndef COMMON_RUNTIME_PROTOBUF_LOG_HANDLER_H_
#define COMMON_RUNTIME_PROTOBUF_LOG_HANDLER_H_

#include <string>

#include <google/protobuf/stubs/logging.h>

void LogProtobufMessage(google::protobuf::LogLevel level,
                        const char* filename,
                        int line,
                        const std::string& message);

#endif  // COMMON_RUNTIME_PROTOBUF_LOG_HANDLER_H_
