// The stall detector watching a real Qt main loop. Each test runs again in
// a child process of its own (Qt allows one application per process, and
// the detector is one per process): the parent starts the child with
// "--gtest_filter=<this test>" and the child does the work. The busy waits
// are real time, the condition under test; results never hang on a tight
// margin: every wait is for a condition, with a 60 s deadline.

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_block_monitor_mgr.h"
#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_stall_share_test_util.h"
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"
#include "Vigilo/Vigilo/Util/vigilo_tester.h"
#include "Vigilo/Vigilo/Util/vigilo_test_util.h"
#include "base/bind.h"
#include "base/debug/tsan_hand_off.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/json/json_reader.h"
#include "base/message_loop/message_loop.h"
#include "base/qt/message_pump_qt.h"
#include "base/run_loop.h"
#include "base/test/own_file_damage.h"
#include "base/test/peer_process.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/values.h"
#include "crash_kit/report_test_util.h"
#include "crash_kit/symbolizer.h"
#include "gtest/gtest.h"
#include "thread_stack/thread_stack.h"

namespace {

using crz_stall_share::JudgeNoStallWait;
using crz_stall_share::MainThreadSchedule;
using crz_stall_share::RecordedCheck;
using crz_stall_share::StallsOfTheDetector;
using crz_stall_share::WaitVerdict;
using crz_stall_share::WaitVerdictName;

constexpr char kChildFlag[] = "LUMORA_STALL_DETECTOR_CHILD";
constexpr char kRootVariable[] = "LUMORA_STALL_DETECTOR_ROOT";
bool InChild() {
  return getenv(kChildFlag) != nullptr;
}

std::string ReadText(const std::string& path) {
  std::string text;
  base::ReadFileToString(base::FilePath(path), &text);
  return text;
}

// This process's environment, where |extra| ("NAME=value") replaces what
// it names.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  auto named = [&extra](const std::string& entry) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos)
      return false;
    const std::string name = entry.substr(0, equals + 1);
    return std::any_of(extra.begin(), extra.end(),
                       [&name](const std::string& set) { return set.compare(0, name.size(), name) == 0; });
  };
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    if (!named(*entry))
      env.push_back(*entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  env.push_back(std::string(kChildFlag) + "=1");
  return env;
}

std::vector<std::string> ChildArgv(const std::vector<std::string>& prefix) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::string> argv = prefix;
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  argv.push_back(std::string(self, length > 0 ? static_cast<size_t>(length) : 0));
  argv.push_back(std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name());
  return argv;
}

