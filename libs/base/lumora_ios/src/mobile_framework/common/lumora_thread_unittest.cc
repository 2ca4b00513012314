/*
 * Tests the client threads from the outside: names, identity, posting, deletion on a named thread,
 * per-thread notifications, the blocking pool, shutdown and redirection. Most cases use a fixture
 * that brings up the client threads and treats the test's own thread as thread 0. RunOn() carries
 * a closure to a thread and waits, so results can be written to locals of the test. Helper objects
 * record the ID of the thread that destroys them, which shows where a task was dropped or run.
 * Cases that need threads not yet started, or none, build their own setup.
 */
#include "common/lumora_thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "base/threading/sequenced_worker_pool.h"
#include "common/lumora_main_loop.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service_impl.h"
#include "gtest/gtest.h"

namespace {

// Lists the IDs in numeric order from 0 to 9; ID_COUNT is left out, as it names no thread.
constexpr LumoraThread::ID kAllIds[] = {
    LumoraThread::UI,    LumoraThread::DB,   LumoraThread::DB_FEATURES, LumoraThread::DB_USER,
    LumoraThread::RPC,   LumoraThread::LOGIC, LumoraThread::FILE,       LumoraThread::IO,
    LumoraThread::PIPE,  LumoraThread::VIDEO,
};

void Signal(base::WaitableEvent* event) {
  event->Signal();
}

// Runs |task| on client thread |identifier| and waits until it ran. Tasks
// for thread 0 run in this (the main) thread's loop.
bool RunOn(LumoraThread::ID identifier, const base::Closure& task) {
  // Blocking on an event would hang here, because the main thread is the one that has to run the
  // task. It runs its loop instead, and the quit closure, queued second, ends it after the task.
  if (identifier == LumoraThread::UI) {
    base::RunLoop run_loop;
    if (!LumoraThread::PostTask(identifier, FROM_HERE, task) ||
        !LumoraThread::PostTask(identifier, FROM_HERE, run_loop.QuitClosure()))
      return false;
    run_loop.Run();
    return true;
  }
  // The signal is queued behind the task on the same thread, so once it arrives the task has
  // finished and its writes can be read here. Calling this on the target thread itself would wait
  // for ever.
  base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                           base::WaitableEvent::InitialState::NOT_SIGNALED);
  if (!LumoraThread::PostTask(identifier, FROM_HERE, task) ||
      !LumoraThread::PostTask(identifier, FROM_HERE, base::Bind(&Signal, &done)))
    return false;
  done.Wait();
  return true;
}

// Records where it is destroyed.
class Tracked : public base::RefCountedThreadSafe<Tracked> {
 public:
  explicit Tracked(std::atomic<int>* destroyed_on) : destroyed_on_(destroyed_on) {}
  ~Tracked() {
    // Stays ID_COUNT on a thread without an ID. The tests preset the result to -1, so "not
    // destroyed" and "destroyed on a foreign thread" remain distinct.
    LumoraThread::ID here = LumoraThread::ID_COUNT;
    LumoraThread::GetCurrentThreadIdentifier(&here);
    destroyed_on_->store(here);
  }

 private:
  std::atomic<int>* destroyed_on_;
};

// Does nothing with its argument: the reference bound into the closure is what matters, as it is
// released when the closure is run or dropped.
void Keep(scoped_refptr<Tracked>) {}

// Like Tracked, but the traits decide where the last release deletes it. Since that may be on
// another thread and later, it also signals an event.
template <class Traits>
class OnThread : public base::RefCountedThreadSafe<OnThread<Traits>, Traits> {
 public:
  OnThread(std::atomic<int>* destroyed_on, base::WaitableEvent* destroyed)
      : destroyed_on_(destroyed_on), destroyed_(destroyed) {}
  ~OnThread() {
    LumoraThread::ID here = LumoraThread::ID_COUNT;
    LumoraThread::GetCurrentThreadIdentifier(&here);
    // Stored before the signal, so that a test woken by the event reads the final value.
    destroyed_on_->store(here);
    destroyed_->Signal();
  }

 private:
  std::atomic<int>* destroyed_on_;
  base::WaitableEvent* destroyed_;
};

