#include "thread_stack/thread_stack.h"

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "thread_stack/stack_unwinder.h"

// libgcc's lookup of the unwind entry of an address; it names the start
// of the function too.
struct dwarf_eh_bases {
  void* tbase;
  void* dbase;
  void* func;
};
extern "C" const void* _Unwind_Find_FDE(void* pc, struct dwarf_eh_bases* bases);
// The main thread's first stack pointer, kept by the C library.
extern "C" void* __libc_stack_end;

namespace thread_stack {

int CaptureSignal() {
  return SIGRTMIN + 5;
}

namespace {

constexpr int kMaxWalk = 320;

// One request at a time: idle -> asked (by the capturer) -> walking (the
// handler took it) -> done (frames written). A capturer that gives up
// before the handler starts moves asked back to idle, so a late handler
// finds nothing to do; one that gives up during the walk marks it
// abandoned, and the handler, when it ends, returns to idle without
// answering. No new request starts before the state is idle again, so a
// late walk never writes into another capture's frames.
//
// The request's sequence number, target thread and state share one word:
// a handler claims the request it read, for its own thread, in one step,
// so a late handler never takes a newer request, not even one made for it
// again or for another thread between its look and its claim.
enum State : uint64_t { kIdle = 0, kAsked = 1, kWalking = 2, kDone = 3, kAbandoned = 4 };
constexpr int kTargetShift = 3;
constexpr int kSequenceShift = 35;

uint64_t RequestWord(uint64_t sequence, pid_t target, State state) {
  return (sequence << kSequenceShift) |
         (static_cast<uint64_t>(static_cast<uint32_t>(target)) << kTargetShift) | state;
}
State StateOf(uint64_t word) {
  return static_cast<State>(word & 7);
}
pid_t TargetOf(uint64_t word) {
  return static_cast<pid_t>(static_cast<uint32_t>(word >> kTargetShift));
}
uint64_t WithState(uint64_t word, State state) {
  return (word & ~uint64_t{7}) | state;
}

std::atomic<uint64_t> g_request{RequestWord(0, 0, kIdle)};
uint64_t g_sequence = 0;  // under g_capture_lock
sem_t g_done;
uint64_t g_walk[kMaxWalk];
int g_walk_count = 0;
bool g_walk_by_table = false;
std::once_flag g_prepare_once;
std::mutex g_capture_lock;
std::atomic<void (*)()> g_before_claim_for_testing{nullptr};
std::atomic<void (*)()> g_before_walk_for_testing{nullptr};
std::atomic<void (*)()> g_after_answer_for_testing{nullptr};
// The thread that answered last: it may still be on its way out of the
// handler, where the kernel keeps the signal blocked in it.
std::atomic<pid_t> g_last_answered{0};

// A thread busy on a processor answers within microseconds; a second
// covers a machine under heavy load. The walk itself gets as long again:
// one that takes longer is stuck (on a lock the interrupted code holds)
// and is left to finish on its own.
constexpr int kAnswerWaitMs = 1000;
constexpr int kWalkWaitMs = 1000;

// The top of the calling thread's stack, without allocating: the main
// thread's starts at the process's first stack pointer, every other
// thread's descriptor sits at the top of its stack.
uint64_t StackHighOfThisThread() {
  if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid())
    return reinterpret_cast<uint64_t>(__libc_stack_end);
  return static_cast<uint64_t>(pthread_self());
}

// backtrace() from inside the handler, from the interrupted instruction
// on: the handler's own frame and the signal trampoline come before it.
int WalkWithBacktrace(uint64_t pc, uint64_t* frames, int max) {
  void* trace[kMaxWalk];
  const int count = backtrace(trace, kMaxWalk);
  return FramesFrom(trace, count, pc, 0, frames, max);
}

void HandleCaptureSignal(int, siginfo_t*, void* context) {
  const int saved_errno = errno;
  // A signal that comes after its capturer gave up may meet another
  // request: only the asked thread answers, and only the request it read.
  uint64_t request = g_request.load(std::memory_order_acquire);
  if (StateOf(request) == kAsked && TargetOf(request) == static_cast<pid_t>(syscall(SYS_gettid))) {
    if (void (*hook)() = g_before_claim_for_testing.load())
      hook();
    if (g_request.compare_exchange_strong(request, WithState(request, kWalking))) {
      if (void (*hook)() = g_before_walk_for_testing.load())
        hook();
      FrameStart start;
      start.pc_is_exact = true;
#if defined(__x86_64__)
      const mcontext_t& registers = static_cast<ucontext_t*>(context)->uc_mcontext;
      start.pc = static_cast<uint64_t>(registers.gregs[REG_RIP]);
      start.sp = static_cast<uint64_t>(registers.gregs[REG_RSP]);
      start.fp = static_cast<uint64_t>(registers.gregs[REG_RBP]);
#elif defined(__aarch64__)
      start.pc = static_cast<uint64_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
      (void)context;
#endif
      int count = UnwindWithTable(start, start.sp, StackHighOfThisThread(), g_walk, kMaxWalk);
      g_walk_by_table = count != kUnwindUnsupported;
      if (!g_walk_by_table)
        count = WalkWithBacktrace(start.pc, g_walk, kMaxWalk);
      g_walk_count = count;
      uint64_t walking = WithState(request, kWalking);
      if (g_request.compare_exchange_strong(walking, WithState(request, kDone))) {
        g_last_answered.store(TargetOf(request));
        sem_post(&g_done);
        if (void (*hook)() = g_after_answer_for_testing.load())
          hook();
      } else {
        g_request.store(WithState(request, kIdle));  // abandoned: nobody waits for these frames
      }
    }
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
  // On the thread's alternate stack where it has one: a thread interrupted
  // near the end of its own stack would overflow it in the walk.
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(CaptureSignal(), &action, nullptr);
}

// Waits for the handler's answer until |deadline| (monotonic).
bool WaitForAnswer(const struct timespec& deadline) {
  while (sem_clockwait(&g_done, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

struct timespec MonotonicAfter(int milliseconds) {
  struct timespec when;
  clock_gettime(CLOCK_MONOTONIC, &when);
  when.tv_sec += milliseconds / 1000;
  when.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (when.tv_nsec >= 1000000000L) {
    when.tv_sec += 1;
    when.tv_nsec -= 1000000000L;
  }
  return when;
}

// Whether the signal is in thread |tid|'s blocked mask now (SigBlk in
// /proc); false when unreadable.
bool SignalBlockedIn(pid_t tid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/self/task/%d/status", static_cast<int>(tid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char text[4096];
  const ssize_t length = read(fd, text, sizeof(text) - 1);
  close(fd);
  if (length <= 0)
    return false;
  text[length] = '\0';
  const char* line = strstr(text, "\nSigBlk:");
  if (!line)
    return false;
  line += strlen("\nSigBlk:");
  while (*line == ' ' || *line == '\t')
    ++line;
  // A hexadecimal mask, signal n at bit n - 1.
  const unsigned long long blocked = strtoull(line, nullptr, 16);
  const int bit = CaptureSignal() - 1;
  return bit < 64 && ((blocked >> bit) & 1) != 0;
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

int CaptureThreadStack(pid_t tid, uintptr_t* frames, int max, bool* by_table) {
  if (!frames || max <= 0 || tid <= 0 || tid == CurrentThreadId())
    return 0;
  Prepare();
  std::lock_guard<std::mutex> hold(g_capture_lock);
  // A walk given up earlier has not ended yet: its thread is still held.
  if (StateOf(g_request.load()) != kIdle)
    return 0;
  while (sem_trywait(&g_done) == 0) {
  }
  g_walk_count = 0;
  const uint64_t asked = RequestWord(++g_sequence, tid, kAsked);
  g_request.store(asked);
  if (syscall(SYS_tgkill, getpid(), tid, CaptureSignal()) != 0) {
    g_request.store(WithState(asked, kIdle));
    return 0;
  }
  if (!WaitForAnswer(MonotonicAfter(kAnswerWaitMs))) {
    uint64_t expected = asked;
    if (g_request.compare_exchange_strong(expected, WithState(asked, kIdle)))
      return 0;  // never answered
    // The handler has started: give its walk a bounded time.
    if (!WaitForAnswer(MonotonicAfter(kWalkWaitMs))) {
      expected = WithState(asked, kWalking);
      if (g_request.compare_exchange_strong(expected, WithState(asked, kAbandoned)))
        return 0;
      // It ended just now.
      WaitForAnswer(MonotonicAfter(kWalkWaitMs));
    }
  }
  // The handler marks its frames done before it posts: taking them after
  // that mark, not after the post alone, is a hand-off every checker sees
  // (ThreadSanitizer does not follow sem_clockwait).
  int count = 0;
  if (g_request.load(std::memory_order_acquire) == WithState(asked, kDone)) {
    for (int i = 0; i < g_walk_count && count < max; ++i)
      frames[count++] = static_cast<uintptr_t>(g_walk[i]);
    if (by_table)
      *by_table = g_walk_by_table;
  }
  g_request.store(WithState(asked, kIdle));
  return count;
}

bool BlocksCaptureSignal(pid_t tid) {
  if (!SignalBlockedIn(tid))
    return false;
  if (tid != g_last_answered.load())
    return true;
  // Just answered: the mask may be the handler's, until the thread has
  // returned from it (a loaded machine may hold it there for a while).
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWalkWaitMs);
  while (std::chrono::steady_clock::now() < until) {
    const struct timespec pause = {0, 100000};
    nanosleep(&pause, nullptr);
    if (!SignalBlockedIn(tid))
      return false;
  }
  return true;
}

void SetBeforeWalkHookForTesting(void (*hook)()) {
  g_before_walk_for_testing.store(hook);
}

void SetBeforeClaimHookForTesting(void (*hook)()) {
  g_before_claim_for_testing.store(hook);
}

void SetAfterAnswerHookForTesting(void (*hook)()) {
  g_after_answer_for_testing.store(hook);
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
