/*
 * Starts, joins, names and identifies threads through pthreads and direct kernel calls. Both
 * create calls go through CreateThread(), which passes the delegate to ThreadFunc() as the new
 * thread's argument. A name is stored twice: in a thread-local that GetName() reads without a
 * lock, and in a locked process-wide map that GetNameForThread() searches by kernel id. The
 * thread-local's destructor takes the map entry out again.
 */
#include "base/threading/platform_thread.h"

#include <errno.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "base/logging.h"

namespace base {

namespace {

// Full thread names by kernel id. Leaky: threads may name themselves while
// the process is shutting down.
struct NameRegistry {
  std::mutex lock;
  std::map<PlatformThreadId, std::string> names;
};

NameRegistry& Registry() {
  static NameRegistry* registry = new NameRegistry();
  return *registry;
}

// Removes the thread's registry entry when the thread ends.
struct NameCleaner final {
  // Stays invalid until SetName() runs, so threads that were never named skip the registry when
  // they end.
  PlatformThreadId id = kInvalidThreadId;
  std::string name;
  ~NameCleaner() {
    if (id == kInvalidThreadId)
      return;
    NameRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.lock);
    // The kernel can reuse a thread id, so a leftover entry would give a later thread the name of
    // a dead one.
    registry.names.erase(id);
  }
};

thread_local NameCleaner t_name;

// The cast from void* adjusts nothing, so the argument must have been a Delegate pointer before it
// became void*, as it is in CreateThread().
void* ThreadFunc(void* delegate) {
  static_cast<PlatformThread::Delegate*>(delegate)->ThreadMain();
  return nullptr;
}

bool CreateThread(size_t stack_size,
                  bool joinable,
                  PlatformThread::Delegate* delegate,
                  PlatformThreadHandle* handle) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (!joinable)
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stack_size > 0)
    pthread_attr_setstacksize(&attributes, stack_size);

  pthread_t thread = 0;
  int err = pthread_create(&thread, &attributes, ThreadFunc, delegate);
  pthread_attr_destroy(&attributes);
  if (err != 0) {
    errno = err;
    LOG(ERROR) << "pthread_create failed: " << err;
    return false;
  }
  if (handle)
    *handle = PlatformThreadHandle(thread);
  return true;
}

}  // namespace

// static
PlatformThreadId PlatformThread::CurrentId() {
  static thread_local PlatformThreadId cached = kInvalidThreadId;
  if (cached == kInvalidThreadId)
    cached = static_cast<PlatformThreadId>(syscall(SYS_gettid));
  return cached;
}

// static
PlatformThreadRef PlatformThread::CurrentRef() {
  return PlatformThreadRef(pthread_self());
}

// static
PlatformThreadHandle PlatformThread::CurrentHandle() {
  return PlatformThreadHandle(pthread_self());
}

// static
void PlatformThread::YieldCurrentThread() {
  sched_yield();
}

// static
void PlatformThread::Sleep(TimeDelta duration) {
  timespec sleep_time = duration.ToTimeSpec();
  timespec remaining;
  // A signal cuts nanosleep() short, and the loop then sleeps only for the rest: 5 s interrupted
  // after 2 s goes on for 3 s.
  while (nanosleep(&sleep_time, &remaining) == -1 && errno == EINTR)
    sleep_time = remaining;
}

// static
void PlatformThread::SetName(const std::string& name) {
  const PlatformThreadId id = CurrentId();
  {
    NameRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.lock);
    registry.names[id] = name;
  }
  t_name.id = id;
  t_name.name = name;
  // The kernel keeps 15 bytes plus the terminator. Naming the main thread
  // this way also renames the process in `ps`, which is what we want.
  std::string kernel_name = name.substr(0, 15);
  // Threads whose names share their first 15 bytes look alike to the kernel:
  // "BrowserBlockingWorker1" and "BrowserBlockingWorker2" both become "BrowserBlocking".
  prctl(PR_SET_NAME, kernel_name.c_str(), 0, 0, 0);
}

// static
const char* PlatformThread::GetName() {
  return t_name.name.c_str();
}

// static
std::string PlatformThread::GetNameForThread(PlatformThreadId id) {
  NameRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.lock);
  auto it = registry.names.find(id);
  // Returns a copy made under the lock, since the entry can vanish as soon as the named thread
  // ends.
  return it == registry.names.end() ? std::string() : it->second;
}

// static
bool PlatformThread::Create(size_t stack_size,
                            Delegate* delegate,
                            PlatformThreadHandle* handle) {
  return CreateThread(stack_size, true, delegate, handle);
}

// static
bool PlatformThread::CreateNonJoinable(size_t stack_size, Delegate* delegate) {
  return CreateThread(stack_size, false, delegate, nullptr);
}

// static
void PlatformThread::Join(PlatformThreadHandle handle) {
  CHECK(!handle.is_null()) << "joining a null thread";
  int err = pthread_join(handle.platform_handle(), nullptr);
  CHECK(err == 0) << "pthread_join failed: " << err;
}

// static
void PlatformThread::Detach(PlatformThreadHandle handle) {
  pthread_detach(handle.platform_handle());
}

}  // namespace base
