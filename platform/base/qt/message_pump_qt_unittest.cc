#include "base/qt/message_pump_qt.h"

#include <stdio.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMenu>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/bind.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/peer_process.h"
#include "base/test/test_timeouts.h"
#include "base/threading/platform_thread.h"
#include "base/weak_bind.h"
#include "gtest/gtest.h"

namespace base {
namespace qt {
namespace {

void Append(std::vector<std::string>* log, const std::string& entry) {
  log->push_back(entry);
}

// Guards a test against hanging in exec(); gone with the test.
class ExecGuard {
 public:
  explicit ExecGuard(int ms) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      ADD_FAILURE() << "timed out";
      QCoreApplication::exit(1);
    });
    timer_.start(ms);
  }

 private:
  QTimer timer_;
};

TEST(MessagePumpQtTest, TaskFromAnotherThreadRunsInsideExec) {
  MessageLoopForUI loop;
  loop.Attach();
  PlatformThreadId ran_on = kInvalidThreadId;
  int loop_level = -1;
  scoped_refptr<SingleThreadTaskRunner> runner = loop.task_runner();
  std::thread poster([&] {
    runner->PostTask(FROM_HERE, Bind(
                                    [](PlatformThreadId* on, int* level) {
                                      *on = PlatformThread::CurrentId();
                                      *level = QThread::currentThread()->loopLevel();
                                      QCoreApplication::exit(0);
                                    },
                                    &ran_on, &loop_level));
  });
  poster.join();
  ExecGuard guard(10000);
  EXPECT_EQ(0, QCoreApplication::exec());
  EXPECT_EQ(PlatformThread::CurrentId(), ran_on);
  EXPECT_GE(loop_level, 1);  // inside exec()
}

TEST(MessagePumpQtTest, TasksInterleaveWithQtEvents) {
  MessageLoopForUI loop;
  loop.Attach();
  std::vector<std::string> log;
  auto runner = loop.task_runner();
  const int kTasks = MessagePumpQt::kMaxTasksPerEvent * 4;
  runner->PostTask(FROM_HERE, Bind(
                                  [](std::vector<std::string>* log) {
                                    log->push_back("task0");
                                    // A Qt event posted while tasks are waiting.
                                    QMetaObject::invokeMethod(
                                        QCoreApplication::instance(),
                                        [log] { log->push_back("qt"); },
                                        Qt::QueuedConnection);
                                  },
                                  &log));
  for (int i = 1; i < kTasks; ++i)
    runner->PostTask(FROM_HERE, Bind(&Append, &log, "task" + std::to_string(i)));
  runner->PostTask(FROM_HERE, Bind([] { QCoreApplication::exit(0); }));
  ExecGuard guard(10000);
  QCoreApplication::exec();
  ASSERT_EQ(static_cast<size_t>(kTasks + 1), log.size());
  auto qt_at = std::find(log.begin(), log.end(), "qt") - log.begin();
  // The Qt event ran after the first batch, not after every task.
  EXPECT_LE(qt_at, MessagePumpQt::kMaxTasksPerEvent);
  EXPECT_GT(qt_at, 0);
}

TEST(MessagePumpQtTest, DelayedTaskRunsOnItsTimer) {
  MessageLoopForUI loop;
  loop.Attach();
  TimeTicks start = TimeTicks::Now();
  TimeTicks ran_at;
  loop.task_runner()->PostDelayedTask(FROM_HERE, Bind(
                                                     [](TimeTicks* at) {
                                                       *at = TimeTicks::Now();
                                                       QCoreApplication::exit(0);
                                                     },
                                                     &ran_at),
                                      TimeDelta::FromMilliseconds(30));
  ExecGuard guard(10000);
  QCoreApplication::exec();
  EXPECT_GE(ran_at - start, TimeDelta::FromMilliseconds(30));
}

