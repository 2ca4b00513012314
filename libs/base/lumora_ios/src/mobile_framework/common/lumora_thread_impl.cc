/*
 * Keeps one process-wide registry with a task runner and a state for each client thread ID, and
 * routes posts by ID through it. Thread objects fill their slot when they start or adopt a loop,
 * and mark it shut down when their loop ends. The static LumoraThread calls read that registry:
 * posts meet in PostTaskHelper(), which hands a task over only while the target's state is
 * running, and identity queries ask the stored runners whether they serve the calling thread.
 * Proxy runners lead back to the same static calls, so they can be held before a thread starts and
 * after it stops. One lock guards the slots, and code holding it must not call back into a
 * function that takes it.
 */
#include "common/lumora_thread_impl.h"

#include <atomic>

#include "base/bind.h"
#include "base/compiler_specific.h"
#include "base/logging.h"
#include "base/pending_task.h"
#include "base/run_loop.h"
#include "base/synchronization/lock.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "base/threading/sequenced_worker_pool.h"
#include "common/notification/notification_service_impl.h"

namespace {

constexpr int kIdCount = LumoraThread::ID_COUNT;

// Indexed by ID, so the order here must follow the enum: 0 gives "Chrome_UIThread" and 7 gives
// "IOThread". An ID added without a name would leave a null entry at the end.
const char* const kThreadNames[kIdCount] = {
    "Chrome_UIThread",   // UI
    "DBThread",          // DB
    "DBFeaturesThread",  // DB_FEATURES
    "DBUserThread",      // DB_USER
    "RPCThread",         // RPC
    "LogicThread",       // LOGIC
    "FileThread",        // FILE
    "IOThread",          // IO
    "PipeThread",        // PIPE
    "VideoThread",       // VIDEO
};
constexpr char kUnknownThreadName[] = "Unknown Thread";

enum ThreadState {
  // No thread object or redirection has used the ID yet; posts to it are refused.
  STATE_UNSET = 0,
  STATE_INITIALIZED = 1,  // thread object exists, not started
  STATE_RUNNING = 2,      // accepting tasks
  // Refuses tasks, but is not final: a new thread object or a redirection for the same ID moves
  // the slot on again.
  STATE_SHUTDOWN = 3,
};

// The process-wide registry: made at first use, never destroyed, so that
// threads may post while the process exits.
struct LumoraThreadGlobals {
  // The states get an explicit value because a default-constructed atomic may hold anything before
  // C++20, and PostTaskHelper() may read a slot that no thread has ever filled. The runners start
  // as null by themselves.
  LumoraThreadGlobals() : blocking_pool(new base::SequencedWorkerPool(3, "BrowserBlocking")) {
    for (std::atomic<int>& state : states)
      state.store(STATE_UNSET);
  }

  // Guards the runners and the state changes; states are also read
  // without it on the lock-free post path.
  base::Lock lock;
  // Null until the ID first runs. It outlives a thread's own loop, but StopRedirectionOfThreadID()
  // empties it, so readers that do not check for STATE_RUNNING must check for null.
  scoped_refptr<base::SingleThreadTaskRunner> task_runners[kIdCount];
  std::atomic<int> states[kIdCount];
  // Not owned. The IO thread loads it once when it begins and once when it ends, so the delegate
  // has to stay alive until that thread is joined.
  std::atomic<LumoraThreadDelegate*> io_thread_delegate{nullptr};
  const scoped_refptr<base::SequencedWorkerPool> blocking_pool;
};

// A second way to the registry that does not create it. Queries use it to answer "no" in a process
// where no client thread was ever made.
std::atomic<LumoraThreadGlobals*> g_globals{nullptr};

LumoraThreadGlobals& Globals() {
  // The static's initialization is thread-safe, so two first callers get the same registry.
  // Holding it by pointer means no destructor runs at exit.
  static LumoraThreadGlobals* globals = [] {
    auto* made = new LumoraThreadGlobals();
    // The release store pairs with the acquire load in GlobalsIfMade(): whoever sees the pointer
    // also sees the fully built registry.
    g_globals.store(made, std::memory_order_release);
    return made;
  }();
  return *globals;
}

// Null until the registry exists.
LumoraThreadGlobals* GlobalsIfMade() {
  return g_globals.load(std::memory_order_acquire);
}

bool IsValidId(int identifier) {
  return identifier >= 0 && identifier < kIdCount;
}

// Stores |runner| in |identifier|'s slot and marks it running. Lock held.
void SetRunningLocked(LumoraThreadGlobals& globals,
                      LumoraThread::ID identifier,
                      scoped_refptr<base::SingleThreadTaskRunner> runner) {
  // base::Lock is not recursive, so this helper asserts the lock instead of taking it;
  // StartWithOptions() already holds it here.
  globals.lock.AssertAcquired();
  // The runner goes in before the state. A poster that reads STATE_RUNNING without the lock then
  // finds a runner in the slot; the other order could show it a null one.
  globals.task_runners[identifier] = std::move(runner);
  globals.states[identifier].store(STATE_RUNNING);
}

// Takes the lock itself, so it must not be called with the lock held; that is what
// SetRunningLocked() is for.
void SetState(LumoraThread::ID identifier, ThreadState state) {
  LumoraThreadGlobals& globals = Globals();
  base::AutoLock hold(globals.lock);
  globals.states[identifier].store(state);
}

// The task runner of one ID, handed out before the thread exists and kept
// after it stops: every operation goes through LumoraThread.
class LumoraThreadTaskRunner final : public base::SingleThreadTaskRunner {
 public:
  explicit LumoraThreadTaskRunner(LumoraThread::ID identifier) : identifier_(identifier) {}