// Notes on which thread each delegate call arrives; -1 means that the call never came. The fields
// are atomic because the IO thread writes them and the main thread reads them.
class RecordingDelegate final : public LumoraThreadDelegate {
 public:
  void Init() override { init_on.store(CurrentId()); }
  void CleanUp() override { cleanup_on.store(CurrentId()); }
  static int CurrentId() {
    LumoraThread::ID here = LumoraThread::ID_COUNT;
    LumoraThread::GetCurrentThreadIdentifier(&here);
    return here;
  }
  std::atomic<int> init_on{-1};
  std::atomic<int> cleanup_on{-1};
};

class LumoraThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    // Registered before the threads start, because the IO thread looks for the delegate only once
    // at its beginning.
    LumoraThread::SetIOThreadDelegate(&io_delegate_);
    main_loop_.reset(new LumoraMainLoop());
    main_loop_->PrepareMainThread();
    // The main thread gets a notification service by hand: only LumoraProcessSubThread makes its
    // own, and thread 0 is not one.
    main_bus_.reset(new content::NotificationServiceImpl());
    main_loop_->StartClientThreads();
  }

  void TearDown() override {
    // The loop goes first, while the main thread's notification service and the delegate are still
    // there for whatever runs during the shutdown.
    main_loop_.reset();
    main_bus_.reset();
    LumoraThread::SetIOThreadDelegate(nullptr);
  }

  // Declared first and so destroyed last, after the main loop whose IO thread calls it.
  RecordingDelegate io_delegate_;
  std::unique_ptr<LumoraMainLoop> main_loop_;
  std::unique_ptr<content::NotificationServiceImpl> main_bus_;
};

TEST(LumoraThreadNameTest, NamesByIdAndUnknownOtherwise) {
  const char* const expected[] = {"Chrome_UIThread", "DBThread",   "DBFeaturesThread",
                                  "DBUserThread",    "RPCThread",  "LogicThread",
                                  "FileThread",      "IOThread",   "PipeThread",
                                  "VideoThread"};
  for (int id = 0; id < LumoraThread::ID_COUNT; ++id)
    EXPECT_STREQ(expected[id], LumoraThread::GetThreadName(id));
  // One value below the range, the first one past it (10 equals ID_COUNT) and one further out.
  for (int id : {-1, 10, 12})
    EXPECT_STREQ("Unknown Thread", LumoraThread::GetThreadName(id));
}

TEST(LumoraThreadNameTest, CheckMessageNamesExpectedAndActualThreads) {
  std::string io_message;
  std::string unknown_message;
  // A fresh thread with no name set, which takes the branch that replaces an empty name. The
  // second message uses 12 to show that the expected side falls back the same way.
  std::thread unnamed([&] {
    io_message = LumoraThread::GetDCheckCurrentlyOnErrorMessage(LumoraThread::IO);
    unknown_message =
        LumoraThread::GetDCheckCurrentlyOnErrorMessage(static_cast<LumoraThread::ID>(12));
  });
  // The join also makes the strings written by the thread readable here.
  unnamed.join();
  EXPECT_EQ("Must be called on IOThread; actually called on Unknown Thread.", io_message);
  EXPECT_EQ("Must be called on Unknown Thread; actually called on Unknown Thread.",
            unknown_message);
}

// Does without the fixture, because it needs the moment between PrepareMainThread() and the start
// of the other threads.
TEST(LumoraThreadBeforeStartTest, PostBeforeTheThreadsStartIsRefused) {
  LumoraMainLoop main_loop;
  main_loop.PrepareMainThread();
  EXPECT_TRUE(LumoraThread::CurrentlyOn(LumoraThread::UI)) << "thread 0 runs at once";

  std::atomic<int> destroyed_on{-1};
  // The closure is a temporary that holds the only reference. As the refused post keeps no copy,
  // the object dies at the end of this statement and the next check can read the result without
  // waiting.
  EXPECT_FALSE(LumoraThread::PostTask(
      LumoraThread::IO, FROM_HERE,
      base::Bind(&Keep, scoped_refptr<Tracked>(new Tracked(&destroyed_on)))));
  EXPECT_EQ(LumoraThread::UI, destroyed_on.load()) << "released at once, on the caller's thread";
  EXPECT_FALSE(LumoraThread::IsMessageLoopValid(LumoraThread::IO));
}