TEST(MessagePumpQtTest, NonNestableTaskWaitsForNestedQtLoop) {
  MessageLoopForUI loop;
  loop.Attach();
  std::vector<std::string> log;
  auto runner = loop.task_runner();
  runner->PostTask(
      FROM_HERE,
      Bind(
          [](std::vector<std::string>* log, scoped_refptr<SingleThreadTaskRunner> r) {
            QEventLoop modal;
            r->PostNonNestableTask(FROM_HERE, Bind(&Append, log, "non-nestable"));
            r->PostTask(FROM_HERE, Bind(
                                       [](std::vector<std::string>* log, QEventLoop* modal) {
                                         log->push_back("nestable in modal");
                                         modal->quit();
                                       },
                                       log, &modal));
            modal.exec();
            log->push_back("modal closed");
            r->PostTask(FROM_HERE, Bind([] { QCoreApplication::exit(0); }));
          },
          &log, runner));
  ExecGuard guard(10000);
  QCoreApplication::exec();
  EXPECT_EQ((std::vector<std::string>{"nestable in modal", "modal closed", "non-nestable"}),
            log);
}

TEST(MessagePumpQtTest, RunLoopDrivesUnattachedUILoop) {
  MessageLoopForUI loop;
  std::vector<std::string> log;
  loop.task_runner()->PostTask(FROM_HERE, Bind(&Append, &log, "a"));
  loop.task_runner()->PostTask(FROM_HERE, Bind(&Append, &log, "b"));
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), log);

  RunLoop run_loop;
  std::thread other([&] {
    loop.task_runner()->PostTask(FROM_HERE, Bind(&Append, &log, "c"));
    loop.task_runner()->PostTask(FROM_HERE, run_loop.QuitClosure());
  });
  run_loop.Run();
  other.join();
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), log);
}

// Nested loops on the main thread ------------------------------------------

Closure Do(std::function<void()> work) {
  return Bind([](const std::function<void()>& w) { w(); }, std::move(work));
}

// How a task or a handler waits for the user: the nested loops of the
// program.
enum class Kind { kEventLoop, kDialog, kMenu, kRunLoop };
// What opens the nested loop.
enum class Opener { kPostedTask, kQtEvent, kDelayedTask };

// A loop of one kind, run once on the main thread.
class NestedLoop {
 public:
  explicit NestedLoop(Kind kind) : kind_(kind) { menu_.addAction("Item"); }

  // Returns once quit.
  void Run() {
    open_ = true;
    switch (kind_) {
      case Kind::kEventLoop:
        event_loop_.exec();
        break;
      case Kind::kDialog:
        dialog_.exec();
        break;
      case Kind::kMenu:
        menu_.exec(QPoint(10, 10));
        break;
      case Kind::kRunLoop:
        run_loop_.Run();
        break;
    }
    open_ = false;
  }
  void Quit() {
    switch (kind_) {
      case Kind::kEventLoop:
        event_loop_.quit();
        break;
      case Kind::kDialog:
        dialog_.reject();
        break;
      case Kind::kMenu:
        menu_.close();
        break;
      case Kind::kRunLoop:
        run_loop_.Quit();
        break;
    }
  }
  bool open() const { return open_; }

 private:
  const Kind kind_;
  QEventLoop event_loop_;
  QDialog dialog_;
  QMenu menu_;
  RunLoop run_loop_;
  bool open_ = false;
};

void Open(Opener opener, MessageLoop* loop, std::function<void()> open) {
  switch (opener) {
    case Opener::kPostedTask:
      loop->task_runner()->PostTask(FROM_HERE, Do(std::move(open)));
      break;
    case Opener::kQtEvent:
      // As a click's handler: an event Qt delivers itself.
      QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(open),
                                Qt::QueuedConnection);
      break;
    case Opener::kDelayedTask:
      loop->task_runner()->PostDelayedTask(FROM_HERE, Do(std::move(open)),
                                           TimeDelta::FromMilliseconds(1));
      break;
  }
}

// Calls |hook| each time the main thread is about to wait for events,
// while it lives. Made after the loop, it runs after the pump's own look
// at the queue.
class BeforeSleep {
 public:
  explicit BeforeSleep(std::function<void()> hook)
      : connection_(QObject::connect(QAbstractEventDispatcher::instance(QThread::currentThread()),
                                     &QAbstractEventDispatcher::aboutToBlock, std::move(hook))) {}
  ~BeforeSleep() { QObject::disconnect(connection_); }

