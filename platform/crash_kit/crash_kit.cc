#include "crash_kit/crash_kit.h"

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>
#include <utility>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/guid.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/rand_util.h"
#include "base/strings/string_number_conversions.h"
#include "base/values.h"
#include "crash_kit/raw_report.h"
#include "crash_kit/symbolizer.h"
#include "thread_stack/thread_stack.h"

namespace crash_kit {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGTRAP, SIGSYS};
constexpr int kMaxFrames = 128;
constexpr size_t kAlternateStackSize = 64 * 1024;
constexpr off_t kMaxRawSize = 16 << 20;
constexpr size_t kMaxReportSize = 16 << 20;
// What a record or report of no use is renamed to, beside it.
constexpr char kAsideSuffix[] = ".bad";
constexpr auto kThreadCaptureBudget = std::chrono::seconds(3);

// State the handlers read; set up before the handlers are installed.
int g_raw_fd = -1;
CrashKit* g_kit = nullptr;
std::atomic<pid_t> g_handling_thread{0};
struct sigaction g_previous_actions[NSIG];
std::terminate_handler g_previous_terminate = nullptr;
// Filled by the terminate hook before it enters the common path.
char g_exception_name[256];
char g_exception_reason[1024];

pid_t CurrentThreadId() {
  return static_cast<pid_t>(syscall(SYS_gettid));
}

void CopyTruncated(char* to, size_t size, const char* from) {
  size_t i = 0;
  for (; from && from[i] && i + 1 < size; ++i)
    to[i] = from[i];
  to[i] = '\0';
}

class RawUserWriter final : public ReportWriter {
 public:
  explicit RawUserWriter(SignalSafeWriter* out) : out_(out) {}
  void AddString(const char* key, const char* value) override {
    out_->Put("user ");
    out_->PutValue(key);
    out_->Put(" ");
    out_->PutValue(value);
    out_->Put("\n");
  }
  void AddInteger(const char* key, int64_t value) override {
    out_->Put("user ");
    out_->PutValue(key);
    out_->Put(" ");
    out_->PutDecimal(value);
    out_->Put("\n");
  }

 private:
  SignalSafeWriter* out_;
};

// Async-signal-safe: writes the crash's facts to the prepared raw file.
void WriteCrashRecord(const char* type,
                      int signal_number,
                      int code,
                      uint64_t address,
                      const char* exception_name,
                      const char* reason,
                      void* const* frames,
                      int frame_count) {
  if (g_raw_fd < 0)
    return;
  {
    SignalSafeWriter out(g_raw_fd);
    out.Line("type", type);
    out.LineDecimal("signal", signal_number);
    out.LineDecimal("code", code);
    out.LineHex("address", address);
    if (exception_name)
      out.Line("exception_name", exception_name);
    if (reason)
      out.Line("reason", reason);
    out.LineDecimal("thread_id", CurrentThreadId());
    char name[32] = {};
    const int comm = open("/proc/thread-self/comm", O_RDONLY | O_CLOEXEC);
    if (comm >= 0) {
      const ssize_t got = read(comm, name, sizeof(name) - 1);
      if (got > 0)
        name[got] = '\0';
      close(comm);
    }
    out.Line("thread_name", name);
    for (int i = 0; i < frame_count; ++i)
      out.LineHex("frame", reinterpret_cast<uintptr_t>(frames[i]));
    out.Put("maps\n");
    out.CopyFile("/proc/self/maps");
    out.Put("maps_end\n");
    if (g_kit && g_kit->on_crash_callback()) {
      RawUserWriter user(&out);
      g_kit->on_crash_callback()(&user);
    }
    out.Put("end\n");
  }
  fsync(g_raw_fd);
  if (g_kit && g_kit->inner_signal_callback())
    g_kit->inner_signal_callback()();
  if (g_kit && g_kit->app_signal_callback())
    g_kit->app_signal_callback()();
}

// True when this thread is the one to write; a second crashing thread
// waits for the first to end the process.
bool EnterCrashHandling() {
  const pid_t self = CurrentThreadId();
  pid_t expected = 0;
  if (g_handling_thread.compare_exchange_strong(expected, self))
    return true;
  if (expected == self)
    return false;  // our own abort() after a written report, or a fault inside
  for (;;) {
    timespec wait = {1, 0};
    nanosleep(&wait, nullptr);
  }
}

