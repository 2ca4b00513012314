/*
 * Checks the order in which a MessageLoop runs its tasks, how RunLoop quits and nests, and how
 * base::Thread starts, stops and refuses posts. Tests post closures that append to a log or store
 * a thread id, run the loop or stop the thread, then compare what was recorded. The closures hold
 * raw pointers to the tests' locals, so results are read only once the tasks that write them are
 * done.
 */
#include "base/message_loop/message_loop.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/bind.h"
#include "base/memory/ref_counted.h"
#include "base/run_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/test/run_until_idle.h"
#include "base/threading/platform_thread.h"
#include "base/threading/thread.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time_override.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Takes no lock, so a log may be touched by one thread at a time; tests that share one with a
// base::Thread read it after Stop().
void Append(std::vector<std::string>* log, const std::string& entry) {
  log->push_back(entry);
}

// A clock that moves only when a test moves it.
TimeTicks g_fake_ticks = TimeTicks() + TimeDelta::FromDays(1);
TimeTicks FakeTicks() {
  return g_fake_ticks;
}

TEST(MessageLoopTest, DelayedTasksRunByDueTimeTiesInPostingOrder) {
  // With the ticks frozen, "10a" and "10b" get exactly the same due time. On a real clock the
  // later post would be due slightly later, and the tie would not be tested.
  subtle::ScopedTimeClockOverrides frozen(nullptr, &FakeTicks);
  MessageLoop loop;
  std::vector<std::string> log;
  auto runner = loop.task_runner();
  runner->PostDelayedTask(FROM_HERE, Bind(&Append, &log, "30a"), TimeDelta::FromSeconds(30));
  runner->PostDelayedTask(FROM_HERE, Bind(&Append, &log, "10a"), TimeDelta::FromSeconds(10));
  runner->PostDelayedTask(FROM_HERE, Bind(&Append, &log, "20"), TimeDelta::FromSeconds(20));
  runner->PostDelayedTask(FROM_HERE, Bind(&Append, &log, "10b"), TimeDelta::FromSeconds(10));
  runner->PostTask(FROM_HERE, Bind(&Append, &log, "now"));
  runner->PostDelayedTask(FROM_HERE, Bind(&Append, &log, "30b"), TimeDelta::FromSeconds(30));

  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"now"}), log);

  // The ticks now equal the due time of both 10-second tasks, so a task must run at its due time,
  // not only after it.
  g_fake_ticks += TimeDelta::FromSeconds(10);
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"now", "10a", "10b"}), log);

  // The clock is now 72 seconds past the start, so the tasks for 20 and 30 seconds are all due in
  // one run. "30a" was posted first of all but must still come after "20".
  g_fake_ticks += TimeDelta::FromSeconds(62);
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"now", "10a", "10b", "20", "30a", "30b"}), log);
}

TEST(MessageLoopTest, ImmediateTasksRunInPostingOrderAndIdleTasksLast) {
  MessageLoop loop;
  std::vector<std::string> log;
  auto runner = loop.task_runner();
  // Posted first on purpose: an idle task must still give way to "1", "2" and even "3", which is
  // not in the queue until "2" runs.
  runner->PostDelayedTask(FROM_HERE, Bind(&Append, &log, "idle"),
                          PendingTask::IdleTaskTimeDelta());
  runner->PostTask(FROM_HERE, Bind(&Append, &log, "1"));
  runner->PostTask(FROM_HERE, Bind([](std::vector<std::string>* log,
                                      scoped_refptr<SingleThreadTaskRunner> r) {
                     log->push_back("2");
                     r->PostTask(FROM_HERE, Bind(&Append, log, "3"));
                   },
                   &log, runner));
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "idle"}), log);
}