// Runs the current test in a child; true when it finished and passed
// there. |output| is what it wrote.
bool RunChildOnce(const std::vector<std::string>& extra_env, std::string* output) {
  base::ScopedTempDir dir;
  if (!dir.CreateUniqueTempDir()) {
    *output = "no temporary folder for the child";
    return false;
  }
  const std::string log = dir.GetPath().Append("child.log").value();
  base::test::ChildProcess child;
  const std::vector<std::string> env = Environment(extra_env);
  if (!child.Start(ChildArgv({}), log, &env)) {
    *output = "the child did not start";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(std::chrono::seconds(120));
  while (child.IsRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool finished = !child.IsRunning();
  child.Stop();
  *output = ReadText(log);
  if (!finished)
    *output = "the child did not finish:\n" + *output;
  return finished && output->find("[  PASSED  ] 1 test") != std::string::npos;
}

// Runs the current test in a child and expects it to pass there, in one of
// |tries| children: a test whose run a busy machine can spoil (its result
// then says nothing of the code) gets more than one; a fault that shows in
// every run fails them all.
void RunChildToTheEnd(const std::vector<std::string>& extra_env, int tries = 1) {
  std::string outputs;
  for (int i = 1; i <= tries; ++i) {
    std::string output;
    if (RunChildOnce(extra_env, &output))
      return;
    outputs += "=== child " + std::to_string(i) + " of " + std::to_string(tries) + "\n" + output;
  }
  ADD_FAILURE() << outputs;
}

// Busy on one instruction: "rep stosb" is interrupted and resumed at its
// own address, so nearly every sample of this wait shows the same stack.
// The loop around it is a few instructions of its own: a call (the clock,
// the flag's load) would be a second place for a sample to land, and on a
// busy machine a thread taken off its processor was found there often
// enough to break a run of same-stack checks. Another thread watches the
// clock and |stop|.
__attribute__((noinline)) void BusyOnOneInstruction(const std::atomic<bool>* stop,
                                                    std::chrono::steady_clock::time_point until) {
  static char buffer[4 << 20];
  std::atomic<bool> done{false};
  std::thread watch([&] {
    while (!stop->load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    done.store(true);
  });
#if defined(__x86_64__) && !defined(LUMORA_TSAN)
  static_assert(sizeof(std::atomic<bool>) == 1, "the loop reads the flag as a byte");
  asm volatile(
      "1:\n\t"
      "mov %[buffer], %%rdi\n\t"
      "mov %[size], %%rcx\n\t"
      "rep stosb\n\t"
      "cmpb $0, (%[done])\n\t"
      "je 1b"
      :
      : [buffer] "r"(buffer), [size] "i"(sizeof(buffer)), [done] "r"(&done), "a"(0)
      : "rdi", "rcx", "memory", "cc");
#else
  // ThreadSanitizer runs a signal's handler only once the thread enters its
  // runtime: the clock's interceptor is then where every sample lands, and
  // nothing else in the loop enters it (the flag is read as a plain byte).
  for (;;) {
    (void)std::chrono::steady_clock::now();
#if defined(__x86_64__)
    void* destination = buffer;
    size_t count = sizeof(buffer);
    asm volatile("rep stosb" : "+D"(destination), "+c"(count) : "a"(0) : "memory");
    char finished = 0;
    asm volatile("movb (%1), %0" : "=r"(finished) : "r"(&done) : "memory");
    if (finished)
      break;
#else
    memset(buffer, 0, sizeof(buffer));
    if (done.load(std::memory_order_relaxed))
      break;
#endif
  }
#endif
  watch.join();
}

uint64_t SteadyMicroseconds() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// The main thread's schedule so far: the kernel's statistics, which any
// thread of the process may read ("/proc/self/task/<tid>/schedstat": its
// time on a processor and its time on a run queue, in nanoseconds, and the
// times it was given a processor). A wait under way counts once the
// thread runs again.
MainThreadSchedule MainThreadScheduleNow() {
  std::ifstream stats("/proc/self/task/" + std::to_string(thread_stack::MainThreadId()) + "/schedstat");
  uint64_t ran_ns = 0;
  uint64_t waited_ns = 0;
  MainThreadSchedule schedule;
  if (stats >> ran_ns >> waited_ns >> schedule.slices)
    schedule.waited_us = waited_ns / 1000;
  return schedule;
}
uint64_t MainThreadWaitedForAProcessorUs() {
  return MainThreadScheduleNow().waited_us;
}

// What the detector told its delegate, in order, and a hook per check.
class Recorder final : public CrzBlockMonitorDelegate {
 public:
  using Check = RecordedCheck;
  struct Dump {
    std::string path;
    uint64_t type;
    size_t check;  // the index of its check in checks()
  };

  void onBlockMonitorEnterNextCheckWithDumpType(CrzBlockMonitorMgr* mgr, uint64_t type) override {
    std::function<void(const std::vector<Check>&)> hook;
    std::vector<Check> checks;
    const uint64_t at_us = SteadyMicroseconds();
    const MainThreadSchedule main = MainThreadScheduleNow();
    {
      std::lock_guard<std::mutex> hold(lock_);
      checks_.push_back({type, mgr->periodsWaitedForTesting(), at_us, main});
      checks = checks_;
      hook = on_check_;
    }
    if (hook)
      hook(checks);
  }
  void onBlockMonitorGetDumpFile(CrzBlockMonitorMgr*, const std::string& path, uint64_t type) override {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> hold(lock_);
      dumps_.push_back({path, type, checks_.empty() ? 0 : checks_.size() - 1});
      hook = on_dump_;
    }
    if (hook)
      hook();
  }
  void onBlockMonitorBeginDump(CrzBlockMonitorMgr*, uint64_t type, uint64_t block_time) override {
    struct timeval now;
    gettimeofday(&now, nullptr);
    std::lock_guard<std::mutex> hold(lock_);
    begun_.push_back({type, block_time});
    begun_at_.push_back(now.tv_sec);
  }
  void onBlockMonitorDumpType(CrzBlockMonitorMgr*, uint64_t, int32_t filter) override {
    std::lock_guard<std::mutex> hold(lock_);
    filters_.push_back(filter);
  }
  std::shared_ptr<base::DictionaryValue> onBlockMonitorGetUserInfoForFPSDumpWithDumpType(
      CrzBlockMonitorMgr*,
      uint64_t) override {
    return nullptr;
  }
  void onBlockMonitorCurrentCPUTooHigh(CrzBlockMonitorMgr*) override {}
  void onBlockMonitorIntervalCPUTooHigh(CrzBlockMonitorMgr*) override {}

  void set_on_check(std::function<void(const std::vector<Check>&)> hook) {
    std::lock_guard<std::mutex> hold(lock_);
    on_check_ = std::move(hook);
  }
  // Runs once each dump has been written.
  void set_on_dump(std::function<void()> hook) {
    std::lock_guard<std::mutex> hold(lock_);
    on_dump_ = std::move(hook);
  }
  std::vector<Check> checks() const {
    std::lock_guard<std::mutex> hold(lock_);
    return checks_;
  }
  std::vector<Dump> dumps() const {
    std::lock_guard<std::mutex> hold(lock_);
    return dumps_;
  }
  std::vector<std::pair<uint64_t, uint64_t>> begun() const {
    std::lock_guard<std::mutex> hold(lock_);
    return begun_;
  }
  std::vector<int32_t> filters() const {
    std::lock_guard<std::mutex> hold(lock_);
    return filters_;
  }
  // The wall clock's second at which each dump of begun() began.
  std::vector<time_t> begun_at() const {
    std::lock_guard<std::mutex> hold(lock_);
    return begun_at_;
  }
  // For failure messages: "checks 2000@0 2001@3(+1200ms) ... dumps 1
  // filters 2,2", a stall with the time the main thread had waited for a
  // processor since the check before.
  std::string Describe() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::ostringstream text;
    text << "checks";
    for (size_t i = 0; i < checks_.size(); ++i) {
      text << " " << checks_[i].type << "@" << checks_[i].periods;
      if (i > 0 && checks_[i].type != kCrzDumpTypeUnlag)
        text << "(+" << (checks_[i].main.waited_us - checks_[i - 1].main.waited_us) / 1000 << "ms)";
    }
    text << " dumps " << dumps_.size() << " filters";
    for (int32_t filter : filters_)
      text << " " << filter;
    return text.str();
  }

 private:
  mutable std::mutex lock_;
  std::vector<Check> checks_;
  std::vector<Dump> dumps_;
  std::vector<std::pair<uint64_t, uint64_t>> begun_;
  std::vector<time_t> begun_at_;
  std::vector<int32_t> filters_;
  std::function<void(const std::vector<Check>&)> on_check_;
  std::function<void()> on_dump_;
};

// The child's Qt main loop with the framework's UI loop attached, the
// detector started on it with |config| and no first wait.
class DetectorOnQtLoop {
 public:
  // |widgets|: a QApplication, for dialogs and menus.
  DetectorOnQtLoop(const char* platform,
                   std::shared_ptr<CrzBlockMonitorConfiguration> config,
                   bool widgets = false)
      : argv_{const_cast<char*>("vigilo_unittests"), const_cast<char*>("-platform"),
              const_cast<char*>(platform), nullptr},
        app_(widgets ? new QApplication(argc_, argv_.data()) : new QGuiApplication(argc_, argv_.data())) {
    // A closed dialog is not the end of the test.
    app_->setQuitOnLastWindowClosed(false);
    base::qt::InstallMessagePumpForUI();
    loop_.reset(new base::MessageLoopForUI());
    loop_->Attach();
    runner_ = base::ThreadTaskRunnerHandle::Get();
    if (const char* root = getenv(kRootVariable))
      VigiloPathUtil::SetCacheRootForTesting(root);
    mgr_ = CrzBlockMonitorMgr::sharedInstance();
    mgr_->ResetForTesting();
    mgr_->setFirstSleepSecondsForTesting(0);
    mgr_->resetConfiguration(std::move(config));
    recorder_ = std::make_shared<Recorder>();
    mgr_->setDelegate(recorder_);
    // As the crash and stall monitor does: dumps show the detector's
    // representative main-thread stack.
    crash_kit::CrashKit::Shared()->SetPointThreadCallback(
        [] { return CrzBlockMonitorMgr::sharedInstance()->pointMainThreadStack(); });
  }
  ~DetectorOnQtLoop() {
    mgr_->ResetForTesting();
    loop_.reset();
  }

  // Runs the Qt loop until Quit() or the deadline; false at the deadline.
  bool Run() {
    mgr_->start();
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timed_out = false;
    QObject::connect(&deadline, &QTimer::timeout, [&] {
      timed_out = true;
      QCoreApplication::quit();
    });
    deadline.start(static_cast<int>(base::test::ScaledTimeout(kDeadline).count()));
    app_->exec();
    mgr_->stop();
    return !timed_out;
  }
  // Any thread.
  void Quit() {
    runner_->PostTask(FROM_HERE, base::Bind([] { QCoreApplication::quit(); }));
  }

  Recorder* recorder() { return recorder_.get(); }
  scoped_refptr<base::SingleThreadTaskRunner> runner() { return runner_; }

 private:
  int argc_ = 3;
  std::vector<char*> argv_;
  std::unique_ptr<QGuiApplication> app_;
  std::unique_ptr<base::MessageLoopForUI> loop_;
  scoped_refptr<base::SingleThreadTaskRunner> runner_;
  CrzBlockMonitorMgr* mgr_ = nullptr;
  std::shared_ptr<Recorder> recorder_;
};

// The main thread's frames of a dump (the child's own), resolved to
// function names.
std::vector<std::string> MainThreadFunctionsOfDump(const std::string& path) {
  std::vector<std::string> names;
  const std::vector<uint64_t> addresses = crash_kit::test::MainThreadFramesOfReport(ReadText(path));
  for (const crash_kit::ResolvedFrame& frame :
       crash_kit::ResolveFrames(addresses, ReadText("/proc/self/maps"), /*first_is_exact=*/true))
    names.push_back(frame.symbol_name);
  return names;
}

bool AnyContains(const std::vector<std::string>& names, const std::string& part) {
  for (const std::string& name : names) {
    if (name.find(part) != std::string::npos)
      return true;
  }
  return false;
}

std::string StartXvfb(base::test::ChildProcess* server, const std::string& dir, std::string* why) {
  const std::string log = dir + "/xvfb.log";
  int display = -1;
  const bool ready = base::test::StartPeerProgram(
      server, {"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"}, log,
      [&] {
        display = base::test::DisplayNumberLine(ReadText(log));
        return display >= 0;
      },
      why);
  return ready ? ":" + std::to_string(display) : std::string();
}

// A busy wait on the main loop with |config| (2 s time-out, 1 s period)
// that lasts until the stall's dump has been written, however late a
// loaded machine lets the monitor thread check: one dump of type 2001
// whose main thread names the busy function, and the loop idle after.
// A main thread the machine keeps from its processor past the time-out
// before the busy wait, or for a period after it, makes a stall dump of
// its own: such a run says nothing, and a fault shows in every child.
constexpr int kTriesOfOneDump = 3;
void ExpectOneDumpNamingTheBusyFunction(const char* platform,
                                        std::shared_ptr<CrzBlockMonitorConfiguration> config) {
  DetectorOnQtLoop detector(platform, std::move(config));
  std::atomic<bool> dumped{false};
  std::atomic<bool> busy_done{false};
  detector.recorder()->set_on_dump([&] { dumped.store(true); });
  detector.recorder()->set_on_check([&](const std::vector<Recorder::Check>& checks) {
    if (checks.size() == 2) {
      detector.runner()->PostTask(FROM_HERE, base::Bind([](std::atomic<bool>* stop, std::atomic<bool>* done) {
                                    BusyOnOneInstruction(stop, std::chrono::steady_clock::now() +
                                                                   base::test::ScaledTimeout(kDeadline));
                                    done->store(true);
                                  }, &dumped, &busy_done));
    }
    // Until a check finds the loop idle again.
    if (busy_done.load() && checks.back().type == kCrzDumpTypeUnlag)
      detector.Quit();
  });
  ASSERT_TRUE(detector.Run()) << detector.recorder()->Describe() << " " << "the detector did not check after the busy wait";

  const std::vector<Recorder::Dump> dumps = detector.recorder()->dumps();
  ASSERT_EQ(1u, dumps.size());
  EXPECT_EQ(static_cast<uint64_t>(kCrzDumpTypeMainThreadBlock), dumps[0].type);
  ASSERT_EQ(1u, detector.recorder()->begun().size());
  EXPECT_GE(detector.recorder()->begun()[0].second, 2u);  // block time in seconds
  ASSERT_TRUE(base::PathExists(base::FilePath(dumps[0].path))) << dumps[0].path;
  const std::vector<std::string> functions = MainThreadFunctionsOfDump(dumps[0].path);
  EXPECT_TRUE(AnyContains(functions, "BusyOnOneInstruction")) << ReadText(dumps[0].path);
  // After the busy pass the loop is idle again.
  EXPECT_EQ(static_cast<uint64_t>(kCrzDumpTypeUnlag), detector.recorder()->checks().back().type);
}

// The launch's stall record as a FIFO, a link to a device, a directory or
// over its 64 KiB bound: the clean-up after a launch in the background ends
// at once and renames it aside (never deleted), and a sound record written
// next still has its dumps removed.
TEST(CrzBlockMonitorLaunchRecordTest, ADamagedRecordIsSetAsideAndASoundOneStillClearsItsDumps) {
  VigiloTestEnvironment env;
  const std::string record = CrzCrashBlockFileHandler::getLaunchBlockRecordFilePath();
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(record).DirName()));
  const std::string dump = base::FilePath(record).DirName().Append("launch-dump").value();
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (!base::test::PlaceOwnFileDamage(record, damage, 64 * 1024))
        return "cannot place the record";
      struct stat placed;
      if (lstat(record.c_str(), &placed) != 0)
        return "cannot look at the record";
      CrzBlockMonitorMgr::sharedInstance()->clearDumpInBackgroundLaunch();
      struct stat info;
      if (lstat(record.c_str(), &info) == 0)
        return "the damaged record is still there";
      if (lstat((record + ".bad").c_str(), &info) != 0 || info.st_ino != placed.st_ino)
        return "the damaged record was not renamed aside";
      if (base::WriteFile(base::FilePath(dump), "d", 1) != 1 ||
          base::WriteFile(base::FilePath(record), (dump + ",").data(),
                          static_cast<int>(dump.size() + 1)) != static_cast<int>(dump.size() + 1))
        return "cannot write the sound record";
      CrzBlockMonitorMgr::sharedInstance()->clearDumpInBackgroundLaunch();
      if (base::PathExists(base::FilePath(dump)) || base::PathExists(base::FilePath(record)))
        return "the sound record's dump was not removed";
      return "";
    }));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(record + ".bad"), true));
  }
}