uint64_t ContextPc(void* context) {
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
  if (!uc)
    return 0;
#if defined(__x86_64__)
  return static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uint64_t>(uc->uc_mcontext.pc);
#else
  return 0;
#endif
}

void HandleFatalSignal(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  if (EnterCrashHandling()) {
    void* trace[kMaxFrames];
    const int count = backtrace(trace, kMaxFrames);
    const uint64_t pc = ContextPc(context);
    // The frames from the interrupted instruction on; the handler's own
    // frames and the signal trampoline go.
    int first = -1;
    for (int i = 0; i < count; ++i) {
      if (reinterpret_cast<uintptr_t>(trace[i]) == pc) {
        first = i;
        break;
      }
    }
    void* frames[kMaxFrames];
    int frame_count = 0;
    if (first >= 0) {
      for (int i = first; i < count; ++i)
        frames[frame_count++] = trace[i];
    } else {
      frames[frame_count++] = reinterpret_cast<void*>(static_cast<uintptr_t>(pc));
      for (int i = 1; i < count && frame_count < kMaxFrames; ++i)
        frames[frame_count++] = trace[i];
    }
    const uint64_t address =
        info ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(info->si_addr)) : 0;
    WriteCrashRecord("signal", signal_number, info ? info->si_code : 0, address, nullptr, nullptr,
                     frames, frame_count);
  }
  // The default action ends the process once this handler returns.
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
  errno = saved_errno;
}

void HandleTerminate() {
  const char* name = "unknown";
  const char* reason = "";
  std::string what;
  if (std::type_info* type = abi::__cxa_current_exception_type()) {
    name = type->name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    CopyTruncated(g_exception_name, sizeof(g_exception_name), status == 0 ? demangled : name);
    free(demangled);
    try {
      throw;
    } catch (const std::exception& exception) {
      what = exception.what();
    } catch (...) {
    }
    reason = what.c_str();
  } else {
    CopyTruncated(g_exception_name, sizeof(g_exception_name), name);
  }
  CopyTruncated(g_exception_reason, sizeof(g_exception_reason), reason);
  if (EnterCrashHandling()) {
    void* trace[kMaxFrames];
    const int count = backtrace(trace, kMaxFrames);
    // From this hook's caller on: the hook's own frame goes, and so do a
    // sanitizer's interceptor's frames of backtrace() before it.
    const uintptr_t self = thread_stack::FunctionStartOf(reinterpret_cast<uintptr_t>(&HandleTerminate) + 1);
    int first = count > 1 ? 1 : 0;
    for (int i = 0; self != 0 && i < count; ++i) {
      if (thread_stack::FunctionStartOf(reinterpret_cast<uintptr_t>(trace[i]) - 1) == self) {
        first = i + 1 < count ? i + 1 : i;
        break;
      }
    }
    WriteCrashRecord("cpp_exception", SIGABRT, 0, 0, g_exception_name, g_exception_reason,
                     trace + first, count - first);
  }
  abort();
}

bool MakePrivateDirectory(const std::string& path) {
  if (path.empty())
    return false;
  std::string partial;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos)
      slash = path.size();
    partial = path.substr(0, slash);
    start = slash + 1;
    if (partial.empty())
      continue;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return false;
  return (info.st_mode & 0777) == 0700 || chmod(path.c_str(), 0700) == 0;
}

bool ReadWholeFile(int fd, size_t limit, std::string* out) {
  out->clear();
  char chunk[8192];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    if (out->size() + static_cast<size_t>(got) > limit)
      return false;
    out->append(chunk, static_cast<size_t>(got));
  }
}

