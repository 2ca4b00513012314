#include "base/files/important_file_writer.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/own_file_damage.h"
#include "base/test/run_until_idle.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/threading/thread.h"
#include "base/threading/thread_task_runner_handle.h"

namespace base {
namespace {

std::string ReadOrDie(const FilePath& path) {
  std::string contents;
  EXPECT_TRUE(ReadFileToString(path, &contents)) << path;
  return contents;
}

// Every name in |dir|, so that a left-over temporary file shows up.
std::vector<std::string> Names(const FilePath& dir) {
  FileEnumerator enumerator(dir, false, FileEnumerator::FILES | FileEnumerator::DIRECTORIES);
  std::vector<std::string> names;
  for (FilePath path = enumerator.Next(); !path.empty(); path = enumerator.Next())
    names.push_back(path.BaseName().value());
  return names;
}

// Limits the size of files this process may write, as a full disk would.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    EXPECT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved_));
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);  // Make write() fail with EFBIG instead.
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limit));
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit saved_;
  sighandler_t old_handler_;
};

class ImportantFileWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    file_ = temp_dir_.GetPath().Append("setting.json");
  }

  ScopedTempDir temp_dir_;
  FilePath file_;
};

TEST_F(ImportantFileWriterTest, SuccessReplacesTheWholeFile) {
  ASSERT_TRUE(ImportantFileWriter::WriteFileAtomically(file_, std::string(5000, 'o')));
  const std::string data = std::string(1 << 20, 'n') + std::string("\0end", 4);
  ASSERT_TRUE(ImportantFileWriter::WriteFileAtomically(file_, data));
  EXPECT_EQ(data, ReadOrDie(file_));
  EXPECT_EQ(std::vector<std::string>{"setting.json"}, Names(temp_dir_.GetPath()));
  // Shorter data leaves nothing of the longer old file behind.
  ASSERT_TRUE(ImportantFileWriter::WriteFileAtomically(file_, "{}"));
  EXPECT_EQ("{}", ReadOrDie(file_));
  struct stat info;
  ASSERT_EQ(0, ::stat(file_.value().c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
}

TEST_F(ImportantFileWriterTest, FailedWriteLeavesOldFileAndNoTemporary) {
  ASSERT_TRUE(ImportantFileWriter::WriteFileAtomically(file_, "old"));
  {
    ScopedFileSizeLimit limit(10);
    EXPECT_FALSE(ImportantFileWriter::WriteFileAtomically(file_, std::string(100, 'n')));
  }
  EXPECT_EQ("old", ReadOrDie(file_));
  EXPECT_EQ(std::vector<std::string>{"setting.json"}, Names(temp_dir_.GetPath()));
}

TEST_F(ImportantFileWriterTest, FailedRenameLeavesTargetAndNoTemporary) {
  // A non-empty directory stands where the file should go.
  ASSERT_TRUE(CreateDirectory(file_.Append("inside")));
  EXPECT_FALSE(ImportantFileWriter::WriteFileAtomically(file_, "new"));
  EXPECT_TRUE(DirectoryExists(file_.Append("inside")));
  EXPECT_EQ(std::vector<std::string>{"setting.json"}, Names(temp_dir_.GetPath()));
}

TEST_F(ImportantFileWriterTest, UnusableDirectoryFails) {
  ASSERT_TRUE(ImportantFileWriter::WriteFileAtomically(file_, "old"));
  // The parent is a regular file: no temporary file can be made there.
  EXPECT_FALSE(ImportantFileWriter::WriteFileAtomically(file_.Append("child"), "new"));
  EXPECT_FALSE(ImportantFileWriter::WriteFileAtomically(
      temp_dir_.GetPath().Append("missing/child"), "new"));
  EXPECT_FALSE(ImportantFileWriter::WriteFileAtomically(FilePath(), "new"));
  EXPECT_EQ("old", ReadOrDie(file_));
}

TEST_F(ImportantFileWriterTest, LongTargetNamesWork) {
  // The temporary name does not grow with the target's name.
  const FilePath long_name = temp_dir_.GetPath().Append(std::string(250, 'x'));
  EXPECT_TRUE(ImportantFileWriter::WriteFileAtomically(long_name, "data"));
  EXPECT_EQ("data", ReadOrDie(long_name));
}

class CountingSerializer : public ImportantFileWriter::DataSerializer {
 public:
  bool SerializeData(std::string* data) override {
    ++calls;
    *data = contents;
    return succeed;
  }

  std::string contents;
  bool succeed = true;
  int calls = 0;
};

TEST_F(ImportantFileWriterTest, ScheduledWritesAreBatched) {
  ImportantFileWriter writer(file_);
  EXPECT_EQ(file_, writer.path());
  CountingSerializer serializer;
  EXPECT_FALSE(writer.HasPendingWrite());
  EXPECT_TRUE(writer.DoScheduledWrite());  // Nothing due.

  serializer.contents = "first";
  writer.ScheduleWrite(&serializer);
  serializer.contents = "second";
  writer.ScheduleWrite(&serializer);
  EXPECT_TRUE(writer.HasPendingWrite());
  EXPECT_FALSE(PathExists(file_));

  EXPECT_TRUE(writer.DoScheduledWrite());
  EXPECT_EQ(1, serializer.calls);
  EXPECT_EQ("second", ReadOrDie(file_));
  EXPECT_FALSE(writer.HasPendingWrite());
}

TEST_F(ImportantFileWriterTest, SerializerFailureKeepsTheFile) {
  ImportantFileWriter writer(file_);
  ASSERT_TRUE(writer.WriteNow(std::make_unique<std::string>("old")));
  CountingSerializer serializer;
  serializer.contents = "half";
  serializer.succeed = false;
  writer.ScheduleWrite(&serializer);
  EXPECT_FALSE(writer.DoScheduledWrite());
  EXPECT_FALSE(writer.HasPendingWrite());
  EXPECT_EQ("old", ReadOrDie(file_));
}

TEST_F(ImportantFileWriterTest, WriteNowSupersedesScheduledWrite) {
  CountingSerializer serializer;
  {
    ImportantFileWriter writer(file_);
    serializer.contents = "scheduled";
    writer.ScheduleWrite(&serializer);
    EXPECT_TRUE(writer.WriteNow(std::make_unique<std::string>("now")));
    EXPECT_FALSE(writer.HasPendingWrite());
    EXPECT_TRUE(writer.DoScheduledWrite());
  }
  EXPECT_EQ(0, serializer.calls);
  EXPECT_EQ("now", ReadOrDie(file_));
}

TEST_F(ImportantFileWriterTest, DestructionDoesNotCallTheSerializer) {
  CountingSerializer serializer;
  {
    ImportantFileWriter writer(file_);
    writer.ScheduleWrite(&serializer);
  }
  EXPECT_EQ(0, serializer.calls);
  EXPECT_FALSE(PathExists(file_));
}

// On a thread with a message loop a scheduled write happens by itself once
// the commit interval has passed, and only once for a burst of changes.
TEST_F(ImportantFileWriterTest, ScheduledWriteRunsAfterTheCommitInterval) {
  MessageLoop loop;
  ScopedMockTimeMessageLoopTaskRunner mock;
  ImportantFileWriter writer(file_, nullptr, TimeDelta::FromSeconds(10));
  CountingSerializer serializer;
  serializer.contents = "first";
  writer.ScheduleWrite(&serializer);
  mock->FastForwardBy(TimeDelta::FromSeconds(4));
  serializer.contents = "second";
  writer.ScheduleWrite(&serializer);  // Joins the batch; no new delay.

  mock->FastForwardBy(TimeDelta::FromMilliseconds(5999));
  EXPECT_FALSE(PathExists(file_));
  mock->FastForwardBy(TimeDelta::FromMilliseconds(1));
  EXPECT_EQ(1, serializer.calls);
  EXPECT_EQ("second", ReadOrDie(file_));
  EXPECT_FALSE(writer.HasPendingWrite());

  // A commit by hand stops the timer: nothing more happens.
  writer.ScheduleWrite(&serializer);
  EXPECT_TRUE(writer.DoScheduledWrite());
  mock->FastForwardBy(TimeDelta::FromSeconds(20));
  EXPECT_EQ(2, serializer.calls);
}

// With a task runner the bytes are taken on the owner's thread and the
// file is written on the runner's thread.
TEST_F(ImportantFileWriterTest, WritesRunOnTheGivenTaskRunner) {
  Thread file_thread("ImportantFileWriterTestThread");
  ASSERT_TRUE(file_thread.Start());
  ImportantFileWriter writer(file_, file_thread.task_runner());
  ASSERT_TRUE(writer.WriteNow(std::make_unique<std::string>("posted")));
  ASSERT_TRUE(test::RunThreadUntilIdle(&file_thread));
  EXPECT_EQ("posted", ReadOrDie(file_));

  // A runner that no longer takes tasks: the write happens here instead
  // of being lost.
  file_thread.Stop();
  EXPECT_TRUE(writer.WriteNow(std::make_unique<std::string>("fallback")));
  EXPECT_EQ("fallback", ReadOrDie(file_));
}

// Each write's outcome comes back on the owner's thread: at once without a
// runner, through the message loop with one, even when the writer is gone
// by then.
TEST_F(ImportantFileWriterTest, WriteOutcomesReachTheOwner) {
  MessageLoop loop;
  Thread file_thread("ImportantFileWriterOutcomeThread");
  ASSERT_TRUE(file_thread.Start());
  const FilePath missing = temp_dir_.GetPath().Append("missing").Append("setting.json");
  std::vector<std::string> outcomes;
  const auto record = [&outcomes](const std::string& name) {
    return Bind([](std::vector<std::string>* out, const std::string& what, bool replaced) {
                  out->push_back(what + (replaced ? " ok" : " failed"));
                },
                &outcomes, name);
  };

  ImportantFileWriter here(file_);
  here.set_write_callback(record("here"));
  EXPECT_TRUE(here.WriteNow(std::make_unique<std::string>("1"), record("here once")));
  CountingSerializer serializer;
  serializer.succeed = false;
  here.ScheduleWrite(&serializer);
  EXPECT_FALSE(here.DoScheduledWrite());
  EXPECT_EQ((std::vector<std::string>{"here ok", "here once ok", "here failed"}), outcomes);

  outcomes.clear();
  {
    ImportantFileWriter posted(missing, file_thread.task_runner());
    posted.set_write_callback(record("posted"));
    EXPECT_TRUE(posted.WriteNow(std::make_unique<std::string>("2"), record("posted once")));
    EXPECT_TRUE(outcomes.empty());  // not before the write
  }
  ASSERT_TRUE(test::RunThreadUntilIdle(&file_thread));
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"posted failed", "posted once failed"}), outcomes);
  EXPECT_EQ("1", ReadOrDie(file_));
}