// A stall record a network folder refuses once (one call of the opener or
// the reader failing with an error that passes) stays with the dumps it
// names; the next launch's clean-up removes them. (Taken for lasting, the
// record was removed and its dumps left behind for good.)
TEST(CrzBlockMonitorLaunchRecordTest, ARecordANetworkFolderRefusesOnceIsKeptWithItsDumps) {
  VigiloTestEnvironment env;
  const std::string record = CrzCrashBlockFileHandler::getLaunchBlockRecordFilePath();
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(record).DirName()));
  const std::string dump = base::FilePath(record).DirName().Append("launch-dump").value();
  const std::string text = dump + ",";
  for (int error : base::test::kPassingOwnFileErrors) {
    for (base::OwnFileCall call : base::test::kOwnFileCalls) {
      SCOPED_TRACE(std::string(strerror(error)) + " at " + base::test::OwnFileCallName(call));
      EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
        if (base::WriteFile(base::FilePath(dump), "d", 1) != 1 ||
            base::WriteFile(base::FilePath(record), text.data(), static_cast<int>(text.size())) !=
                static_cast<int>(text.size()))
          return "cannot write the record";
        base::FailOwnFileCallOnceForTesting(call, "LaunchBlockRecord.dat", error);
        CrzBlockMonitorMgr::sharedInstance()->clearDumpInBackgroundLaunch();
        if (!base::OwnFileCallFailureMetForTesting())
          return "the read did not meet the error";
        std::string kept;
        if (!base::ReadFileToString(base::FilePath(record), &kept) || kept != text)
          return "the record is gone";
        if (!base::PathExists(base::FilePath(dump)))
          return "the dump is gone";
        CrzBlockMonitorMgr::sharedInstance()->clearDumpInBackgroundLaunch();
        if (base::PathExists(base::FilePath(dump)) || base::PathExists(base::FilePath(record)))
          return "the next clean-up did not remove the dump";
        return "";
      }));
    }
  }
}

// A stall record that cannot be read now (no descriptor left) stays with
// the dumps it names; the next launch's clean-up removes them.
TEST(CrzBlockMonitorLaunchRecordTest, ARecordThatCannotBeReadNowIsKeptWithItsDumps) {
  VigiloTestEnvironment env;
  const std::string record = CrzCrashBlockFileHandler::getLaunchBlockRecordFilePath();
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(record).DirName()));
  const std::string dump = base::FilePath(record).DirName().Append("launch-dump").value();
  const std::string text = dump + ",";
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    if (base::WriteFile(base::FilePath(dump), "d", 1) != 1 ||
        base::WriteFile(base::FilePath(record), text.data(), static_cast<int>(text.size())) !=
            static_cast<int>(text.size()))
      return "cannot write the record";
    {
      base::test::ScopedOwnFilesUnreadable unreadable;
      CrzBlockMonitorMgr::sharedInstance()->clearDumpInBackgroundLaunch();
    }
    std::string kept;
    if (!base::ReadFileToString(base::FilePath(record), &kept) || kept != text)
      return "the record is gone";
    if (!base::PathExists(base::FilePath(dump)))
      return "the dump is gone";
    CrzBlockMonitorMgr::sharedInstance()->clearDumpInBackgroundLaunch();
    if (base::PathExists(base::FilePath(dump)) || base::PathExists(base::FilePath(record)))
      return "the next clean-up did not remove the dump";
    return "";
  }));
}

// A stall record the second user can never read (another user's, or a
// link to one) is renamed aside (the link itself, never its target) by the
// clean-up, and the next launch's record is written in a file of the
// user's and clears its dumps. (Kept as it was, every launch's record was
// refused and its dumps left behind.)
TEST(CrzBlockMonitorLaunchRecordTest, ARecordOfAnotherUserIsSetAsideAndTheNextOneWritten) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to another user's record" : "another user's record");
    VigiloTestEnvironment env;
    const std::string record = CrzCrashBlockFileHandler::getLaunchBlockRecordFilePath();
    ASSERT_TRUE(base::CreateDirectory(base::FilePath(record).DirName()));
    const std::string dump = base::FilePath(record).DirName().Append("launch-dump").value();
    const std::string others = env.dir() + "/root's record";
    const std::string text = "root's dump,";
    ASSERT_EQ(static_cast<int>(text.size()), base::WriteFile(base::FilePath(link ? others : record),
                                                             text.data(), static_cast<int>(text.size())));
    if (link) {
      ASSERT_EQ(0, symlink(others.c_str(), record.c_str()));
    }
    ASSERT_TRUE(base::test::GiveToSecondUser(env.dir()));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser(link ? others : record));
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      CrzBlockMonitorMgr::sharedInstance()->clearDumpInBackgroundLaunch();
      struct stat info;
      if (lstat(record.c_str(), &info) == 0)
        return "another user's record stays";
      if (lstat((record + ".bad").c_str(), &info) != 0)
        return "another user's record is gone";
      if (base::WriteFile(base::FilePath(dump), "d", 1) != 1 ||
          base::WriteFile(base::FilePath(record), (dump + ",").data(),
                          static_cast<int>(dump.size() + 1)) != static_cast<int>(dump.size() + 1))
        return "cannot write the next record";
      CrzBlockMonitorMgr::sharedInstance()->clearDumpInBackgroundLaunch();
      if (base::PathExists(base::FilePath(dump)) || base::PathExists(base::FilePath(record)))
        return "the next record's dump was not removed";
      return "";
    }));
    if (link) {
      std::string kept;
      ASSERT_TRUE(base::ReadFileToString(base::FilePath(others), &kept));
      EXPECT_EQ(text, kept);
    }
  }
}

TEST(CrzBlockMonitorQtLoopTest, ABusyWaitPastTheTimeOutGivesOneDumpWithTheBusyFunction) {
  if (!InChild()) {
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    base::test::ChildProcess xvfb;
    std::string why;
    const std::string display = StartXvfb(&xvfb, dir.GetPath().value(), &why);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << why;
    RunChildToTheEnd({"DISPLAY=" + display}, kTriesOfOneDump);
    return;
  }
  VigiloTestEnvironment env;
  auto config = CrzBlockMonitorConfiguration::defaultConfig();
  config->bMainThreadHandle = true;
  ExpectOneDumpNamingTheBusyFunction("xcb", config);
}

// The defaults sample nothing between checks: the dump still shows the
// main thread's stack, captured as it is written.
TEST(CrzBlockMonitorQtLoopTest, ADefaultStallDumpNamesTheBusyFunctionOnTheMainThread) {
  if (!InChild()) {
    RunChildToTheEnd({}, kTriesOfOneDump);
    return;
  }
  VigiloTestEnvironment env;
  ExpectOneDumpNamingTheBusyFunction("offscreen", CrzBlockMonitorConfiguration::defaultConfig());
}

// An object whose handler of a user event keeps the main thread busy
// past the time-out and then asks the detector for a check.
class SlowReceiver final : public QObject {
 public:
  explicit SlowReceiver(std::chrono::microseconds busy) : busy_(busy) {}
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User)
      return QObject::event(event);
    const auto until = std::chrono::steady_clock::now() + busy_;
    while (std::chrono::steady_clock::now() < until) {
    }
    check = CrzBlockMonitorMgr::sharedInstance()->checkForTesting();
    return true;
  }
  uint64_t check = 0;

 private:
  const std::chrono::microseconds busy_;
};

// With the loop's own hooks gone (stopped), only the event hook that
// start() installed for good sees the handler: its event is a stall.
TEST(CrzBlockMonitorQtLoopTest, AnEventWhoseHandlerRunsLongIsAStall) {
  if (!InChild()) {
    RunChildToTheEnd({});
    return;
  }
  VigiloTestEnvironment env;
  auto log = VigiloLogRecorder::Install();
  auto config = CrzBlockMonitorConfiguration::defaultConfig();
  config->runloopTimeOut = 100000;
  config->checkPeriodTime = 100000;
  DetectorOnQtLoop detector("offscreen", config);
  CrzBlockMonitorMgr* mgr = CrzBlockMonitorMgr::sharedInstance();
  mgr->start();
  mgr->stop();
  SlowReceiver slow(std::chrono::microseconds(300000));
  QEvent user(QEvent::User);
  QCoreApplication::sendEvent(&slow, &user);
  EXPECT_EQ(static_cast<uint64_t>(kCrzDumpTypeMainThreadBlock), slow.check);
  EXPECT_TRUE(log->Contains(kVigiloLogInfo, "check event time out 100000 bRun 1"));
  // Once the handler has returned, the event is over.
  EXPECT_EQ(static_cast<uint64_t>(kCrzDumpTypeUnlag), mgr->checkForTesting());
  // A quick event is none. One the machine kept from the processor for
  // half the time-out says nothing of that and is sent again.
  SlowReceiver quick(std::chrono::microseconds(0));
  bool held = true;
  for (int sent = 0; held && sent < 100; ++sent) {
    const uint64_t waited_us = MainThreadWaitedForAProcessorUs();
    QCoreApplication::sendEvent(&quick, &user);
    held = MainThreadWaitedForAProcessorUs() - waited_us >= config->runloopTimeOut / 2;
  }
  EXPECT_FALSE(held) << "every quick event was held off the processor";
  EXPECT_EQ(static_cast<uint64_t>(kCrzDumpTypeUnlag), quick.check);
}

// Runs |work| for each user event it is sent.
class UserEventReceiver final : public QObject {
 public:
  explicit UserEventReceiver(std::function<void()> work) : work_(std::move(work)) {}
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User)
      return QObject::event(event);
    work_();
    return true;
  }

 private:
  const std::function<void()> work_;
};

void BusyFor(std::chrono::microseconds busy) {
  const auto until = std::chrono::steady_clock::now() + busy;
  while (std::chrono::steady_clock::now() < until) {
  }
}