 private:
  QMetaObject::Connection connection_;
};

// Whether thread |tid| of this process waits in poll() or ppoll() now,
// as the kernel sees it.
bool WaitsInPoll(pid_t tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  if (!(file >> number))
    return false;  // "running"
#if defined(SYS_poll)
  if (number == SYS_poll)
    return true;
#endif
  return number == SYS_ppoll;
}

// Tells another thread when the main thread sleeps in a nested loop: it
// was about to block in the loop and has waited in its poll since, with
// no further pass of the loop. A post made before that could still be
// found by a last pass and would prove nothing.
class NestedSleepWatch {
 public:
  // Main thread, after the loop was made.
  explicit NestedSleepWatch(const NestedLoop* nested)
      : main_thread_(static_cast<pid_t>(syscall(SYS_gettid))), hook_([this, nested] {
          if (nested->open())
            blocks_.fetch_add(1);
        }) {}

  // Another thread. False when cancelled, or when it did not happen
  // within the test deadline.
  bool WaitUntilAsleep() {
    const auto deadline = test::DeadlineFromNow();
    // The passes counted when the poll was last seen waiting: it must be
    // seen twice in the same one, since a poll that only looks (a zero
    // time-out) is over at once.
    int waiting_since = -1;
    while (!cancelled_.load() && std::chrono::steady_clock::now() < deadline) {
      const int blocks = blocks_.load();
      const bool waiting = blocks > 0 && WaitsInPoll(main_thread_) && blocks_.load() == blocks;
      if (waiting && waiting_since == blocks)
        return true;
      waiting_since = waiting ? blocks : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Main thread: a waiting thread goes.
  void Cancel() { cancelled_.store(true); }

 private:
  const pid_t main_thread_;
  std::atomic<int> blocks_{0};
  std::atomic<bool> cancelled_{false};
  BeforeSleep hook_;
};

// The only wake-up a test's nested loop has besides the posts it waits
// for: far off, it closes the loop that would otherwise wait for ever (or
// ends exec() when no loop is open).
class FarGuard {
 public:
  explicit FarGuard(NestedLoop* nested) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this, nested] {
      fired_ = true;
      if (nested->open())
        nested->Quit();
      else
        QCoreApplication::exit(1);
    });
    timer_.start(static_cast<int>(test::ScaledTimeout(std::chrono::seconds(10)).count()));
  }
  bool fired() const { return fired_; }

 private:
  QTimer timer_;
  bool fired_ = false;
};

// A nested loop opened by a posted task, a Qt event or a delayed task
// gets a task to run while it waits: posted from another thread once it
// sleeps or before, or delayed and coming due. Nothing else wakes it but
// a far guard: the task runs while the loop is open.
class NestedLoopWakeUpTest : public testing::TestWithParam<std::tuple<Opener, Kind>> {
 protected:
  static void SetUpTestSuite() {
    printf("Qt's dispatcher: %s\n",
           QAbstractEventDispatcher::instance()->metaObject()->className());
  }
};

TEST_P(NestedLoopWakeUpTest, ATaskPostedFromAnotherThreadRunsWhileTheLoopWaits) {
  MessageLoopForUI loop;
  loop.Attach();
  NestedLoop nested(std::get<1>(GetParam()));
  NestedSleepWatch watch(&nested);
  bool ran = false;
  bool ran_inside = false;
  scoped_refptr<SingleThreadTaskRunner> runner = loop.task_runner();
  std::thread poster([&] {
    if (!watch.WaitUntilAsleep())
      return;
    runner->PostTask(FROM_HERE, Do([&] {
                       ran = true;
                       ran_inside = nested.open();
                       nested.Quit();
                     }));
  });
  Open(std::get<0>(GetParam()), &loop, [&] {
    nested.Run();
    QCoreApplication::exit(0);
  });
  FarGuard guard(&nested);
  const int result = QCoreApplication::exec();
  watch.Cancel();
  poster.join();
  EXPECT_EQ(0, result);
  EXPECT_TRUE(ran_inside) << (ran ? "it ran after the loop closed" : "it never ran");
  EXPECT_FALSE(guard.fired()) << "the loop waited until the guard";
}