TEST_F(LumoraThreadTest, EveryThreadKnowsItsIdAndName) {
  for (LumoraThread::ID id : kAllIds) {
    LumoraThread::ID seen = LumoraThread::ID_COUNT;
    // Both flags start at the opposite of the expected value, so a task that did not run cannot
    // pass.
    bool on_it = false;
    bool on_other = true;
    std::string os_name;
    ASSERT_TRUE(RunOn(id, base::Bind(
                              [](LumoraThread::ID id, LumoraThread::ID* seen, bool* on_it,
                                 bool* on_other, std::string* os_name) {
                                // Runs on the thread under test and writes through pointers to the
                                // loop's locals, which stay alive because RunOn() waits. The
                                // negative check asks about IO, except on IO itself, where it asks
                                // about DB.
                                LumoraThread::GetCurrentThreadIdentifier(seen);
                                *on_it = LumoraThread::CurrentlyOn(id);
                                *on_other = LumoraThread::CurrentlyOn(
                                    id == LumoraThread::IO ? LumoraThread::DB : LumoraThread::IO);
                                *os_name = base::PlatformThread::GetName();
                              },
                              id, &seen, &on_it, &on_other, &os_name)))
        << id;
    EXPECT_EQ(id, seen);
    EXPECT_TRUE(on_it) << id;
    EXPECT_FALSE(on_other) << id;
    // Thread 0 is an existing thread that was adopted, so it does not carry the name from the
    // table; the started threads do.
    EXPECT_EQ(id == LumoraThread::UI ? "MainThread" : LumoraThread::GetThreadName(id), os_name);
    EXPECT_TRUE(LumoraThread::IsThreadInitialized(id));
    EXPECT_TRUE(LumoraThread::IsMessageLoopValid(id));
  }

  // A thread that is no client thread has no ID, and the output stays.
  LumoraThread::ID untouched = LumoraThread::PIPE;
  // Starts as true, so that only a real "no" from the lookup passes; the ID is preset to PIPE to
  // show that it is not overwritten.
  bool found = true;
  std::thread stranger([&] { found = LumoraThread::GetCurrentThreadIdentifier(&untouched); });
  stranger.join();
  EXPECT_FALSE(found);
  EXPECT_EQ(LumoraThread::PIPE, untouched);
}

TEST_F(LumoraThreadTest, LoopKindsAndNestingFollowTheId) {
  for (LumoraThread::ID id : kAllIds) {
    bool io_loop = false;
    bool nesting = false;
    ASSERT_TRUE(RunOn(id, base::Bind(
                              [](bool* io_loop, bool* nesting) {
                                *io_loop = base::MessageLoopForIO::IsCurrent();
                                *nesting = base::RunLoop::IsNestingAllowedOnCurrentThread();
                              },
                              &io_loop, &nesting)));
    // FILE and IO are the two threads that run an IO message loop; the rest must report false.
    EXPECT_EQ(id == LumoraThread::FILE || id == LumoraThread::IO, io_loop) << id;
    // Shows the effect of LumoraThreadImpl::Init(), which forbids nested loops on the threads
    // other than UI.
    EXPECT_EQ(id == LumoraThread::UI, nesting) << id;
  }
  // Needs no extra wait: a task has already run on IO in the loop above, and Init() comes before
  // the first task.
  EXPECT_EQ(LumoraThread::IO, io_delegate_.init_on.load());
}

TEST_F(LumoraThreadTest, UnknownIdIsRefused) {
  // The closure fails the test if it is ever run, so a post that was wrongly accepted would show
  // up as well.
  EXPECT_FALSE(LumoraThread::PostTask(static_cast<LumoraThread::ID>(12), FROM_HERE,
                                      base::Bind([] { ADD_FAILURE() << "ran"; })));
  EXPECT_FALSE(LumoraThread::CurrentlyOn(static_cast<LumoraThread::ID>(12)));
}

// The idle tasks are posted first and must still run last, so the order cannot come from the queue
// alone.
TEST_F(LumoraThreadTest, IdleTaskWaitsForOrdinaryWork) {
  std::vector<std::string> order;
  auto note = [](std::vector<std::string>* order, const std::string& what) {
    order->push_back(what);
  };
  base::RunLoop run_loop;
  ASSERT_TRUE(LumoraThread::PostIdleTask(LumoraThread::UI, FROM_HERE,
                                         base::Bind(note, &order, std::string("idle"))));
  // The quit is idle too and is queued behind the idle note, so the loop ends only after all three
  // notes are made. An ordinary quit would end it before "idle" was written.
  ASSERT_TRUE(LumoraThread::PostIdleTask(LumoraThread::UI, FROM_HERE, run_loop.QuitClosure()));
  ASSERT_TRUE(LumoraThread::PostNonNestableTask(LumoraThread::UI, FROM_HERE,
                                                base::Bind(note, &order, std::string("non-nestable"))));
  ASSERT_TRUE(
      LumoraThread::PostTask(LumoraThread::UI, FROM_HERE, base::Bind(note, &order, std::string("plain"))));
  run_loop.Run();
  EXPECT_EQ((std::vector<std::string>{"non-nestable", "plain", "idle"}), order);
}

