#include "main/test/vigilo_test_child.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_monitor_plugin.h"
#include "Vigilo/Vigilo/Util/vigilo.h"
#include "Vigilo/Vigilo/Util/vigilo_path_util.h"
#include "Vigilo/Vigilo/Util/vigilo_tester.h"
#include "base/bind.h"
#include "base/json/json_writer.h"
#include "base/location.h"
#include "base/threading/thread.h"
#include "base/values.h"
#include "Vigilo/Vigilo/Util/vigilo_base_model.h"

namespace vigilo_test {

__attribute__((noinline)) void CrashBySegv() {
  // A store to a page no access is allowed to, not to null: a build with
  // the undefined-behaviour checks stops a null store before it faults.
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED)
    return;
  volatile int* nowhere = static_cast<int*>(page);
  *nowhere = 1;
}

__attribute__((noinline)) void CrashByBus(const std::string& dir) {
  // A mapped page past the end of an empty file.
  const std::string path = dir + "/bus.bin";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  if (page == MAP_FAILED)
    return;
  volatile const char* byte = static_cast<const char*>(page);
  (void)*byte;
}

__attribute__((noinline)) void CrashByAbort() {
  abort();
}

__attribute__((noinline)) void CrashByException() {
  throw std::runtime_error("uncaught in the child");
}

// A thread the program starts after the monitor: its stack overflows.
void OverflowOnAClientThread() {
  base::Thread client("ClientThread");
  client.Start();
  client.task_runner()->PostTask(FROM_HERE, base::Bind([] { VigiloTester().overflowCrash(); }));
  for (;;)
    pause();  // the crash ends the process
}

std::string CrashingFunctionOf(const std::string& trigger) {
  static const std::map<std::string, std::string> functions = {
      {"segv", "vigilo_test::CrashBySegv"},
      {"bus", "vigilo_test::CrashByBus"},
      {"abort", "vigilo_test::CrashByAbort"},
      {"exception", "vigilo_test::CrashByException"},
      {"overflow", "foo"},
      {"threadOverflow", "foo"},
      {"notFoundSelectorCrash", "VigiloTester::notFoundSelectorCrash"},
      {"wrongFormatCrash", "VigiloTester::wrongFormatCrash"},
      {"deadSignalCrash", "VigiloTester::deadSignalCrash"},
      {"nsexceptionCrash", "VigiloTester::nsexceptionCrash"},
      {"cppexceptionCrash", "VigiloTester::cppexceptionCrash"},
      {"cppToNsExceptionCrash", "VigiloTester::nsexceptionCrash"},
      {"childNsexceptionCrash", "VigiloTester::childNsexceptionCrash"},
      {"overflowCrash", "foo"},
  };
  const auto found = functions.find(trigger);
  return found == functions.end() ? std::string() : found->second;
}

namespace {

std::string Argument(int argc, char** argv, const std::string& name) {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
      return argv[i] + prefix.size();
  }
  return std::string();
}

// Starts the monitor as the application does: the framework (whose first
// use analyses the last run) and the crash and stall plugin with crash
// capture on.
std::shared_ptr<CrzCrashBlockMonitorPlugin> StartMonitor(const std::string& root) {
  VigiloPathUtil::SetCacheRootForTesting(root);
  auto config = CrzCrashBlockMonitorConfig::defaultConfiguration();
  config->enableCrash = true;
  config->enableBlockMonitor = false;
  config->reportStrategy = 2;
  config->appVersion = "4.1.0.7";
  config->appShortVersion = "4.1";
  auto plugin = std::make_shared<CrzCrashBlockMonitorPlugin>();
  plugin->setPluginConfig(config);
  auto builder = std::make_shared<VigiloBuilder>();
  builder->addPlugin(plugin);
  Vigilo::sharedInstance()->addVigiloBuilder(builder);
  plugin->start();
  return plugin;
}

int Crash(const std::string& root, const std::string& trigger) {
  std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin = StartMonitor(root);
  VigiloTester tester;
  if (trigger == "segv")
    CrashBySegv();
  else if (trigger == "bus")
    CrashByBus(root);
  else if (trigger == "abort")
    CrashByAbort();
  else if (trigger == "exception")
    CrashByException();
  else if (trigger == "overflow" || trigger == "overflowCrash")
    tester.overflowCrash();
  else if (trigger == "threadOverflow")
    OverflowOnAClientThread();
  else if (trigger == "notFoundSelectorCrash")
    tester.notFoundSelectorCrash();
  else if (trigger == "wrongFormatCrash")
    tester.wrongFormatCrash();
  else if (trigger == "deadSignalCrash")
    tester.deadSignalCrash();
  else if (trigger == "nsexceptionCrash")
    tester.nsexceptionCrash();
  else if (trigger == "cppexceptionCrash")
    tester.cppexceptionCrash();
  else if (trigger == "cppToNsExceptionCrash")
    tester.cppToNsExceptionCrash();
  else if (trigger == "childNsexceptionCrash")
    tester.childNsexceptionCrash();
  return 3;  // the trigger did not end the process
}

int NextStart(const std::string& root, const std::string& out) {
  std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin = StartMonitor(root);
  base::DictionaryValue result;
  result.SetInteger("reboot_type", static_cast<int>(Vigilo::sharedInstance()->lastRebootType()));
  if (std::unique_ptr<CrzPendingCrashReportInfo> info = CrzCrashBlockFileHandler::getPendingCrashReportInfo()) {
    result.SetString("report_id", info->reportID);
    result.SetString("crash_data", info->crashData);
  }
  std::string text;
  base::JSONWriter::Write(result, &text);
  return VigiloWriteFileAtomically(out, text) ? 0 : 4;
}

}  // namespace

int MaybeRunChild(int argc, char** argv) {
  const std::string mode = Argument(argc, argv, "vigilo-child");
  if (mode.empty())
    return -1;
  const std::string root = Argument(argc, argv, "root");
  if (mode == "crash")
    return Crash(root, Argument(argc, argv, "trigger"));
  if (mode == "next-start")
    return NextStart(root, Argument(argc, argv, "out"));
  return 2;
}

}  // namespace vigilo_test
