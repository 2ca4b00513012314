// Lets a test wait for a real thread to finish its work.
//
//   io_thread.task_runner()->PostTask(FROM_HERE, base::Bind(&Start, conn));
//   base::test::RunThreadUntilIdle(&io_thread);
//   EXPECT_TRUE(conn->started());
//
// The thread's loop is idle when no immediate task is queued (tasks that
// tasks posted included) and no delayed task is due; delayed tasks not yet
// due are not waited for. A thread whose tasks keep posting new immediate
// tasks never becomes idle.

#ifndef BASE_TEST_RUN_UNTIL_IDLE_H_
#define BASE_TEST_RUN_UNTIL_IDLE_H_

#include "base/memory/ref_counted.h"
#include "base/single_thread_task_runner.h"

namespace base {

class Thread;

namespace test {

// Blocks until the loop behind |task_runner| (on another thread) is idle.
// False when the loop refuses tasks (stopped).
bool RunUntilIdle(const scoped_refptr<SingleThreadTaskRunner>& task_runner);
bool RunThreadUntilIdle(Thread* thread);

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_RUN_UNTIL_IDLE_H_
