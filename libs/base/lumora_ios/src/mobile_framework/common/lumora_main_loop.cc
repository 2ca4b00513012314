/*
 * Owns the client thread objects and, where needed, the main thread's message loop, and publishes
 * itself through a global pointer. PrepareMainThread() comes before AttachMainLoop(), which only
 * logs an error when the thread has no UI loop. Sub-threads are reset in descending ID order by
 * StopClientThreads() and again by the destructor, which then finds empty slots.
 */
#include "common/lumora_main_loop.h"

#include <QCoreApplication>

#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/qt/message_pump_qt.h"
#include "base/threading/platform_thread.h"
#include "base/threading/sequenced_worker_pool.h"
#include "common/lumora_thread_impl.h"

namespace {

LumoraMainLoop* g_main_loop = nullptr;

// The blocking pool still takes this many tasks while it shuts down.
constexpr int kMaxNewBlockingTasksAtShutdown = 1000;

}  // namespace

LumoraMainLoop::LumoraMainLoop() {
  g_main_loop = this;
}

LumoraMainLoop::~LumoraMainLoop() {
  // Threads 1 to 9 end first, whoever forgot to stop them.
  for (int i = kSubThreadCount - 1; i >= 0; --i)
    sub_threads_[i].reset();
  // Goes before the loop, whose pointer it was given.
  main_thread_.reset();
  main_message_loop_.reset();
  // A later instance may have replaced the pointer, which then stays.
  if (g_main_loop == this)
    g_main_loop = nullptr;
}

// static
LumoraMainLoop* LumoraMainLoop::GetInstance() {
  return g_main_loop;
}

void LumoraMainLoop::PrepareMainThread() {
  // An existing loop is reused and main_message_loop_ stays null.
  if (!base::MessageLoop::current()) {
    // Thread 0's tasks run inside Qt's event loop; without a Qt
    // application (tools, tests) the UI loop has to be run by hand.
    if (QCoreApplication::instance())
      base::qt::InstallMessagePumpForUI();
    main_message_loop_.reset(new base::MessageLoopForUI());
  }
  base::PlatformThread::SetName("MainThread");
  main_thread_.reset(new LumoraThreadImpl(LumoraThread::UI, base::MessageLoop::current()));
}

void LumoraMainLoop::StartClientThreads() {
  for (int id = LumoraThread::DB; id < LumoraThread::ID_COUNT; ++id) {
    const LumoraThread::ID identifier = static_cast<LumoraThread::ID>(id);
    // ID 0 has no slot here: DB (1) uses index 0, VIDEO (9) index 8.
    std::unique_ptr<LumoraProcessSubThread>& thread = sub_threads_[id - 1];
    thread.reset(new LumoraProcessSubThread(identifier));
    base::Thread::Options options;
    if (identifier == LumoraThread::FILE || identifier == LumoraThread::IO)
      options.message_loop_type = base::MessageLoop::TYPE_IO;
    // A failed start is only logged; the object keeps its slot and the remaining threads still
    // start.
    if (!thread->StartWithOptions(options))
      LOG(ERROR) << "cannot start client thread " << LumoraThread::GetThreadName(identifier);
  }
}

void LumoraMainLoop::AttachMainLoop() {
  base::MessageLoop* loop = base::MessageLoop::current();
  if (!loop || !loop->IsType(base::MessageLoop::TYPE_UI) || !QCoreApplication::instance()) {
    LOG(ERROR) << "no Qt application or UI loop on this thread: the main loop is not attached";
    return;
  }
  static_cast<base::MessageLoopForUI*>(loop)->Attach();
}

void LumoraMainLoop::StopClientThreads() {
  for (int i = kSubThreadCount - 1; i >= 0; --i)
    sub_threads_[i].reset();
  // Comes last, so tasks that ending threads post to the pool can still be taken.
  LumoraThread::GetBlockingPool()->Shutdown(kMaxNewBlockingTasksAtShutdown);
}
