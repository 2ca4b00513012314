#include "utils/ipc/test/ipc_test_support.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "base/test/test_timeouts.h"
#include "base/bind.h"
#include "base/threading/platform_thread.h"

namespace ipc {
namespace test {

TaskThread::TaskThread(std::string name) : name_(std::move(name)) {
  thread_ = std::thread(&TaskThread::Run, this);
}

TaskThread::~TaskThread() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool TaskThread::PostTask(const base::Closure& task) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_)
      return false;
    tasks_.push_back(task);
  }
  wake_.notify_all();
  return true;
}

void TaskThread::Flush() {
  std::mutex done_lock;
  std::condition_variable done_cv;
  bool done = false;
  if (!PostTask(base::Bind(
          [](std::mutex* m, std::condition_variable* cv, bool* flag) {
            std::lock_guard<std::mutex> hold(*m);
            *flag = true;
            cv->notify_all();
          },
          base::Unretained(&done_lock), base::Unretained(&done_cv), base::Unretained(&done)))) {
    return;
  }
  std::unique_lock<std::mutex> hold(done_lock);
  done_cv.wait(hold, [&] { return done; });
}

bool TaskThread::RunsTasksOnCurrentThread() const {
  return std::this_thread::get_id() == thread_.get_id();
}

void TaskThread::Run() {
  base::PlatformThread::SetName(name_);
  while (true) {
    base::Closure task;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty())
        return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task.Run();
  }
}

TestIPCDelegate::TestIPCDelegate() = default;

TestIPCDelegate::~TestIPCDelegate() = default;

bool TestIPCDelegate::PostToUIThread(const tracked_objects::Location&, const base::Closure& task) {
  const bool posted = ui_.PostTask(base::Bind(
      [](TestIPCDelegate* self, const base::Closure& inner) {
        inner.Run();
        self->Signal();
      },
      base::Unretained(this), task));
  return posted;
}

bool TestIPCDelegate::PostToFileThread(const tracked_objects::Location&,
                                       const base::Closure& task) {
  return file_.PostTask(base::Bind(
      [](TestIPCDelegate* self, const base::Closure& inner) {
        inner.Run();
        self->Signal();
      },
      base::Unretained(this), task));
}

void TestIPCDelegate::Notify(int type, const void* source, const void* details) {
  Notification record;
  record.type = type;
  record.source = source;
  record.on_ui_thread = ui_.RunsTasksOnCurrentThread();
  if (type == NOTIFICATION_USERINFO_UPDATED && details)
    record.avatar = *static_cast<const IPCAvatarDetails*>(details);
  if (type == NOTIFICATION_MAIN_CLIENT_INVOKE && details)
    record.invoke = *static_cast<const IPCInvokeDetails*>(details);
  {
    std::lock_guard<std::mutex> hold(lock_);
    notifications_.push_back(std::move(record));
  }
  changed_.notify_all();
}

void TestIPCDelegate::OnIPCNotification(const std::string& name, const std::string& text) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    port_notifications_.push_back({name, text, ui_.RunsTasksOnCurrentThread()});
  }
  changed_.notify_all();
}

std::vector<TestIPCDelegate::Notification> TestIPCDelegate::notifications() {
  std::lock_guard<std::mutex> hold(lock_);
  return notifications_;
}

std::vector<TestIPCDelegate::PortNotification> TestIPCDelegate::port_notifications() {
  std::lock_guard<std::mutex> hold(lock_);
  return port_notifications_;
}

void TestIPCDelegate::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  notifications_.clear();
  port_notifications_.clear();
}

void TestIPCDelegate::Signal() {
  { std::lock_guard<std::mutex> hold(lock_); }
  changed_.notify_all();
}

bool TestIPCDelegate::WaitFor(const std::function<bool()>& condition, int seconds) {
  const auto deadline = base::test::DeadlineFromNow(std::chrono::seconds(seconds));
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    hold.unlock();
    const bool met = condition();
    hold.lock();
    if (met)
      return true;
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    changed_.wait_for(hold, std::chrono::milliseconds(50));
  }
}

void TestIPCDelegate::RunOnUIThread(const std::function<void()>& task) {
  ui_.PostTask(base::Bind([](const std::function<void()>& f) { f(); }, task));
  ui_.Flush();
}

void TestIPCDelegate::FlushThreads() {
  file_.Flush();
  ui_.Flush();
}

TestIPCDelegate* ProcessTestDelegate() {
  static TestIPCDelegate* delegate = new TestIPCDelegate();
  return delegate;
}

namespace {

struct RecorderState {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<LogRecorder::Line> lines;
  bool active = false;
};

RecorderState& State() {
  static RecorderState* state = new RecorderState();  // threads may log at exit
  return *state;
}

}  // namespace

LogRecorder::LogRecorder()
    : previous_(logging::GetLogMessageHandler()), previous_min_level_(logging::GetMinLogLevel()) {
  RecorderState& state = State();
  {
    std::lock_guard<std::mutex> hold(state.lock);
    state.lines.clear();
    state.active = true;
  }
  logging::SetMinLogLevel(logging::LOG_INFO);
  logging::SetLogMessageHandler(&LogRecorder::Handle);
}

LogRecorder::~LogRecorder() {
  logging::SetLogMessageHandler(previous_);
  logging::SetMinLogLevel(previous_min_level_);
  RecorderState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.active = false;
  state.lines.clear();
}

bool LogRecorder::Handle(logging::LogSeverity severity,
                         const char*,
                         int,
                         logging::LogLine& log_line) {
  const std::string message = log_line.message();
  RecorderState& state = State();
  {
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.active)
      state.lines.push_back({severity, message});
  }
  state.changed.notify_all();
  // Failures still show on standard error, to explain a failing test.
  if (severity >= logging::LOG_ERROR)
    std::fprintf(stderr, "[%s] %s\n", logging::LogSeverityName(severity), message.c_str());
  return true;
}

std::vector<LogRecorder::Line> LogRecorder::lines() {
  RecorderState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.lines;
}

int LogRecorder::Count(const std::string& text, logging::LogSeverity severity) {
  RecorderState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  int count = 0;
  for (const Line& line : state.lines) {
    if ((severity < 0 || line.severity == severity) &&
        line.message.find(text) != std::string::npos)
      ++count;
  }
  return count;
}

bool LogRecorder::WaitFor(const std::string& text,
                          int count,
                          logging::LogSeverity severity,
                          int seconds) {
  const auto deadline = base::test::DeadlineFromNow(std::chrono::seconds(seconds));
  RecorderState& state = State();
  std::unique_lock<std::mutex> hold(state.lock);
  while (true) {
    int seen = 0;
    for (const Line& line : state.lines) {
      if ((severity < 0 || line.severity == severity) &&
          line.message.find(text) != std::string::npos)
        ++seen;
    }
    if (seen >= count)
      return true;
    if (state.changed.wait_until(hold, deadline) == std::cv_status::timeout)
      return false;
  }
}

void LogRecorder::Clear() {
  RecorderState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.lines.clear();
}

}  // namespace test
}  // namespace ipc