// Writes |text| to |path| (0600) through a temporary file and a rename.
bool WritePrivateFileAtomically(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp-" + base::Int64ToString(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      break;
    done += static_cast<size_t>(wrote);
  }
  const bool ok = done == text.size() && fsync(fd) == 0;
  close(fd);
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::string HexText(uint64_t value) {
  char text[24];
  snprintf(text, sizeof(text), "0x%016llx", static_cast<unsigned long long>(value));
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string ReportPrefix(const std::string& bundle) {
  return bundle + "-report-";
}

// Renames a record or report the kit cannot use beside it, under its one
// set-aside name (a newer one replaces the older): never deleted unread.
bool SetRecordAside(const std::string& path) {
  if (base::ReplaceOwnFileAside(base::FilePath(path), base::FilePath(path + kAsideSuffix)))
    return true;
  LOG(ERROR) << "crash kit: cannot set " << path << " aside: " << strerror(errno);
  return false;
}

// Turns each raw file of a process that is gone into a report.
void ConvertPendingRawFiles(const std::string& dir, const std::string& bundle) {
  DIR* listing = opendir(dir.c_str());
  if (!listing)
    return;
  std::vector<std::string> raw_files;
  const std::string prefix = bundle + "-pending-";
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (StartsWith(name, prefix) && EndsWith(name, ".raw"))
      raw_files.push_back(dir + "/" + name);
  }
  closedir(listing);
  for (const std::string& path : raw_files) {
    // Another user's record (left by a run as root that keeps the user's
    // folder, maybe running still) is not ours to judge: that run converts
    // it itself. It is passed over, never set aside.
    struct stat named;
    if (lstat(path.c_str(), &named) != 0)
      continue;  // gone meanwhile, or looked at at a later start
    if (named.st_uid != geteuid()) {
      LOG(WARNING) << "crash kit: crash record " << path << " is another user's, passed over";
      continue;
    }
    // Not waiting on a FIFO and not following a link: anything but a
    // regular file of a bounded size is a damaged record.
    int fd = -1;
    base::OwnFileStatus status =
        base::OpenOwnFile(base::FilePath(path), kMaxRawSize, base::kOwnFileNoFollow, &fd);
    // The lock before anything else: a record its process holds is live.
    if (status == base::OwnFileStatus::kOk && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    const base::OwnFileAction action = base::OwnFileActionFor(status);
    if (action == base::OwnFileAction::kStartAfresh || action == base::OwnFileAction::kKeepForLater) {
      if (action == base::OwnFileAction::kKeepForLater)
        LOG(WARNING) << "crash kit: crash record " << path << " " << base::OwnFileStatusText(status)
                     << ", kept for a later start";
      continue;
    }
    std::string text;
    struct stat info;
    memset(&info, 0, sizeof(info));
    if (status == base::OwnFileStatus::kOk) {
      status = base::ReadOwnFileDescriptor(fd, static_cast<size_t>(kMaxRawSize), &text);
      if (status == base::OwnFileStatus::kOk && fstat(fd, &info) != 0)
        status = base::OwnFileStatusOfError(errno);
      close(fd);
      if (base::OwnFileActionFor(status) == base::OwnFileAction::kKeepForLater) {
        LOG(WARNING) << "crash kit: crash record " << path << " " << base::OwnFileStatusText(status)
                     << ", kept for a later start";
        continue;
      }
    }
    if (status != base::OwnFileStatus::kOk) {
      // A FIFO, a link or a directory in a record's place, a record larger
      // than any the handler writes, or one its owner may not read: renamed
      // aside (a link itself, never its target), out of the way.
      LOG(ERROR) << "crash kit: crash record " << path << " " << base::OwnFileStatusText(status)
                 << ", set aside";
      SetRecordAside(path);
      continue;
    }
    RawRecord record;
    if (!ParseRawRecord(text, &record)) {
      LOG(ERROR) << "crash kit: unreadable crash record " << path << " set aside";
      SetRecordAside(path);
      continue;
    }
    if (!record.crashed) {
      unlink(path.c_str());
      continue;
    }
    bool id_ok = record.id.size() == 16 &&
                 std::all_of(record.id.begin(), record.id.end(), [](char c) { return isxdigit(c); });
    if (!id_ok)
      record.id = CrashKit::NewReportID();
    std::unique_ptr<base::DictionaryValue> report = RawRecordToReport(record, info.st_mtime);
    const std::string target = CrashKit::PathOfReportIn(dir, bundle, record.id);
    if (WritePrivateFileAtomically(target, CrashKit::EncodeJSON(*report))) {
      unlink(path.c_str());
      LOG(WARNING) << "crash kit: crash report " << record.id << " from process " << record.pid;
    } else {
      LOG(ERROR) << "crash kit: cannot write " << target;
    }
  }
}

std::string ProgramName() {
  return program_invocation_short_name ? program_invocation_short_name : "program";
}

// Resolves a report's frames in place; true when it changed.
bool Symbolicate(base::DictionaryValue* report) {
  bool symbolicated = true;
  if (!report->GetBoolean("symbolicated", &symbolicated) || symbolicated)
    return false;
  std::string maps;
  report->GetString("process_maps", &maps);
  std::string type;
  report->GetString("crash.error.type", &type);
  // Every file of every thread within one bound: a damaged or hostile map
  // cannot hold the start that reads the report for long.
  SymbolizeBudget budget;
  base::ListValue* threads = nullptr;
  if (report->GetList("crash.threads", &threads)) {
    for (size_t t = 0; t < threads->GetSize(); ++t) {
      base::DictionaryValue* thread = nullptr;
      base::ListValue* backtrace_list = nullptr;
      if (!threads->GetDictionary(t, &thread) || !thread->GetList("backtrace", &backtrace_list))
        continue;
      std::vector<uint64_t> addresses;
      for (size_t i = 0; i < backtrace_list->GetSize(); ++i) {
        base::DictionaryValue* frame = nullptr;
        std::string text;
        uint64_t address = 0;
        if (backtrace_list->GetDictionary(i, &frame) &&
            frame->GetString("instruction_addr", &text)) {
          address = strtoull(text.c_str(), nullptr, 16);
        }
        addresses.push_back(address);
      }
      const std::vector<ResolvedFrame> resolved =
          ResolveFrames(addresses, maps, /*first_is_exact=*/type == "signal", &budget);
      for (size_t i = 0; i < resolved.size(); ++i) {
        base::DictionaryValue* frame = nullptr;
        if (!backtrace_list->GetDictionary(i, &frame))
          continue;
        frame->SetString("object_name", resolved[i].object_name);
        frame->SetString("object_addr", HexText(resolved[i].object_address));
        frame->SetString("symbol_name", resolved[i].symbol_name);
        frame->SetString("file", resolved[i].file);
        frame->SetInteger("line", resolved[i].line);
      }
    }
  }
  // The memory map names every file of the process: kept no longer than
  // needed to place the frames.
  report->Remove("process_maps", nullptr);
  report->SetBoolean("symbolicated", true);
  return true;
}

std::string ThreadName(const std::string& tid) {
  std::string name;
  const std::string comm = "/proc/self/task/" + tid + "/comm";
  const int fd = open(comm.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ReadWholeFile(fd, 64, &name);
    close(fd);
  }
  while (!name.empty() && name.back() == '\n')
    name.pop_back();
  return name;
}

// One thread of a user report and its stack, innermost first.
struct ThreadStack {
  pid_t id = 0;
  bool current = false;
  // Not asked: it blocks the capture signal.
  bool skipped = false;
  std::vector<uint64_t> frames;
};

// The calling thread with its stack |own| and, with |all_threads|, every
// other thread of the process: the main thread first, with |main_stack|
// when that is not empty, each other through the capture signal (no
// frames when it does not answer). Captures stop after a few seconds, so
// that a process with many busy threads still gets its dump out; the
// threads left have no frames. A thread that blocks the signal is skipped:
// it would only cost its second of the budget and keep the signal pending.
std::vector<ThreadStack> CaptureThreadStacks(const std::vector<uint64_t>& own,
                                             bool all_threads,
                                             const std::vector<uintptr_t>& main_stack) {
  std::vector<ThreadStack> threads(1);
  threads[0].id = CurrentThreadId();
  threads[0].current = true;
  threads[0].frames = own;
  if (!all_threads)
    return threads;
  std::vector<pid_t> others;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      const pid_t id = static_cast<pid_t>(atoi(entry->d_name));
      if (id > 0 && id != threads[0].id)
        others.push_back(id);
    }
    closedir(tasks);
  }
  std::sort(others.begin(), others.end(), [](pid_t a, pid_t b) {
    return (a == getpid()) != (b == getpid()) ? a == getpid() : a < b;
  });
  const auto capture_until = std::chrono::steady_clock::now() + kThreadCaptureBudget;
  for (pid_t id : others) {
    ThreadStack thread;
    thread.id = id;
    if (id == getpid() && !main_stack.empty()) {
      thread.frames.assign(main_stack.begin(), main_stack.end());
    } else if (std::chrono::steady_clock::now() < capture_until) {
      thread.skipped = thread_stack::BlocksCaptureSignal(id);
      if (!thread.skipped) {
        uintptr_t frames[kMaxFrames];
        const int count = thread_stack::CaptureThreadStack(id, frames, kMaxFrames);
        thread.frames.assign(frames, frames + std::max(count, 0));
      }
    }
    threads.push_back(std::move(thread));
  }
  return threads;
}

