/*
 * Finds out whether another thread's loop is idle by posting CheckIdle() to it, blocking until
 * that has run, and repeating the round until the answer is yes or a post is refused.
 */
#include "base/test/run_until_idle.h"

#include "base/bind.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/thread.h"

namespace base {
namespace test {

namespace {

void CheckIdle(bool* idle, WaitableEvent* done) {
  MessageLoop* loop = MessageLoop::current();
  CHECK(loop) << "RunUntilIdle on a runner without a MessageLoop";
  *idle = loop->IsIdleForTesting();
  done->Signal();
}

}  // namespace

bool RunUntilIdle(const scoped_refptr<SingleThreadTaskRunner>& task_runner) {
  // On the loop's own thread the wait below would block the very loop that has to run CheckIdle().
  CHECK(!task_runner->BelongsToCurrentThread())
      << "use RunLoop().RunUntilIdle() on the loop's own thread";
  for (;;) {
    bool idle = false;
    WaitableEvent done(WaitableEvent::ResetPolicy::MANUAL,
                       WaitableEvent::InitialState::NOT_SIGNALED);
    // Behind everything queued so far; it reports whether more came in.
    if (!task_runner->PostTask(
            FROM_HERE, Bind(&CheckIdle, Unretained(&idle), Unretained(&done))))
      return false;
    // CheckIdle() holds bare pointers to this round's two locals, so the round must not end before
    // it has signalled.
    done.Wait();
    if (idle)
      return true;
  }
}

bool RunThreadUntilIdle(Thread* thread) {
  scoped_refptr<SingleThreadTaskRunner> task_runner = thread->task_runner();
  return task_runner && RunUntilIdle(task_runner);
}

}  // namespace test
}  // namespace base
