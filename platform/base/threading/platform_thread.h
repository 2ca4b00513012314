// PlatformThread: the thin layer over pthreads that the rest of the
// threading code builds on.
//
//   base::PlatformThread::SetName("IOThread");   // for the current thread
//   base::PlatformThreadId tid = base::PlatformThread::CurrentId();
//
// CurrentId() is the kernel thread id (what `ps -L` and the log prefix
// show). Linux keeps only 15 characters of a thread name, so the full name
// also goes into a process-wide registry that GetName() reads; names are
// removed from it when their thread ends.
//
// Threads are started with Create(), which runs a Delegate's ThreadMain()
// on the new thread, and joined with Join(). base::Thread adds a message
// loop on top of this; most code wants that instead.

#ifndef BASE_THREADING_PLATFORM_THREAD_H_
#define BASE_THREADING_PLATFORM_THREAD_H_

#include <pthread.h>
#include <stddef.h>
#include <sys/types.h>

#include <string>

#include "base/time/time.h"

namespace base {

using PlatformThreadId = pid_t;
constexpr PlatformThreadId kInvalidThreadId = 0;

// Identifies a thread for equality tests (pthread_self()).
class PlatformThreadRef final {
 public:
  constexpr PlatformThreadRef() : id_(0) {}
  explicit PlatformThreadRef(pthread_t id) : id_(id) {}

  bool operator==(PlatformThreadRef other) const {
    return id_ == other.id_ || (id_ && other.id_ && pthread_equal(id_, other.id_));
  }
  bool operator!=(PlatformThreadRef other) const { return !(*this == other); }
  bool is_null() const { return id_ == 0; }

 private:
  pthread_t id_;
};

// A joinable thread.
class PlatformThreadHandle final {
 public:
  constexpr PlatformThreadHandle() : handle_(0) {}
  explicit PlatformThreadHandle(pthread_t handle) : handle_(handle) {}

  bool is_null() const { return handle_ == 0; }
  pthread_t platform_handle() const { return handle_; }

 private:
  pthread_t handle_;
};

class PlatformThread final {
 public:
  // Implemented by what runs on a new thread.
  class Delegate {
   public:
    virtual void ThreadMain() = 0;

   protected:
    virtual ~Delegate() = default;
  };

  PlatformThread() = delete;

  static PlatformThreadId CurrentId();
  static PlatformThreadRef CurrentRef();
  static PlatformThreadHandle CurrentHandle();

  static void YieldCurrentThread();
  static void Sleep(TimeDelta duration);

  // Names the calling thread: the first 15 bytes for the kernel, the whole
  // name in the registry.
  static void SetName(const std::string& name);
  // The calling thread's full name; empty when it was never named.
  static const char* GetName();
  // The full name of any live thread of this process; empty when unknown.
  static std::string GetNameForThread(PlatformThreadId id);

  // Starts a joinable thread that runs delegate->ThreadMain(). |stack_size|
  // 0 means the system default. Returns false when the thread could not be
  // created; |handle| is then left null.
  static bool Create(size_t stack_size,
                     Delegate* delegate,
                     PlatformThreadHandle* handle);
  // Starts a thread that cleans up after itself.
  static bool CreateNonJoinable(size_t stack_size, Delegate* delegate);
  // Waits for a thread made by Create() to end.
  static void Join(PlatformThreadHandle handle);
  static void Detach(PlatformThreadHandle handle);
};

}  // namespace base

#endif  // BASE_THREADING_PLATFORM_THREAD_H_