// Frames named where the process can name them at once (dladdr: the
// file, the address inside it and an exported symbol); the file address
// lets a frame be resolved further later. Nothing runs beside the
// process, so a stalled or loaded one still gets its dump out.
std::unique_ptr<base::ListValue> FramesInProcess(const std::vector<uint64_t>& addresses) {
  auto frames = std::make_unique<base::ListValue>();
  for (uint64_t address : addresses) {
    auto frame = std::make_unique<base::DictionaryValue>();
    frame->SetString("instruction_addr", HexText(address));
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(address), &info) != 0) {
      frame->SetString("object_name", info.dli_fname ? info.dli_fname : "");
      frame->SetString("object_addr", HexText(address - reinterpret_cast<uintptr_t>(info.dli_fbase)));
      if (info.dli_sname) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        frame->SetString("symbol_name", status == 0 ? demangled : info.dli_sname);
        free(demangled);
      }
    }
    frames->Append(std::move(frame));
  }
  return frames;
}

// The threads as the report's "crash"/"threads" list.
std::unique_ptr<base::ListValue> ThreadList(const std::vector<ThreadStack>& threads) {
  auto list = std::make_unique<base::ListValue>();
  for (size_t t = 0; t < threads.size(); ++t) {
    auto thread = std::make_unique<base::DictionaryValue>();
    thread->SetInteger("index", static_cast<int>(t));
    thread->SetBoolean("crashed", false);
    thread->SetBoolean("current_thread", threads[t].current);
    thread->SetDouble("thread_id", static_cast<double>(threads[t].id));
    thread->SetString("name", ThreadName(base::Int64ToString(threads[t].id)));
    if (threads[t].skipped)
      thread->SetBoolean("skipped", true);
    thread->Set("backtrace", FramesInProcess(threads[t].frames));
    list->Append(std::move(thread));
  }
  return list;
}

