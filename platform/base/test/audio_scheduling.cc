/*
 * Finds out which audio scheduling the system grants by asking for it on a throwaway thread, then
 * compares a thread's real policy, priority and nice value with that grant.
 */
#include "base/test/audio_scheduling.h"

#include <errno.h>
#include <sched.h>
#include <sys/resource.h>

#include <thread>

#include "base/threading/platform_thread.h"

namespace base {
namespace test {

ThreadSchedulingClass AudioSchedulingGrantedHere() {
  ThreadSchedulingClass granted = ThreadSchedulingClass::kNormal;
  // Raising changes the thread that asks, so the caller's own scheduling stays as it was.
  std::thread probe([&] { granted = RaiseCurrentThreadForAudio("SchedulingProbe"); });
  probe.join();
  return granted;
}

bool CurrentThreadHasAudioScheduling(ThreadSchedulingClass granted) {
  const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  sched_param param = {};
  sched_getparam(0, &param);
  // getpriority may return -1 as a genuine nice value; only errno tells that from a failure.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(PlatformThread::CurrentId()));
  switch (granted) {
    case ThreadSchedulingClass::kRealtime:
      return policy == SCHED_RR && param.sched_priority == kAudioRealtimePriority;
    case ThreadSchedulingClass::kRaisedNice:
      return policy == SCHED_OTHER && errno == 0 && nice == kAudioNiceValue;
    case ThreadSchedulingClass::kNormal:
      return policy == SCHED_OTHER;
  }
  return false;
}

}  // namespace test
}  // namespace base