// A delayed task posted on the main thread before the loop opened comes
// due while it waits: its own timer wakes the loop, whoever opened it.
TEST_P(NestedLoopWakeUpTest, ADelayedTaskDueWhileTheLoopWaitsRunsInsideIt) {
  MessageLoopForUI loop;
  loop.Attach();
  NestedLoop nested(std::get<1>(GetParam()));
  bool ran = false;
  bool ran_inside = false;
  loop.task_runner()->PostDelayedTask(FROM_HERE, Do([&] {
                                        ran = true;
                                        ran_inside = nested.open();
                                        nested.Quit();
                                      }),
                                      TimeDelta::FromMilliseconds(300));
  Open(std::get<0>(GetParam()), &loop, [&] {
    nested.Run();
    QCoreApplication::exit(0);
  });
  FarGuard guard(&nested);
  const int result = QCoreApplication::exec();
  EXPECT_EQ(0, result);
  EXPECT_TRUE(ran_inside) << (ran ? "it ran after the loop closed" : "it never ran");
  EXPECT_FALSE(guard.fired()) << "the loop waited until the guard";
}

// Another thread posts while the opening handler still runs, before the
// loop first sleeps: no wake-up is sent for it (the loop's last look is
// still to come), and the look the loop takes before it sleeps must wake
// it for what it took in.
TEST_P(NestedLoopWakeUpTest, ATaskPostedBeforeTheLoopSleepsRunsWhileItWaits) {
  MessageLoopForUI loop;
  loop.Attach();
  NestedLoop nested(std::get<1>(GetParam()));
  bool ran = false;
  bool ran_inside = false;
  scoped_refptr<SingleThreadTaskRunner> runner = loop.task_runner();
  Open(std::get<0>(GetParam()), &loop, [&] {
    std::thread poster([&] {
      runner->PostTask(FROM_HERE, Do([&] {
                         ran = true;
                         ran_inside = nested.open();
                         nested.Quit();
                       }));
    });
    poster.join();
    nested.Run();
    QCoreApplication::exit(0);
  });
  FarGuard guard(&nested);
  const int result = QCoreApplication::exec();
  EXPECT_EQ(0, result);
  EXPECT_TRUE(ran_inside) << (ran ? "it ran after the loop closed" : "it never ran");
  EXPECT_FALSE(guard.fired()) << "the loop waited until the guard";
}

std::string RowName(const testing::TestParamInfo<std::tuple<Opener, Kind>>& info) {
  static const char* const kOpeners[] = {"PostedTask", "QtEvent", "DelayedTask"};
  static const char* const kKinds[] = {"QEventLoop", "DialogExec", "MenuExec", "RunLoop"};
  return std::string(kOpeners[static_cast<int>(std::get<0>(info.param))]) + "_" +
         kKinds[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Rows,
                         NestedLoopWakeUpTest,
                         testing::Combine(testing::Values(Opener::kPostedTask,
                                                          Opener::kQtEvent,
                                                          Opener::kDelayedTask),
                                          testing::Values(Kind::kEventLoop,
                                                          Kind::kDialog,
                                                          Kind::kMenu,
                                                          Kind::kRunLoop)),
                         RowName);

// The same rows on Qt's other dispatcher of the main thread, the one
// without glib, in a child that starts with it.
TEST(NestedLoopWakeUpUnixDispatcherTest, TheRowsHoldWithoutGlib) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string log_path = dir.GetPath().Append("rows.log").value();
  test::ChildProcess child;
  ASSERT_TRUE(test::RunThisBinaryInAChild("Rows/NestedLoopWakeUpTest.*", "QT_NO_GLIB", log_path,
                                          &child))
      << child.ExitDescription() << "\n"
      << child.OutputTail();
  EXPECT_EQ("exited with status 0", child.ExitDescription()) << child.OutputTail();
  std::string output;
  ASSERT_TRUE(ReadFileToString(FilePath(log_path), &output));
  EXPECT_NE(std::string::npos, output.find("Qt's dispatcher: QUnixEventDispatcherQPA"))
      << "the child did not run on the Unix dispatcher:\n"
      << child.OutputTail();
}

