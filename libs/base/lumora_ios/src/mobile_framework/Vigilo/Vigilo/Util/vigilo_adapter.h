// The monitor framework's log gate. The owner registers a delegate; every
// log site asks it first whether lines of its level are wanted and only
// then builds the line:
//
//   VIGILO_LOG(kVigiloLogInfo) << "report crash : " << issue.description();
//
// becomes, when the delegate wants level 2, one call of
//   vigiloLog(2, "Vigilo", "<source file>", <line>, "<function>",
//             "INFO: report crash : ...")
// Without a delegate nothing is built.
//
// Threading: any thread; the delegate must accept calls from any thread.
// It is held weakly: once its owner drops it, lines are dropped.

#ifndef VIGILO_VIGILO_UTIL_VIGILO_ADAPTER_H_
#define VIGILO_VIGILO_UTIL_VIGILO_ADAPTER_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

enum VigiloLogLevel : int32_t {
  kVigiloLogDebug = 1,
  kVigiloLogInfo = 2,
  kVigiloLogWarning = 3,
  kVigiloLogError = 4,
};

class VigiloAdapterDelegate {
 public:
  virtual bool vigiloShouldLog(int32_t level) = 0;
  virtual void vigiloLog(int32_t level,
                         const std::string& module,
                         const std::string& file,
                         int line,
                         const std::string& function,
                         const std::string& message) = 0;

 protected:
  virtual ~VigiloAdapterDelegate() = default;
};

class VigiloAdapter final {
 public:
  static VigiloAdapter* sharedInstance();

  void setDelegate(std::weak_ptr<VigiloAdapterDelegate> delegate);
  std::shared_ptr<VigiloAdapterDelegate> delegate() const;

 private:
  VigiloAdapter() = default;

  mutable std::mutex lock_;
  std::weak_ptr<VigiloAdapterDelegate> delegate_;
};

bool VigiloShouldLog(int32_t level);
void VigiloLog(int32_t level,
               const std::string& module,
               const std::string& file,
               int line,
               const std::string& function,
               const std::string& message);

// "DEBUG: ", "INFO: ", "WARNING: ", "ERROR: ".
const char* VigiloLogPrefix(int32_t level);

namespace vigilo_internal {

// One line being built; handed to VigiloLog when it goes.
class LogLine final {
 public:
  LogLine(int32_t level, const char* file, int line, const char* function);
  ~LogLine();
  std::ostream& stream() { return stream_; }

 private:
  int32_t level_;
  const char* file_;
  int line_;
  const char* function_;
  std::ostringstream stream_;
};

struct Voidify {
  void operator&(std::ostream&) {}
};

}  // namespace vigilo_internal

#define VIGILO_LOG(level)                   \
  !VigiloShouldLog(level) ? (void)0         \
                          : vigilo_internal::Voidify() & \
                                vigilo_internal::LogLine(level, __FILE__, __LINE__, __func__).stream()

#endif  // VIGILO_VIGILO_UTIL_VIGILO_ADAPTER_H_
