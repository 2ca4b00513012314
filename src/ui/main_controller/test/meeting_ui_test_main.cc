// Test entry of the meeting UI: widgets and controllers run in a
// QApplication on the offscreen platform with the program's style sheet,
// every run gets a socket folder of its own (XDG_RUNTIME_DIR in a fresh
// temporary folder), and the process-wide IPC loop hands its replies to
// thread 0, as in the program.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <QApplication>

#include "base/at_exit.h"
#include "base/files/scoped_temp_dir.h"
#include "common/lumora_thread.h"
#include "desktop/leak_check.h"
#include "desktop/qt_worker_threads.h"
#include "gtest/gtest.h"
#include "ui/base/application_style.h"
#include "utils/ipc/ipc_delegate.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/ipc/test/ipc_test_support.h"

namespace {

// Reply callbacks touch widgets, so they must run on the thread that owns
// them: thread 0, which each fixture points at the test's own loop. Without
// such a fixture the task is dropped, as in a program whose thread 0 has
// stopped. The file thread and the notifications stay with the test
// delegate's threads.
class ThreadZeroIPCDelegate final : public ipc::IPCDelegate {
 public:
  explicit ThreadZeroIPCDelegate(ipc::IPCDelegate* rest) : rest_(rest) {}

  bool PostToUIThread(const tracked_objects::Location& from, const base::Closure& task) override {
    return LumoraThread::PostTask(LumoraThread::UI, from, task);
  }
  bool PostToFileThread(const tracked_objects::Location& from, const base::Closure& task) override {
    return rest_->PostToFileThread(from, task);
  }
  void Notify(int type, const void* source, const void* details) override {
    rest_->Notify(type, source, details);
  }
  void OnIPCNotification(const std::string& name, const std::string& text) override {
    rest_->OnIPCNotification(name, text);
  }

 private:
  ipc::IPCDelegate* const rest_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  base::AtExitManager at_exit;
  base::ScopedTempDir runtime_dir;
  if (!runtime_dir.CreateUniqueTempDir()) {
    // Said, not silent: a full disk ends every test of the binary here.
    fprintf(stderr, "no temporary folder for the run: %s\n", strerror(errno));
    return 1;
  }
  setenv("XDG_RUNTIME_DIR", runtime_dir.GetPath().value().c_str(), 1);
  QApplication app(argc, argv);
  // The program's look: every picture a test keeps is what a user sees.
  if (!zuv::ApplyApplicationStyle(&app)) {
    fprintf(stderr, "no application sheet in the resources\n");
    return 1;
  }
  desktop::ScopedQtWorkerThreads qt_worker_threads;
  testing::InitGoogleTest(&argc, argv);

  // Lives until exit: the process-wide loop's worker keeps using it.
  static ThreadZeroIPCDelegate* delegate = new ThreadZeroIPCDelegate(ipc::test::ProcessTestDelegate());
  ipc::SetIPCDelegate(delegate);

  const int result = RUN_ALL_TESTS();
  desktop::CheckLeaksBeforeTheDisplayCloses();
  return result;
}