// A main loop whose task opens a nested loop of |kind|, and a thread that
// runs |post| once that loop sleeps.
class NestedPostFixture {
 public:
  explicit NestedPostFixture(Kind kind) : nested_(kind) { loop_.Attach(); }

  // Opens the nested loop from a task, runs |post| on another thread once
  // it sleeps and returns when exec() does; |after_close| runs on the main
  // thread once the nested loop has closed.
  void Run(std::function<void(SingleThreadTaskRunner*)> post,
           std::function<void()> after_close = nullptr) {
    NestedSleepWatch watch(&nested_);
    scoped_refptr<SingleThreadTaskRunner> runner = loop_.task_runner();
    std::thread poster([&] {
      if (watch.WaitUntilAsleep() && post)
        post(runner.get());
    });
    loop_.task_runner()->PostTask(FROM_HERE, Do([&] {
                                    nested_.Run();
                                    log_.push_back("closed");
                                    if (after_close)
                                      after_close();
                                  }));
    FarGuard guard(&nested_);
    QCoreApplication::exec();
    watch.Cancel();
    poster.join();
    EXPECT_FALSE(guard.fired()) << "the nested loop waited until the guard";
  }

  // A task that logs |entry| and whether it ran inside the nested loop.
  Closure Log(const std::string& entry) {
    return Do([this, entry] { log_.push_back(entry + (nested_.open() ? " inside" : " outside")); });
  }
  // A task that closes the nested loop.
  Closure QuitNested() {
    return Do([this] { nested_.Quit(); });
  }

  const std::vector<std::string>& log() const { return log_; }

 private:
  MessageLoopForUI loop_;
  NestedLoop nested_;
  std::vector<std::string> log_;
};

Closure ExitApp() {
  return Do([] { QCoreApplication::exit(0); });
}

// More than one event's batch, posted while the box waits: all run inside
// it, in posting order.
TEST(MessagePumpQtNestedTest, PostsWhileABoxWaitsRunInOrder) {
  NestedPostFixture fixture(Kind::kDialog);
  const int kPosts = MessagePumpQt::kMaxTasksPerEvent * 2 + 1;
  fixture.Run(
      [&](SingleThreadTaskRunner* runner) {
        for (int i = 0; i < kPosts; ++i)
          runner->PostTask(FROM_HERE, fixture.Log(std::to_string(i)));
        runner->PostTask(FROM_HERE, fixture.QuitNested());
      },
      [] { QCoreApplication::exit(0); });
  std::vector<std::string> expected;
  for (int i = 0; i < kPosts; ++i)
    expected.push_back(std::to_string(i) + " inside");
  expected.push_back("closed");
  EXPECT_EQ(expected, fixture.log());
}

// Non-nestable posts from another thread wait for the top level, in their
// order, while the nestable ones posted between them run inside the box.
TEST(MessagePumpQtNestedTest, NonNestablePostsWaitForTheTopLevel) {
  NestedPostFixture fixture(Kind::kEventLoop);
  fixture.Run([&](SingleThreadTaskRunner* runner) {
    runner->PostNonNestableTask(FROM_HERE, fixture.Log("non-nestable 1"));
    runner->PostTask(FROM_HERE, fixture.Log("nestable 1"));
    runner->PostNonNestableTask(FROM_HERE, fixture.Log("non-nestable 2"));
    runner->PostTask(FROM_HERE, fixture.Log("nestable 2"));
    runner->PostTask(FROM_HERE, fixture.QuitNested());
    runner->PostNonNestableTask(FROM_HERE, ExitApp());
  });
  EXPECT_EQ((std::vector<std::string>{"nestable 1 inside", "nestable 2 inside", "closed",
                                      "non-nestable 1 outside", "non-nestable 2 outside"}),
            fixture.log());
}