// An owner on a thread without a message loop that wants a write's
// outcome has the write done on its own thread and hears it at once: the
// file thread's reply would need a loop here to come back through.
TEST_F(ImportantFileWriterTest, AnOwnerWithoutAMessageLoopHearsTheOutcomeAtOnce) {
  ASSERT_FALSE(ThreadTaskRunnerHandle::IsSet());
  const FilePath missing = temp_dir_.GetPath().Append("missing").Append("setting.json");
  EXPECT_TRUE(test::RunInChild([&]() -> std::string {
    Thread file_thread("ImportantFileWriterNoLoopThread");
    if (!file_thread.Start())
      return "no file thread";
    std::vector<std::string> outcomes;
    const auto record = [&outcomes](const std::string& name) {
      return Bind([](std::vector<std::string>* out, const std::string& what, bool replaced) {
                    out->push_back(what + (replaced ? " ok" : " failed"));
                  },
                  &outcomes, name);
    };
    ImportantFileWriter writer(file_, file_thread.task_runner());
    writer.set_write_callback(record("every"));
    if (!writer.WriteNow(std::make_unique<std::string>("1"), record("once")))
      return "the write failed";
    if (outcomes != std::vector<std::string>{"every ok", "once ok"} || ReadOrDie(file_) != "1")
      return "the write was not done and heard at once: " + testing::PrintToString(outcomes);

    outcomes.clear();
    ImportantFileWriter failing(missing, file_thread.task_runner());
    if (failing.WriteNow(std::make_unique<std::string>("2"), record("missing")))
      return "the failed write was reported as done";
    if (outcomes != std::vector<std::string>{"missing failed"})
      return "the failure was not heard at once: " + testing::PrintToString(outcomes);
    return "";
  }));
}

}  // namespace
}  // namespace base
