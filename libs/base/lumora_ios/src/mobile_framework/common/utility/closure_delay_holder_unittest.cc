/*
 * Checks where and when the holder's closure runs, using a recorder that stores the running
 * thread's id and a run count. One case drops both references on the creating thread; the other
 * drops the only one on a second thread.
 */
#include "common/utility/closure_delay_holder.h"

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "base/threading/thread.h"
#include "gtest/gtest.h"

namespace {

void Record(base::PlatformThreadId* thread, int* runs) {
  *thread = base::PlatformThread::CurrentId();
  ++*runs;
}

TEST(ClosureDelayHolderTest, RunsWhenTheLastReferenceGoesOnTheMakingThread) {
  base::MessageLoop loop;
  base::PlatformThreadId thread = 0;
  int runs = 0;
  scoped_refptr<ClosureDelayHolder> holder = new ClosureDelayHolder();
  scoped_refptr<ClosureDelayHolder> second = holder;
  holder->set_closure(base::Bind(&Record, &thread, &runs));
  holder = nullptr;
  // The second reference still keeps the holder alive.
  EXPECT_EQ(0, runs);
  second = nullptr;
  EXPECT_EQ(1, runs);
  EXPECT_EQ(base::PlatformThread::CurrentId(), thread);
}

TEST(ClosureDelayHolderTest, AReleaseOnAnotherThreadPostsTheClosureHome) {
  base::MessageLoop loop;
  base::Thread other("holder_test_other");
  ASSERT_TRUE(other.Start());
  base::PlatformThreadId thread = 0;
  int runs = 0;
  scoped_refptr<ClosureDelayHolder> holder = new ClosureDelayHolder();
  holder->set_closure(base::Bind(&Record, &thread, &runs));
  base::WaitableEvent released(base::WaitableEvent::ResetPolicy::MANUAL,
                               base::WaitableEvent::InitialState::NOT_SIGNALED);
  // A pointer to |holder| is passed, not a copied reference, so the assignment inside the lambda
  // drops the last one on the other thread.
  other.task_runner()->PostTask(
      FROM_HERE, base::Bind(
                     [](scoped_refptr<ClosureDelayHolder>* last, base::WaitableEvent* done) {
                       *last = nullptr;
                       done->Signal();
                     },
                     base::Unretained(&holder), &released));
  released.Wait();
  other.Stop();
  // The closure is only queued: this thread was blocked and has not pumped its loop yet.
  EXPECT_EQ(0, runs);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, runs);
  EXPECT_EQ(base::PlatformThread::CurrentId(), thread);
}

}  // namespace