// A handler that sends an event of its own nests that delivery in its
// event: the outer event stays busy from its own start until it returns.
TEST(CrzBlockMonitorQtLoopTest, ALongHandlerThatSendsAShortEventIsAStall) {
  if (!InChild()) {
    RunChildToTheEnd({});
    return;
  }
  VigiloTestEnvironment env;
  auto config = CrzBlockMonitorConfiguration::defaultConfig();
  config->runloopTimeOut = 100000;
  config->checkPeriodTime = 100000;
  DetectorOnQtLoop detector("offscreen", config);
  CrzBlockMonitorMgr* mgr = CrzBlockMonitorMgr::sharedInstance();
  // Only the event hook, as in AnEventWhoseHandlerRunsLongIsAStall.
  mgr->start();
  mgr->stop();
  QEvent user(QEvent::User);
  uint64_t check = 0;

  // The short event first, then the long work.
  UserEventReceiver quick([] {});
  UserEventReceiver sends_then_works([&] {
    QEvent inner(QEvent::User);
    QCoreApplication::sendEvent(&quick, &inner);
    BusyFor(std::chrono::microseconds(300000));
    check = mgr->checkForTesting();
  });
  QCoreApplication::sendEvent(&sends_then_works, &user);
  EXPECT_EQ(static_cast<uint64_t>(kCrzDumpTypeMainThreadBlock), check) << "checked after the short event";

  // The long work first, checked while the short event runs.
  check = 0;
  UserEventReceiver checks([&] { check = mgr->checkForTesting(); });
  UserEventReceiver works_then_sends([&] {
    BusyFor(std::chrono::microseconds(300000));
    QEvent inner(QEvent::User);
    QCoreApplication::sendEvent(&checks, &inner);
  });
  QCoreApplication::sendEvent(&works_then_sends, &user);
  EXPECT_EQ(static_cast<uint64_t>(kCrzDumpTypeMainThreadBlock), check) << "checked inside the short event";

  // Once the outer handler has returned, nothing is busy.
  EXPECT_EQ(static_cast<uint64_t>(kCrzDumpTypeUnlag), mgr->checkForTesting());
}

// How a handler waits for the user: the nested loops of the program.
enum class NestedKind { kEventLoop, kDialog, kMenu, kRunLoop };

std::string NestedKindName(const testing::TestParamInfo<NestedKind>& info) {
  switch (info.param) {
    case NestedKind::kEventLoop:
      return "QEventLoop";
    case NestedKind::kDialog:
      return "DialogExec";
    case NestedKind::kMenu:
      return "MenuExec";
    case NestedKind::kRunLoop:
      return "NestedRunLoop";
  }
  return "Unknown";
}

// A loop of one kind that a handler runs on the main thread. Post() and
// Quit() may be called from any thread while it runs: the work reaches
// the loop as a Qt event, as input does. (A task of the main loop posted
// while a task's own Qt loop sleeps would wait for some other wake-up.)
class NestedLoop final : public QObject {
 public:
  explicit NestedLoop(NestedKind kind) : kind_(kind) {
    if (kind_ == NestedKind::kDialog)
      dialog_.reset(new QDialog());
    if (kind_ == NestedKind::kMenu) {
      menu_.reset(new QMenu());
      menu_->addAction("Item");
    }
  }

  // Main thread, in a handler; returns once quit.
  void Run() {
    open_.store(true);
    switch (kind_) {
      case NestedKind::kEventLoop:
        event_loop_.exec();
        break;
      case NestedKind::kDialog:
        dialog_->exec();
        break;
      case NestedKind::kMenu:
        menu_->exec(QPoint(10, 10));
        break;
      case NestedKind::kRunLoop:
        run_loop_.Run();
        break;
    }
    open_.store(false);
    closed_.store(true);
  }
  void Post(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      posted_.push_back(std::move(work));
    }
    // Qt's posted-event list is behind a lock ThreadSanitizer cannot see.
    base::ScopedQtCall unrecorded;
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
  }
  void Quit() {
    Post([this] { QuitHere(); });
  }
  // A QEventLoop's quit() itself, from another thread: the waiting loop
  // wakes without an event. Once running().
  void QuitFromThisThread() {
    base::ScopedQtCall unrecorded;
    event_loop_.quit();
  }
  // The QEventLoop runs (a quit() now ends it).
  bool running() const {
    base::ScopedQtCall unrecorded;
    return event_loop_.isRunning();
  }

  bool open() const { return open_.load(); }
  bool closed() const { return closed_.load(); }

 protected:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User)
      return QObject::event(event);
    std::vector<std::function<void()>> posted;
    {
      std::lock_guard<std::mutex> hold(lock_);
      posted.swap(posted_);
    }
    for (const std::function<void()>& work : posted)
      work();
    return true;
  }

 private:
  void QuitHere() {
    switch (kind_) {
      case NestedKind::kEventLoop:
        event_loop_.quit();
        break;
      case NestedKind::kDialog:
        dialog_->reject();
        break;
      case NestedKind::kMenu:
        menu_->close();
        break;
      case NestedKind::kRunLoop:
        run_loop_.Quit();
        break;
    }
  }

  const NestedKind kind_;
  QEventLoop event_loop_;
  std::unique_ptr<QDialog> dialog_;
  std::unique_ptr<QMenu> menu_;
  base::RunLoop run_loop_;
  std::mutex lock_;
  std::vector<std::function<void()>> posted_;
  std::atomic<bool> open_{false};
  std::atomic<bool> closed_{false};
};

// The default 2 s time-out, checked every half second.
std::shared_ptr<CrzBlockMonitorConfiguration> NestedLoopConfig() {
  auto config = CrzBlockMonitorConfiguration::defaultConfig();
  config->checkPeriodTime = 500000;
  return config;
}

// The checks' periods that span |timeouts| time-outs.
uint64_t PeriodsOfTimeOuts(const CrzBlockMonitorConfiguration& config, uint64_t timeouts) {
  return timeouts * config.runloopTimeOut / config.checkPeriodTime;
}

// A handler (a task of the main loop, itself run in a Qt event) opens a
// nested loop that waits for the user for several time-outs: the main
// thread is idle, no check finds a stall and no dump is written. Stalls
// the machine made (MachineHeldTheMainThread) say nothing; the wait lasts
// until the last time-out holds a period's worth of checks of the
// detector's own, or ends at a stall of the detector's own.
class CrzBlockMonitorNestedLoopTest : public testing::TestWithParam<NestedKind> {};

TEST_P(CrzBlockMonitorNestedLoopTest, AHandlerWaitingInANestedLoopIsNoStall) {
  if (!InChild()) {
    RunChildToTheEnd({});
    return;
  }
  VigiloTestEnvironment env;
  const auto config = NestedLoopConfig();
  const uint64_t idle_periods = PeriodsOfTimeOuts(*config, 3);
  DetectorOnQtLoop detector("offscreen", config, /*widgets=*/true);
  NestedLoop nested(GetParam());
  std::atomic<bool> posted{false};
  std::atomic<uint64_t> periods_at_open{UINT64_MAX};
  std::atomic<bool> quit_asked{false};
  std::atomic<WaitVerdict> ended_by{WaitVerdict::kGoOn};
  detector.recorder()->set_on_check([&](const std::vector<Recorder::Check>& checks) {
    if (!posted.exchange(true))
      detector.runner()->PostTask(FROM_HERE, base::Bind([](NestedLoop* loop) { loop->Run(); }, &nested));
    if (nested.open() && periods_at_open.load() == UINT64_MAX)
      periods_at_open.store(checks.back().periods);
    const uint64_t open = periods_at_open.load();
    if (open != UINT64_MAX && !quit_asked.load()) {
      const uint64_t judged_from = open + PeriodsOfTimeOuts(*config, 2);
      const WaitVerdict verdict = JudgeNoStallWait(
          {judged_from, judged_from, open + idle_periods, PeriodsOfTimeOuts(*config, 1), config->runloopTimeOut},
          checks);
      if (verdict != WaitVerdict::kGoOn && !quit_asked.exchange(true)) {
        ended_by.store(verdict);
        nested.Quit();
      }
    }
    // One more check once the handler has returned.
    if (nested.closed() && checks.back().type == kCrzDumpTypeUnlag)
      detector.Quit();
  });
  ASSERT_TRUE(detector.Run()) << detector.recorder()->Describe() << " the nested loop did not close";

  // Judged once the loop has waited two time-outs: showing the dialog or
  // menu is real work on the main thread, which a slow machine may take
  // long over. A mark kept through the wait is still found after that.
  const uint64_t judged_from = periods_at_open.load() + PeriodsOfTimeOuts(*config, 2);
  EXPECT_EQ("", StallsOfTheDetector(detector.recorder()->checks(), judged_from, config->runloopTimeOut))
      << detector.recorder()->Describe();
  EXPECT_STREQ("no stall", WaitVerdictName(ended_by.load()));
  EXPECT_GE(detector.recorder()->checks().back().periods, periods_at_open.load() + idle_periods);
}

