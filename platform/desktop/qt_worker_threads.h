// ThreadSanitizer builds: the threads Qt runs its own work on are started
// at the program's or test's entry, and TSan leaves their accesses alone.
//
// Qt runs work of its own on threads our code never touches: the global
// thread pool's workers (smooth picture scaling splits a picture over them)
// and the D-Bus connection thread (the accessibility bridge of the xcb
// platform, our display sleep switch). Qt hands work to them under its own
// mutexes, which TSan cannot see in our uninstrumented Qt, so every hand-off
// looks like a race, in unnamed Qt code that no suppression can single out.
//
// - The global pool's workers are all started here and kept for the whole
//   run; each ignores its own accesses until the object goes.
// - The D-Bus thread is started here, with D-Bus's types already in Qt's
//   type registry (the thread would add them under Qt's lock) and the
//   connection request it takes over left unrecorded.
//
// What this relies on: our tasks never go to Qt's global pool (they have a
// pool of their own, ZuvAsyncTaskManager; check_global_pool_tasks.py keeps
// it so) and no object of ours lives on the D-Bus thread.
//
//   QApplication app(argc, argv);
//   desktop::ScopedQtWorkerThreads qt_worker_threads;   // before any widget
//   ...
//   return app.exec();   // returns before it goes
//
// Nothing in other builds.

#ifndef DESKTOP_QT_WORKER_THREADS_H_
#define DESKTOP_QT_WORKER_THREADS_H_

namespace desktop {

// Made and destroyed on the main thread, while no other work is on Qt's
// global pool.
class ScopedQtWorkerThreads final {
 public:
  // The end of an application object stops the global pool's workers, and a
  // thread must not end while TSan ignores it: where application objects
  // come and go under this object, the pool is left alone.
  enum class GlobalPool { kStartedAndIgnored, kLeftAlone };

  explicit ScopedQtWorkerThreads(GlobalPool pool = GlobalPool::kStartedAndIgnored);
  ~ScopedQtWorkerThreads();
  ScopedQtWorkerThreads(const ScopedQtWorkerThreads&) = delete;
  ScopedQtWorkerThreads& operator=(const ScopedQtWorkerThreads&) = delete;

 private:
  const GlobalPool pool_;
};

}  // namespace desktop

#endif  // DESKTOP_QT_WORKER_THREADS_H_