  bool PostDelayedTask(const tracked_objects::Location& from_here,
                       const base::Closure& task,
                       base::TimeDelta delay) override {
    // Only the ID is kept, never the real runner, so the state is looked up anew at each post. A
    // proxy fetched before the thread started begins to work once it runs, and returns false again
    // after it stops.
    return LumoraThread::PostDelayedTask(identifier_, from_here, task, delay);
  }

  bool PostNonNestableDelayedTask(const tracked_objects::Location& from_here,
                                  const base::Closure& task,
                                  base::TimeDelta delay) override {
    return LumoraThread::PostNonNestableDelayedTask(identifier_, from_here, task, delay);
  }

  bool RunsTasksOnCurrentThread() const override {
    return LumoraThread::CurrentlyOn(identifier_);
  }

 private:
  // Private because the object is reference counted: only the last release may delete it.
  ~LumoraThreadTaskRunner() override = default;

  const LumoraThread::ID identifier_;
};

struct ProxyTaskRunners {
  ProxyTaskRunners() {
    for (int i = 0; i < kIdCount; ++i)
      runners[i] = new LumoraThreadTaskRunner(static_cast<LumoraThread::ID>(i));
  }
  // These references are never dropped, as Proxies() leaks the struct, so callers may compare
  // runners by pointer: one ID gives the same object each time.
  scoped_refptr<base::SingleThreadTaskRunner> runners[kIdCount];
};

ProxyTaskRunners& Proxies() {
  static ProxyTaskRunners* proxies = new ProxyTaskRunners();
  return *proxies;
}

void SignalEvent(base::WaitableEvent* event) {
  event->Signal();
}

}  // namespace

// LumoraThread ---------------------------------------------------------------

// static
const char* LumoraThread::GetThreadName(int identifier) {
  // Takes an int and tolerates bad values, because it also serves error messages and runs in the
  // thread constructors before their ID check: 9 gives "VideoThread", 10 and -1 give "Unknown
  // Thread".
  return IsValidId(identifier) ? kThreadNames[identifier] : kUnknownThreadName;
}

// static
bool LumoraThread::PostTask(ID identifier,
                            const tracked_objects::Location& from_here,
                            const base::Closure& task) {
  return LumoraThreadImpl::PostTaskHelper(identifier, from_here, task, base::TimeDelta(), true);
}

// static
bool LumoraThread::PostDelayedTask(ID identifier,
                                   const tracked_objects::Location& from_here,
                                   const base::Closure& task,
                                   base::TimeDelta delay) {
  return LumoraThreadImpl::PostTaskHelper(identifier, from_here, task, delay, true);
}

// static
bool LumoraThread::PostNonNestableTask(ID identifier,
                                       const tracked_objects::Location& from_here,
                                       const base::Closure& task) {
  return LumoraThreadImpl::PostTaskHelper(identifier, from_here, task, base::TimeDelta(), false);
}