TEST_F(LumoraThreadTest, TaskAndReplyComeBackToTheCaller) {
  LumoraThread::ID task_on = LumoraThread::ID_COUNT;
  LumoraThread::ID reply_on = LumoraThread::ID_COUNT;
  base::RunLoop run_loop;
  // Plain locals are enough here: the reply that ends the loop is sent after the task has run, and
  // the main thread reads them after that.
  ASSERT_TRUE(LumoraThread::PostTaskAndReply(
      LumoraThread::IO, FROM_HERE,
      base::Bind([](LumoraThread::ID* on) { LumoraThread::GetCurrentThreadIdentifier(on); },
                 &task_on),
      base::Bind(
          [](LumoraThread::ID* on, base::RunLoop* loop) {
            LumoraThread::GetCurrentThreadIdentifier(on);
            // Quitting from the reply proves that it came back to this loop; if it ran nowhere,
            // the test would hang instead of passing.
            loop->Quit();
          },
          &reply_on, &run_loop)));
  run_loop.Run();
  EXPECT_EQ(LumoraThread::IO, task_on);
  EXPECT_EQ(LumoraThread::UI, reply_on);
}

TEST_F(LumoraThreadTest, TaskRunnerOfAnIdPostsThroughTheRegistry) {
  scoped_refptr<base::SingleThreadTaskRunner> runner =
      LumoraThread::GetTaskRunnerForThread(LumoraThread::LOGIC);
  // Asking twice must give the same object, as there is one proxy for each ID.
  EXPECT_EQ(runner, LumoraThread::GetTaskRunnerForThread(LumoraThread::LOGIC));
  // The proxy answers for LOGIC and not for whoever holds it, so it says false here and true
  // inside the task below.
  EXPECT_FALSE(runner->RunsTasksOnCurrentThread());
  base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                           base::WaitableEvent::InitialState::NOT_SIGNALED);
  bool on_logic = false;
  ASSERT_TRUE(runner->PostTask(FROM_HERE, base::Bind(
                                              [](scoped_refptr<base::SingleThreadTaskRunner> r,
                                                 bool* on, base::WaitableEvent* done) {
                                                *on = r->RunsTasksOnCurrentThread();
                                                // Comes last, since the test reads the flag as soon
                                                // as it wakes.
                                                done->Signal();
                                              },
                                              runner, &on_logic, &done)));
  done.Wait();
  EXPECT_TRUE(on_logic);
}

TEST_F(LumoraThreadTest, DeletionTraitsDeleteOnTheNamedThread) {
  std::atomic<int> destroyed_on{-1};
  base::WaitableEvent destroyed(base::WaitableEvent::ResetPolicy::MANUAL,
                                base::WaitableEvent::InitialState::NOT_SIGNALED);
  // Released on thread 0: deleted on the named thread.
  {
    // The only reference ends with this block, on thread 0, so the traits have to send the
    // deletion over to IO.
    scoped_refptr<OnThread<LumoraThread::DeleteOnIOThread>> object =
        new OnThread<LumoraThread::DeleteOnIOThread>(&destroyed_on, &destroyed);
  }
  destroyed.Wait();
  EXPECT_EQ(LumoraThread::IO, destroyed_on.load());

  // The event is of the manual kind and stays signalled; without a reset the next wait would
  // return at once and read the old result.
  destroyed.Reset();
  {
    scoped_refptr<OnThread<LumoraThread::DeleteOnDBUserThread>> object =
        new OnThread<LumoraThread::DeleteOnDBUserThread>(&destroyed_on, &destroyed);
  }
  destroyed.Wait();
  EXPECT_EQ(LumoraThread::DB_USER, destroyed_on.load());

  // Released on the named thread itself: deleted at once, inside the task.
  destroyed.Reset();
  // Cleared so that the check below cannot pass on a value left by the DB_USER case.
  destroyed_on.store(-1);
  bool deleted_in_task = false;
  ASSERT_TRUE(RunOn(LumoraThread::DB, base::Bind(
                                          [](std::atomic<int>* on, base::WaitableEvent* event,
                                             bool* deleted_in_task) {
                                            {
                                              // The inner block drops the reference while the task
                                              // is still running. The event is then read without
                                              // waiting: only a deletion done in place has
                                              // signalled it by that point.
                                              scoped_refptr<OnThread<LumoraThread::DeleteOnDBThread>>
                                                  object = new OnThread<LumoraThread::DeleteOnDBThread>(
                                                      on, event);
                                            }
                                            *deleted_in_task = event->IsSignaled();
                                          },
                                          &destroyed_on, &destroyed, &deleted_in_task)));
  EXPECT_TRUE(deleted_in_task);
  EXPECT_EQ(LumoraThread::DB, destroyed_on.load());
}

