// Scheduling for threads that must run on time: audio capture, playout and
// the receiving of the media they play. Such a thread has a deadline every
// few milliseconds; behind other busy work on its core it misses it, and
// the listener hears a gap or, once the jitter buffer has grown to cover
// it, lateness.
//
//   base::RaiseCurrentThreadForAudio("AudioPlayout");
//
// For the calling thread only, it tries a real-time class (round robin at
// a low real-time priority, so the sound server and the kernel's interrupt
// threads stay above it), then a raised nice value, then leaves the thread
// as it was, and logs one line saying which and why the stronger ones were
// refused. What the system permits decides: root or CAP_SYS_NICE, else
// RLIMIT_RTPRIO and RLIMIT_NICE. Threads and processes it starts later begin
// with normal scheduling. The thread keeps what it got until it ends.
//
// Threading: any thread, for itself.

#ifndef BASE_THREADING_THREAD_PRIORITY_H_
#define BASE_THREADING_THREAD_PRIORITY_H_

#include <string>

namespace base {

enum class ThreadSchedulingClass { kRealtime, kRaisedNice, kNormal };

// The system calls a raise is made of, each for the calling thread; tests
// pass a fake.
class ThreadSchedulingCalls {
 public:
  virtual ~ThreadSchedulingCalls() = default;
  // Each returns 0 or the errno value of the refusal.
  virtual int SetRealtime(int priority) = 0;
  virtual int SetNice(int nice) = 0;
};

constexpr int kAudioRealtimePriority = 4;
constexpr int kAudioNiceValue = -10;

// |thread_name| names the thread in the log line.
ThreadSchedulingClass RaiseCurrentThreadForAudio(const std::string& thread_name);
ThreadSchedulingClass RaiseCurrentThreadForAudio(const std::string& thread_name,
                                                 ThreadSchedulingCalls* calls);

}  // namespace base

#endif  // BASE_THREADING_THREAD_PRIORITY_H_
