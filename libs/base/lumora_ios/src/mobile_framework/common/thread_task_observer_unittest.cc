/*
 * Runs fake tasks through a real message loop and checks which of them the attached observer logs.
 * Time is virtual: a task lasts exactly as long as it advances the shared tick counter, so the 700
 * ms limit is tested to the millisecond without waiting. The fixture also redirects the DB thread
 * to the test's own loop, so an observer released here is deleted here.
 */
#include "common/thread_task_observer.h"

#include <string>

#include "base/bind.h"
#include "base/run_loop.h"
#include "base/time/time_override.h"
#include "common/logging/logging_test_util.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"

namespace {

// Virtual ticks: a task "runs" as long as it moves them on.
base::TimeTicks g_fake_ticks = base::TimeTicks() + base::TimeDelta::FromSeconds(100);

// Starts at 100 s because a zero tick counts as null, and DidProcessTask() reports nothing for a
// null start.
base::TimeTicks FakeTicks() {
  return g_fake_ticks;
}

void Spend(int milliseconds) {
  g_fake_ticks += base::TimeDelta::FromMilliseconds(milliseconds);
}

using DBObserver = ThreadTaskObserver<LumoraThread::DB, LumoraThread::DeleteOnDBThread>;

class ThreadTaskObserverTest : public testing::Test {
 protected:
  ThreadTaskObserverTest() : clock_(nullptr, &FakeTicks) {
    // This thread stands for thread 1, whose observer deletes here.
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::DB, loop_.task_runner());
  }
  ~ThreadTaskObserverTest() override {
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::DB);
  }

  // The location given here is what the observer reads back as posted_from. For 812 ms,
  // WillProcessTask() sees tick T, Spend() moves it to T + 812, and DidProcessTask() reports the
  // difference.
  void RunTaskFrom(const char* file, int line, int milliseconds) {
    loop_.task_runner()->PostTask(tracked_objects::Location("Task", file, line, nullptr),
                                  base::Bind(&Spend, milliseconds));
    base::RunLoop().RunUntilIdle();
  }

  base::subtle::ScopedTimeClockOverrides clock_;
  base::MessageLoop loop_;
  ScopedTestLogFile log_;
};

TEST_F(ThreadTaskObserverTest, LogsTasksOf700MillisecondsOrMore) {
  scoped_refptr<DBObserver> observer = new DBObserver();
  observer->AttachToCurrentLoop();

  struct Case {
    const char* file;
    int line;
    int milliseconds;
    const char* expected;  // null: no line
  };
  const Case cases[] = {
      {"/src/common/profile/b.cc", 88, 812, "[ThreadTask] b.cc:88 cost time: 812 ms!"},
      {"/src/x.cc", 10, 700, "[ThreadTask] x.cc:10 cost time: 700 ms!"},
      {"/src/quick.cc", 11, 699, nullptr},
      {"C:\\src\\win.cc", 12, 1500, "[ThreadTask] win.cc:12 cost time: 1500 ms!"},
      {"bare.cc", 13, 701, "[ThreadTask] bare.cc:13 cost time: 701 ms!"},
  };
  for (const Case& c : cases)
    RunTaskFrom(c.file, c.line, c.milliseconds);

  // Finding the four expected lines would not reveal an extra one, so the records are also
  // counted.
  size_t slow_lines = 0;
  for (const std::string& record : log_.Records()) {
    if (record.find("[ThreadTask] ") != std::string::npos)
      ++slow_lines;
  }
  size_t expected_lines = 0;
  for (const Case& c : cases) {
    if (!c.expected)
      continue;
    ++expected_lines;
    EXPECT_TRUE(log_.HasLine(":W:", std::string("] ") + c.expected + "\n")) << c.expected;
  }
  EXPECT_EQ(expected_lines, slow_lines) << "the 699 ms task is not logged";
}

TEST_F(ThreadTaskObserverTest, ReleasedObserverLeavesTheLoop) {
  {
    scoped_refptr<DBObserver> observer = new DBObserver();
    observer->AttachToCurrentLoop();
  }  // deleted here: this thread is thread 1
  // The destructor has taken the observer out of loop_, so these 900 ms pass unreported.
  RunTaskFrom("/src/late.cc", 5, 900);
  EXPECT_FALSE(log_.HasLine(":W:", "[ThreadTask]"));
}

}  // namespace