// The alternate signal stack this layer gave the thread; it goes with the
// thread.
struct AlternateStack {
  ~AlternateStack() {
    if (!memory)
      return;
    stack_t off;
    memset(&off, 0, sizeof(off));
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, kAlternateStackSize);
  }
  void* memory = nullptr;
};
thread_local AlternateStack t_alternate_stack;

// Set once the crash handlers are installed: from then on every thread
// the program starts gets an alternate stack before it runs its code.
std::atomic<bool> g_stack_every_thread{false};

struct ThreadStart {
  void* (*routine)(void*);
  void* argument;
};

void* StartWithAlternateStack(void* raw) {
  const ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  CrashKit::InstallAlternateStackForCurrentThread();
  return start.routine(start.argument);
}

}  // namespace

CrashKit* CrashKit::Shared() {
  static CrashKit* const kit = new CrashKit();
  return kit;
}

CrashKit::CrashKit() : bundle_name_(ProgramName()) {}

void CrashKit::SetMonitoring(uint32_t monitors) {
  monitors_ = monitors;
}

void CrashKit::SetCustomVersions(const std::string& full, const std::string& short_version) {
  full_version_ = full;
  short_version_ = short_version;
}

void CrashKit::SetBundleName(const std::string& name) {
  if (!installed_ && !name.empty())
    bundle_name_ = name;
}

void CrashKit::SetPointThreadCallback(PointThreadCallback callback) {
  point_thread_callback_ = std::move(callback);
}

bool CrashKit::InstallAlternateStackForCurrentThread() {
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
    return true;
  void* memory = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED)
    return false;
  stack_t stack;
  memset(&stack, 0, sizeof(stack));
  stack.ss_sp = memory;
  stack.ss_size = kAlternateStackSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, kAlternateStackSize);
    return false;
  }
  t_alternate_stack.memory = memory;
  return true;
}

