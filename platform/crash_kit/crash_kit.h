// CrashKit: the process's crash reporter. It catches fatal signals (on an
// alternate stack, so a stack overflow is caught too; once the handlers are
// installed every thread the program starts gets one, through this layer's
// pthread_create) and uncaught C++ exceptions that reach std::terminate,
// and writes user-reported reports (stall dumps) on request: every thread
// with its stack (the other threads' through thread_stack's capture
// signal), each frame with its file, its address in that file and, where
// the file exports one, its symbol.
//
//   crash_kit::CrashKit* kit = crash_kit::CrashKit::Shared();
//   kit->SetMonitoring(crash_kit::kMonitorSignal | crash_kit::kMonitorCppException);
//   kit->SetCustomVersions("4.1.0.12", "4.1");
//   kit->SetInnerSignalCallback(&RecordCrash);    // async-signal-safe only
//   kit->Install(report_dir);
//
// A crash handler may run while the heap or any lock is in an arbitrary
// state, so nothing in it allocates or locks: at installation the kit
// prepares the head of the report and opens a descriptor to a raw file of
// its own ("<bundle>-pending-<pid>-<n>.raw", locked with flock for the life
// of the process); the handler writes the crash's facts, the frame
// addresses and a copy of /proc/self/maps to it with write(2) and nothing
// else. The next installation (in a later process) turns each raw file of
// a process that is gone into a JSON report "<bundle>-report-<id>.json";
// loading a report resolves its frames to functions, files and lines
// through addr2line (binutils) and the ELF file of each frame, and writes
// the resolved report back. An empty raw file is a process that did not
// crash and is removed.
//
// Report JSON (keys the monitor relies on; everything else is free):
//   "report"        {"id", "timestamp", "process_name", "pid", "version",
//                    "short_version"}
//   "crash"         {"error": {"type": "signal" | "cpp_exception" | "user",
//                              "signal": {"signal", "name", "code"},
//                              "address", "reason",
//                              "cpp_exception": {"name"},
//                              "user_reported": {"name", "dump_type", ...}},
//                    "threads": [{"index", "crashed", "name",
//                                 "current_thread", "thread_id",
//                                 "backtrace": [{"instruction_addr",
//                                   "object_name", "symbol_name",
//                                   "file", "line"}]}]}
//                   (a user report lists the writing thread first, then
//                   every other thread by id; a thread that does not
//                   answer the capture has an empty backtrace, and one
//                   that blocks the capture signal is not asked and has
//                   "skipped": true)
//   "user"          what the on-crash callback added
//   "symbolicated"  true once the frames were resolved
//
// Folders the kit makes are 0700, its files 0600.
//
// Threading: configure and install on one thread (the main thread) before
// other threads may crash. The report store operations may run on any
// thread, one at a time per report. Handlers run on the crashing thread.

#ifndef CRASH_KIT_CRASH_KIT_H_
#define CRASH_KIT_CRASH_KIT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace base {
class DictionaryValue;
}  // namespace base

namespace crash_kit {

// The monitors of SetMonitoring(); the kit has signal, C++ exception and
// user-reported monitors on this system, the other bits are accepted and
// have nothing to install.
enum Monitor : uint32_t {
  kMonitorMachException = 1,
  kMonitorSignal = 2,
  kMonitorCppException = 4,
  kMonitorNSException = 8,
  kMonitorMainThreadDeadlock = 16,
  kMonitorUserReported = 32,
  kMonitorSystem = 64,
  kMonitorApplicationState = 128,
  kMonitorZombie = 256,
};

// Handed to the on-crash callback inside the crash handler; everything it
// writes goes into the report's "user" section. Async-signal-safe.
class ReportWriter {
 public:
  virtual void AddString(const char* key, const char* value) = 0;
  virtual void AddInteger(const char* key, int64_t value) = 0;

 protected:
  virtual ~ReportWriter() = default;
};

using SignalCallback = void (*)();
using OnCrashCallback = void (*)(ReportWriter* writer);
// The representative main-thread stack for the dump being written, as
// frame addresses; empty for none.
using PointThreadCallback = std::function<std::vector<uintptr_t>()>;

// A user-reported report (a stall dump).
struct UserReport {
  std::string name;
  std::string reason;
  std::string language;
  std::string line_of_code;
  std::vector<std::string> stack_trace;
  bool log_all_threads = true;
  bool terminate_program = false;
  // Where to write it; empty: the kit's own directory under a new id.
  std::string dump_file_path;
  // Stored at "crash"/"error"/"user_reported"/"dump_type" when not 0.
  uint64_t dump_type = 0;
};

class CrashKit final {
 public:
  static CrashKit* Shared();