TEST(MessageLoopTest, NonNestableTaskWaitsForTheOuterLoop) {
  MessageLoop loop;
  std::vector<std::string> log;
  auto runner = loop.task_runner();
  runner->PostTask(FROM_HERE, Bind([](std::vector<std::string>* log,
                                      scoped_refptr<SingleThreadTaskRunner> r) {
                     log->push_back("outer");
                     r->PostNonNestableTask(FROM_HERE, Bind(&Append, log, "non-nestable"));
                     r->PostTask(FROM_HERE, Bind(&Append, log, "nestable"));
                     // The inner RunLoop is not made yet; being inside a running task is enough to
                     // count as nested.
                     EXPECT_TRUE(RunLoop::IsNestedOnCurrentThread());
                     // This inner loop runs "nestable" and goes idle although the non-nestable
                     // task was posted earlier. That task is held back until "outer" has returned
                     // to the top-level loop, hence its place after "outer done".
                     RunLoop().RunUntilIdle();
                     log->push_back("outer done");
                   },
                   &log, runner));
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"outer", "nestable", "outer done", "non-nestable"}),
            log);
}

TEST(MessageLoopTest, NestingCanBeForbidden) {
  // The threadsafe style starts the test binary afresh for the child instead of only forking, so
  // the child does not depend on threads the parent may have. The loop in the statement exists in
  // the child alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        MessageLoop loop;
        RunLoop::DisallowNestingOnCurrentThread();
        loop.task_runner()->PostTask(FROM_HERE,
                                     Bind([] { RunLoop().RunUntilIdle(); }));
        RunLoop().RunUntilIdle();
      },
      "nested run loops are not allowed");
}

// Keeps both callbacks in one vector, so that their order can be compared too. The line number is
// recorded only on the "will" side.
class RecordingObserver : public MessageLoop::TaskObserver {
 public:
  void WillProcessTask(const PendingTask& task) override {
    log.push_back(std::string("will:") + task.posted_from.function_name() +
                  ":" + std::to_string(task.posted_from.line_number()));
  }
  void DidProcessTask(const PendingTask& task) override {
    log.push_back(std::string("did:") + task.posted_from.function_name());
  }
  std::vector<std::string> log;
};

TEST(MessageLoopTest, TaskObserversSeeEveryTaskWithItsLocation) {
  MessageLoop loop;
  RecordingObserver observer;
  loop.AddTaskObserver(&observer);
  std::vector<std::string> log;
  // The explicit function name makes the expected text fixed, while the line number is taken from
  // this same object, so moving the code does not break the test.
  const tracked_objects::Location here = FROM_HERE_WITH_EXPLICIT_FUNCTION("Post");
  loop.task_runner()->PostTask(here, Bind(&Append, &log, "task"));
  RunLoop().RunUntilIdle();
  loop.RemoveTaskObserver(&observer);
  // Same location, but posted after the observer was removed: the observer's log must stay at two
  // entries while the plain log grows to two as well.
  loop.task_runner()->PostTask(here, Bind(&Append, &log, "unobserved"));
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"will:Post:" + std::to_string(here.line_number()),
                                      "did:Post"}),
            observer.log);
  EXPECT_EQ(2u, log.size());
}

TEST(RunLoopTest, QuitSemantics) {
  MessageLoop loop;
  {
    RunLoop run_loop;
    run_loop.Quit();
    run_loop.Run();  // returns at once
  }
  {
    // QuitWhenIdle does not wait for a delayed task.
    bool ran = false;
    // Still pending when the loop goes idle, as it is due in an hour; the loop's destructor later
    // destroys it unrun.
    loop.task_runner()->PostDelayedTask(
        FROM_HERE, Bind([](bool* ran) { *ran = true; }, &ran),
        TimeDelta::FromHours(1));
    RunLoop run_loop;
    loop.task_runner()->PostTask(FROM_HERE, run_loop.QuitWhenIdleClosure());
    run_loop.Run();
    EXPECT_FALSE(ran);
  }
  {
    // Quit from another thread stops a loop that waits for work.
    RunLoop run_loop;
    Thread other("Quitter");
    other.Start();
    // The quit may come before Run() starts or while it waits. Both end the loop, since a Quit()
    // before Run() makes Run() return at once, as in the first block.
    other.task_runner()->PostTask(FROM_HERE, run_loop.QuitClosure());
    run_loop.Run();
    other.Stop();
  }
}