// static
bool LumoraThread::PostNonNestableDelayedTask(ID identifier,
                                              const tracked_objects::Location& from_here,
                                              const base::Closure& task,
                                              base::TimeDelta delay) {
  return LumoraThreadImpl::PostTaskHelper(identifier, from_here, task, delay, false);
}

// static
bool LumoraThread::PostIdleTask(ID identifier,
                                const tracked_objects::Location& from_here,
                                const base::Closure& task) {
  // Idle work is marked by a special delay value, which PostTaskHelper() passes on unchanged to
  // the runner.
  return LumoraThreadImpl::PostTaskHelper(identifier, from_here, task,
                                          base::PendingTask::IdleTaskTimeDelta(), true);
}

// static
bool LumoraThread::PostTaskAndReply(ID identifier,
                                    const tracked_objects::Location& from_here,
                                    const base::Closure& task,
                                    const base::Closure& reply) {
  // Goes through the proxy to use the task runner's own reply handling, which sends the reply back
  // to the calling thread; the caller therefore needs a task runner of its own. Unlike the plain
  // posts, a bad ID ends in the CHECK of GetTaskRunnerForThread(), not in false.
  return GetTaskRunnerForThread(identifier)->PostTaskAndReply(from_here, task, reply);
}

// static
bool LumoraThread::CurrentlyOn(ID identifier) {
  if (!IsValidId(identifier))
    return false;
  LumoraThreadGlobals& globals = Globals();
  base::AutoLock hold(globals.lock);
  const scoped_refptr<base::SingleThreadTaskRunner>& runner = globals.task_runners[identifier];
  // Goes by the runner and not by the state, so it still answers true on a thread that is in its
  // CleanUp(). An ID that never ran has a null runner and gives false.
  return runner && runner->RunsTasksOnCurrentThread();
}

// static
bool LumoraThread::GetCurrentThreadIdentifier(ID* identifier) {
  // Leaves the output alone when it returns false, so callers preset it, mostly to ID_COUNT.
  LumoraThreadGlobals* globals = GlobalsIfMade();
  if (!globals)
    return false;
  base::AutoLock hold(globals->lock);
  // The lowest match wins. If one loop served both RPC (4) and FILE (6) through redirection, its
  // thread would be reported as RPC.
  for (int i = 0; i < kIdCount; ++i) {
    const scoped_refptr<base::SingleThreadTaskRunner>& runner = globals->task_runners[i];
    if (runner && runner->RunsTasksOnCurrentThread()) {
      *identifier = static_cast<ID>(i);
      return true;
    }
  }
  return false;
}

// static
scoped_refptr<base::SingleThreadTaskRunner> LumoraThread::GetTaskRunnerForThread(ID identifier) {
  // There is no runner to return for a bad ID, so this ends the process where the post functions
  // would return false.
  CHECK(IsValidId(identifier)) << "no client thread " << identifier;
  return Proxies().runners[identifier];
}

// static
std::string LumoraThread::GetDCheckCurrentlyOnErrorMessage(ID expected) {
  std::string actual = base::PlatformThread::GetName();
  if (actual.empty())
    actual = kUnknownThreadName;
  return std::string("Must be called on ") + GetThreadName(expected) + "; actually called on " +
         actual + ".";
}

// static
bool LumoraThread::IsThreadInitialized(ID identifier) {
  LumoraThreadGlobals* globals = GlobalsIfMade();
  if (!globals || !IsValidId(identifier))
    return false;
  base::AutoLock hold(globals->lock);
  const int state = globals->states[identifier].load();
  // Both states are named because the values are no scale of readiness: STATE_SHUTDOWN is the
  // highest number and must give false.
  return state == STATE_INITIALIZED || state == STATE_RUNNING;
}

// static
bool LumoraThread::IsMessageLoopValid(ID identifier) {
  LumoraThreadGlobals* globals = GlobalsIfMade();
  if (!globals || !IsValidId(identifier))
    return false;
  base::AutoLock hold(globals->lock);
  return globals->states[identifier].load() == STATE_RUNNING;
}

// static
bool LumoraThread::PostBlockingPoolSequencedTask(const std::string& sequence_token_name,
                                                 const tracked_objects::Location& from_here,
                                                 const base::Closure& task) {
  // Tasks posted under one name run one after another in post order, on whichever worker is free;
  // they need no client thread to be running.
  return GetBlockingPool()->PostNamedSequencedWorkerTask(sequence_token_name, from_here, task);
}

