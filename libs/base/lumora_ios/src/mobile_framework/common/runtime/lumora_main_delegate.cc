#include "common/runtime/lumora_main_delegate.h"

#include "base/command_line.h"
#include "common/logging/log_files.h"

bool LumoraMainDelegate::ShouldExitEarly(int* /*exit_code*/) {
  return false;
}

void LumoraMainDelegate::OnStartup() {
  if (base::CommandLine::InitializedForCurrentProcess()) {
    InitLogFiles(*base::CommandLine::ForCurrentProcess(), logging::APPEND_TO_OLD_LOG_FILE);
  } else {
    InitLogFiles(base::CommandLine(base::CommandLine::NO_PROGRAM),
                 logging::APPEND_TO_OLD_LOG_FILE);
  }
}

void LumoraMainDelegate::OnPreMainLoop() {}

void LumoraMainDelegate::OnThreadsCreated() {}

void LumoraMainDelegate::OnShutdown() {}

void LumoraMainDelegate::SetLogEncrypt(bool encrypt_naming) {
  SetLogFileNamingFlag(encrypt_naming);
}