// Records the kernel id of the thread that destroys it.
class ThreadProbe : public RefCountedThreadSafe<ThreadProbe> {
 public:
  explicit ThreadProbe(PlatformThreadId* destroyed_on) : destroyed_on_(destroyed_on) {}
  // Does nothing; it only gives Bind a method to call, so that the closure holds a reference to
  // the probe.
  void Touch() {}

 private:
  friend class RefCountedThreadSafe<ThreadProbe>;
  // Private, so that the probe ends only through its last Release(). The id it writes goes to the
  // test's variable, which must outlive the probe.
  ~ThreadProbe() { *destroyed_on_ = PlatformThread::CurrentId(); }
  PlatformThreadId* destroyed_on_;
};

TEST(ThreadTest, PostToStoppedThreadFailsAndFreesTaskOnCaller) {
  Thread thread("Stopped");
  ASSERT_TRUE(thread.Start());
  scoped_refptr<SingleThreadTaskRunner> runner = thread.task_runner();
  thread.Stop();
  thread.Stop();  // idempotent

  PlatformThreadId destroyed_on = kInvalidThreadId;
  {
    scoped_refptr<ThreadProbe> probe = MakeRefCounted<ThreadProbe>(&destroyed_on);
    Closure task = Bind(&ThreadProbe::Touch, probe);
    // The runner is reference counted and still usable after the thread has stopped, so all three
    // kinds of post must answer false rather than crash.
    EXPECT_FALSE(runner->PostTask(FROM_HERE, task));
    EXPECT_FALSE(runner->PostDelayedTask(FROM_HERE, task, TimeDelta::FromSeconds(1)));
    EXPECT_FALSE(runner->PostNonNestableTask(FROM_HERE, task));
    // The runner kept no copy: only our pointer and our closure hold it.
    probe = nullptr;
    EXPECT_EQ(kInvalidThreadId, destroyed_on);
  }
  // Leaving the block drops the closure and with it the last reference, so the probe dies on this
  // thread. A copy kept by the runner would have left the id invalid.
  EXPECT_EQ(PlatformThread::CurrentId(), destroyed_on);
}

// Other threads keep posting while a thread's loop ends: a wake-up sent
// after the queue's lock is let go must never reach a pump that is gone,
// and posts after the end are refused. Each poster stops at a budget, so
// that the queue stays bounded.
TEST(ThreadTest, PostsRacingTheLoopsEndNeverReachAGonePump) {
  constexpr int kPostsPerPoster = 3000;
  // The two types wait in different pumps, an event and libevent, so each has its own wake-up path
  // to race against.
  for (MessageLoop::Type type : {MessageLoop::TYPE_DEFAULT, MessageLoop::TYPE_IO}) {
    for (int round = 0; round < 10; ++round) {
      Thread thread("Ending");
      ASSERT_TRUE(thread.StartWithOptions(Thread::Options(type, 0)));
      scoped_refptr<SingleThreadTaskRunner> runner = thread.task_runner();
      std::atomic<int> ran{0};
      std::vector<std::thread> posters;
      for (int i = 0; i < 3; ++i) {
        posters.emplace_back([&] {
          for (int post = 0; post < kPostsPerPoster; ++post) {
            // A refused post ends the poster early; otherwise it stops after 3000 posts, which
            // limits a round to 9000 tasks.
            if (!runner->PostTask(FROM_HERE, Bind([](std::atomic<int>* count) { ++*count; },
                                                  Unretained(&ran)))) {
              return;
            }
          }
        });
      }
      // Waits until the thread is busy, so that Stop() falls among live posts. The count is sure
      // to get there, as nothing is refused before Stop().
      while (ran.load() < 100)
        std::this_thread::yield();
      thread.Stop();
      // The posters use runner and ran by reference, so they must be joined before this round's
      // locals go away.
      for (std::thread& poster : posters)
        poster.join();
      EXPECT_FALSE(runner->PostTask(FROM_HERE, Bind([] {})));
      // Only an upper bound can be checked: how many posts are accepted before the end depends on
      // timing.
      EXPECT_LE(ran.load(), 3 * kPostsPerPoster);
    }
  }
}