// A delayed post from another thread reaches the waiting loop and runs in
// it when due.
TEST(MessagePumpQtNestedTest, ADelayedPostFromAnotherThreadRunsInsideTheLoop) {
  NestedPostFixture fixture(Kind::kMenu);
  fixture.Run(
      [&](SingleThreadTaskRunner* runner) {
        runner->PostDelayedTask(FROM_HERE, fixture.Log("delayed"), TimeDelta::FromMilliseconds(5));
        runner->PostDelayedTask(FROM_HERE, fixture.QuitNested(), TimeDelta::FromMilliseconds(5));
      },
      [] { QCoreApplication::exit(0); });
  EXPECT_EQ((std::vector<std::string>{"delayed inside", "closed"}), fixture.log());
}

// What worked before and must stay: a nested RunLoop's quit returns to the
// task that ran it, and tasks posted after the quit run at the outer level.
TEST(MessagePumpQtNestedTest, ANestedRunLoopsQuitLeavesLaterTasksToTheOuterLevel) {
  NestedPostFixture fixture(Kind::kRunLoop);
  fixture.Run([&](SingleThreadTaskRunner* runner) {
    runner->PostTask(FROM_HERE, fixture.Log("before quit"));
    runner->PostTask(FROM_HERE, fixture.QuitNested());
    runner->PostTask(FROM_HERE, fixture.Log("after quit"));
    runner->PostTask(FROM_HERE, ExitApp());
  });
  EXPECT_EQ((std::vector<std::string>{"before quit inside", "closed", "after quit outside"}),
            fixture.log());
}

// A RunLoop told to quit while a box inside one of its tasks is open: the
// box stays until it is closed, no task of the loop runs in it any more,
// and Run() returns once it closes; what was posted waits for the next run.
TEST(MessagePumpQtNestedTest, ARunLoopQuitWhileABoxIsOpenReturnsOnceTheBoxCloses) {
  MessageLoopForUI loop;
  RunLoop run_loop;
  NestedLoop box(Kind::kDialog);
  std::vector<std::string> log;
  loop.task_runner()->PostTask(FROM_HERE, Do([&] {
                                 QMetaObject::invokeMethod(
                                     QCoreApplication::instance(),
                                     [&] {
                                       run_loop.Quit();
                                       loop.task_runner()->PostTask(FROM_HERE, Do([&] {
                                                                      log.push_back("posted");
                                                                    }));
                                       // The box's own events still come.
                                       QMetaObject::invokeMethod(
                                           QCoreApplication::instance(),
                                           [&] {
                                             log.push_back("box answered");
                                             box.Quit();
                                           },
                                           Qt::QueuedConnection);
                                     },
                                     Qt::QueuedConnection);
                                 box.Run();
                                 log.push_back("box closed");
                               }));
  ExecGuard guard(static_cast<int>(test::ScaledTimeout(std::chrono::seconds(10)).count()));
  run_loop.Run();
  EXPECT_EQ((std::vector<std::string>{"box answered", "box closed"}), log);
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"box answered", "box closed", "posted"}), log);
}

// The application quits while a box opened by a task is open: the box and
// exec() return, and the loop takes posts again at the next exec().
TEST(MessagePumpQtNestedTest, AnApplicationQuitWhileABoxIsOpenEndsBoth) {
  MessageLoopForUI loop;
  loop.Attach();
  NestedLoop box(Kind::kDialog);
  std::vector<std::string> log;
  loop.task_runner()->PostTask(FROM_HERE, Do([&] {
                                 QMetaObject::invokeMethod(
                                     QCoreApplication::instance(), [] { QCoreApplication::exit(3); },
                                     Qt::QueuedConnection);
                                 box.Run();
                                 log.push_back("box closed");
                               }));
  ExecGuard guard(static_cast<int>(test::ScaledTimeout(std::chrono::seconds(10)).count()));
  EXPECT_EQ(3, QCoreApplication::exec());
  EXPECT_EQ(std::vector<std::string>{"box closed"}, log);

  scoped_refptr<SingleThreadTaskRunner> runner = loop.task_runner();
  std::thread poster([&] {
    runner->PostTask(FROM_HERE, Do([&] {
                       log.push_back("posted");
                       QCoreApplication::exit(0);
                     }));
  });
  poster.join();
  EXPECT_EQ(0, QCoreApplication::exec());
  EXPECT_EQ((std::vector<std::string>{"box closed", "posted"}), log);
}

