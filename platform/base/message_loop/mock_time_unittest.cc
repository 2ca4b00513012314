// Virtual time: the mock-time runner, and the helper that waits for a real
// thread to become idle.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/test/run_until_idle.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/threading/thread.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time_override.h"
#include "gtest/gtest.h"

namespace base {
namespace {

TEST(TestMockTimeTaskRunnerTest, RunsTasksAtTheirVirtualTimes) {
  scoped_refptr<TestMockTimeTaskRunner> runner = new TestMockTimeTaskRunner();
  const TimeTicks start = runner->NowTicks();
  std::vector<std::pair<std::string, TimeDelta>> log;
  // Makes a task that logs its name and the virtual time passed since start, read when the task
  // runs. The runner is passed Unretained, as a counted reference in a task it queues itself would
  // form a cycle.
  auto record = [&](const std::string& name) {
    return Bind(
        [](std::vector<std::pair<std::string, TimeDelta>>* log,
           TestMockTimeTaskRunner* r, TimeTicks start, const std::string& name) {
          log->emplace_back(name, r->NowTicks() - start);
        },
        &log, Unretained(runner.get()), start, name);
  };
  // Posted with the latest first, so the expected order can only come from the due times; the two
  // 5 s tasks check that ties keep their posting order.
  runner->PostDelayedTask(FROM_HERE, record("62s"), TimeDelta::FromSeconds(62));
  runner->PostDelayedTask(FROM_HERE, record("5s-a"), TimeDelta::FromSeconds(5));
  runner->PostDelayedTask(FROM_HERE, record("5s-b"), TimeDelta::FromSeconds(5));
  runner->PostTask(FROM_HERE, record("now"));
  EXPECT_EQ(TimeDelta(), runner->NextPendingTaskDelay());

  // Runs what is due without moving the clock: only "now" is logged, and the next task is still
  // the full 5 s away.
  runner->RunUntilIdle();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(TimeDelta::FromSeconds(5), runner->NextPendingTaskDelay());

  // Measured on the real clock, to show that 62 virtual seconds pass without being slept through.
  TimeTicks real_start = subtle::TimeTicksNowIgnoringOverride();
  runner->FastForwardBy(TimeDelta::FromSeconds(62));
  EXPECT_LT(subtle::TimeTicksNowIgnoringOverride() - real_start, TimeDelta::FromSeconds(1));
  std::vector<std::pair<std::string, TimeDelta>> expected = {
      {"now", TimeDelta()},
      {"5s-a", TimeDelta::FromSeconds(5)},
      {"5s-b", TimeDelta::FromSeconds(5)},
      {"62s", TimeDelta::FromSeconds(62)}};
  EXPECT_EQ(expected, log);
  EXPECT_EQ(TimeDelta::FromSeconds(62), runner->NowTicks() - start);
  EXPECT_FALSE(runner->HasPendingTask());
}

TEST(TestMockTimeTaskRunnerTest, FastForwardUntilNoTasksRemainFollowsChains) {
  scoped_refptr<TestMockTimeTaskRunner> runner = new TestMockTimeTaskRunner();
  // The first post uses 2 s, and runs 1 to 6 each double the delay and post again, up to 128 s.
  // Run 7 brings the count to 0 and posts nothing.
  int remaining = 7;  // reconnect delays 2, 4, ... 128 s
  TimeDelta delay = TimeDelta::FromSeconds(2);
  std::function<void()> retry = [&] {
    if (--remaining > 0) {
      delay = delay * 2;
      runner->PostDelayedTask(FROM_HERE, Bind([](std::function<void()>* f) { (*f)(); }, &retry),
                              delay);
    }
  };
  const TimeTicks start = runner->NowTicks();
  runner->PostDelayedTask(FROM_HERE, Bind([](std::function<void()>* f) { (*f)(); }, &retry),
                          delay);
  // Must also follow tasks posted while it runs. The clock ends at the last task's due time, 254 s
  // after the start.
  runner->FastForwardUntilNoTasksRemain();
  EXPECT_EQ(0, remaining);
  EXPECT_EQ(TimeDelta::FromSeconds(2 + 4 + 8 + 16 + 32 + 64 + 128),
            runner->NowTicks() - start);
}

TEST(ScopedMockTimeMessageLoopTaskRunnerTest, ReplacesRunnerAndClocks) {
  MessageLoop loop;
  // Kept to check that the end of the scope puts this very runner back.
  scoped_refptr<SingleThreadTaskRunner> real = ThreadTaskRunnerHandle::Get();
  {
    ScopedMockTimeMessageLoopTaskRunner mock;
    EXPECT_EQ(mock.task_runner(), ThreadTaskRunnerHandle::Get().get());
    TimeTicks ticks = TimeTicks::Now();
    Time wall = Time::Now();
    EXPECT_EQ(mock->NowTicks(), ticks);
    // One step has to move both clocks, ticks and wall time, by the same two hours.
    mock->FastForwardBy(TimeDelta::FromHours(2));
    EXPECT_EQ(TimeDelta::FromHours(2), TimeTicks::Now() - ticks);
    EXPECT_EQ(TimeDelta::FromHours(2), Time::Now() - wall);
  }
  EXPECT_EQ(real, ThreadTaskRunnerHandle::Get());
  // time() does not go through the overridden clocks, so it can confirm that the real one is back.
  // The 2 s tolerance covers its whole-second rounding and the gap between the two reads.
  EXPECT_NEAR(static_cast<double>(time(nullptr)), Time::Now().ToDoubleT(), 2.0);
}

// A thread that reads the clock while mock scopes come and go (a worker
// of the code under test that outlives its test) always reads a clock that
// is still there, the mock one or the real one.
TEST(ScopedMockTimeMessageLoopTaskRunnerTest, AnotherThreadReadsTheClockWhileScopesComeAndGo) {
  MessageLoop loop;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> reads{0};
  std::thread reader([&] {
    while (!stop.load()) {
      TimeTicks::Now();
      Time::Now();
      reads.fetch_add(1);
    }
  });
  // Taken from the real clock: inside a scope TimeTicks::Now() is virtual and stands still, so a
  // deadline on it would never pass. The 60 s are shared by all rounds, and once they are over the
  // rounds stop waiting.
  const TimeTicks deadline = subtle::TimeTicksNowIgnoringOverride() + TimeDelta::FromSeconds(60);
  for (int i = 0; i < 20000; ++i) {
    const int64_t before = reads.load();
    ScopedMockTimeMessageLoopTaskRunner mock;
    // The reader reads this scope's clock, and goes on reading as it goes.
    while (reads.load() < before + 2 && subtle::TimeTicksNowIgnoringOverride() < deadline)
      std::this_thread::yield();
  }
  // Set after the last scope has ended, so the reader is still running when the real clock
  // returns.
  stop.store(true);
  // The thread uses locals by reference and must be joined before they go; destroying a joinable
  // std::thread would also terminate the process.
  reader.join();
  // Each round waits for two more reads, so 20000 rounds give at least 40000 unless the deadline
  // passed.
  EXPECT_GT(reads.load(), 20000);
  EXPECT_NEAR(static_cast<double>(time(nullptr)), Time::Now().ToDoubleT(), 2.0);
}

TEST(RunUntilIdleTest, WaitsForChainsOfTasksOnARealThread) {
  Thread thread("Busy");
  ASSERT_TRUE(thread.Start());
  std::vector<int> log;
  // Each task posts the next; the helper must wait for the whole chain.
  std::function<void(int)> step = [&](int n) {
    // Written on the "Busy" thread without a lock; the test's thread reads the log only after the
    // helper has reported that thread idle.
    log.push_back(n);
    // Starting from 1, the task with n = 50 posts no successor, so the log ends with 50 entries.
    if (n < 50)
      ThreadTaskRunnerHandle::Get()->PostTask(
          FROM_HERE, Bind([](std::function<void(int)>* s, int n) { (*s)(n); }, &step, n + 1));
  };
  thread.task_runner()->PostTask(
      FROM_HERE, Bind([](std::function<void(int)>* s) { (*s)(1); }, &step));
  ASSERT_TRUE(test::RunThreadUntilIdle(&thread));
  EXPECT_EQ(50u, log.size());
  thread.Stop();
  // A stopped thread makes the helper return false rather than wait.
  EXPECT_FALSE(test::RunThreadUntilIdle(&thread));
}

}  // namespace
}  // namespace base