class Deletable {
 public:
  explicit Deletable(PlatformThreadId* deleted_on) : deleted_on_(deleted_on) {}

 private:
  // Only DeleteSoon may end it.
  friend class DeleteHelper<Deletable>;
  ~Deletable() { *deleted_on_ = PlatformThread::CurrentId(); }

  PlatformThreadId* deleted_on_;
};

TEST(ThreadTest, DeleteSoonAndReleaseSoonActOnTargetThread) {
  Thread thread("Target");
  ASSERT_TRUE(thread.Start());
  PlatformThreadId deleted_on = kInvalidThreadId;
  PlatformThreadId released_on = kInvalidThreadId;
  // Ownership passes to the posted task; the test must not touch the object again.
  EXPECT_TRUE(thread.task_runner()->DeleteSoon(FROM_HERE, new Deletable(&deleted_on)));
  ThreadProbe* probe = new ThreadProbe(&released_on);
  // This is the reference that ReleaseSoon gives back. As it is the only one, releasing it
  // destroys the probe on the target thread.
  probe->AddRef();
  EXPECT_TRUE(thread.task_runner()->ReleaseSoon(FROM_HERE, probe));
  // Both ids are plain variables written on the other thread, so they are read only after it has
  // worked through its queue.
  ASSERT_TRUE(test::RunThreadUntilIdle(&thread));
  EXPECT_EQ(thread.GetThreadId(), deleted_on);
  EXPECT_EQ(thread.GetThreadId(), released_on);
  EXPECT_NE(PlatformThread::CurrentId(), deleted_on);
}

TEST(ThreadTest, PostTaskAndReplyRunsReplyOnOrigin) {
  // The reply comes back through the calling thread's task runner, so this thread needs a loop
  // before PostTaskAndReply is called.
  MessageLoop loop;
  Thread thread("Worker");
  ASSERT_TRUE(thread.Start());
  PlatformThreadId task_on = kInvalidThreadId, reply_on = kInvalidThreadId;
  RunLoop run_loop;
  EXPECT_TRUE(thread.task_runner()->PostTaskAndReply(
      FROM_HERE,
      Bind([](PlatformThreadId* on) { *on = PlatformThread::CurrentId(); }, &task_on),
      Bind([](PlatformThreadId* on, Closure quit) {
             *on = PlatformThread::CurrentId();
             // Quits after storing the id, so Run() returns only when both ids are set. A reply
             // that arrives before Run() simply waits in the queue.
             quit.Run();
           },
           &reply_on, run_loop.QuitClosure())));
  run_loop.Run();
  EXPECT_EQ(thread.GetThreadId(), task_on);
  EXPECT_EQ(PlatformThread::CurrentId(), reply_on);
}

class LifecycleThread : public Thread {
 public:
  explicit LifecycleThread(std::vector<std::string>* log)
      : Thread("LifecycleThreadWithALongName"), log_(log) {}
  // Stops here, not in the base destructor: the thread calls this class's overrides and uses log_,
  // which must still exist until it has ended.
  ~LifecycleThread() override { Stop(); }

  // Starts true, so the test's final check also fails if CleanUp() never runs.
  bool post_in_cleanup_result = true;