// The loop nested in a handler runs a busy pass past the time-out (a task
// busy until the dump of a stall checked after it began is written; one
// the machine made before, showing the dialog, is no end of it): that is a
// stall, dumped with the busy function on the main thread, and idle again
// once the handler has returned.
TEST_P(CrzBlockMonitorNestedLoopTest, ABusyPassOfANestedLoopIsAStall) {
  if (!InChild()) {
    RunChildToTheEnd({});
    return;
  }
  VigiloTestEnvironment env;
  DetectorOnQtLoop detector("offscreen", NestedLoopConfig(), /*widgets=*/true);
  NestedLoop nested(GetParam());
  std::atomic<bool> posted{false};
  std::atomic<bool> busy_posted{false};
  // Checks made before the busy pass began (none known until it begins).
  std::atomic<size_t> checks_before_busy{SIZE_MAX};
  std::atomic<bool> dumped{false};
  detector.recorder()->set_on_dump([&] {
    // The check of this dump came after the pass began.
    if (detector.recorder()->dumps().back().check > checks_before_busy.load())
      dumped.store(true);
  });
  detector.recorder()->set_on_check([&](const std::vector<Recorder::Check>& checks) {
    if (!posted.exchange(true))
      detector.runner()->PostTask(FROM_HERE, base::Bind([](NestedLoop* loop) { loop->Run(); }, &nested));
    // Once the loop is open: a pass of its own.
    if (nested.open() && !busy_posted.exchange(true)) {
      nested.Post([&] {
        checks_before_busy.store(detector.recorder()->checks().size());
        BusyOnOneInstruction(&dumped, std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline));
        nested.Quit();
      });
    }
    if (nested.closed() && checks.back().type == kCrzDumpTypeUnlag)
      detector.Quit();
  });
  ASSERT_TRUE(detector.Run()) << detector.recorder()->Describe() << " the nested loop did not close";

  bool named = false;
  for (const Recorder::Dump& dump : detector.recorder()->dumps()) {
    EXPECT_EQ(static_cast<uint64_t>(kCrzDumpTypeMainThreadBlock), dump.type);
    named = named || AnyContains(MainThreadFunctionsOfDump(dump.path), "BusyOnOneInstruction");
  }
  EXPECT_TRUE(named) << detector.recorder()->Describe();
  EXPECT_EQ(static_cast<uint64_t>(kCrzDumpTypeUnlag), detector.recorder()->checks().back().type)
      << detector.recorder()->Describe();
}

const std::function<void()> kNoWork;

// Where work past the time-out lies around a handler's nested loop that
// has waited: in a pass of that loop, or in the handler after the loop.
enum class WorkPlace { kInside, kAfter };

// The per-event detector alone: the busy work blanks the main loop's mark
// first (nothing sets it again while the main thread is busy), so a stall
// found is the event's. The event under way is busy again from the pass
// that ended the wait; the work runs until a check finds the stall.
void ExpectTheEventDetectorToFindWork(NestedKind kind, WorkPlace place) {
  VigiloTestEnvironment env;
  DetectorOnQtLoop detector("offscreen", NestedLoopConfig(), /*widgets=*/true);
  NestedLoop nested(kind);
  std::atomic<bool> posted{false};
  std::atomic<bool> work_posted{false};
  std::atomic<bool> busy_began{false};
  std::atomic<bool> busy_ended{false};
  std::atomic<bool> stalled{false};
  const std::function<void()> busy = [&] {
    CrzBlockMonitorMgr::SetRunLoopBusyForTesting(false, nullptr);
    busy_began.store(true);
    BusyOnOneInstruction(&stalled, std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline));
    busy_ended.store(true);
  };
  detector.recorder()->set_on_check([&](const std::vector<Recorder::Check>& checks) {
    if (!posted.exchange(true)) {
      detector.runner()->PostTask(FROM_HERE, base::Bind(
                                                 [](NestedLoop* loop, const std::function<void()>* after) {
                                                   loop->Run();
                                                   if (*after)
                                                     (*after)();
                                                 },
                                                 &nested, place == WorkPlace::kInside ? &kNoWork : &busy));
    }
    if (busy_began.load() && !busy_ended.load() && checks.back().type == kCrzDumpTypeMainThreadBlock)
      stalled.store(true);
    // After a check of the open loop: it has waited.
    if (nested.open() && !work_posted.exchange(true)) {
      switch (place) {
        case WorkPlace::kInside:
          nested.Post([&] {
            busy();
            nested.Quit();
          });
          break;
        case WorkPlace::kAfter:
          nested.Quit();
          break;
      }
    }
    if (nested.closed() && busy_ended.load() && checks.back().type == kCrzDumpTypeUnlag)
      detector.Quit();
  });
  ASSERT_TRUE(detector.Run()) << detector.recorder()->Describe() << " the nested loop did not close";
  EXPECT_TRUE(stalled.load()) << "no check found the work past the time-out: " << detector.recorder()->Describe();
}

TEST_P(CrzBlockMonitorNestedLoopTest, WorkInANestedLoopsPassAfterItWaitedIsAStallOfItsEvent) {
  if (!InChild()) {
    RunChildToTheEnd({});
    return;
  }
  ExpectTheEventDetectorToFindWork(GetParam(), WorkPlace::kInside);
}

TEST_P(CrzBlockMonitorNestedLoopTest, WorkOfTheHandlerAfterItsNestedLoopWaitedIsAStallOfItsEvent) {
  if (!InChild()) {
    RunChildToTheEnd({});
    return;
  }
  ExpectTheEventDetectorToFindWork(GetParam(), WorkPlace::kAfter);
}

INSTANTIATE_TEST_SUITE_P(Kinds,
                         CrzBlockMonitorNestedLoopTest,
                         testing::Values(NestedKind::kEventLoop,
                                         NestedKind::kDialog,
                                         NestedKind::kMenu,
                                         NestedKind::kRunLoop),
                         NestedKindName);

// Which event dispatcher the child's Qt uses: Qt's own ("QT_NO_GLIB=1"),
// whose "awake" comes only as a pass begins, or glib's, whose comes after.
struct Dispatcher {
  const char* name;
  const char* environment;
  bool glib;
};
void PrintTo(const Dispatcher& dispatcher, std::ostream* out) {
  *out << dispatcher.environment;
}
const Dispatcher kDispatchers[] = {
    {"Unix", "QT_NO_GLIB=1", false},
    {"Glib", "QT_NO_GLIB=", true},
};

// A handler's QEventLoop waits until another thread calls its quit():
// with Qt's own dispatcher the wait ends with neither "awake" nor an event.
// Where no stall is expected, one the machine made (MachineHeldTheMainThread)
// says nothing, and a wait lasts until it holds as many checks of the
// detector's own as it was to last periods, or ends at a stall of the
// detector's own.
class CrzBlockMonitorThreadQuitTest : public testing::TestWithParam<Dispatcher> {
 protected:
  void SetUp() override {
    if (!InChild())
      RunChildToTheEnd({GetParam().environment});
  }
  // The child's dispatcher is the one asked for.
  void ExpectTheDispatcher() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(nullptr, dispatcher);
    EXPECT_EQ(GetParam().glib, dispatcher->inherits("QEventDispatcherGlib"))
        << dispatcher->metaObject()->className();
  }

  // What a wait watched for stalls holds besides the wait.
  enum class PlantedInTheWait { kNothing, kStall };
  struct WatchedWait {
    bool closed = false;
    WaitVerdict ended_by = WaitVerdict::kGoOn;
    std::string stalls;  // of the detector's own, from the loop's start
    uint64_t last_periods = 0;
    uint64_t lasts_to = 0;
    std::string described;
  };
  // A handler's QEventLoop waits, with the main thread's stack sampled all
  // along (each sample runs on the main thread), until its watch ends the
  // wait (three time-outs of checks of the detector's own, or a stall of
  // its own); another thread quits it, the handler returns at once.
  // kStall: a pass of the loop a period into the wait holds the main thread
  // in a wait on a condition, off the processor, until a check finds the
  // stall; the loop then waits again, and the wait is not over before.
  WatchedWait WatchANestedLoopQuitFromAnotherThread(PlantedInTheWait planted) {
    WatchedWait outcome;
    VigiloTestEnvironment env;
    auto config = NestedLoopConfig();
    config->bMainThreadHandle = true;
    const uint64_t idle_periods = PeriodsOfTimeOuts(*config, 3);
    DetectorOnQtLoop detector("offscreen", config, /*widgets=*/true);
    ExpectTheDispatcher();
    NestedLoop nested(NestedKind::kEventLoop);
    const auto until = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline);
    std::mutex plant_lock;
    std::condition_variable plant_released;
    bool released = false;  // under plant_lock
    std::atomic<bool> plant_posted{false};
    std::atomic<bool> plant_began{false};
    std::atomic<bool> plant_ended{planted == PlantedInTheWait::kNothing};
    std::atomic<bool> posted{false};
    std::atomic<uint64_t> periods_at_run{UINT64_MAX};
    std::atomic<bool> quit{false};
    std::atomic<WaitVerdict> ended_by{WaitVerdict::kGoOn};
    detector.recorder()->set_on_check([&](const std::vector<Recorder::Check>& checks) {
      if (!posted.exchange(true))
        detector.runner()->PostTask(FROM_HERE, base::Bind([](NestedLoop* loop) { loop->Run(); }, &nested));
      if (nested.running() && periods_at_run.load() == UINT64_MAX)
        periods_at_run.store(checks.back().periods);
      const uint64_t run = periods_at_run.load();
      if (run == UINT64_MAX)
        return;
      if (planted == PlantedInTheWait::kStall && checks.back().periods > run && !plant_posted.exchange(true)) {
        nested.Post([&] {
          std::unique_lock<std::mutex> hold(plant_lock);
          plant_began.store(true);
          plant_released.wait_until(hold, until, [&] { return released; });
          plant_ended.store(true);
        });
      }
      if (plant_began.load() && checks.back().type == kCrzDumpTypeMainThreadBlock) {
        std::lock_guard<std::mutex> hold(plant_lock);
        released = true;
        plant_released.notify_all();
      }
      const WaitVerdict verdict =
          JudgeNoStallWait({run, run, run + idle_periods, idle_periods, config->runloopTimeOut}, checks);
      if ((verdict == WaitVerdict::kStall || (verdict == WaitVerdict::kNoStall && plant_ended.load())) &&
          !quit.exchange(true)) {
        ended_by.store(verdict);
        nested.QuitFromThisThread();
      }
      if (nested.closed() && checks.back().type == kCrzDumpTypeUnlag)
        detector.Quit();
    });
    outcome.closed = detector.Run();
    {
      // The test over, whatever its checks found.
      std::lock_guard<std::mutex> hold(plant_lock);
      released = true;
      plant_released.notify_all();
    }
    const std::vector<Recorder::Check> checks = detector.recorder()->checks();
    outcome.ended_by = ended_by.load();
    outcome.stalls = StallsOfTheDetector(checks, periods_at_run.load(), config->runloopTimeOut);
    outcome.last_periods = checks.empty() ? 0 : checks.back().periods;
    outcome.lasts_to = periods_at_run.load() + idle_periods;
    outcome.described = detector.recorder()->Describe();
    return outcome;
  }
};

