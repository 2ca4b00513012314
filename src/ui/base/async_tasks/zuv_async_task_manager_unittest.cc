/*
 * Drives a real ZuvAsyncTaskManager with tasks that write down what they did, and checks order,
 * clearing, ids, priority, deletion and shutdown. Tasks run on a worker thread, while their
 * completions reach the test thread only when events are pumped, so a test can hold a state still
 * by not pumping. Semaphore gates keep the worker inside one task while others are offered, and
 * QPointers show when the manager has deleted a task. The last tests run the picture tasks through
 * a manager with image files and a shared pixmap.
 */
#include "ui/base/async_tasks/zuv_async_task_manager.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QSemaphore>
#include <QTemporaryDir>

#include "base/test/test_timeouts.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/base/async_tasks/zuv_async_pic_tasks.h"
#include "ui/base/async_tasks/zuv_async_task.h"

namespace zuv {
namespace {

using TASKID = ZuvAsyncTaskManager::TASKID;
// runTask returns this for accepted tasks as well as refused ones in these tests, which therefore
// learn ids from taskFinished and hasTaskInfo.
constexpr TASKID kNoId = static_cast<TASKID>(-1);

// What the tasks did, in order, from both threads.
class Journal {
 public:
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }
  std::vector<std::string> entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  // Takes no lock itself: entries() does, and locking the non-recursive mutex twice would
  // deadlock.
  size_t size() const { return entries().size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Writes "run NAME" on the worker and "done NAME" on the UI thread; with a
// gate, the worker waits in doTask until the test opens it.
class RecordingTask : public ZuvAsyncTask {
 public:
  RecordingTask(Journal* journal, std::string name, QSemaphore* gate = nullptr)
      : journal_(journal), name_(std::move(name)), gate_(gate) {}

 protected:
  void doTask() override {
    // Written before the wait, so a journal of size 1 tells a test that the worker is now held
    // inside this task.
    journal_->Add("run " + name_);
    if (gate_)
      gate_->acquire();
  }
  void doFinished() override { journal_->Add("done " + name_); }

 private:
  Journal* journal_;
  std::string name_;
  QSemaphore* gate_;
};

// Within the scaled test deadline: a sanitizer build on a busy machine runs
// the pool's tasks slowly.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = base::test::DeadlineFromNow();
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    // Completions arrive as events on this thread, so merely sleeping here would keep the awaited
    // condition from coming true.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// processEvents() leaves a deleteLater() made at the test's own level undelivered, so these
// deletions are requested by event type.
void RunDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

using Entries = std::vector<std::string>;

class ZuvAsyncTaskManagerTest : public ::testing::Test {
 protected:
  ZuvAsyncTaskManagerTest() {
    // The lambda has no context object and so runs on the emitting thread; announced_ has no lock
    // and relies on that being the UI thread.
    QObject::connect(&manager_, &ZuvAsyncTaskManager::taskFinished,
                     [this](TASKID id) { announced_.push_back(id); });
  }
  ~ZuvAsyncTaskManagerTest() override {
    // Opened before stop(), which waits for the running task: a test that failed with the gate
    // shut would otherwise hang here. 100 permits are more than the gated tasks of a test can
    // take.
    gate_.release(100);
    manager_.stop();
  }

  RecordingTask* Task(const std::string& name, bool gated = false) {
    return new RecordingTask(&journal_, name, gated ? &gate_ : nullptr);
  }

  Journal journal_;
  QSemaphore gate_;
  std::vector<TASKID> announced_;
  // Declared last and so destroyed first, while the journal, gate and id list that its tasks use
  // still exist.
  ZuvAsyncTaskManager manager_;
};

TEST_F(ZuvAsyncTaskManagerTest, QueueRunsOneAfterAnotherInOrder) {
  for (const char* name : {"a", "b", "c"})
    manager_.runTaskInQueue(Task(name), "ZuvSharePicManager", false);
  ASSERT_TRUE(WaitFor([&] { return journal_.size() == 6; }));
  // Each starts only after the previous completion reached the UI thread.
  EXPECT_EQ(journal_.entries(),
            (Entries{"run a", "done a", "run b", "done b", "run c", "done c"}));
  // Ids count from 0 in the order offered. No further wait is made, so the last announcement must
  // have come by the time "done c" is seen.
  EXPECT_EQ(announced_, (std::vector<TASKID>{0, 1, 2}));
}

TEST_F(ZuvAsyncTaskManagerTest, ClearPendingDropsWaitingTasksAndKeepsTheRunningOne) {
  manager_.runTaskInQueue(Task("running", true), "ZuvVoipDocumentPanel", true);
  ASSERT_TRUE(WaitFor([&] { return journal_.size() == 1; }));
  QPointer<ZuvAsyncTask> waiting1 = Task("waiting1");
  QPointer<ZuvAsyncTask> waiting2 = Task("waiting2");
  manager_.runTaskInQueue(waiting1, "ZuvVoipDocumentPanel", false);
  manager_.runTaskInQueue(waiting2, "ZuvVoipDocumentPanel", false);
  EXPECT_EQ(manager_.pendingCount("ZuvVoipDocumentPanel"), 2);

  // With true the two waiting tasks go before the new one is added, so the count runs 2, 0, 1. The
  // pointers are null with no event pumped, so the deletion happens inside the call.
  manager_.runTaskInQueue(Task("latest"), "ZuvVoipDocumentPanel", true);
  EXPECT_TRUE(waiting1.isNull());
  EXPECT_TRUE(waiting2.isNull());
  EXPECT_EQ(manager_.pendingCount("ZuvVoipDocumentPanel"), 1);
  gate_.release();
  ASSERT_TRUE(WaitFor([&] { return journal_.size() == 4; }));
  EXPECT_EQ(journal_.entries(), (Entries{"run running", "done running", "run latest",
                                         "done latest"}));
}

TEST_F(ZuvAsyncTaskManagerTest, ClearQueuePendingTask) {
  manager_.runTaskInQueue(Task("running", true), "pictures", false);
  ASSERT_TRUE(WaitFor([&] { return journal_.size() == 1; }));
  QPointer<ZuvAsyncTask> waiting = Task("waiting");
  manager_.runTaskInQueue(waiting, "pictures", false);

  // A name never used makes an empty queue and deletes nothing; an empty
  // name does nothing.
  manager_.clearQueuePendingTask("never used");
  manager_.clearQueuePendingTask(QString());
  EXPECT_EQ(manager_.pendingCount("never used"), 0);
  EXPECT_FALSE(waiting.isNull());

  manager_.clearQueuePendingTask("pictures");
  EXPECT_TRUE(waiting.isNull());
  gate_.release();
  ASSERT_TRUE(WaitFor([&] { return journal_.size() == 2; }));
  EXPECT_EQ(journal_.entries(), (Entries{"run running", "done running"}));
}

TEST_F(ZuvAsyncTaskManagerTest, IdsCountUpAndAreForgottenAfterCompletion) {
  EXPECT_EQ(manager_.runTask(Task("first", true)), kNoId);
  EXPECT_EQ(manager_.runTask(Task("second")), kNoId);
  // A null task takes no id, so 2 stays free and later goes to "third".
  EXPECT_EQ(manager_.runTask(nullptr), kNoId);
  EXPECT_TRUE(manager_.hasTaskInfo(0));
  // "second" is ungated, but its completion can only arrive through events, and none has been
  // pumped since it was offered, so its id is still known.
  EXPECT_TRUE(manager_.hasTaskInfo(1));
  EXPECT_FALSE(manager_.hasTaskInfo(2));
  gate_.release();
  ASSERT_TRUE(WaitFor([&] { return announced_.size() == 2; }));
  EXPECT_FALSE(manager_.hasTaskInfo(0));
  EXPECT_FALSE(manager_.hasTaskInfo(1));
  manager_.runTask(Task("third"));
  ASSERT_TRUE(WaitFor([&] { return announced_.size() == 3; }));
  EXPECT_EQ(announced_, (std::vector<TASKID>{0, 1, 2}));
}

TEST_F(ZuvAsyncTaskManagerTest, CompletedTaskIsDeletedAfterItsAnnouncement) {
  QPointer<ZuvAsyncTask> task = Task("one");
  bool alive_at_announcement = false;
  QObject::connect(&manager_, &ZuvAsyncTaskManager::taskFinished,
                   [&](TASKID) { alive_at_announcement = !task.isNull(); });
  manager_.runTask(task);
  ASSERT_TRUE(WaitFor([&] { return task.isNull(); }));
  EXPECT_TRUE(alive_at_announcement);
}

TEST_F(ZuvAsyncTaskManagerTest, HigherPriorityWaitingTaskRunsFirst) {
  manager_.runTask(Task("blocker", true));
  // The worker must be held first; otherwise "low" could start before "high" is offered.
  ASSERT_TRUE(WaitFor([&] { return journal_.size() == 1; }));
  RecordingTask* low = Task("low");
  RecordingTask* high = Task("high");
  // Set before the task is offered. "low" keeps the default and is offered first, so only the
  // priority can put "high" ahead.
  high->setPriority(1);
  manager_.runTask(low);
  manager_.runTask(high);
  gate_.release();
  ASSERT_TRUE(WaitFor([&] { return announced_.size() == 3; }));
  const Entries entries = journal_.entries();
  Entries runs;
  // Done entries are written by the test thread and may fall between the runs at varying places,
  // so only the starts are compared.
  for (const std::string& e : entries) {
    if (e.rfind("run ", 0) == 0)
      runs.push_back(e);
  }
  EXPECT_EQ(runs, (Entries{"run blocker", "run high", "run low"}));
}

TEST_F(ZuvAsyncTaskManagerTest, StopWaitsForTheRunningTaskAndDeliversNothing) {
  QPointer<ZuvAsyncTask> running = Task("running", true);
  QPointer<ZuvAsyncTask> waiting = Task("waiting");
  manager_.runTask(running);
  manager_.runTask(waiting);
  ASSERT_TRUE(WaitFor([&] { return journal_.size() == 1; }));
  // The worker stays inside the running task until stop() is waiting for
  // it: the release comes from another thread well after stop() began.
  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    gate_.release();
  });
  QElapsedTimer timer;
  timer.start();
  manager_.stop();
  // The gate opens after 500 ms; the 400 checked below leaves room for the opener having started
  // before the timer.
  const qint64 waited = timer.elapsed();
  // No ASSERT may stand between the thread's start and this join: returning early would destroy a
  // joinable std::thread, which ends the process.
  opener.join();
  EXPECT_GE(waited, 400);
  EXPECT_TRUE(running.isNull());
  EXPECT_TRUE(waiting.isNull());
  // Gives a completion posted before stop() its chance to arrive, so the empty checks below mean
  // something.
  QCoreApplication::processEvents();
  // The waiting task never started; the running one delivered nothing.
  EXPECT_EQ(journal_.entries(), (Entries{"run running"}));
  EXPECT_TRUE(announced_.empty());
}

TEST_F(ZuvAsyncTaskManagerTest, TasksOfferedAfterStopAreDeletedUnrun) {
  manager_.stop();
  QPointer<ZuvAsyncTask> direct = Task("direct");
  QPointer<ZuvAsyncTask> queued = Task("queued");
  QPointer<ZuvAsyncTask> unnamed = Task("unnamed");
  EXPECT_EQ(manager_.runTask(direct), kNoId);
  ZuvAsyncTask* queued_raw = queued.data();
  manager_.runTaskInQueue(queued, "ZuvSharePicManager", false);
  manager_.runTaskInQueue(unnamed, QString(), false);
  // Neither waiting in the queue nor taken as its running task.
  EXPECT_FALSE(manager_.isQueueTask(queued_raw));
  EXPECT_EQ(manager_.pendingCount("ZuvSharePicManager"), 0);
  EXPECT_FALSE(manager_.hasTaskInfo(0));
  RunDeferredDeletes();
  EXPECT_TRUE(direct.isNull());
  EXPECT_TRUE(queued.isNull());
  EXPECT_TRUE(unnamed.isNull());
  QCoreApplication::processEvents();
  EXPECT_TRUE(journal_.entries().empty());
  EXPECT_TRUE(announced_.empty());
}

TEST(ZuvAsyncTaskManagerLifeTest, DestroyedManagerDeletesQueuedTasksUnrun) {
  Journal journal;
  QSemaphore gate;
  QPointer<ZuvAsyncTask> waiting;
  {
    ZuvAsyncTaskManager manager;
    manager.runTaskInQueue(new RecordingTask(&journal, "running", &gate), "q", false);
    ASSERT_TRUE(WaitFor([&] { return journal.size() == 1; }));
    waiting = new RecordingTask(&journal, "waiting");
    manager.runTaskInQueue(waiting, "q", false);
    // Without this the worker would stay in doTask while the manager is destroyed. No event is
    // pumped before the destructor runs, so the completion of "running" is not delivered and
    // "waiting" cannot start.
    gate.release();
  }
  EXPECT_TRUE(waiting.isNull());
  QCoreApplication::processEvents();
  EXPECT_EQ(journal.entries(), (Entries{"run running"}));
}

// The two picture tasks, through a real manager and real files.
class ZuvAsyncPicTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QImage image(120, 60, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Saved under a misleading suffix: the reader decides by content.
    png_path_ = dir_.filePath("page.dat");
    ASSERT_TRUE(image.save(png_path_, "PNG"));
  }