// static
base::SequencedWorkerPool* LumoraThread::GetBlockingPool() {
  // The raw pointer stays valid for the life of the process, since the registry that holds the
  // reference is never destroyed.
  return Globals().blocking_pool.get();
}

// static
void LumoraThread::SetIOThreadDelegate(LumoraThreadDelegate* delegate) {
  // Set it before the IO thread starts, or its Init() is missed. Clearing it before that thread
  // ends means CleanUp() is not called.
  Globals().io_thread_delegate.store(delegate);
}

// LumoraThreadImpl -----------------------------------------------------------

LumoraThreadImpl::LumoraThreadImpl(LumoraThread::ID identifier)
    : base::Thread(LumoraThread::GetThreadName(identifier)), identifier_(identifier) {
  // The base class has already been given a name by now, which works for a bad ID too; the check
  // must still come before SetState(), which indexes the array unchecked.
  CHECK(IsValidId(identifier));
  SetState(identifier_, STATE_INITIALIZED);
}

LumoraThreadImpl::LumoraThreadImpl(LumoraThread::ID identifier, base::MessageLoop* message_loop)
    : base::Thread(LumoraThread::GetThreadName(identifier)), identifier_(identifier) {
  CHECK(IsValidId(identifier));
  SetState(identifier_, STATE_INITIALIZED);
  SetMessageLoop(message_loop);
  LumoraThreadGlobals& globals = Globals();
  // Taken only now because SetState() above locks and releases by itself.
  base::AutoLock hold(globals.lock);
  SetRunningLocked(globals, identifier_, message_loop->task_runner());
}

LumoraThreadImpl::~LumoraThreadImpl() {
  // CleanUp() has run on the thread by the time Stop() returns; a thread
  // object that stood for an outside loop never runs it.
  const bool adopted = using_external_message_loop();
  // For a LumoraProcessSubThread the thread is already joined here, as the derived destructor
  // stopped it.
  Stop();
  if (adopted)
    SetState(identifier_, STATE_SHUTDOWN);
}

bool LumoraThreadImpl::Start() {
  // Resolves to this class's StartWithOptions(). Starting through base::Thread's own version would
  // leave the slot unfilled, and the check at the top of Run() would fail.
  return StartWithOptions(Options());
}

bool LumoraThreadImpl::StartWithOptions(const Options& options) {
  LumoraThreadGlobals& globals = Globals();
  // Held across the start, so that the slot and the state are in place
  // before the new thread can look at them.
  base::AutoLock hold(globals.lock);
  // The new thread may already be running when this returns, but its Run() asks for its ID first
  // and waits for the lock held here. If the start fails, the state stays at STATE_INITIALIZED and
  // posts are still refused.
  const bool started = base::Thread::StartWithOptions(options);
  if (started)
    SetRunningLocked(globals, identifier_, task_runner());
  return started;
}

void LumoraThreadImpl::Init() {
  // Only thread 0 may run a loop inside a task; on the others a nested base::RunLoop is forbidden
  // from before their first task.
  if (identifier_ != LumoraThread::UI)
    base::RunLoop::DisallowNestingOnCurrentThread();
  if (identifier_ == LumoraThread::IO) {
    if (LumoraThreadDelegate* delegate = Globals().io_thread_delegate.load())
      delegate->Init();
  }
}

void LumoraThreadImpl::Run(base::RunLoop* run_loop) {
  // Confirms that the registry and this object agree on which thread this is. The lookup blocks
  // until StartWithOptions() has filled the slot and released the lock.
  LumoraThread::ID thread_id = LumoraThread::ID_COUNT;
  CHECK(LumoraThread::GetCurrentThreadIdentifier(&thread_id));
  CHECK(identifier_ == thread_id) << "(" << identifier_ << " vs. " << thread_id << ")";
  switch (identifier_) {
    case LumoraThread::UI:
      return UIThreadRun(run_loop);
    case LumoraThread::DB:
      return DBThreadRun(run_loop);
    case LumoraThread::DB_FEATURES:
      return DBFeaturesThreadRun(run_loop);
    case LumoraThread::DB_USER:
      return DBUserThreadRun(run_loop);
    case LumoraThread::RPC:
      return RPCThreadRun(run_loop);
    case LumoraThread::LOGIC:
      return LogicThreadRun(run_loop);
    case LumoraThread::FILE:
      return FileThreadRun(run_loop);
    case LumoraThread::IO:
      return IOThreadRun(run_loop);
    case LumoraThread::PIPE:
      return PipeThreadRun(run_loop);
    case LumoraThread::VIDEO:
      return VideoThreadRun(run_loop);
    // Listed rather than covered by a default, so that the compiler can warn when a new ID has no
    // case. It leads to the failing CHECK below.
    case LumoraThread::ID_COUNT:
      break;
  }
  CHECK(false) << "unknown client thread " << identifier_;
}

