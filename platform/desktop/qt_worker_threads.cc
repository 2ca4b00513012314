#include "desktop/qt_worker_threads.h"

#if defined(LUMORA_TSAN)
#include <stdlib.h>

#include <memory>

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QSemaphore>
#include <QThreadPool>

// Exported by the TSan runtime; its header does not declare them.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace desktop {

#if defined(LUMORA_TSAN)
namespace {

// Runs |step| once on every worker of Qt's global pool. Each task waits
// until all have started, so each holds a worker of its own; the pool
// starts the workers it lacks. Shared: the last task may still be inside
// release() when this returns. The tasks reach the workers through Qt's
// queue, which TSan cannot see, so what this thread writes for them is left
// unrecorded.
void OnEveryGlobalPoolWorker(void (*step)()) {
  __tsan_ignore_thread_begin();
  QThreadPool* pool = QThreadPool::globalInstance();
  const int count = pool->maxThreadCount();
  struct Gates {
    QSemaphore started;
    QSemaphore go;
    QSemaphore done;
  };
  auto gates = std::make_shared<Gates>();
  for (int i = 0; i < count; ++i) {
    pool->start([gates, step] {
      step();
      gates->started.release();
      gates->go.acquire();
      gates->done.release();
    });
  }
  gates->started.acquire(count);
  gates->go.release(count);
  gates->done.acquire(count);
  __tsan_ignore_thread_end();
}

void BeginIgnoring() {
  __tsan_ignore_thread_begin();
}

void EndIgnoring() {
  __tsan_ignore_thread_end();
}

void StartDBusConnectionThread() {
  // Registers D-Bus's own types on this thread: the connection thread finds
  // them there instead of adding them where the main thread's later lookups
  // would read them unordered.
  QDBusMetaType::typeToSignature(qMetaTypeId<QDBusVariant>());
  // Exit handlers run last first: the connection manager, a static made by
  // the call below, goes between these two. Its thread has ended by then,
  // but through Qt's own wait, so what the thread made and the manager
  // frees would look raced.
  atexit(&EndIgnoring);
  // The manager's thread starts with the first bus asked for, whether or
  // not a bus answers; the request it takes over and frees is Qt's.
  __tsan_ignore_thread_begin();
  QDBusConnection::sessionBus();
  __tsan_ignore_thread_end();
  atexit(&BeginIgnoring);
}

}  // namespace
#endif

ScopedQtWorkerThreads::ScopedQtWorkerThreads(GlobalPool pool) : pool_(pool) {
#if defined(LUMORA_TSAN)
  if (pool_ == GlobalPool::kStartedAndIgnored) {
    // Kept, so the workers that ignore their accesses are the pool's only
    // ones until the end.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    OnEveryGlobalPoolWorker(&__tsan_ignore_thread_begin);
  }
  StartDBusConnectionThread();
#endif
}

ScopedQtWorkerThreads::~ScopedQtWorkerThreads() {
#if defined(LUMORA_TSAN)
  if (pool_ == GlobalPool::kStartedAndIgnored)
    OnEveryGlobalPoolWorker(&__tsan_ignore_thread_end);
#endif
}

}  // namespace desktop