// The handler works past the time-out once its loop has returned (the
// main loop's mark blanked, so the stall found is its event's): a stall,
// found while the work lasts; the work runs until a check finds it.
TEST_P(CrzBlockMonitorThreadQuitTest, WorkOfTheHandlerAfterItsNestedLoopWasQuitIsAStallOfItsEvent) {
  if (!InChild())
    return;
  VigiloTestEnvironment env;
  DetectorOnQtLoop detector("offscreen", NestedLoopConfig(), /*widgets=*/true);
  ExpectTheDispatcher();
  NestedLoop nested(NestedKind::kEventLoop);
  std::atomic<bool> posted{false};
  std::atomic<uint64_t> periods_at_run{UINT64_MAX};
  std::atomic<bool> quit{false};
  std::atomic<bool> busy_began{false};
  std::atomic<bool> busy_ended{false};
  std::atomic<bool> stalled{false};
  const std::function<void()> busy = [&] {
    CrzBlockMonitorMgr::SetRunLoopBusyForTesting(false, nullptr);
    busy_began.store(true);
    BusyOnOneInstruction(&stalled, std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline));
    busy_ended.store(true);
  };
  detector.recorder()->set_on_check([&](const std::vector<Recorder::Check>& checks) {
    if (!posted.exchange(true)) {
      detector.runner()->PostTask(FROM_HERE, base::Bind(
                                                 [](NestedLoop* loop, const std::function<void()>* after) {
                                                   loop->Run();
                                                   (*after)();
                                                 },
                                                 &nested, &busy));
    }
    if (busy_began.load() && !busy_ended.load() && checks.back().type == kCrzDumpTypeMainThreadBlock)
      stalled.store(true);
    // A period after the loop began, with nothing to do: it waits.
    if (nested.running() && periods_at_run.load() == UINT64_MAX)
      periods_at_run.store(checks.back().periods);
    if (periods_at_run.load() != UINT64_MAX && checks.back().periods > periods_at_run.load() &&
        !quit.exchange(true))
      nested.QuitFromThisThread();
    if (nested.closed() && busy_ended.load() && checks.back().type == kCrzDumpTypeUnlag)
      detector.Quit();
  });
  EXPECT_TRUE(detector.Run()) << detector.recorder()->Describe() << " the handler did not return";
  EXPECT_TRUE(stalled.load()) << "no check found the work past the time-out: " << detector.recorder()->Describe();
}

// The loop waits for three time-outs with the main thread's stack sampled
// all along (each sample runs on the main thread), then the handler
// returns at once: no check finds a stall.
TEST_P(CrzBlockMonitorThreadQuitTest, ANestedLoopWaitingUntilAnotherThreadQuitsItIsNoStall) {
  if (!InChild())
    return;
  const WatchedWait wait = WatchANestedLoopQuitFromAnotherThread(PlantedInTheWait::kNothing);
  ASSERT_TRUE(wait.closed) << wait.described << " the nested loop did not close";
  EXPECT_EQ("", wait.stalls) << wait.described;
  EXPECT_STREQ("no stall", WaitVerdictName(wait.ended_by)) << wait.described;
  EXPECT_GE(wait.last_periods, wait.lasts_to);
}

// The same wait with a stall planted in it, at some checks only: the
// watch ends the wait at the stall, long before the wait's own end, and
// the verdict is a stall.
TEST_P(CrzBlockMonitorThreadQuitTest, AStallPlantedInANestedLoopsWaitEndsItsWatchAsAStall) {
  if (!InChild())
    return;
  const WatchedWait wait = WatchANestedLoopQuitFromAnotherThread(PlantedInTheWait::kStall);
  ASSERT_TRUE(wait.closed) << wait.described << " the nested loop did not close";
  EXPECT_STREQ("stall", WaitVerdictName(wait.ended_by)) << wait.described;
  EXPECT_NE("", wait.stalls) << wait.described;
}

// The main thread works for |g_signal_work_us| microseconds of its own
// processor time, in a signal's handler: work without a pass of its loop.
// |g_signals_handled| counts the handlers that have ended.
std::atomic<uint64_t> g_signal_work_us{0};
std::atomic<uint64_t> g_signals_handled{0};
void WorkInTheSignal(int) {
  struct timespec start;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  const uint64_t work_us = g_signal_work_us.load();
  for (;;) {
    struct timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    const int64_t ran_us = (now.tv_sec - start.tv_sec) * 1000000 + (now.tv_nsec - start.tv_nsec) / 1000;
    if (ran_us >= static_cast<int64_t>(work_us))
      break;
  }
  g_signals_handled.fetch_add(1);
}

// The loop waits for three time-outs while another thread makes the main
// thread work a little in a signal's handler up to five times a period (a
// fiftieth of a period each time, the next a fifth of a period after the
// last has ended, so that a main thread given little processor time is
// not in the handler all along; no pass of the loop, which sleeps again
// in the same wait), then it is quit and the handler returns at once: no
// check finds a stall.
TEST_P(CrzBlockMonitorThreadQuitTest, BriefWorkWithoutAPassInTheSameWaitIsNoStall) {
  if (!InChild())
    return;
  VigiloTestEnvironment env;
  const auto config = NestedLoopConfig();
  const uint64_t idle_periods = PeriodsOfTimeOuts(*config, 3);
  DetectorOnQtLoop detector("offscreen", config, /*widgets=*/true);
  ExpectTheDispatcher();
  g_signal_work_us.store(config->checkPeriodTime / 50);
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = &WorkInTheSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  struct sigaction previous;
  ASSERT_EQ(0, sigaction(SIGUSR2, &action, &previous));
  const pthread_t main_thread = pthread_self();
  NestedLoop nested(NestedKind::kEventLoop);
  std::atomic<bool> stop_signals{false};
  std::thread signaller([&] {
    while (!stop_signals.load() && !nested.closed()) {
      if (nested.running()) {
        const uint64_t handled = g_signals_handled.load();
        pthread_kill(main_thread, SIGUSR2);
        while (g_signals_handled.load() == handled && !stop_signals.load())
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(config->checkPeriodTime / 5));
    }
  });
  std::atomic<bool> posted{false};
  std::atomic<uint64_t> periods_at_run{UINT64_MAX};
  std::atomic<bool> quit{false};
  std::atomic<WaitVerdict> ended_by{WaitVerdict::kGoOn};
  detector.recorder()->set_on_check([&](const std::vector<Recorder::Check>& checks) {
    if (!posted.exchange(true))
      detector.runner()->PostTask(FROM_HERE, base::Bind([](NestedLoop* loop) { loop->Run(); }, &nested));
    if (nested.running() && periods_at_run.load() == UINT64_MAX)
      periods_at_run.store(checks.back().periods);
    const uint64_t run = periods_at_run.load();
    if (run != UINT64_MAX && !quit.load()) {
      const WaitVerdict verdict =
          JudgeNoStallWait({run, run, run + idle_periods, idle_periods, config->runloopTimeOut}, checks);
      if (verdict != WaitVerdict::kGoOn && !quit.exchange(true)) {
        ended_by.store(verdict);
        nested.QuitFromThisThread();
      }
    }
    if (nested.closed() && checks.back().type == kCrzDumpTypeUnlag)
      detector.Quit();
  });
  const bool ran = detector.Run();
  stop_signals.store(true);
  signaller.join();
  sigaction(SIGUSR2, &previous, nullptr);
  ASSERT_TRUE(ran) << detector.recorder()->Describe() << " the nested loop did not close";

  const std::vector<Recorder::Check> checks = detector.recorder()->checks();
  EXPECT_EQ("", StallsOfTheDetector(checks, periods_at_run.load(), config->runloopTimeOut))
      << detector.recorder()->Describe();
  EXPECT_STREQ("no stall", WaitVerdictName(ended_by.load()));
  EXPECT_GE(checks.back().periods, periods_at_run.load() + idle_periods);
}

// One handler runs two nested loops, one after the other, each quit from
// another thread once it has waited: the second waits for three time-outs
// (the first's end says nothing of it) and the handler returns at once:
// no check finds a stall.
TEST_P(CrzBlockMonitorThreadQuitTest, TwoNestedWaitsOfOneEventAreJudgedEachOnItsOwn) {
  if (!InChild())
    return;
  VigiloTestEnvironment env;
  const auto config = NestedLoopConfig();
  const uint64_t idle_periods = PeriodsOfTimeOuts(*config, 3);
  DetectorOnQtLoop detector("offscreen", config, /*widgets=*/true);
  ExpectTheDispatcher();
  NestedLoop first(NestedKind::kEventLoop);
  NestedLoop second(NestedKind::kEventLoop);
  std::atomic<bool> posted{false};
  std::atomic<uint64_t> periods_at_first{UINT64_MAX};
  std::atomic<uint64_t> periods_at_second{UINT64_MAX};
  std::atomic<bool> first_quit{false};
  std::atomic<bool> second_quit{false};
  std::atomic<WaitVerdict> ended_by{WaitVerdict::kGoOn};
  detector.recorder()->set_on_check([&](const std::vector<Recorder::Check>& checks) {
    if (!posted.exchange(true)) {
      detector.runner()->PostTask(FROM_HERE, base::Bind(
                                                 [](NestedLoop* one, NestedLoop* two) {
                                                   one->Run();
                                                   two->Run();
                                                 },
                                                 &first, &second));
    }
    const uint64_t periods = checks.back().periods;
    if (first.running() && periods_at_first.load() == UINT64_MAX)
      periods_at_first.store(periods);
    if (periods_at_first.load() != UINT64_MAX && periods > periods_at_first.load() + 1 &&
        !first_quit.exchange(true))
      first.QuitFromThisThread();
    if (second.running() && periods_at_second.load() == UINT64_MAX)
      periods_at_second.store(periods);
    // Stalls count from the first wait on, the second's own checks from
    // its start.
    const uint64_t at_second = periods_at_second.load();
    if (at_second != UINT64_MAX && !second_quit.load()) {
      const WaitVerdict verdict = JudgeNoStallWait(
          {periods_at_first.load(), at_second, at_second + idle_periods, idle_periods, config->runloopTimeOut},
          checks);
      if (verdict != WaitVerdict::kGoOn && !second_quit.exchange(true)) {
        ended_by.store(verdict);
        second.QuitFromThisThread();
      }
    }
    if (second.closed() && checks.back().type == kCrzDumpTypeUnlag)
      detector.Quit();
  });
  ASSERT_TRUE(detector.Run()) << detector.recorder()->Describe() << " the nested loops did not close";

  const std::vector<Recorder::Check> checks = detector.recorder()->checks();
  EXPECT_EQ("", StallsOfTheDetector(checks, periods_at_first.load(), config->runloopTimeOut))
      << detector.recorder()->Describe();
  EXPECT_STREQ("no stall", WaitVerdictName(ended_by.load()));
  EXPECT_GE(checks.back().periods, periods_at_second.load() + idle_periods);
}

