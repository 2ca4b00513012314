/*
 * Checks the fallback from real-time to raised nice to normal scheduling, first against scripted
 * errno values and then against the running kernel. Both tests raise inside a scope where
 * ScopedLogRecorder diverts log lines into a vector, and read that vector once the scope has
 * closed. The recorder works through one global pointer, so only one may be alive at a time.
 */
#include "base/threading/thread_priority.h"

#include <errno.h>
#include <sched.h>
#include <sys/resource.h>

#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/threading/platform_thread.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Null outside a recorder's life. RecordLine() appends without a lock, so only one thread may log
// while a recorder is alive.
std::vector<std::string>* g_lines = nullptr;

// Installed by address and so without state of its own, which is why it finds the vector through
// g_lines.
bool RecordLine(logging::LogSeverity, const char*, int, logging::LogLine& line) {
  g_lines->push_back(line.message());
  return true;
}

class ScopedLogRecorder final {
 public:
  explicit ScopedLogRecorder(std::vector<std::string>* lines)
      : previous_(logging::GetLogMessageHandler()) {
    // Set before the handler goes in, since RecordLine() dereferences it on the first line logged.
    g_lines = lines;
    logging::SetLogMessageHandler(&RecordLine);
  }
  ~ScopedLogRecorder() {
    // The reverse of the constructor's order: the handler goes first, so that no line reaches
    // RecordLine() with g_lines null.
    logging::SetLogMessageHandler(previous_);
    g_lines = nullptr;
  }
  ScopedLogRecorder(const ScopedLogRecorder&) = delete;
  ScopedLogRecorder& operator=(const ScopedLogRecorder&) = delete;

 private:
  logging::LogMessageHandlerFunction previous_;
};

// Answers each call with a scripted errno value and notes what was asked.
class FakeSchedulingCalls final : public ThreadSchedulingCalls {
 public:
  FakeSchedulingCalls(int realtime_error, int nice_error)
      : realtime_error_(realtime_error), nice_error_(nice_error) {}

  int SetRealtime(int priority) override {
    calls.push_back("realtime " + std::to_string(priority));
    return realtime_error_;
  }
  int SetNice(int nice) override {
    calls.push_back("nice " + std::to_string(nice));
    return nice_error_;
  }

  // Requests in the order made, which lets a test see both the order of the steps and that a step
  // was left out.
  std::vector<std::string> calls;

 private:
  const int realtime_error_;
  const int nice_error_;
};

TEST(ThreadPriorityTest, FallsBackOneStepAtATimeAndLogsOnce) {
  const std::string realtime = "realtime " + std::to_string(kAudioRealtimePriority);
  const std::string nice = "nice " + std::to_string(kAudioNiceValue);
  // In the first case nice would succeed too, yet calls lists only the real-time request: a
  // granted step ends the search. With {EPERM, 0} both are asked, and the line quotes the
  // real-time refusal. The texts spell out priority 4 and nice -10, so changing either constant
  // means changing them as well.
  struct Case {
    int realtime_error;
    int nice_error;
    ThreadSchedulingClass expected;
    std::vector<std::string> calls;
    std::string line;
  } cases[] = {
      {0, 0, ThreadSchedulingClass::kRealtime, {realtime},
       "thread Playout: real-time scheduling (round robin, priority 4)"},
      {EPERM, 0, ThreadSchedulingClass::kRaisedNice, {realtime, nice},
       "thread Playout: nice -10 (real-time refused: Operation not permitted)"},
      {EINVAL, 0, ThreadSchedulingClass::kRaisedNice, {realtime, nice},
       "thread Playout: nice -10 (real-time refused: Invalid argument)"},
      {EPERM, EACCES, ThreadSchedulingClass::kNormal, {realtime, nice},
       "thread Playout: normal scheduling (real-time refused: Operation not permitted; "
       "nice -10 refused: Permission denied)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.line);
    std::vector<std::string> lines;
    FakeSchedulingCalls calls(test.realtime_error, test.nice_error);
    {
      ScopedLogRecorder recorder(&lines);
      EXPECT_EQ(test.expected, RaiseCurrentThreadForAudio("Playout", &calls));
    }
    EXPECT_EQ(test.calls, calls.calls);
    // ASSERT rather than EXPECT, because the next check reads lines[0].
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(test.line, lines[0]);
  }
}

// What this machine grants, checked against what the kernel then reports
// for the raised thread, for a thread it starts, and for the thread that
// asked nothing.
TEST(ThreadPriorityTest, SystemCallsChangeOnlyTheCallingThread) {
  const int policy_before = sched_getscheduler(0);
  // -1 is a valid nice value, so only errno tells a failed getpriority() from a real answer; it
  // must be cleared first.
  errno = 0;
  const int nice_before = getpriority(PRIO_PROCESS, static_cast<id_t>(PlatformThread::CurrentId()));
  ASSERT_EQ(0, errno);

  ThreadSchedulingClass got = ThreadSchedulingClass::kNormal;
  // -1 is also what sched_getscheduler() returns on failure, so an unset or failed policy matches
  // none of the cases below.
  int policy = -1, priority = -1, nice = 0;
  int child_policy = -1, child_nice = 0;
  std::vector<std::string> lines;
  {
    ScopedLogRecorder recorder(&lines);
    // The raise lasts until its thread ends, so it gets a thread of its own and later tests keep
    // normal scheduling.
    std::thread raised([&] {
      got = RaiseCurrentThreadForAudio("Playout");
      sched_param param = {};
      policy = sched_getscheduler(0);
      sched_getparam(0, &param);
      priority = param.sched_priority;
      nice = getpriority(PRIO_PROCESS, static_cast<id_t>(PlatformThread::CurrentId()));
      // Started after the raise, so it shows what a raised thread passes on.
      std::thread child([&] {
        child_policy = sched_getscheduler(0);
        child_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(PlatformThread::CurrentId()));
      });
      child.join();
    });
    raised.join();
  }
  ASSERT_EQ(1u, lines.size());
  // The privileges of the machine decide which case runs; each outcome has its own consistent set
  // of kernel answers.
  switch (got) {
    case ThreadSchedulingClass::kRealtime:
      // The kernel reports the reset flag together with the policy, so both are expected.
      EXPECT_EQ(SCHED_RR | SCHED_RESET_ON_FORK, policy) << lines[0];
      EXPECT_EQ(kAudioRealtimePriority, priority);
      EXPECT_EQ(SCHED_OTHER, child_policy);
      break;
    case ThreadSchedulingClass::kRaisedNice:
      // SetNice() requests the reset flag in a second call, so it is masked off here; its effect
      // shows in the child, which starts at nice 0.
      EXPECT_EQ(SCHED_OTHER, policy & ~SCHED_RESET_ON_FORK) << lines[0];
      EXPECT_EQ(kAudioNiceValue, nice);
      EXPECT_EQ(SCHED_OTHER, child_policy);
      EXPECT_EQ(0, child_nice);
      break;
    case ThreadSchedulingClass::kNormal:
      // Refused calls change nothing: no reset flag is set, and the child simply inherits the nice
      // value this test began with.
      EXPECT_EQ(SCHED_OTHER, policy) << lines[0];
      EXPECT_EQ(nice_before, nice);
      EXPECT_EQ(nice_before, child_nice);
      break;
  }
  EXPECT_EQ(policy_before, sched_getscheduler(0));
  EXPECT_EQ(nice_before, getpriority(PRIO_PROCESS, static_cast<id_t>(PlatformThread::CurrentId())));
}

}  // namespace
}  // namespace base