bool CrashKit::Install(const std::string& report_dir) {
  if (installed_)
    return install_result_;
  installed_ = true;
  report_dir_ = report_dir;
  if (!MakePrivateDirectory(report_dir_)) {
    LOG(ERROR) << "crash kit: cannot make " << report_dir_;
    return install_result_ = false;
  }
  ConvertPendingRawFiles(report_dir_, bundle_name_);
  const uint32_t crash_monitors = kMonitorMachException | kMonitorSignal | kMonitorCppException;
  install_result_ = (monitors_ & crash_monitors) ? InstallCrashHandlers() : true;
  return install_result_;
}

bool CrashKit::InstallCrashHandlers() {
  const std::string raw_path = report_dir_ + "/" + bundle_name_ + "-pending-" +
                               base::Int64ToString(getpid()) + "-" + NewReportID() + ".raw";
  const int fd = open(raw_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    LOG(ERROR) << "crash kit: cannot make " << raw_path;
    return false;
  }
  // Held until the process ends: the next start leaves a locked file alone.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    unlink(raw_path.c_str());
    return false;
  }
  {
    SignalSafeWriter head(fd);
    head.Put(kRawMagic);
    head.Put("\n");
    head.Line("id", NewReportID().c_str());
    head.LineDecimal("pid", getpid());
    head.LineDecimal("launch_time", static_cast<int64_t>(time(nullptr)));
    head.Line("process", ProgramName().c_str());
    head.Line("version", full_version_.c_str());
    head.Line("short_version", short_version_.c_str());
  }
  g_raw_fd = fd;
  g_kit = this;
  raw_path_ = raw_path;

  // backtrace() loads its unwinder on first use; do that here, not in a
  // handler.
  void* warm_up[4];
  backtrace(warm_up, 4);
  InstallAlternateStackForCurrentThread();

  if (monitors_ & (kMonitorSignal | kMonitorMachException)) {
    g_stack_every_thread.store(true);
    for (int signal_number : kFatalSignals) {
      struct sigaction action;
      memset(&action, 0, sizeof(action));
      action.sa_sigaction = &HandleFatalSignal;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&action.sa_mask);
      sigaction(signal_number, &action, &g_previous_actions[signal_number]);
    }
  }
  if (monitors_ & kMonitorCppException)
    g_previous_terminate = std::set_terminate(&HandleTerminate);
  return true;
}

void CrashKit::ResetForTesting() {
  if (g_kit == this) {
    g_stack_every_thread.store(false);
    if (monitors_ & (kMonitorSignal | kMonitorMachException)) {
      for (int signal_number : kFatalSignals)
        sigaction(signal_number, &g_previous_actions[signal_number], nullptr);
    }
    if (monitors_ & kMonitorCppException)
      std::set_terminate(g_previous_terminate);
    g_kit = nullptr;
  }
  if (g_raw_fd >= 0) {
    close(g_raw_fd);
    g_raw_fd = -1;
  }
  if (!raw_path_.empty())
    unlink(raw_path_.c_str());
  raw_path_.clear();
  g_handling_thread.store(0);
  monitors_ = 0;
  full_version_.clear();
  short_version_.clear();
  bundle_name_ = ProgramName();
  report_dir_.clear();
  installed_ = false;
  install_result_ = false;
  app_signal_callback_ = nullptr;
  inner_signal_callback_ = nullptr;
  on_crash_callback_ = nullptr;
  point_thread_callback_ = nullptr;
}

