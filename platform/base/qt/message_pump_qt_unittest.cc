#include "base/qt/message_pump_qt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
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
