// LumoraMainLoop brings the client threads up and down, in ID order.
//
//   LumoraMainLoop main_loop;
//   main_loop.PrepareMainThread();     // thread 0 = this thread, running at once
//   main_loop.StartClientThreads();    // threads 1 to 9 (6 and 7 with IO loops)
//   main_loop.AttachMainLoop();        // thread 0's tasks run inside Qt's loop
//   ... app.exec() ...
//   main_loop.StopClientThreads();     // 9 down to 1, then the blocking pool
//
// Thread 0 is the thread that calls PrepareMainThread(): the Qt main
// thread. When it has no message loop yet, a UI loop over the Qt pump is
// made and owned here. Thread 0's object lives until the main loop is
// destroyed.
//
// One instance per process; everything runs on the main thread.

#ifndef COMMON_LUMORA_MAIN_LOOP_H_
#define COMMON_LUMORA_MAIN_LOOP_H_

#include <memory>

#include "base/macros.h"
#include "common/lumora_thread.h"

namespace base {
class MessageLoop;
}

class LumoraThreadImpl;
class LumoraProcessSubThread;

class LumoraMainLoop final {
 public:
  LumoraMainLoop();
  ~LumoraMainLoop();

  // The process's main loop while it exists, else null.
  static LumoraMainLoop* GetInstance();

  void PrepareMainThread();
  void StartClientThreads();
  void AttachMainLoop();
  void StopClientThreads();

  // 0: nothing here fails the start-up.
  int GetResultCode() const { return result_code_; }

 private:
  static constexpr int kSubThreadCount = LumoraThread::ID_COUNT - 1;

  int result_code_ = 0;
  // Set only when PrepareMainThread() made the loop.
  std::unique_ptr<base::MessageLoop> main_message_loop_;
  std::unique_ptr<LumoraThreadImpl> main_thread_;
  // Threads 1 to 9 at index ID - 1.
  std::unique_ptr<LumoraProcessSubThread> sub_threads_[kSubThreadCount];

  DISALLOW_COPY_AND_ASSIGN(LumoraMainLoop);
};

#endif  // COMMON_LUMORA_MAIN_LOOP_H_