bool CrashKit::WriteUserReport(const UserReport& user_report) {
  std::string path = user_report.dump_file_path;
  std::string id;
  if (path.empty()) {
    if (report_dir_.empty() || !MakePrivateDirectory(report_dir_))
      return false;
    // Not a crash report's id (those have fewer than six dash-separated
    // parts): a user report is never taken for a crash.
    id = base::GenerateGUID() + "-user";
    path = PathOfReport(id);
  } else {
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string prefix = ReportPrefix(bundle_name_);
    if (StartsWith(name, prefix) && EndsWith(name, ".json"))
      id = name.substr(prefix.size(), name.size() - prefix.size() - 5);
    else
      id = NewReportID();
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakePrivateDirectory(path.substr(0, slash)))
      return false;
  }

  base::DictionaryValue report;
  report.SetString("report.id", id);
  report.SetDouble("report.timestamp", static_cast<double>(time(nullptr)));
  report.SetString("report.process_name", ProgramName());
  report.SetDouble("report.pid", static_cast<double>(getpid()));
  report.SetString("report.version", full_version_);
  report.SetString("report.short_version", short_version_);
  report.SetString("report.type", "standard");
  report.SetString("crash.error.type", "user");
  report.SetString("crash.error.reason", user_report.reason);
  auto user = std::make_unique<base::DictionaryValue>();
  user->SetString("name", user_report.name);
  user->SetString("language", user_report.language);
  user->SetString("line_of_code", user_report.line_of_code);
  auto stack = std::make_unique<base::ListValue>();
  stack->AppendStrings(user_report.stack_trace);
  user->Set("backtrace", std::move(stack));
  if (user_report.dump_type != 0 && user_report.dump_type <= static_cast<uint64_t>(INT32_MAX))
    user->SetInteger("dump_type", static_cast<int>(user_report.dump_type));
  else if (user_report.dump_type != 0)
    user->SetDouble("dump_type", static_cast<double>(user_report.dump_type));
  report.Set("crash.error.user_reported", std::move(user));

  void* trace[kMaxFrames];
  const int count = backtrace(trace, kMaxFrames);
  std::vector<uint64_t> own;
  for (int i = 1; i < count; ++i)
    own.push_back(reinterpret_cast<uintptr_t>(trace[i]));
  std::vector<uintptr_t> main_stack;
  if (user_report.log_all_threads && point_thread_callback_)
    main_stack = point_thread_callback_();
  report.Set("crash.threads",
             ThreadList(CaptureThreadStacks(own, user_report.log_all_threads, main_stack)));
  report.SetBoolean("symbolicated", true);

  const bool written = WritePrivateFileAtomically(path, EncodeJSON(report));
  if (!written)
    LOG(ERROR) << "crash kit: cannot write the user report " << path;
  if (user_report.terminate_program)
    abort();
  return written;
}

std::vector<std::string> CrashKit::ReportIDs() const {
  if (report_dir_.empty())
    return {};
  return ReportIDsIn(report_dir_, bundle_name_);
}

std::string CrashKit::PathOfReport(const std::string& id) const {
  return PathOfReportIn(report_dir_, bundle_name_, id);
}

std::unique_ptr<base::DictionaryValue> CrashKit::LoadReport(const std::string& id,
                                                            bool* unreadable_now) const {
  if (unreadable_now)
    *unreadable_now = false;
  if (report_dir_.empty() || id.empty() || id.find('/') != std::string::npos)
    return nullptr;
  const std::string path = PathOfReport(id);
  // A report is read at every start until its upload is acknowledged; its
  // access time must not keep it young, or the age-based clean-up never
  // takes it (O_NOATIME needs the owner; a report of another user is read
  // all the same). A FIFO, a device or a directory there is no report; nor
  // is a link: the kit makes its reports itself in its private folder, and
  // a report is uploaded, so a link's target (any file of the user's) is
  // never read as one. The caller's delete then removes the link only.
  std::string text;
  const base::OwnFileStatus status =
      base::ReadOwnFile(base::FilePath(path), kMaxReportSize, &text,
                        base::kOwnFileNoFollow | base::kOwnFileKeepAccessTime);
  if (status == base::OwnFileStatus::kMissing)
    return nullptr;
  if (status != base::OwnFileStatus::kOk) {
    LOG(ERROR) << "crash kit: crash report " << path << " " << base::OwnFileStatusText(status);
    if (unreadable_now)
      *unreadable_now = base::OwnFileActionFor(status) == base::OwnFileAction::kKeepForLater;
    return nullptr;
  }
  std::unique_ptr<base::DictionaryValue> report =
      base::DictionaryValue::From(base::JSONReader::Read(text));
  std::string stored_id;
  if (!report || !report->GetString("report.id", &stored_id) || stored_id != id) {
    LOG(ERROR) << "crash kit: " << path << " is not a crash report";
    return nullptr;
  }
  if (Symbolicate(report.get()) && !WritePrivateFileAtomically(path, EncodeJSON(*report)))
    LOG(ERROR) << "crash kit: cannot write the resolved report " << path;
  return report;
}