// Each sets a local to its own source line, so that the functions differ
// (and are never folded into one) and a crash dump shows the line.
NOINLINE void LumoraThreadImpl::UIThreadRun(base::RunLoop* run_loop) {
  // Volatile, so that the value is really written to the stack and not optimized away.
  volatile int line_number = __LINE__;
  base::Thread::Run(run_loop);
  // Cannot fail, as line numbers start at 1. Reading the local after Run() keeps that call from
  // becoming a tail call, which would drop this function's frame from the stack.
  CHECK(line_number > 0);
}

NOINLINE void LumoraThreadImpl::DBThreadRun(base::RunLoop* run_loop) {
  volatile int line_number = __LINE__;
  base::Thread::Run(run_loop);
  CHECK(line_number > 0);
}

NOINLINE void LumoraThreadImpl::DBFeaturesThreadRun(base::RunLoop* run_loop) {
  volatile int line_number = __LINE__;
  base::Thread::Run(run_loop);
  CHECK(line_number > 0);
}

NOINLINE void LumoraThreadImpl::DBUserThreadRun(base::RunLoop* run_loop) {
  volatile int line_number = __LINE__;
  base::Thread::Run(run_loop);
  CHECK(line_number > 0);
}

NOINLINE void LumoraThreadImpl::RPCThreadRun(base::RunLoop* run_loop) {
  volatile int line_number = __LINE__;
  base::Thread::Run(run_loop);
  CHECK(line_number > 0);
}

NOINLINE void LumoraThreadImpl::LogicThreadRun(base::RunLoop* run_loop) {
  volatile int line_number = __LINE__;
  base::Thread::Run(run_loop);
  CHECK(line_number > 0);
}

NOINLINE void LumoraThreadImpl::FileThreadRun(base::RunLoop* run_loop) {
  volatile int line_number = __LINE__;
  base::Thread::Run(run_loop);
  CHECK(line_number > 0);
}

// The delegate's Init() is done before this frame appears and its CleanUp() comes after it is
// gone, so a crash in either does not show this function.
NOINLINE void LumoraThreadImpl::IOThreadRun(base::RunLoop* run_loop) {
  volatile int line_number = __LINE__;
  base::Thread::Run(run_loop);
  CHECK(line_number > 0);
}

NOINLINE void LumoraThreadImpl::PipeThreadRun(base::RunLoop* run_loop) {
  volatile int line_number = __LINE__;
  base::Thread::Run(run_loop);
  CHECK(line_number > 0);
}

NOINLINE void LumoraThreadImpl::VideoThreadRun(base::RunLoop* run_loop) {
  volatile int line_number = __LINE__;
  base::Thread::Run(run_loop);
  CHECK(line_number > 0);
}

void LumoraThreadImpl::CleanUp() {
  // The delegate goes first, while the state still says running. GetCurrentThreadIdentifier()
  // matches by runner, so it keeps answering IO inside the delegate and afterwards.
  if (identifier_ == LumoraThread::IO) {
    if (LumoraThreadDelegate* delegate = Globals().io_thread_delegate.load())
      delegate->CleanUp();
  }
  // The runner stays in its slot: it refuses tasks from now on.
  SetState(identifier_, STATE_SHUTDOWN);
}

// static
void LumoraThreadImpl::RedirectThreadIDToTaskRunner(
    LumoraThread::ID identifier,
    scoped_refptr<base::SingleThreadTaskRunner> runner) {
  CHECK(IsValidId(identifier));
  LumoraThreadGlobals& globals = Globals();
  base::AutoLock hold(globals.lock);
  // The runner must not be null, since PostTaskHelper() uses it unchecked once the state is
  // running. Nor may it come from GetTaskRunnerForThread(): such a proxy calls back into functions
  // that take the lock already held around the runner.
  SetRunningLocked(globals, identifier, std::move(runner));
}