INSTANTIATE_TEST_SUITE_P(Dispatchers,
                         CrzBlockMonitorThreadQuitTest,
                         testing::ValuesIn(kDispatchers),
                         [](const testing::TestParamInfo<Dispatcher>& info) {
                           return std::string(info.param.name);
                         });

// What a handler does once its nested loop was quit from another thread,
// until a check finds the stall (or the deadline).
enum class AfterQuit { kWork, kSleep, kLock, kRead, kStarvedWork };
struct AfterQuitRow {
  Dispatcher dispatcher;
  AfterQuit after;
  const char* name;
};
void PrintTo(const AfterQuitRow& row, std::ostream* out) {
  *out << row.dispatcher.environment << " " << row.name;
}

// Busy loops that share the main thread's processor until |stop|.
class ProcessorHogs {
 public:
  ProcessorHogs(int count, const std::atomic<bool>* stop, std::chrono::steady_clock::time_point until) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([stop, until] {
        while (!stop->load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until) {
        }
      });
    }
  }
  ~ProcessorHogs() {
    for (std::thread& thread : threads_)
      thread.join();
  }

 private:
  std::vector<std::thread> threads_;
};

class CrzBlockMonitorAfterQuitTest : public testing::TestWithParam<AfterQuitRow> {
 protected:
  void SetUp() override {
    // A main thread the machine keeps from its processor for a period
    // while the loop waits leaves a check's probe unanswered: that wait's
    // end is then taken to lie before the quit, and the stall's length
    // counts from there. Such a run says nothing of the length.
    if (!InChild())
      RunChildToTheEnd({GetParam().dispatcher.environment}, 3);
  }
};