  struct LoadResult {
    bool called = false;
    bool null = true;
    QSize size;
    QString path;
  };

  // Turns the asynchronous load into a plain call. The callback writes to a local by reference, so
  // the result is read only after the wait; EXPECT is used because ASSERT cannot return from a
  // non-void function.
  LoadResult Load(const QString& path, const QSize& size) {
    LoadResult result;
    manager_.runTask(new ZuvAsyncLoadPicTask(
        path, size, [&result](std::unique_ptr<QPixmap> pic, const QString& p) {
          result.called = true;
          result.null = !pic || pic->isNull();
          result.size = pic ? pic->size() : QSize();
          result.path = p;
        }));
    EXPECT_TRUE(WaitFor([&] { return result.called; }));
    return result;
  }

  QTemporaryDir dir_;
  QString png_path_;
  ZuvAsyncTaskManager manager_;
};

TEST_F(ZuvAsyncPicTaskTest, LoadsAtOwnOrRequestedSize) {
  // A size of (-1, -1) keeps the picture's own 120 x 60. (30, 30) is met exactly, without keeping
  // the aspect ratio, which would give 30 x 15. (60, 0) counts as empty because one side is 0.
  struct Case {
    QSize requested;
    QSize expected;
  } cases[] = {
      {QSize(-1, -1), QSize(120, 60)},
      {QSize(30, 30), QSize(30, 30)},
      {QSize(60, 0), QSize(60, 0)},
  };
  for (const Case& c : cases) {
    const LoadResult r = Load(png_path_, c.requested);
    EXPECT_EQ(r.path, png_path_);
    if (c.expected.isEmpty()) {
      // A degenerate scaled size gives no picture; the caller still hears.
      EXPECT_TRUE(r.null);
    } else {
      EXPECT_FALSE(r.null);
      EXPECT_EQ(r.size, c.expected);
    }
  }
}

