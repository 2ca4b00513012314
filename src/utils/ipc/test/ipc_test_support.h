// Helpers for the IPC tests: task threads standing in for the program's UI
// and file threads, an IPC delegate that records what reaches the UI thread,
// and a log recorder that several threads may write to.
//
//   ipc::test::TestIPCDelegate delegate;         // threads "ui" and "file"
//   IPCLoop loop(&delegate);
//   ...
//   ASSERT_TRUE(delegate.WaitFor([&] { return delegate.notifications().size() == 1; }));

#ifndef UTILS_IPC_TEST_IPC_TEST_SUPPORT_H_
#define UTILS_IPC_TEST_IPC_TEST_SUPPORT_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/callback.h"
#include "base/logging.h"
#include "utils/ipc/ipc_delegate.h"
#include "utils/ipc/ipc_package.h"

namespace ipc {
namespace test {

constexpr int kWaitSeconds = 60;

// A thread that runs posted closures in order.
class TaskThread final {
 public:
  explicit TaskThread(std::string name);
  ~TaskThread();  // runs what is queued, then ends

  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  // False, dropping the task, once the thread is stopping.
  bool PostTask(const base::Closure& task);
  // Waits until every task posted before the call has run.
  void Flush();
  bool RunsTasksOnCurrentThread() const;

 private:
  void Run();

  const std::string name_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<base::Closure> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

// Records notifications and port notifications as they reach the UI thread.
class TestIPCDelegate final : public IPCDelegate {
 public:
  struct Notification {
    int type = 0;
    const void* source = nullptr;
    bool on_ui_thread = false;
    IPCAvatarDetails avatar;  // type 501
    IPCInvokeDetails invoke;  // type 502
  };
  struct PortNotification {
    std::string name;
    std::string text;
    bool on_ui_thread = false;
  };

  TestIPCDelegate();
  ~TestIPCDelegate() override;

  bool PostToUIThread(const tracked_objects::Location& from, const base::Closure& task) override;
  bool PostToFileThread(const tracked_objects::Location& from,
                        const base::Closure& task) override;
  void Notify(int type, const void* source, const void* details) override;
  void OnIPCNotification(const std::string& name, const std::string& text) override;

  TaskThread& ui_thread() { return ui_; }
  TaskThread& file_thread() { return file_; }

  std::vector<Notification> notifications();
  std::vector<PortNotification> port_notifications();
  void Clear();

  // Waits until |condition| holds; it is checked again after every record
  // and every task posted through this delegate, and at least every 50 ms.
  bool WaitFor(const std::function<bool()>& condition, int seconds = kWaitSeconds);
  // Runs |task| on the UI thread and waits for it.
  void RunOnUIThread(const std::function<void()>& task);
  // Lets both threads run what was posted so far.
  void FlushThreads();

  // Wakes WaitFor() after test code changed what its condition reads.
  void Signal();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Notification> notifications_;
  std::vector<PortNotification> port_notifications_;
  TaskThread ui_{"ui"};
  TaskThread file_{"file"};
};

// The delegate that the process-wide IPC loop of the test binary uses; made
// on first call and kept until exit.
TestIPCDelegate* ProcessTestDelegate();

// Collects log lines from every thread while it lives. One at a time.
class LogRecorder final {
 public:
  struct Line {
    logging::LogSeverity severity;
    std::string message;
  };

  LogRecorder();
  ~LogRecorder();

  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  std::vector<Line> lines();
  // Lines of |severity| (any when -1) that contain |text|.
  int Count(const std::string& text, logging::LogSeverity severity = -1);
  bool Contains(const std::string& text, logging::LogSeverity severity = -1) {
    return Count(text, severity) > 0;
  }
  // Waits until |count| such lines were logged.
  bool WaitFor(const std::string& text,
               int count = 1,
               logging::LogSeverity severity = -1,
               int seconds = kWaitSeconds);
  void Clear();

 private:
  static bool Handle(logging::LogSeverity severity,
                     const char* file,
                     int line,
                     logging::LogLine& log_line);

  logging::LogMessageHandlerFunction previous_;
  logging::LogSeverity previous_min_level_;
};

}  // namespace test
}  // namespace ipc

#endif  // UTILS_IPC_TEST_IPC_TEST_SUPPORT_H_