TEST_F(LumoraThreadTest, NotificationsStayOnTheirThread) {
  // Counts notifications. The count is atomic because it rises on IO and is read on the main
  // thread.
  struct Counter final : public content::NotificationObserver {
    void Observe(int, const content::NotificationSource&,
                 const content::NotificationDetails&) override {
      ++count;
    }
    std::atomic<int> count{0};
  };
  Counter io_observer;
  // Owned by the test but filled and emptied on IO, because registering acts on the current
  // thread's service.
  std::unique_ptr<NotificationRegistrationList> io_registrations;
  bool io_has_own_bus = false;
  ASSERT_TRUE(RunOn(LumoraThread::IO,
                    base::Bind(
                        [](Counter* observer, std::unique_ptr<NotificationRegistrationList>* list,
                           content::NotificationServiceImpl* main_bus, bool* own_bus) {
                          *own_bus = content::NotificationServiceImpl::current() &&
                                     content::NotificationServiceImpl::current() != main_bus;
                          // Created inside the task, so that the observer is added to IO's service
                          // and not to the one of thread 0.
                          list->reset(new NotificationRegistrationList());
                          (*list)->Add(observer, NOTIFICATION_NETWORK_CHANGED,
                                       content::NotificationService::AllSources());
                        },
                        &io_observer, &io_registrations, main_bus_.get(), &io_has_own_bus)));
  EXPECT_TRUE(io_has_own_bus);

  content::NotificationService::current()->Notify(NOTIFICATION_NETWORK_CHANGED,
                                                  content::NotificationService::AllSources(),
                                                  content::NotificationService::NoDetails());
  // An empty task used as a barrier: had the notification been passed on to IO as a task, it would
  // have run before this one, and the count would no longer be 0.
  ASSERT_TRUE(RunOn(LumoraThread::IO, base::Bind([] {})));
  EXPECT_EQ(0, io_observer.count.load()) << "a notification on thread 0 stays on thread 0";

  // The counterpart: the same notification raised on IO does reach the observer, so the zero above
  // was not caused by a failed registration.
  ASSERT_TRUE(RunOn(LumoraThread::IO, base::Bind([] {
    content::NotificationService::current()->Notify(NOTIFICATION_NETWORK_CHANGED,
                                                    content::NotificationService::AllSources(),
                                                    content::NotificationService::NoDetails());
  })));
  EXPECT_EQ(1, io_observer.count.load());
  // Takes the observer off on the thread where it was added, before it goes out of scope and while
  // IO still runs.
  ASSERT_TRUE(RunOn(LumoraThread::IO, base::Bind(
                                          [](std::unique_ptr<NotificationRegistrationList>* list) {
                                            list->reset();
                                          },
                                          &io_registrations)));
}

// The blocking pool is the process's, and a shut-down pool stays shut
// (the runtime's shutdown and the last test here shut it): the tasks run
// in a process of their own, so that the verdict is about their order only.
TEST_F(LumoraThreadTest, BlockingPoolRunsNamedSequencesInOrder) {
  // In this style the child process starts the test binary anew and runs the fixture again, so it
  // has working client threads. A plain fork would carry over only the calling thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::vector<int> order;
        base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                                 base::WaitableEvent::InitialState::NOT_SIGNALED);
        bool accepted = true;
        for (int i = 0; i < 5 && accepted; ++i) {
          // Five tasks share one sequence name, so they append to the vector one at a time and
          // need no lock. The signal is posted under the same name and therefore runs after 4 has
          // been added.
          accepted = LumoraThread::PostBlockingPoolSequencedTask(
              "netcontext", FROM_HERE,
              base::Bind([](std::vector<int>* order, int i) { order->push_back(i); }, &order,
                         i));
        }
        if (!accepted || !LumoraThread::PostBlockingPoolSequencedTask(
                             "netcontext", FROM_HERE, base::Bind(&Signal, &done))) {
          std::fprintf(stderr, "a post was refused\n");
          // Accepted tasks still point into this frame.
          std::_Exit(1);
        }
        done.Wait();
        std::string seen;
        for (int i : order)
          seen += " " + std::to_string(i);
        std::fprintf(stderr, "ran in the order%s\n", seen.c_str());
        // Joins the workers, so that the process ends as a test's does.
        main_loop_->StopClientThreads();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "ran in the order 0 1 2 3 4\n");
}

