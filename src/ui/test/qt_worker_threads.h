// ThreadSanitizer builds of the UI tests: the threads Qt runs its own work
// on are started at the test entry, and TSan leaves their accesses alone.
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
// pool of their own, ZuvAsyncTaskManager) and no object of ours lives on the
// D-Bus thread.
//
//   QApplication app(argc, argv);
//   ui_test::ScopedQtWorkerThreads qt_worker_threads;   // before any widget
//   ...
//   return RUN_ALL_TESTS();
//
// Nothing in other builds.

#ifndef UI_TEST_QT_WORKER_THREADS_H_
#define UI_TEST_QT_WORKER_THREADS_H_

namespace ui_test {

// Made and destroyed on the main thread, while the application object
// lives and no other work is on Qt's global pool.
class ScopedQtWorkerThreads final {
 public:
  ScopedQtWorkerThreads();
  ~ScopedQtWorkerThreads();
  ScopedQtWorkerThreads(const ScopedQtWorkerThreads&) = delete;
  ScopedQtWorkerThreads& operator=(const ScopedQtWorkerThreads&) = delete;
};

}  // namespace ui_test

#endif  // UI_TEST_QT_WORKER_THREADS_H_
