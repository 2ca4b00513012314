// The keyed serial executor: a key's next closure waits for the last
// release of the running one's barrier, that release is always posted to
// the barrier's own thread, keys do not wait for each other, and a
// destroyed executor runs nothing more.

#include "common/serial_exector.h"

#include <string>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/threading/thread.h"
#include "gtest/gtest.h"

namespace {

using Executor = SerialExecutor<std::string>;
using Barrier = Executor::SerialBarrier;

// A closure that logs its name and keeps its barrier in |held| until the
// test drops it, as a request keeps it until its reply.
void Work(std::vector<std::string>* journal,
          std::vector<scoped_refptr<Barrier>>* held,
          const std::string& name,
          const scoped_refptr<Barrier>& barrier) {
  journal->push_back(name);
  held->push_back(barrier);
}

class SerialExecutorTest : public testing::Test {
 protected:
  void Queue(const std::string& key, const std::string& name) {
    executor_->Push(key, base::Bind(&Work, &journal_, &held_, name, executor_->MakeBarrier(key)));
  }

  base::MessageLoop loop_;
  std::unique_ptr<Executor> executor_{new Executor()};
  std::vector<std::string> journal_;
  std::vector<scoped_refptr<Barrier>> held_;
};

TEST_F(SerialExecutorTest, TheNextClosureStartsAfterTheBarrierIsReleasedInALaterTurn) {
  Queue("sync", "a");
  Queue("sync", "b");
  Queue("sync", "c");
  EXPECT_EQ((std::vector<std::string>{"a"}), journal_);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"a"}), journal_) << "a still holds its barrier";
  EXPECT_EQ(2u, executor_->queued_count("sync"));

  held_.clear();  // a's work ends
  EXPECT_EQ((std::vector<std::string>{"a"}), journal_) << "the release must be posted";
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), journal_);
  held_.clear();
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), journal_);
  held_.clear();
  base::RunLoop().RunUntilIdle();
  EXPECT_FALSE(executor_->running("sync"));
}

TEST_F(SerialExecutorTest, KeysRunIndependently) {
  Queue("one", "one-a");
  Queue("two", "two-a");
  Queue("one", "one-b");
  EXPECT_EQ((std::vector<std::string>{"one-a", "two-a"}), journal_);
}

TEST_F(SerialExecutorTest, ANullClosureIsSkippedWithoutBlockingTheKey) {
  Queue("sync", "a");
  executor_->Push("sync", base::Closure());
  Queue("sync", "b");
  held_.clear();
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), journal_);
}

TEST_F(SerialExecutorTest, ABarrierReleasedOnAnotherThreadResumesTheKeyOnItsOwn) {
  Queue("sync", "a");
  Queue("sync", "b");
  base::Thread other("Other");
  ASSERT_TRUE(other.Start());
  std::vector<scoped_refptr<Barrier>> moved;
  moved.swap(held_);
  base::RunLoop wait;
  other.task_runner()->PostTaskAndReply(
      FROM_HERE, base::Bind([](std::vector<scoped_refptr<Barrier>>* barriers) { barriers->clear(); }, &moved),
      wait.QuitClosure());
  wait.Run();
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), journal_);
  other.Stop();
}

TEST_F(SerialExecutorTest, ADestroyedExecutorDropsItsQueueAndIgnoresLateReleases) {
  Queue("sync", "a");
  Queue("sync", "b");
  executor_.reset();  // b goes unrun; a's barrier is still held
  held_.clear();
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"a"}), journal_);
}

}  // namespace
