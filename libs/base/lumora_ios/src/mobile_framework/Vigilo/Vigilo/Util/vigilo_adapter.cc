/*
 * Routes log lines to the registered delegate: the macro asks VigiloShouldLog, then a temporary
 * LogLine collects the text and its destructor passes it to VigiloLog. Both steps fetch the
 * delegate anew from the one shared adapter, under its lock.
 */
#include "Vigilo/Vigilo/Util/vigilo_adapter.h"

#include <cstring>

VigiloAdapter* VigiloAdapter::sharedInstance() {
  static VigiloAdapter* const adapter = new VigiloAdapter();
  return adapter;
}

void VigiloAdapter::setDelegate(std::weak_ptr<VigiloAdapterDelegate> delegate) {
  std::lock_guard<std::mutex> hold(lock_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<VigiloAdapterDelegate> VigiloAdapter::delegate() const {
  std::lock_guard<std::mutex> hold(lock_);
  // The strong pointer keeps the delegate alive during the caller's use, and the lock is released
  // before the delegate is called.
  return delegate_.lock();
}

bool VigiloShouldLog(int32_t level) {
  std::shared_ptr<VigiloAdapterDelegate> delegate = VigiloAdapter::sharedInstance()->delegate();
  return delegate && delegate->vigiloShouldLog(level);
}

void VigiloLog(int32_t level,
               const std::string& module,
               const std::string& file,
               int line,
               const std::string& function,
               const std::string& message) {
  // The delegate may have gone since VigiloShouldLog; the line is then dropped.
  if (std::shared_ptr<VigiloAdapterDelegate> delegate = VigiloAdapter::sharedInstance()->delegate())
    delegate->vigiloLog(level, module, file, line, function, message);
}

const char* VigiloLogPrefix(int32_t level) {
  switch (level) {
    case kVigiloLogDebug: return "DEBUG: ";
    case kVigiloLogInfo: return "INFO: ";
    case kVigiloLogWarning: return "WARNING: ";
    case kVigiloLogError: return "ERROR: ";
    default: return "";
  }
}

namespace vigilo_internal {

LogLine::LogLine(int32_t level, const char* file, int line, const char* function)
    : level_(level), file_(file), line_(line), function_(function) {
  stream_ << VigiloLogPrefix(level);
}

LogLine::~LogLine() {
  // Only the name after the last slash is passed: "Util/vigilo.cc" becomes "vigilo.cc".
  const char* slash = strrchr(file_, '/');
  VigiloLog(level_, "Vigilo", slash ? slash + 1 : file_, line_, function_, stream_.str());
}

}  // namespace vigilo_internal