bool CrashKit::DeleteReport(const std::string& id) const {
  return DeleteReportIn(report_dir_, bundle_name_, id);
}

bool CrashKit::SetReportAside(const std::string& id) const {
  return SetReportAsideIn(report_dir_, bundle_name_, id);
}

std::vector<std::string> CrashKit::ReportIDsIn(const std::string& dir, const std::string& bundle) {
  std::vector<std::pair<std::pair<int64_t, int64_t>, std::string>> found;
  DIR* listing = opendir(dir.c_str());
  if (!listing)
    return {};
  const std::string prefix = ReportPrefix(bundle);
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (!StartsWith(name, prefix) || !EndsWith(name, ".json") ||
        name.size() <= prefix.size() + 5) {
      continue;
    }
    const std::string path = dir + "/" + name;
    struct statx info;
    int64_t seconds = 0, nanoseconds = 0;
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
      continue;
    const statx_timestamp& when = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    seconds = when.tv_sec;
    nanoseconds = when.tv_nsec;
    found.push_back({{seconds, nanoseconds}, name.substr(prefix.size(), name.size() - prefix.size() - 5)});
  }
  closedir(listing);
  std::sort(found.begin(), found.end());
  std::vector<std::string> ids;
  for (const auto& entry : found)
    ids.push_back(entry.second);
  return ids;
}

std::string CrashKit::PathOfReportIn(const std::string& dir,
                                     const std::string& bundle,
                                     const std::string& id) {
  return dir + "/" + ReportPrefix(bundle) + id + ".json";
}

bool CrashKit::DeleteReportIn(const std::string& dir,
                              const std::string& bundle,
                              const std::string& id) {
  if (dir.empty() || id.empty() || id.find('/') != std::string::npos)
    return false;
  const std::string path = PathOfReportIn(dir, bundle, id);
  if (unlink(path.c_str()) == 0)
    return true;
  // A directory in a report's place (it is no report) goes too.
  return (errno == EISDIR || errno == EPERM) && base::DirectoryExists(base::FilePath(path)) &&
         base::DeleteFile(base::FilePath(path), /*recursive=*/true);
}

bool CrashKit::SetReportAsideIn(const std::string& dir,
                                const std::string& bundle,
                                const std::string& id) {
  if (dir.empty() || id.empty() || id.find('/') != std::string::npos)
    return false;
  return SetRecordAside(PathOfReportIn(dir, bundle, id));
}

std::string CrashKit::NewReportID() {
  char text[17];
  snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(base::RandUint64()));
  return text;
}

std::string CrashKit::EncodeJSON(const base::DictionaryValue& value) {
  std::string json;
  base::JSONWriter::WriteWithOptions(value, base::JSONWriter::OPTIONS_PRETTY_PRINT, &json);
  return json;
}

}  // namespace crash_kit

// A sanitizer's own pthread_create, which registers each thread with its
// runtime (the leak check then reads the thread's stack and thread-local
// blocks). Linked into the program, as clang links its runtimes, it is a
// weak definition that the one below replaces, and the next
// pthread_create after ours is the C library's: the thread is then
// unknown to the runtime and what only it holds is reported as leaked.
// Null without a sanitizer.
extern "C" int __interceptor_pthread_create(pthread_t* thread,
                                            const pthread_attr_t* attributes,
                                            void* (*routine)(void*),
                                            void* argument) __attribute__((weak));

// Every thread the program starts (through the C++ library, Qt, GLib or
// directly) comes through here: with the crash handlers installed it runs
// on a trampoline that gives it an alternate signal stack first, so that
// its stack overflow is reported too.
extern "C" int pthread_create(pthread_t* thread,
                              const pthread_attr_t* attributes,
                              void* (*routine)(void*),
                              void* argument) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create create =
      __interceptor_pthread_create
          ? &__interceptor_pthread_create
          : reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (!create)
    return EAGAIN;
  if (!crash_kit::g_stack_every_thread.load())
    return create(thread, attributes, routine, argument);
  auto* start = new (std::nothrow) crash_kit::ThreadStart{routine, argument};
  if (!start)
    return create(thread, attributes, routine, argument);
  const int result = create(thread, attributes, &crash_kit::StartWithAlternateStack, start);
  if (result != 0)
    delete start;
  return result;
}
