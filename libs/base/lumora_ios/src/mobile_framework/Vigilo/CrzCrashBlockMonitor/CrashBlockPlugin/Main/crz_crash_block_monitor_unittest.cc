// Crashes of real processes: a child program starts the monitor and
// crashes; the next start (another child) must find the crash: reboot type
// 4 and a pending report whose JSON parses and whose top frames name the
// crashing function.

#include <algorithm>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "Vigilo/Vigilo/Util/vigilo_app_reboot_analyzer.h"
#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/path_service.h"
#include "base/test/file_mode.h"
#include "base/test/peer_process.h"
#include "base/test/test_timeouts.h"
#include "base/values.h"
#include "gtest/gtest.h"
#include "main/test/vigilo_test_child.h"

namespace {

struct CrashCase {
  const char* trigger;
  int signal;  // how the process ended
  const char* error_type;
};

std::string SelfPath() {
  base::FilePath exe;
  base::PathService::Get(base::FILE_EXE, &exe);
  return exe.value();
}

// The child's environment. In a sanitizer build the sanitizer leaves the
// crash signals to the program's own handlers, as a program without it
// has them, so that the crash kit is what records the crash.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry)
    env.push_back(*entry);
  const char* const leave_signals =
      "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
      "allow_user_segv_handler=1";
  for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
    const std::string prefix = std::string(name) + "=";
    auto found = std::find_if(env.begin(), env.end(),
                              [&prefix](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
    if (found == env.end())
      env.push_back(prefix + leave_signals);
    else
      *found += std::string(":") + leave_signals;
  }
  return env;
}

// Runs one child start to its end; false with |why| when it does not end.
bool RunChild(const std::vector<std::string>& args, const std::string& log, int* wait_signal,
              int* exit_code, std::string* why) {
  base::test::ChildProcess child;
  std::vector<std::string> argv = {SelfPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::vector<std::string> env = ChildEnvironment();
  if (!child.Start(argv, log, &env)) {
    *why = child.ExitDescription();
    return false;
  }
  const auto deadline = base::test::DeadlineFromNow();
  while (child.IsRunning()) {
    if (std::chrono::steady_clock::now() > deadline) {
      child.Stop();
      *why = "the child did not end; its output:\n" + child.OutputTail();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string how = child.ExitDescription();
  *wait_signal = 0;
  *exit_code = -1;
  if (sscanf(how.c_str(), "was killed by signal %d", wait_signal) != 1)
    sscanf(how.c_str(), "exited with status %d", exit_code);
  *why = how + "; its output:\n" + child.OutputTail();
  return true;
}

using base::test::FileMode;

class CrashReportTest : public testing::TestWithParam<CrashCase> {};

// The recursion of the overflow triggers allocates in every frame, and
// ThreadSanitizer keeps each allocation's stack in its stack depot: the
// overflow can land inside the depot while it holds its spin lock. Every
// step of the crash handler and of the monitor's callbacks that reaches
// the sanitizer's runtime (the first atomic, each open(), an allocation)
// may store a stack there and then spins on that lock for good.
bool OverflowsInsideTheSanitizer(const std::string& trigger) {
#if defined(LUMORA_TSAN)
  return trigger == "overflow" || trigger == "threadOverflow" || trigger == "overflowCrash";
#else
  (void)trigger;
  return false;
#endif
}

TEST_P(CrashReportTest, NextStartFindsTheCrashWithItsFrames) {
  const CrashCase& c = GetParam();
  if (OverflowsInsideTheSanitizer(c.trigger)) {
    GTEST_SKIP() << "a stack overflow can land inside the stack depot of ThreadSanitizer, whose "
                    "lock the crash handler then waits on: not run under ThreadSanitizer";
  }
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string root = dir.GetPath().Append("Vigilo").value();
  const std::string log = dir.GetPath().Append("child.log").value();
  const std::string out = dir.GetPath().Append("next_start.json").value();

  int signal = 0, code = 0;
  std::string why;
  // A first start that ends normally, so that the crashed one is not a
  // first run.
  ASSERT_TRUE(RunChild({"--vigilo-child=next-start", "--root=" + root, "--out=" + out}, log, &signal,
                       &code, &why)) << why;
  ASSERT_EQ(0, code) << why;
  ASSERT_TRUE(RunChild({"--vigilo-child=crash", "--root=" + root, std::string("--trigger=") + c.trigger},
                       log, &signal, &code, &why)) << why;
  ASSERT_EQ(c.signal, signal) << why;
  ASSERT_TRUE(RunChild({"--vigilo-child=next-start", "--root=" + root, "--out=" + out}, log, &signal,
                       &code, &why)) << why;
  ASSERT_EQ(0, code) << why;

  std::string text;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(out), &text));
  std::unique_ptr<base::DictionaryValue> result = base::DictionaryValue::From(base::JSONReader::Read(text));
  ASSERT_TRUE(result) << text;
  int reboot_type = -1;
  ASSERT_TRUE(result->GetInteger("reboot_type", &reboot_type));
  EXPECT_EQ(static_cast<int>(kVigiloRebootTypeCrash), reboot_type);
  std::string report_id, crash_data;
  ASSERT_TRUE(result->GetString("report_id", &report_id)) << text;
  ASSERT_TRUE(result->GetString("crash_data", &crash_data));
  std::unique_ptr<base::DictionaryValue> report =
      base::DictionaryValue::From(base::JSONReader::Read(crash_data));
  ASSERT_TRUE(report) << crash_data;

  std::string stored_id, type, version;
  EXPECT_TRUE(report->GetString("report.id", &stored_id));
  EXPECT_EQ(report_id, stored_id);
  EXPECT_EQ(16u, report_id.size());
  EXPECT_TRUE(report->GetString("report.version", &version));
  EXPECT_EQ("4.1.0.7", version);
  EXPECT_TRUE(report->GetString("crash.error.type", &type));
  EXPECT_EQ(c.error_type, type);
  int recorded_signal = 0;
  EXPECT_TRUE(report->GetInteger("crash.error.signal.signal", &recorded_signal));
  EXPECT_EQ(c.signal, recorded_signal);
  bool symbolicated = false;
  EXPECT_TRUE(report->GetBoolean("symbolicated", &symbolicated));
  EXPECT_TRUE(symbolicated);
  EXPECT_FALSE(report->HasKey("process_maps"));

  // The first frame in this program is the crashing function; before it
  // only the C library's and the C++ runtime's frames (abort, raise,
  // throw, terminate).
  base::ListValue* threads = nullptr;
  base::DictionaryValue* thread = nullptr;
  base::ListValue* frames = nullptr;
  ASSERT_TRUE(report->GetList("crash.threads", &threads) && threads->GetDictionary(0, &thread) &&
              thread->GetList("backtrace", &frames));
  ASSERT_GT(frames->GetSize(), 0u);
  const std::string self = SelfPath();
  const std::string expected = vigilo_test::CrashingFunctionOf(c.trigger);
  std::string first_own, listing;
  for (size_t i = 0; i < frames->GetSize() && i < 12; ++i) {
    base::DictionaryValue* frame = nullptr;
    ASSERT_TRUE(frames->GetDictionary(i, &frame));
    std::string object, symbol;
    frame->GetString("object_name", &object);
    frame->GetString("symbol_name", &symbol);
    listing += "  " + object + " " + symbol + "\n";
    // Our allocator stands in front of the C library's in this program; a
    // crash inside an allocation (a stack overflow can end in one) passes
    // through it and the helpers it calls first: what lies inside it does
    // not count.
    static const char* const kAllocatorShims[] = {"malloc", "calloc", "realloc", "free",
                                                  "posix_memalign", "aligned_alloc", "memalign"};
    const bool shim = std::find(std::begin(kAllocatorShims), std::end(kAllocatorShims), symbol) !=
                      std::end(kAllocatorShims);
    if (shim)
      first_own.clear();
    else if (first_own.empty() && object == self)
      first_own = symbol;
  }
  EXPECT_NE(std::string::npos, first_own.find(expected))
      << "expected " << expected << " first; frames:\n" << listing;

  // The crash kit's folder and report are the user's only.
  const std::string reports = root + "/CrashBlock/Reports";
  EXPECT_EQ(0700, FileMode(reports));
  EXPECT_EQ(0700, FileMode(root));
  EXPECT_EQ(0700, FileMode(root + "/AppReboot"));
  EXPECT_EQ(0600, FileMode(root + "/AppReboot/AppReboot.dat"));
  base::FileEnumerator files(base::FilePath(reports), false, base::FileEnumerator::FILES);
  int report_files = 0;
  for (base::FilePath file = files.Next(); !file.empty(); file = files.Next()) {
    EXPECT_EQ(0600, FileMode(file.value())) << file.value();
    if (file.value().find("-report-") != std::string::npos)
      ++report_files;
  }
  EXPECT_EQ(1, report_files);
}

INSTANTIATE_TEST_SUITE_P(
    Signals,
    CrashReportTest,
    testing::Values(CrashCase{"segv", SIGSEGV, "signal"},
                    CrashCase{"bus", SIGBUS, "signal"},
                    CrashCase{"abort", SIGABRT, "signal"},
                    CrashCase{"exception", SIGABRT, "cpp_exception"},
                    CrashCase{"overflow", SIGSEGV, "signal"},
                    CrashCase{"threadOverflow", SIGSEGV, "signal"}),
    [](const testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.trigger); });

// Each crash trigger of the test triggers ends the process with a report
// that names it.
INSTANTIATE_TEST_SUITE_P(
    Triggers,
    CrashReportTest,
    testing::Values(CrashCase{"notFoundSelectorCrash", SIGABRT, "cpp_exception"},
                    CrashCase{"wrongFormatCrash", SIGSEGV, "signal"},
                    CrashCase{"deadSignalCrash", SIGBUS, "signal"},
                    CrashCase{"nsexceptionCrash", SIGABRT, "cpp_exception"},
                    CrashCase{"cppexceptionCrash", SIGABRT, "cpp_exception"},
                    CrashCase{"cppToNsExceptionCrash", SIGABRT, "cpp_exception"},
                    CrashCase{"childNsexceptionCrash", SIGABRT, "cpp_exception"},
                    CrashCase{"overflowCrash", SIGSEGV, "signal"}),
    [](const testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.trigger); });

}  // namespace
