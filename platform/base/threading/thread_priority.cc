#include "base/threading/thread_priority.h"

#include <errno.h>
#include <sched.h>
#include <string.h>
#include <sys/resource.h>

#include "base/logging.h"
#include "base/threading/platform_thread.h"

namespace base {

namespace {

class SystemSchedulingCalls final : public ThreadSchedulingCalls {
 public:
  int SetRealtime(int priority) override {
    sched_param param = {};
    param.sched_priority = priority;
    // pid 0 is the calling thread. Reset on fork: threads and processes it
    // starts do not inherit the real-time class.
    return sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0 ? 0 : errno;
  }

  int SetNice(int nice) override {
    // Linux keeps a nice value per thread; the kernel id names this one.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(PlatformThread::CurrentId()), nice) != 0)
      return errno;
    // What this thread starts begins at nice 0 again (anyone may ask this).
    sched_param param = {};
    sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &param);
    return 0;
  }
};

}  // namespace

ThreadSchedulingClass RaiseCurrentThreadForAudio(const std::string& thread_name) {
  SystemSchedulingCalls calls;
  return RaiseCurrentThreadForAudio(thread_name, &calls);
}

ThreadSchedulingClass RaiseCurrentThreadForAudio(const std::string& thread_name,
                                                 ThreadSchedulingCalls* calls) {
  const int realtime_error = calls->SetRealtime(kAudioRealtimePriority);
  if (realtime_error == 0) {
    LOG(WARNING) << "thread " << thread_name << ": real-time scheduling (round robin, priority "
                 << kAudioRealtimePriority << ")";
    return ThreadSchedulingClass::kRealtime;
  }
  const int nice_error = calls->SetNice(kAudioNiceValue);
  if (nice_error == 0) {
    LOG(WARNING) << "thread " << thread_name << ": nice " << kAudioNiceValue
                 << " (real-time refused: " << strerror(realtime_error) << ")";
    return ThreadSchedulingClass::kRaisedNice;
  }
  LOG(WARNING) << "thread " << thread_name << ": normal scheduling (real-time refused: "
               << strerror(realtime_error) << "; nice " << kAudioNiceValue
               << " refused: " << strerror(nice_error) << ")";
  return ThreadSchedulingClass::kNormal;
}

}  // namespace base
