// net::LookupThread: a named thread that runs one blocking address lookup,
// shared by reference between its owner and the tasks that stop it; the
// last reference joins it.
//
//   scoped_refptr<net::LookupThread> thread = new net::LookupThread("AsyncSocketDNST");
//   if (thread->Start())
//     thread->thread()->task_runner()->PostTask(FROM_HERE, lookup);
//
// An optional counter follows how many such threads are alive (tests wait
// on it to see every lookup thread gone).
//
// Threading: made and started on the owner's thread; the last release may
// come from any thread. Should it come from the lookup thread itself (a task
// that was to join it was dropped unrun), nobody can join it: it is left to
// end with the process.

#ifndef NETWORK_LOOKUP_THREAD_H_
#define NETWORK_LOOKUP_THREAD_H_

#include <atomic>
#include <string>

#include "base/logging.h"
#include "base/memory/ref_counted.h"
#include "base/threading/platform_thread.h"
#include "base/threading/thread.h"

namespace net {

class LookupThread;

struct LookupThreadTraits {
  static void Destruct(const LookupThread* thread);
};

class LookupThread final : public base::RefCountedThreadSafe<LookupThread, LookupThreadTraits> {
 public:
  explicit LookupThread(const std::string& name, std::atomic<int>* live_count = nullptr)
      : thread_(name), live_count_(live_count) {
    if (live_count_)
      live_count_->fetch_add(1, std::memory_order_relaxed);
  }
  LookupThread(const LookupThread&) = delete;
  LookupThread& operator=(const LookupThread&) = delete;

  bool Start() {
    if (!thread_.Start())
      return false;
    thread_id_ = thread_.GetThreadId();
    return true;
  }
  base::Thread* thread() { return &thread_; }
  int thread_id() const { return thread_id_; }

 private:
  friend struct LookupThreadTraits;
  ~LookupThread() {
    thread_.Stop();
    if (live_count_)
      live_count_->fetch_sub(1, std::memory_order_relaxed);
  }

  base::Thread thread_;
  std::atomic<int>* const live_count_;
  int thread_id_ = 0;
};

inline void LookupThreadTraits::Destruct(const LookupThread* thread) {
  if (base::PlatformThread::CurrentId() == thread->thread_id_) {
    LOG(WARNING) << "lookup thread " << thread->thread_id_
                 << " let its last reference go itself: it ends with the process";
    return;
  }
  delete thread;
}

}  // namespace net

#endif  // NETWORK_LOOKUP_THREAD_H_
