// Runs a closure once the last of several pieces of work that share the
// holder has let go of it, on the thread that made the holder:
//
//   scoped_refptr<ClosureDelayHolder> holder = new ClosureDelayHolder();
//   StartQuery(base::Bind(&OnAnswer, holder));     // each keeps a reference
//   StartOtherQuery(base::Bind(&OnAnswer, holder));
//   holder->set_closure(base::Bind(&AllDone));
//   holder = nullptr;   // AllDone runs when both callbacks are released
//
// The closure runs at once when the last reference goes on the making
// thread, and is posted there ("~ClosureDelayHolder") otherwise. An empty
// closure is not run.
//
// Threading: made on a thread with a task runner; references may be
// dropped on any thread. set_closure() before the references spread.

#ifndef COMMON_UTILITY_CLOSURE_DELAY_HOLDER_H_
#define COMMON_UTILITY_CLOSURE_DELAY_HOLDER_H_

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/single_thread_task_runner.h"

class ClosureDelayHolder final : public base::RefCountedThreadSafe<ClosureDelayHolder> {
 public:
  ClosureDelayHolder();
  ClosureDelayHolder(const ClosureDelayHolder&) = delete;
  ClosureDelayHolder& operator=(const ClosureDelayHolder&) = delete;

  void set_closure(const base::Closure& closure) { closure_ = closure; }

 private:
  friend class base::RefCountedThreadSafe<ClosureDelayHolder>;
  ~ClosureDelayHolder();

  base::Closure closure_;
  scoped_refptr<base::SingleThreadTaskRunner> task_runner_;
};

#endif  // COMMON_UTILITY_CLOSURE_DELAY_HOLDER_H_
