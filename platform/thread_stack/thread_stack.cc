#include "thread_stack/thread_stack.h"

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

// libgcc's lookup of the unwind entry of an address; it names the start
// of the function too.
struct dwarf_eh_bases {
  void* tbase;
  void* dbase;
  void* func;
};
extern "C" const void* _Unwind_Find_FDE(void* pc, struct dwarf_eh_bases* bases);

namespace thread_stack {
namespace {

// A real-time signal nobody else in the program uses.
int CaptureSignal() {
  return SIGRTMIN + 5;
}

constexpr int kMaxWalk = 320;

// One request at a time: idle -> asked (by the capturer) -> walking (the
// handler took it) -> done (frames written). A capturer that gives up
// moves asked back to idle, so a late handler finds nothing to do.
enum State : int { kIdle = 0, kAsked = 1, kWalking = 2, kDone = 3 };

std::atomic<int> g_state{kIdle};
sem_t g_done;
void* g_walk[kMaxWalk];
int g_walk_count = 0;
uintptr_t g_interrupted_pc = 0;
std::once_flag g_prepare_once;
std::mutex g_capture_lock;

void HandleCaptureSignal(int, siginfo_t*, void* context) {
  const int saved_errno = errno;
  int expected = kAsked;
  if (g_state.compare_exchange_strong(expected, kWalking)) {
    uintptr_t pc = 0;
#if defined(__x86_64__)
    pc = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    pc = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
#endif
    g_interrupted_pc = pc;
    g_walk_count = backtrace(g_walk, kMaxWalk);
    g_state.store(kDone);
    sem_post(&g_done);
  }
  errno = saved_errno;
}

void PrepareOnce() {
  sem_init(&g_done, 0, 0);
  void* warm_up[4];
  backtrace(warm_up, 4);
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_sigaction = &HandleCaptureSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(CaptureSignal(), &action, nullptr);
}

}  // namespace

pid_t CurrentThreadId() {
  return static_cast<pid_t>(syscall(SYS_gettid));
}

pid_t MainThreadId() {
  return getpid();
}

uint64_t ThreadCount() {
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  char text[4096];
  ssize_t length = read(fd, text, sizeof(text) - 1);
  close(fd);
  if (length <= 0)
    return 0;
  text[length] = '\0';
  const char* line = strstr(text, "\nThreads:");
  if (!line)
    return 0;
  line += strlen("\nThreads:");
  while (*line == ' ' || *line == '\t')
    ++line;
  uint64_t count = 0;
  while (*line >= '0' && *line <= '9')
    count = count * 10 + static_cast<uint64_t>(*line++ - '0');
  return count;
}

void Prepare() {
  std::call_once(g_prepare_once, &PrepareOnce);
}

int CaptureThreadStack(pid_t tid, uintptr_t* frames, int max) {
  if (!frames || max <= 0 || tid <= 0 || tid == CurrentThreadId())
    return 0;
  Prepare();
  std::lock_guard<std::mutex> hold(g_capture_lock);
  while (sem_trywait(&g_done) == 0) {
  }
  g_walk_count = 0;
  g_state.store(kAsked);
  if (syscall(SYS_tgkill, getpid(), tid, CaptureSignal()) != 0) {
    g_state.store(kIdle);
    return 0;
  }
  // A thread busy on a processor answers within microseconds; a second
  // covers a machine under heavy load.
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += 1;
  while (sem_timedwait(&g_done, &deadline) != 0) {
    if (errno == EINTR)
      continue;
    int expected = kAsked;
    if (g_state.compare_exchange_strong(expected, kIdle))
      return 0;
    // The handler has started: its walk ends soon.
    while (sem_wait(&g_done) != 0) {
    }
    break;
  }
  // Start at the interrupted instruction: the handler's own frame and the
  // signal return trampoline come before it.
  int first = 0;
  for (int i = 0; i < g_walk_count; ++i) {
    if (reinterpret_cast<uintptr_t>(g_walk[i]) == g_interrupted_pc) {
      first = i;
      break;
    }
  }
  int count = 0;
  for (int i = first; i < g_walk_count && count < max; ++i)
    frames[count++] = reinterpret_cast<uintptr_t>(g_walk[i]);
  g_state.store(kIdle);
  return count;
}

uintptr_t FunctionStartOf(uintptr_t address) {
  if (address == 0)
    return 0;
  dwarf_eh_bases bases = {nullptr, nullptr, nullptr};
  if (_Unwind_Find_FDE(reinterpret_cast<void*>(address), &bases) && bases.func)
    return reinterpret_cast<uintptr_t>(bases.func);
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_saddr)
    return reinterpret_cast<uintptr_t>(info.dli_saddr);
  return 0;
}

}  // namespace thread_stack