  CrashKit(const CrashKit&) = delete;
  CrashKit& operator=(const CrashKit&) = delete;

  void SetMonitoring(uint32_t monitors);
  uint32_t monitoring() const { return monitors_; }
  // Written into every report from now on; both must be set.
  void SetCustomVersions(const std::string& full, const std::string& short_version);
  // "<bundle>" of the file names; the program's name unless set before
  // Install().
  void SetBundleName(const std::string& name);
  const std::string& bundle_name() const { return bundle_name_; }

  // Called after a fatal report was written, before the process ends:
  // first the inner callback, then the application's. Both must be
  // async-signal-safe.
  void SetAppSignalCallback(SignalCallback callback) { app_signal_callback_ = callback; }
  void SetInnerSignalCallback(SignalCallback callback) { inner_signal_callback_ = callback; }
  // Called while a fatal report is written (async-signal-safe).
  void SetOnCrashCallback(OnCrashCallback callback) { on_crash_callback_ = callback; }
  void SetPointThreadCallback(PointThreadCallback callback);
  SignalCallback app_signal_callback() const { return app_signal_callback_; }
  SignalCallback inner_signal_callback() const { return inner_signal_callback_; }
  OnCrashCallback on_crash_callback() const { return on_crash_callback_; }

  // Makes |report_dir| (0700), turns the raw files of earlier processes
  // into reports and, for the crash monitors asked for, prepares this
  // process's raw file and installs the handlers. False when the folder
  // or the raw file cannot be made; a second call returns the first
  // result.
  bool Install(const std::string& report_dir);
  bool installed() const { return installed_; }
  const std::string& report_dir() const { return report_dir_; }

  // Gives the calling thread an alternate signal stack, so that its stack
  // overflow reaches the handler (freed when the thread ends). Install()
  // does it for its own thread, and threads started after Install() get
  // one by themselves; a thread started earlier calls it.
  static bool InstallAlternateStackForCurrentThread();

  // Writes a user-reported report; false when it could not be written.
  bool WriteUserReport(const UserReport& report);

  // The report store of the kit's own directory.
  std::vector<std::string> ReportIDs() const;
  std::string PathOfReport(const std::string& id) const;
  // Validated (its "report"/"id" names the file) and completed (frames
  // resolved); null when it cannot be read or is not a report.
  // |*unreadable_now| (when not null) says a null is for a report that
  // cannot be read now (an error not known to last): it is no damaged
  // report, and stays. Any other null is a report of no use, as one that
  // can never be read (another user's), which the caller sets aside.
  std::unique_ptr<base::DictionaryValue> LoadReport(const std::string& id,
                                                    bool* unreadable_now = nullptr) const;
  // For a report whose upload is done.
  bool DeleteReport(const std::string& id) const;
  // For a report of no use: renamed beside it (its name + ".bad", a newer
  // one replacing the older), never deleted unread, and no longer listed.
  bool SetReportAside(const std::string& id) const;

  // The same for any directory.
  static std::vector<std::string> ReportIDsIn(const std::string& dir, const std::string& bundle);
  static std::string PathOfReportIn(const std::string& dir,
                                    const std::string& bundle,
                                    const std::string& id);
  static bool DeleteReportIn(const std::string& dir,
                             const std::string& bundle,
                             const std::string& id);
  static bool SetReportAsideIn(const std::string& dir,
                               const std::string& bundle,
                               const std::string& id);

  // Tests: removes the handlers (the earlier ones come back), this
  // process's raw file and every setting, so that Install() runs again.
  void ResetForTesting();

  // A new crash report id: 16 lower-case hexadecimal digits.
  static std::string NewReportID();

  // The kit's JSON codec: indented text, and a reader that skips nulls
  // in arrays and objects.
  static std::string EncodeJSON(const base::DictionaryValue& value);

 private:
  CrashKit();
  ~CrashKit() = default;

  bool InstallCrashHandlers();

  uint32_t monitors_ = 0;
  std::string full_version_;
  std::string short_version_;
  std::string bundle_name_;
  std::string report_dir_;
  std::string raw_path_;
  bool installed_ = false;
  bool install_result_ = false;
  SignalCallback app_signal_callback_ = nullptr;
  SignalCallback inner_signal_callback_ = nullptr;
  OnCrashCallback on_crash_callback_ = nullptr;
  PointThreadCallback point_thread_callback_;
};

}  // namespace crash_kit

#endif  // CRASH_KIT_CRASH_KIT_H_