// Last in this suite: it shuts the process's blocking pool down.
TEST_F(LumoraThreadTest, StoppedThreadsRefuseTasksAndThreadZeroStillTakesThem) {
  // Stops threads 1 to 9 ahead of TearDown(), while thread 0 keeps its loop and the registry can
  // still be asked.
  main_loop_->StopClientThreads();
  EXPECT_EQ(LumoraThread::IO, io_delegate_.cleanup_on.load());
  // One counter for each ID, kept outside the loop: the task that thread 0 accepts is still queued
  // when the loop ends and writes its counter later.
  std::atomic<int> destroyed_on_by_id[LumoraThread::ID_COUNT];
  for (LumoraThread::ID id : kAllIds) {
    std::atomic<int>& destroyed_on = destroyed_on_by_id[id];
    destroyed_on.store(-1);
    const bool accepted = LumoraThread::PostTask(
        id, FROM_HERE, base::Bind(&Keep, scoped_refptr<Tracked>(new Tracked(&destroyed_on))));
    // Only UI (0) still accepts; for IDs 1 to 9 the state is shut down and the post returns false.
    EXPECT_EQ(id == LumoraThread::UI, accepted) << id;
    if (id != LumoraThread::UI) {
      // As in the test before the start, the refused closure dies within the statement, so the
      // object is already gone here.
      EXPECT_EQ(LumoraThread::UI, destroyed_on.load()) << "dropped on the caller's thread";
      EXPECT_FALSE(LumoraThread::IsMessageLoopValid(id));
      EXPECT_FALSE(LumoraThread::IsThreadInitialized(id));
    }
  }
  // Runs the one accepted task, after which its closure and the object bound to it are released on
  // thread 0.
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(LumoraThread::UI, destroyed_on_by_id[LumoraThread::UI].load()) << "ran on thread 0";

  // A deletion for a stopped thread is refused and deletes nothing.
  std::atomic<int> destroyed_on{-1};
  // Held by a raw pointer and a reference taken by hand, so that nothing but the deletion under
  // test, or the Release() at the end, can destroy it.
  Tracked* orphan = new Tracked(&destroyed_on);
  orphan->AddRef();
  EXPECT_FALSE(LumoraThread::DeleteSoon(LumoraThread::IO, FROM_HERE, orphan));
  // Still -1: after a refused deletion the caller keeps the object and has to free it, which the
  // next line does.
  EXPECT_EQ(-1, destroyed_on.load());
  orphan->Release();
}

TEST(LumoraThreadRedirectTest, RedirectedIdRunsOnTheGivenRunner) {
  // No client threads are made here; the redirection alone is enough to bring the ID to life in
  // the registry.
  base::MessageLoop loop;
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::RPC, loop.task_runner());
  // True because the runner belongs to this thread's loop, although no thread object for RPC
  // exists.
  EXPECT_TRUE(LumoraThread::CurrentlyOn(LumoraThread::RPC));
  bool ran = false;
  ASSERT_TRUE(LumoraThread::PostTask(LumoraThread::RPC, FROM_HERE,
                                     base::Bind([](bool* ran) { *ran = true; }, &ran)));
  // The runner is this thread's: the queued task still runs afterwards.
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::RPC);
  // Refused because the stop set the state to shut down; the check below is false because the slot
  // was emptied as well.
  EXPECT_FALSE(LumoraThread::PostTask(LumoraThread::RPC, FROM_HERE, base::Bind([] {})));
  EXPECT_FALSE(LumoraThread::CurrentlyOn(LumoraThread::RPC));
  // The task accepted before the stop is in the loop's own queue, which the registry does not
  // touch, so it runs now.
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(ran);
}

}  // namespace