// static
void LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::ID identifier) {
  CHECK(IsValidId(identifier));
  LumoraThreadGlobals& globals = Globals();
  // Lives on this stack frame and is bound unretained, which holds because the function does not
  // go on until the task has signalled it.
  base::WaitableEvent drained(base::WaitableEvent::ResetPolicy::MANUAL,
                              base::WaitableEvent::InitialState::NOT_SIGNALED);
  bool posted = false;
  {
    // The lock is released before the wait: tasks still queued may post or ask for their ID, which
    // needs it, and would otherwise block for ever.
    base::AutoLock hold(globals.lock);
    // Closing the ID and queueing the signal under one lock keeps a post that takes the lock from
    // slipping in behind the signal. Delayed tasks that are not yet due are not waited for.
    globals.states[identifier].store(STATE_SHUTDOWN);
    const scoped_refptr<base::SingleThreadTaskRunner>& runner = globals.task_runners[identifier];
    // Waiting for a runner of the calling thread would wait for ever; its
    // queued tasks run anyway once the caller returns to its loop.
    if (runner && !runner->RunsTasksOnCurrentThread())
      posted = runner->PostTask(FROM_HERE, base::Bind(&SignalEvent, base::Unretained(&drained)));
  }
  // Tasks queued before the stop still run; a runner that refused the
  // signal has nothing more to run.
  if (posted)
    drained.Wait();
  base::AutoLock hold(globals.lock);
  // Emptied only after the wait, so that the drained tasks still see themselves on this ID. When
  // the runner is the caller's own, its remaining tasks run later and no longer do.
  globals.task_runners[identifier] = nullptr;
}

// static
bool LumoraThreadImpl::PostTaskHelper(LumoraThread::ID identifier,
                                      const tracked_objects::Location& from_here,
                                      const base::Closure& task,
                                      base::TimeDelta delay,
                                      bool nestable) {
  if (!IsValidId(identifier))
    return false;
  LumoraThread::ID current_thread = LumoraThread::ID_COUNT;
  // With the IDs in start order, IO (7) posting to DB (1) skips the lock below, while UI (0)
  // posting to IO (7) takes it. This relies on threads stopping in reverse ID order. A thread
  // without an ID must lock too: the preset ID_COUNT would pass the comparison, so the lookup's
  // result is tested first.
  const bool target_outlives_caller =
      LumoraThread::GetCurrentThreadIdentifier(&current_thread) && current_thread >= identifier;
  LumoraThreadGlobals& globals = Globals();
  // Acquired only after the lookup above, which takes and releases the same lock. While it is
  // held, the target cannot finish CleanUp(), which needs it to change the state, so its loop
  // stays in place during the post.
  if (!target_outlives_caller)
    globals.lock.Acquire();

  bool accepted = false;
  // The other three states all end in false: a task is never stored for a thread that has yet to
  // start.
  if (globals.states[identifier].load() == STATE_RUNNING) {
    // The runner refuses once the thread's loop has stopped taking tasks
    // (it is about to end): then the task is dropped like any other post
    // to a thread that does not run. The caller still holds the task, so
    // nothing it owns is destroyed under the lock.
    const scoped_refptr<base::SingleThreadTaskRunner>& runner = globals.task_runners[identifier];
    if (nestable)
      accepted = runner->PostDelayedTask(from_here, task, delay);
    else
      accepted = runner->PostNonNestableDelayedTask(from_here, task, delay);
  }

  if (!target_outlives_caller)
    globals.lock.Release();
  return accepted;
}

// LumoraProcessSubThread -----------------------------------------------------

LumoraProcessSubThread::LumoraProcessSubThread(LumoraThread::ID identifier)
    : LumoraThreadImpl(identifier) {}

LumoraProcessSubThread::~LumoraProcessSubThread() {
  // Init() and CleanUp() are ours: the thread must end while this object
  // is whole.
  Stop();
}

void LumoraProcessSubThread::Init() {
  // Created on the new thread, because each thread has its own current service, and before the
  // base Init(), so that the IO delegate already finds it there.
  notification_service_.reset(new content::NotificationServiceImpl());
  LumoraThreadImpl::Init();
}

void LumoraProcessSubThread::CleanUp() {
  // The reverse order of Init(): the delegate can still use the notification service, which is
  // then destroyed on the thread that made it.
  LumoraThreadImpl::CleanUp();
  notification_service_.reset();
}