// The handler's loop waits a period, another thread quits it, and the
// handler then works, sleeps, waits on a lock, reads a pipe, or works on a
// processor ten busy loops share: each is a stall of its event, found while
// it lasts, and its measured length is no more than the time since the
// quit was asked.
TEST_P(CrzBlockMonitorAfterQuitTest, WhatTheHandlerDoesAfterItsNestedLoopWasQuitIsAStall) {
  if (!InChild())
    return;
  const AfterQuit after = GetParam().after;
  if (after == AfterQuit::kStarvedWork) {
    // The whole child on the processor it runs on; the threads made from
    // now on (the monitor's, the busy loops) inherit it.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof(one), &one));
  }
  VigiloTestEnvironment env;
  DetectorOnQtLoop detector("offscreen", NestedLoopConfig(), /*widgets=*/true);
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  ASSERT_NE(nullptr, dispatcher);
  EXPECT_EQ(GetParam().dispatcher.glib, dispatcher->inherits("QEventDispatcherGlib"))
      << dispatcher->metaObject()->className();
  NestedLoop nested(NestedKind::kEventLoop);
  std::atomic<bool> posted{false};
  std::atomic<uint64_t> periods_at_run{UINT64_MAX};
  std::atomic<bool> quit{false};
  std::atomic<bool> blocking{false};
  std::atomic<bool> returned{false};
  std::atomic<bool> found{false};
  // Ends the blocking: the stall found, or the test over.
  std::atomic<bool> release{false};
  std::atomic<int64_t> quit_asked_sec{0};
  const auto until = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline);
  // What the blocking waits on: a lock another thread holds, a pipe
  // nothing is written to, until the release.
  std::mutex held;
  std::atomic<bool> holds{false};
  int pipe_ends[2];
  ASSERT_EQ(0, pipe(pipe_ends));
  std::thread releaser([&] {
    std::unique_lock<std::mutex> holding(held);
    holds.store(true);
    while (!release.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    holding.unlock();
    const char byte = 0;
    EXPECT_EQ(1, write(pipe_ends[1], &byte, 1));
  });
  while (!holds.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(holds.load()) << "the lock's holder did not start";
  const std::function<void()> handler_after = [&] {
    CrzBlockMonitorMgr::SetRunLoopBusyForTesting(false, nullptr);
    blocking.store(true);
    switch (after) {
      case AfterQuit::kWork:
        BusyOnOneInstruction(&release, until);
        break;
      case AfterQuit::kSleep:
        while (!release.load() && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
      case AfterQuit::kLock:
        held.lock();
        held.unlock();
        break;
      case AfterQuit::kRead: {
        char byte;
        EXPECT_EQ(1, read(pipe_ends[0], &byte, 1));
        break;
      }
      case AfterQuit::kStarvedWork: {
        ProcessorHogs hogs(10, &release, until);
        BusyOnOneInstruction(&release, until);
        break;
      }
    }
    returned.store(true);
  };
  detector.recorder()->set_on_check([&](const std::vector<Recorder::Check>& checks) {
    if (!posted.exchange(true)) {
      detector.runner()->PostTask(FROM_HERE, base::Bind(
                                                 [](NestedLoop* loop, const std::function<void()>* then) {
                                                   loop->Run();
                                                   (*then)();
                                                 },
                                                 &nested, &handler_after));
    }
    if (blocking.load() && !returned.load() && checks.back().type == kCrzDumpTypeMainThreadBlock) {
      found.store(true);
      release.store(true);
    }
    if (nested.running() && periods_at_run.load() == UINT64_MAX)
      periods_at_run.store(checks.back().periods);
    if (periods_at_run.load() != UINT64_MAX && checks.back().periods > periods_at_run.load() &&
        !quit.exchange(true)) {
      struct timeval now;
      gettimeofday(&now, nullptr);
      quit_asked_sec.store(now.tv_sec);
      nested.QuitFromThisThread();
    }
    if (nested.closed() && returned.load() && checks.back().type == kCrzDumpTypeUnlag)
      detector.Quit();
  });
  const bool ran = detector.Run();
  release.store(true);
  releaser.join();
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  EXPECT_TRUE(ran) << detector.recorder()->Describe() << " the handler did not return";
  ASSERT_TRUE(found.load())
      << "no check found the stall past the time-out: " << detector.recorder()->Describe();

  // Each dump's block time (whole seconds of the detector's clock) is no
  // more than the seconds from the quit to its start.
  const auto begun = detector.recorder()->begun();
  const auto begun_at = detector.recorder()->begun_at();
  ASSERT_FALSE(begun.empty()) << detector.recorder()->Describe();
  for (size_t i = 0; i < begun.size(); ++i) {
    EXPECT_LE(begun[i].second, static_cast<uint64_t>(begun_at[i] - quit_asked_sec.load()))
        << "dump " << i << " began " << begun_at[i] - quit_asked_sec.load() << " s after the quit";
  }
}

const AfterQuitRow kAfterQuitRows[] = {
    {kDispatchers[0], AfterQuit::kWork, "Work"},
    {kDispatchers[0], AfterQuit::kSleep, "Sleep"},
    {kDispatchers[0], AfterQuit::kLock, "Lock"},
    {kDispatchers[0], AfterQuit::kRead, "Read"},
    {kDispatchers[0], AfterQuit::kStarvedWork, "StarvedWork"},
    {kDispatchers[1], AfterQuit::kWork, "Work"},
    {kDispatchers[1], AfterQuit::kSleep, "Sleep"},
    {kDispatchers[1], AfterQuit::kLock, "Lock"},
    {kDispatchers[1], AfterQuit::kRead, "Read"},
    {kDispatchers[1], AfterQuit::kStarvedWork, "StarvedWork"},
};

INSTANTIATE_TEST_SUITE_P(Rows,
                         CrzBlockMonitorAfterQuitTest,
                         testing::ValuesIn(kAfterQuitRows),
                         [](const testing::TestParamInfo<AfterQuitRow>& info) {
                           return std::string(info.param.dispatcher.name) + "_" + info.param.name;
                         });

// The processor dumps come from the monitor thread's checks, as a stall's
// does: runs the detector, with CPU tracking on from its first check, until
// it has begun a dump of |type|, and expects the dump written in that
// type's folder.
void ExpectAProcessorDumpThroughTheDetector(DetectorOnQtLoop* detector, uint64_t type) {
  auto begun_of_type = [detector, type] {
    for (const auto& dump : detector->recorder()->begun()) {
      if (dump.first == type)
        return true;
    }
    return false;
  };
  std::atomic<bool> first{true};
  detector->recorder()->set_on_check([&](const std::vector<Recorder::Check>&) {
    if (first.exchange(false))
      CrzBlockMonitorMgr::sharedInstance()->startTrackCPU();
    if (begun_of_type())
      detector->Quit();
  });
  ASSERT_TRUE(detector->Run()) << detector->recorder()->Describe() << " no dump of " << type << " begun";
  ASSERT_TRUE(begun_of_type());
  const base::FilePath dumps(CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(type));
  const base::FilePath file = base::FileEnumerator(dumps, false, base::FileEnumerator::FILES).Next();
  EXPECT_FALSE(file.empty()) << "no dump in " << dumps.value();
}

// Any processor use is over a limit of 0; a spinning thread makes sure
// there is some between two checks.
TEST(CrzBlockMonitorQtLoopTest, ProcessorUseOverTheLimitIsDumpedAs2003) {
  if (!InChild()) {
    RunChildToTheEnd({});
    return;
  }
  VigiloTestEnvironment env;
  auto config = CrzBlockMonitorConfiguration::defaultConfig();
  config->bGetCPUHighLog = true;
  config->limitCPUPercent = 0;
  DetectorOnQtLoop detector("offscreen", config);
  std::atomic<bool> stop{false};
  std::thread spinner([&stop] {
    while (!stop.load(std::memory_order_relaxed)) {
    }
  });
  ExpectAProcessorDumpThroughTheDetector(&detector, kCrzDumpTypeCPUBlock);
  stop.store(true);
  spinner.join();
}

// The CPU tracker reports more than 60 s over 80 percent: the checks read
// 90 percent, and the last CPU check lies 61 s back when tracking starts.
TEST(CrzBlockMonitorQtLoopTest, ProcessorUseHighForAMinuteIsDumpedAs2008) {
  if (!InChild()) {
    RunChildToTheEnd({});
    return;
  }
  VigiloTestEnvironment env;
  auto config = CrzBlockMonitorConfiguration::defaultConfig();
  config->bGetIntervalHighLog = true;
  DetectorOnQtLoop detector("offscreen", config);
  CrzBlockMonitorMgr* mgr = CrzBlockMonitorMgr::sharedInstance();
  mgr->setCPUUsageForTesting([] { return 90.0f; });
  mgr->setLastCPUCheckAgeForTesting(61);
  ExpectAProcessorDumpThroughTheDetector(&detector, kCrzDumpTypeCPUIntervalHigh);
}

TEST(CrzBlockMonitorQtLoopTest, AStallOnOneStackIsCheckedAfter1_2_3_5And8Periods) {
  if (!InChild()) {
    // A busy machine can put a check of the busy wait's stall on another
    // stack (its start, a thread taken off its processor), which starts the
    // back-off and the dump anew: such a run tells nothing of the back-off.
    RunChildToTheEnd({}, 3);
    return;
  }
  VigiloTestEnvironment env;
  auto config = CrzBlockMonitorConfiguration::defaultConfig();
  // Long enough that a busy machine delaying the loop before the busy
  // wait is rarely taken for a stall; one that is, is left out below.
  config->runloopTimeOut = 500000;
  config->checkPeriodTime = 250000;
  config->perStackInterval = 125000;
  config->bMainThreadHandle = true;
  DetectorOnQtLoop detector("offscreen", config);
  std::atomic<bool> stop_busy{false};
  // Checks made before the busy wait began (none known until it begins).
  std::atomic<size_t> checks_before_busy{SIZE_MAX};
  std::atomic<bool> busy_posted{false};
  detector.recorder()->set_on_check([&](const std::vector<Recorder::Check>& checks) {
    if (!busy_posted.exchange(true)) {
      detector.runner()->PostTask(
          FROM_HERE, base::Bind(
                         [](std::atomic<bool>* stop, std::atomic<size_t>* before, Recorder* recorder) {
                           before->store(recorder->checks().size());
                           BusyOnOneInstruction(stop, std::chrono::steady_clock::now() +
                                                          base::test::ScaledTimeout(kDeadline));
                         },
                         &stop_busy, &checks_before_busy, detector.recorder()));
    }
    // The busy wait ends once its stall was checked five more times.
    const size_t before = checks_before_busy.load();
    if (before != SIZE_MAX) {
      size_t stall = before;
      while (stall < checks.size() && checks[stall].type != kCrzDumpTypeMainThreadBlock)
        ++stall;
      if (stall + 5 < checks.size())
        stop_busy.store(true);
    }
    if (stop_busy.load() && checks.back().type == kCrzDumpTypeUnlag)
      detector.Quit();
  });
  ASSERT_TRUE(detector.Run()) << detector.recorder()->Describe();

  // Every later check of a stall is a same-stack result.
  const std::vector<int32_t> filters = detector.recorder()->filters();
  EXPECT_GE(filters.size(), 5u);
  EXPECT_EQ(std::vector<int32_t>(filters.size(), kCrzFilterSameStack), filters);
  // One stall dump, and the gaps between the checks of the busy wait's
  // stall.
  const std::vector<Recorder::Check> checks = detector.recorder()->checks();
  size_t first_stall = checks_before_busy.load();
  while (first_stall < checks.size() && checks[first_stall].type != kCrzDumpTypeMainThreadBlock)
    ++first_stall;
  ASSERT_LT(first_stall + 5, checks.size()) << detector.recorder()->Describe();
  EXPECT_EQ(1u, detector.recorder()->dumps().size());
  std::vector<uint64_t> gaps;
  for (size_t i = first_stall + 1; i <= first_stall + 5; ++i)
    gaps.push_back(checks[i].periods - checks[i - 1].periods);
  EXPECT_EQ((std::vector<uint64_t>{1, 2, 3, 5, 8}), gaps);
}

TEST(CrzBlockMonitorQtLoopTest, TheLagTriggerGivesAStallOfTheForeground) {
  if (!InChild()) {
    // A main thread the machine keeps from its processor past the time-out
    // before the lag, or past the next check after it, makes more stall
    // checks on other stacks: such a run tells nothing of the count.
    RunChildToTheEnd({}, 3);
    return;
  }
  VigiloTestEnvironment env;
  DetectorOnQtLoop detector("offscreen", CrzBlockMonitorConfiguration::defaultConfig());
  std::atomic<bool> posted{false};
  detector.recorder()->set_on_check([&](const std::vector<Recorder::Check>& checks) {
    if (!posted.exchange(true))
      VigiloTester(detector.runner()).generateMainThreadLagLog();
    // Over 5 s busy, then back to idle.
    if (checks.size() > 3 && checks.back().type == kCrzDumpTypeUnlag &&
        !detector.recorder()->dumps().empty())
      detector.Quit();
  });
  ASSERT_TRUE(detector.Run()) << detector.recorder()->Describe();
  const std::vector<Recorder::Dump> dumps = detector.recorder()->dumps();
  // The wait reads the clock in a loop, so its stack differs from check
  // to check: the 3 s over the time-out hold one to three dumps.
  ASSERT_GE(dumps.size(), 1u);
  EXPECT_LE(dumps.size(), 3u);
  for (const Recorder::Dump& dump : dumps) {
    EXPECT_EQ(static_cast<uint64_t>(kCrzDumpTypeMainThreadBlock), dump.type);
    EXPECT_TRUE(base::PathExists(base::FilePath(dump.path))) << dump.path;
  }
}

TEST(CrzBlockMonitorQtLoopTest, TheSpecialLagSceneStallsPastAOneSecondTimeOut) {
  if (!InChild()) {
    RunChildToTheEnd({});
    return;
  }
  VigiloTestEnvironment env;
  auto config = CrzBlockMonitorConfiguration::defaultConfig();
  // The scene keeps the loop busy about 2 s every 2 s; 1 s is well below.
  config->runloopTimeOut = 1000000;
  config->checkPeriodTime = 500000;
  DetectorOnQtLoop detector("offscreen", config);
  VigiloTester(detector.runner()).testSpecialSceneOfLag();
  detector.recorder()->set_on_check([&](const std::vector<Recorder::Check>&) {
    if (!detector.recorder()->dumps().empty())
      detector.Quit();
  });
  ASSERT_TRUE(detector.Run()) << detector.recorder()->Describe() << " " << "no stall seen";
  EXPECT_EQ(static_cast<uint64_t>(kCrzDumpTypeMainThreadBlock), detector.recorder()->dumps()[0].type);
}

// Threads that spin for good: the child runs niced and is killed as soon
// as the dump is there.
TEST(CrzBlockMonitorQtLoopTest, AMainThreadBlockedWhileThreadsPileUpGivesBlockAndThreadTooMuch) {
  if (!InChild()) {
    VigiloTestEnvironment env;
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const std::string log = dir.GetPath().Append("child.log").value();
    base::test::ChildProcess child;
    const std::vector<std::string> child_env = Environment({std::string(kRootVariable) + "=" + env.root()});
    ASSERT_TRUE(child.Start(ChildArgv({"/usr/bin/nice", "-n", "19"}), log, &child_env));
    const base::FilePath dumps(CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(kCrzDumpTypeBlockThreadTooMuch));
    const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline);
    bool found = false;
    while (!found && child.IsRunning() && std::chrono::steady_clock::now() < deadline) {
      found = !base::FileEnumerator(dumps, false, base::FileEnumerator::FILES).Next().empty();
      if (!found)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (child.pid() > 0)
      kill(child.pid(), SIGKILL);
    child.Stop();
    EXPECT_TRUE(found) << "no 2009 dump in " << dumps.value() << "; child:\n" << ReadText(log);
    return;
  }
  auto config = CrzBlockMonitorConfiguration::defaultConfig();
  config->bMainThreadHandle = true;  // samples count the threads
  DetectorOnQtLoop detector("offscreen", config);
  std::atomic<bool> posted{false};
  detector.recorder()->set_on_check([&](const std::vector<Recorder::Check>&) {
    if (!posted.exchange(true))
      VigiloTester(detector.runner()).generateMainThreadBlockToBeKilledLog();
  });
  detector.Run();
  ADD_FAILURE() << "the blocked main thread returned";
}

}  // namespace
