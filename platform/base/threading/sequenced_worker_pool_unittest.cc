/*
 * Checks order within a sequence, worker identity and the limit on posts during shutdown, using
 * real pools and threads. Tasks write to the test's locals through raw pointers. The tests read
 * those results only after Shutdown() has joined the workers, so they need no further waiting.
 */
#include "base/threading/sequenced_worker_pool.h"

#include <atomic>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/synchronization/lock.h"
#include "base/threading/platform_thread.h"
#include "gtest/gtest.h"

namespace base {
namespace {

TEST(SequencedWorkerPoolTest, SequencedTasksRunInOrderOneAtATime) {
  auto pool = MakeRefCounted<SequencedWorkerPool>(3, "BrowserBlocking");
  Lock lock;
  std::vector<int> order;
  std::atomic<int> in_sequence{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 40; ++i) {
    pool->PostNamedSequencedWorkerTask(
        "netcontext", FROM_HERE,
        Bind(
            [](Lock* lock, std::vector<int>* order, std::atomic<int>* in_sequence,
               std::atomic<bool>* overlapped, int i) {
              // A nonzero old value means another task of the sequence is still between its add
              // and its subtract, which is the overlap this test looks for.
              if (in_sequence->fetch_add(1) != 0)
                *overlapped = true;
              {
                AutoLock hold(*lock);
                order->push_back(i);
              }
              in_sequence->fetch_sub(1);
            },
            &lock, &order, &in_sequence, &overlapped, i));
    // Unsequenced work alongside.
    pool->PostWorkerTask(FROM_HERE, Bind(&DoNothing));
  }
  // A limit of 0 refuses new posts, but the 40 tasks already queued still run.
  pool->Shutdown(0);
  EXPECT_FALSE(overlapped.load());
  ASSERT_EQ(40u, order.size());
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(i, order[i]);
}

TEST(SequencedWorkerPoolTest, WorkersAreNamedAndKnowTheirPool) {
  auto pool = MakeRefCounted<SequencedWorkerPool>(1, "BrowserBlocking");
  std::string name;
  bool on_pool = false;
  auto token = pool->GetSequenceToken();
  bool in_sequence = false;
  pool->PostSequencedWorkerTask(
      token, FROM_HERE,
      Bind(
          [](SequencedWorkerPool* pool, SequencedWorkerPool::SequenceToken token,
             std::string* name, bool* on_pool, bool* in_sequence) {
            *name = PlatformThread::GetName();
            *on_pool = pool->RunsTasksOnCurrentThread();
            *in_sequence = pool->IsRunningSequenceOnCurrentThread(token);
          },
          Unretained(pool.get()), token, &name, &on_pool, &in_sequence));
  pool->Shutdown(0);
  // All 22 characters come back although the kernel keeps 15 bytes, because GetName() reads the
  // thread's own full copy.
  EXPECT_EQ("BrowserBlockingWorker1", name);
  EXPECT_TRUE(on_pool);
  EXPECT_TRUE(in_sequence);
  EXPECT_FALSE(pool->RunsTasksOnCurrentThread());
  // The unnamed token took id 1, so "a" gets 2 and keeps it, and "b" gets 3. Tokens can still be
  // made after shutdown.
  EXPECT_TRUE(pool->GetNamedSequenceToken("a").Equals(pool->GetNamedSequenceToken("a")));
  EXPECT_FALSE(pool->GetNamedSequenceToken("a").Equals(pool->GetNamedSequenceToken("b")));
}

TEST(SequencedWorkerPoolTest, ShutdownAllowsALimitedNumberOfNewTasks) {
  auto pool = MakeRefCounted<SequencedWorkerPool>(2, "Blocking");
  std::atomic<int> ran{0};
  std::atomic<int> accepted_late{0};
  // A task that posts three more while the pool shuts down; only two fit.
  pool->PostWorkerTask(
      FROM_HERE,
      Bind(
          [](SequencedWorkerPool* pool, std::atomic<int>* ran, std::atomic<int>* accepted) {
            // Posts made before Shutdown(2) would not count against the limit, so the task holds
            // back until shutdown has begun.
            while (!pool->IsShutdownInProgress())
              PlatformThread::YieldCurrentThread();
            for (int i = 0; i < 3; ++i) {
              if (pool->PostWorkerTask(FROM_HERE,
                                       Bind([](std::atomic<int>* r) { ++*r; }, ran)))
                ++*accepted;
            }
          },
          Unretained(pool.get()), &ran, &accepted_late));
  pool->Shutdown(2);
  // The allowance goes from 2 to 1 to 0, so the third post is refused. Both accepted tasks have
  // run by the time Shutdown() returns.
  EXPECT_EQ(2, accepted_late.load());
  EXPECT_EQ(2, ran.load());
  EXPECT_FALSE(pool->PostWorkerTask(FROM_HERE, Bind(&DoNothing)));
}

}  // namespace
}  // namespace base