 protected:
  void Init() override {
    // Linux keeps 15 characters of a thread name, and this one has 28. Expecting it whole checks
    // that GetName() does not return the shortened form.
    log_->push_back(std::string("init:") + PlatformThread::GetName());
  }
  void Run(RunLoop* run_loop) override {
    log_->push_back("run");
    // The base method is what runs the loop; without this call the posted task would not run
    // between "run" and "cleanup".
    Thread::Run(run_loop);
  }
  void CleanUp() override {
    log_->push_back("cleanup");
    // The loop is stopping: posts to it fail.
    post_in_cleanup_result =
        ThreadTaskRunnerHandle::Get()->PostTask(FROM_HERE, Bind(&DoNothing));
  }

 private:
  std::vector<std::string>* log_;
};

TEST(ThreadTest, RunnerUsableAtOnceAndLifecycleInOrder) {
  std::vector<std::string> log;
  LifecycleThread thread(&log);
  EXPECT_FALSE(thread.IsRunning());
  ASSERT_TRUE(thread.StartWithOptions(Thread::Options()));
  // Posted right away: the loop exists before the thread runs it.
  EXPECT_TRUE(thread.task_runner()->PostTask(FROM_HERE, Bind(&Append, &log, "task")));
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_NE(PlatformThread::CurrentId(), thread.GetThreadId());
  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
  // "task" may be queued before the thread reaches Init(), yet it must come after "run", because
  // tasks wait for the loop to run.
  EXPECT_EQ((std::vector<std::string>{"init:LifecycleThreadWithALongName", "run",
                                      "task", "cleanup"}),
            log);
  EXPECT_FALSE(thread.post_in_cleanup_result);
}

TEST(ThreadTest, StopRunsQueuedTasksButNotFutureOnes) {
  Thread thread("Queue");
  ASSERT_TRUE(thread.Start());
  std::vector<std::string> log;
  thread.task_runner()->PostTask(FROM_HERE, Bind(&Append, &log, "a"));
  thread.task_runner()->PostTask(FROM_HERE, Bind(&Append, &log, "b"));
  thread.task_runner()->PostDelayedTask(FROM_HERE, Bind(&Append, &log, "late"),
                                        TimeDelta::FromHours(1));
  // Tasks already waiting are run before the thread ends, but Stop() does not wait an hour for
  // "late", which is dropped.
  thread.Stop();
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), log);
}

TEST(ThreadTest, AdoptedLoopStandsForCurrentThread) {
  MessageLoop loop;
  class Adopting : public Thread {
   public:
    // No new thread is started: the object takes over the test's own loop, so its runner and
    // thread id are those of the calling thread.
    Adopting() : Thread("MainThread") { SetMessageLoop(MessageLoop::current()); }
  } adopted;
  EXPECT_TRUE(adopted.IsRunning());
  EXPECT_EQ(loop.task_runner(), adopted.task_runner());
  EXPECT_EQ(PlatformThread::CurrentId(), adopted.GetThreadId());
  // For an adopted loop this only cuts the tie: IsRunning() turns false, while the loop must go on
  // accepting posts.
  adopted.Stop();
  EXPECT_FALSE(adopted.IsRunning());
  // The loop itself is untouched.
  EXPECT_TRUE(loop.task_runner()->PostTask(FROM_HERE, Bind(&DoNothing)));
}

TEST(ThreadTaskRunnerHandleTest, LoopInstallsItsRunner) {
  // Also shows that earlier tests on this thread left no handle behind.
  EXPECT_FALSE(ThreadTaskRunnerHandle::IsSet());
  {
    MessageLoop loop;
    EXPECT_TRUE(ThreadTaskRunnerHandle::IsSet());
    EXPECT_EQ(loop.task_runner(), ThreadTaskRunnerHandle::Get());
    EXPECT_TRUE(loop.task_runner()->BelongsToCurrentThread());
    EXPECT_EQ(&loop, MessageLoop::current());
  }
  // The loop's destructor must clear both the handle and current(), or later code on this thread
  // would find a loop that is gone.
  EXPECT_FALSE(ThreadTaskRunnerHandle::IsSet());
  EXPECT_EQ(nullptr, MessageLoop::current());
}

}  // namespace
}  // namespace base