// Counts the work events Qt delivers to the pump.
class WorkEventCounter : public QObject {
 public:
  WorkEventCounter() { QCoreApplication::instance()->installEventFilter(this); }
  ~WorkEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
  int count() const { return count_; }
  void Reset() { count_ = 0; }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() >= QEvent::User && dynamic_cast<MessagePumpQt*>(receiver))
      ++count_;
    return false;
  }

 private:
  int count_ = 0;
};

// An idle box with nothing posted is not woken for the pump: over the same
// stretch of idle time it gets no more work events than the top level.
TEST(MessagePumpQtNestedTest, AnIdleBoxGetsNoMoreWorkEventsThanTheTopLevel) {
  constexpr int kIdleMs = 1000;
  MessageLoopForUI loop;
  loop.Attach();
  WorkEventCounter counter;
  QTimer window;
  window.setSingleShot(true);

  // The top level, once the attachment's first look is done.
  loop.task_runner()->PostTask(FROM_HERE, Do([&] {
                                 QObject::connect(&window, &QTimer::timeout, [] {
                                   QCoreApplication::exit(0);
                                 });
                                 counter.Reset();
                                 window.start(kIdleMs);
                               }));
  ExecGuard guard(static_cast<int>(test::ScaledTimeout(std::chrono::seconds(20)).count()));
  QCoreApplication::exec();
  const int top_level = counter.count();
  window.disconnect();

  for (Kind kind : {Kind::kEventLoop, Kind::kDialog, Kind::kMenu, Kind::kRunLoop}) {
    SCOPED_TRACE(static_cast<int>(kind));
    NestedLoop nested(kind);
    QMetaObject::Connection closes =
        QObject::connect(&window, &QTimer::timeout, [&] { nested.Quit(); });
    bool counting = false;
    BeforeSleep hook([&] {
      if (nested.open() && !counting) {
        counting = true;
        counter.Reset();
        window.start(kIdleMs);
      }
    });
    int in_box = -1;
    loop.task_runner()->PostTask(FROM_HERE, Do([&] {
                                   nested.Run();
                                   in_box = counter.count();
                                   QCoreApplication::exit(0);
                                 }));
    QCoreApplication::exec();
    QObject::disconnect(closes);
    EXPECT_LE(in_box, top_level) << "work events in an idle box: " << in_box
                                 << ", at the top level: " << top_level;
    EXPECT_GE(in_box, 0);
  }
}

class Panel : public QObject, public WeakBindHost {
 public:
  void OnTimeout() { ++timeouts; }
  void OnRenamed(const QString& name) { last_name = name; }
  int timeouts = 0;
  QString last_name;
};

TEST(WeakBindQtTest, SlotsAreDroppedOnceHostIsGone) {
  auto panel = std::make_unique<Panel>();
  Panel* raw = panel.get();
  QObject sender;
  QObject::connect(&sender, &QObject::objectNameChanged,
                   WeakBind(raw, "", &Panel::OnRenamed));
  // A slot without arguments on a signal with one: Qt drops the extra.
  QObject::connect(&sender, &QObject::objectNameChanged,
                   WeakBind(raw, "", &Panel::OnTimeout));
  sender.setObjectName("first");
  EXPECT_EQ("first", raw->last_name);
  EXPECT_EQ(1, raw->timeouts);

  QTimer::singleShot(0, WeakBind(raw, "", &Panel::OnTimeout));
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  EXPECT_EQ(2, raw->timeouts);

  QTimer::singleShot(0, WeakBind(raw, "", &Panel::OnTimeout));
  panel.reset();
  sender.setObjectName("second");  // host gone: nothing happens
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

}  // namespace
}  // namespace qt
}  // namespace base
