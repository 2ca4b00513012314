// LumoraThread: the ten named client threads of the framework, reached by
// ID. Code never holds thread objects: it posts a task to an ID, asks
// whether it runs on an ID, or holds a task runner bound to an ID.
//
//   LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
//                          base::Bind(&Backend::DoTask, backend, task));
//   DCHECK(LumoraThread::CurrentlyOn(LumoraThread::UI));
//
//   class Connection
//       : public base::RefCountedThreadSafe<Connection, LumoraThread::DeleteOnIOThread> {...};
//
// IDs 0 to 9 in lifetime order: thread 0 ("Chrome_UIThread") is the Qt
// main thread, whose message loop is attached to Qt's event loop; threads
// 1 to 9 are started in ascending order and stopped in descending order,
// so no client thread outlives one with a lower ID. Threads 6 and 7 run IO
// loops (file-descriptor watching).
//
// A task is accepted only while its thread runs (from its start until its
// loop stops taking tasks): otherwise the post returns false and the task
// is destroyed unrun on the calling thread, releasing what it holds there.
//
// Every operation here may be called from any thread.

#ifndef COMMON_LUMORA_THREAD_H_
#define COMMON_LUMORA_THREAD_H_

#include <string>

#include "base/callback.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/single_thread_task_runner.h"
#include "base/time/time.h"

namespace base {
class SequencedWorkerPool;
}

// Start and stop hooks for the IO thread (7), run on that thread.
class LumoraThreadDelegate {
 public:
  virtual ~LumoraThreadDelegate() = default;
  // Before the thread's loop runs.
  virtual void Init() = 0;
  // After the thread's loop has ended.
  virtual void CleanUp() = 0;
};

class LumoraThread final {
 public:
  enum ID {
    UI = 0,             // "Chrome_UIThread": Qt UI, replies, the meeting service
    DB = 1,             // "DBThread"
    DB_FEATURES = 2,    // "DBFeaturesThread"
    DB_USER = 3,        // "DBUserThread"
    RPC = 4,            // "RPCThread"
    LOGIC = 5,          // "LogicThread"
    FILE = 6,           // "FileThread": IPC bytes (IO loop)
    IO = 7,             // "IOThread": protocol tasks, network, login (IO loop)
    PIPE = 8,           // "PipeThread"
    VIDEO = 9,          // "VideoThread"
    ID_COUNT = 10,      // also stands for a thread that is no client thread
  };

  LumoraThread() = delete;

  // The name of |identifier|'s thread object; "Unknown Thread" for any
  // value outside 0 to 9.
  static const char* GetThreadName(int identifier);

  static bool PostTask(ID identifier, const tracked_objects::Location& from_here,
                       const base::Closure& task);
  static bool PostDelayedTask(ID identifier, const tracked_objects::Location& from_here,
                              const base::Closure& task, base::TimeDelta delay);
  // Not run inside a nested loop of the target thread.
  static bool PostNonNestableTask(ID identifier, const tracked_objects::Location& from_here,
                                  const base::Closure& task);
  static bool PostNonNestableDelayedTask(ID identifier,
                                         const tracked_objects::Location& from_here,
                                         const base::Closure& task, base::TimeDelta delay);
  // Runs only when the target loop has nothing else to do.
  static bool PostIdleTask(ID identifier, const tracked_objects::Location& from_here,
                           const base::Closure& task);
  // Runs |task| on |identifier|, then |reply| on the calling thread, which
  // must run a message loop.
  static bool PostTaskAndReply(ID identifier, const tracked_objects::Location& from_here,
                               const base::Closure& task, const base::Closure& reply);

  // Deletes |object| on |identifier| (as a non-nestable task); false, and
  // nothing deleted, when that thread does not run.
  template <class T>
  static bool DeleteSoon(ID identifier, const tracked_objects::Location& from_here,
                         const T* object) {
    return GetTaskRunnerForThread(identifier)->DeleteSoon(from_here, object);
  }

  // Whether the calling thread is |identifier|'s.
  static bool CurrentlyOn(ID identifier);
  // The calling thread's ID. False (|identifier| untouched) on a thread that
  // is no client thread, or before any client thread exists.
  static bool GetCurrentThreadIdentifier(ID* identifier);

  // A task runner bound to |identifier|, valid before the thread starts and
  // after it stops (posts then fail). |identifier| must be 0 to 9.
  static scoped_refptr<base::SingleThreadTaskRunner> GetTaskRunnerForThread(ID identifier);

  // "Must be called on <expected>; actually called on <current>."
  static std::string GetDCheckCurrentlyOnErrorMessage(ID expected);

  // Whether |identifier| has a thread object (started or not) / runs.
  static bool IsThreadInitialized(ID identifier);
  static bool IsMessageLoopValid(ID identifier);

  // The pool of up to three "BrowserBlocking" workers for blocking work;
  // tasks with the same sequence name run one at a time, in order.
  static bool PostBlockingPoolSequencedTask(const std::string& sequence_token_name,
                                            const tracked_objects::Location& from_here,
                                            const base::Closure& task);
  static base::SequencedWorkerPool* GetBlockingPool();

  // Hooks for the IO thread's start and stop; null removes them. Not owned.
  static void SetIOThreadDelegate(LumoraThreadDelegate* delegate);

  // Deletion traits of base::RefCountedThreadSafe<T, Traits>: the last
  // release deletes the object on the named thread: at once when it runs
  // there, else through DeleteSoon. When that post is refused (the thread
  // does not run) the object is not deleted.
  template <ID identifier>
  struct DeleteOnThread {
    template <typename T>
    static void Destruct(const T* object) {
      if (CurrentlyOn(identifier)) {
        delete object;
      } else {
        DeleteSoon(identifier, FROM_HERE_WITH_EXPLICIT_FUNCTION("Destruct"), object);
      }
    }
  };

  struct DeleteOnDBThread : public DeleteOnThread<DB> {};
  struct DeleteOnDBFeaturesThread : public DeleteOnThread<DB_FEATURES> {};
  struct DeleteOnDBUserThread : public DeleteOnThread<DB_USER> {};
  struct DeleteOnIOThread : public DeleteOnThread<IO> {};
};

#endif  // COMMON_LUMORA_THREAD_H_