// Each load has its own capture, so the messages of one cannot satisfy the checks of the other.
// With a size of (0, 0) the failure is logged without a reader error; with (-1, -1) the reader
// error is logged and names the file.
TEST_F(ZuvAsyncPicTaskTest, MissingFileGivesANullPictureAndIsLogged) {
  const QString missing = dir_.filePath("missing.png");
  {
    ScopedLogCapture log;
    const LoadResult r = Load(missing, QSize(0, 0));
    EXPECT_TRUE(r.called);
    EXPECT_TRUE(r.null);
    EXPECT_EQ(r.path, missing);
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR,
                             "[ZuvAsyncLoadPicTask]load pic faild! path: " +
                                 missing.toStdString()));
    EXPECT_FALSE(log.Contains(logging::LOG_ERROR, "doTask error_msg:"));
  }
  {
    ScopedLogCapture log;
    const LoadResult r = Load(missing, QSize(-1, -1));
    EXPECT_TRUE(r.null);
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "[ZuvAsyncLoadPicTask] doTask error_msg:"));
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, ",file_path:" + missing.toStdString()));
  }
}

TEST_F(ZuvAsyncPicTaskTest, ScalesASharedPicture) {
  auto source = std::make_shared<QPixmap>(100, 50);
  source->fill(Qt::green);
  // Fitting 100 x 50 into 40 x 40 scales by the smaller of 0.4 and 0.8, giving 40 x 20; ignoring
  // the ratio fills 40 x 40. A null source still calls back, with no picture.
  struct Case {
    std::shared_ptr<QPixmap> source;
    Qt::AspectRatioMode mode;
    QSize expected;
  } cases[] = {
      {source, Qt::KeepAspectRatio, QSize(40, 20)},
      {source, Qt::IgnoreAspectRatio, QSize(40, 40)},
      {nullptr, Qt::KeepAspectRatio, QSize()},
  };
  for (const Case& c : cases) {
    bool called = false;
    QSize got;
    manager_.runTaskInQueue(
        new ZuvAsyncScalePicTask(c.source, QSize(40, 40), c.mode, Qt::SmoothTransformation,
                                 [&](std::unique_ptr<QPixmap> pic) {
                                   called = true;
                                   got = pic && !pic->isNull() ? pic->size() : QSize();
                                 }),
        "ZuvVoipDocumentPanel", true);
    // The callback writes to locals of this pass, so the loop must not go on before it ran.
    ASSERT_TRUE(WaitFor([&] { return called; }));
    EXPECT_EQ(got, c.expected);
  }
  EXPECT_EQ(source->size(), QSize(100, 50));
}

}  // namespace
}  // namespace zuv
