#include "Vigilo/Vigilo/Util/vigilo_tester.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/single_thread_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time.h"

namespace {

constexpr char kOverflowPhrase[] = "onTest stackoverflow";
constexpr size_t kOverflowTextLength = 4412;
constexpr size_t kOverflowBufferSize = 4424;

std::atomic<bool> g_cost_cpu{false};
std::atomic<int> g_load_tasks{0};

void fooo(char* buffer);

__attribute__((noinline)) void foo() {
  char buffer[kOverflowBufferSize];
  std::string text;
  while (text.size() < kOverflowTextLength)
    text += kOverflowPhrase;
  text.resize(kOverflowTextLength);
  memcpy(buffer, text.c_str(), text.size() + 1);
  fooo(buffer);
}

__attribute__((noinline)) void fooo(char* buffer) {
  *static_cast<volatile char*>(buffer) = '1';
  foo();
  // Keeps the call from being a tail call.
  *static_cast<volatile char*>(buffer + 1) = '1';
}

void SpinUntilLoadOff(const char* colour) {
  ++g_load_tasks;
  volatile size_t asked = 0;
  while (g_cost_cpu.load()) {
    // Asks for a colour object, as the load of the original does.
    std::string made(colour);
    asked = asked + made.size();
    std::this_thread::yield();
  }
  --g_load_tasks;
}

void SpinForever() {
  volatile uint64_t turns = 0;
  for (;;)
    turns = turns + 1;
}

// The first timer runs on |runner| and sends its sleep to the main thread.
void TimerOne(scoped_refptr<base::SingleThreadTaskRunner> runner,
              scoped_refptr<base::SingleThreadTaskRunner> main_runner) {
  fprintf(stderr, "I'm timer\n");
  main_runner->PostTask(FROM_HERE, base::Bind([] {
                          fprintf(stderr, "I want to sleep\n");
                          std::this_thread::sleep_for(std::chrono::seconds(1));
                        }));
  runner->PostDelayedTask(FROM_HERE, base::Bind(&TimerOne, runner, main_runner),
                          base::TimeDelta::FromSeconds(2));
}

void TimerTwo(scoped_refptr<base::SingleThreadTaskRunner> runner) {
  fprintf(stderr, "I'm timer2, sleep1\n");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  runner->PostDelayedTask(FROM_HERE, base::Bind(&TimerTwo, runner), base::TimeDelta::FromSeconds(2));
}

}  // namespace

VigiloTester::VigiloTester(scoped_refptr<base::SingleThreadTaskRunner> main_runner)
    : main_runner_(std::move(main_runner)) {
  if (!main_runner_ && base::ThreadTaskRunnerHandle::IsSet())
    main_runner_ = base::ThreadTaskRunnerHandle::Get();
}

VigiloTester::~VigiloTester() = default;

__attribute__((noinline)) void VigiloTester::notFoundSelectorCrash() {
  // The tester's operations by name; "forceToCloseXxxx" is none of them.
  static const std::map<std::string, void (VigiloTester::*)()> operations = {
      {"cppexceptionCrash", &VigiloTester::cppexceptionCrash},
      {"overflowCrash", &VigiloTester::overflowCrash}};
  const auto found = operations.find("forceToCloseXxxx");
  if (found == operations.end())
    throw std::invalid_argument("unrecognized operation forceToCloseXxxx sent to VigiloTester");
  (this->*found->second)();
  abort();
}

__attribute__((noinline)) void VigiloTester::wrongFormatCrash() {
  // The format comes at run time, as a formatter sees it; 1 is read as a
  // text pointer.
  static const char* volatile format = "%s";
  const char* fmt = format;
  std::vector<char> line(64);
  using Formatter = int (*)(char*, size_t, const char*, ...);
  volatile Formatter formatter = &snprintf;
  formatter(line.data(), line.size(), fmt, 1);
  fprintf(stderr, "%s\n", line.data());
}

__attribute__((noinline)) void VigiloTester::deadSignalCrash() {
  raise(SIGBUS);
}

__attribute__((noinline)) void VigiloTester::nsexceptionCrash() {
  throw VigiloPlatformException("testcrash", "");
}

__attribute__((noinline)) void VigiloTester::cppexceptionCrash() {
  throw MyException();
}

__attribute__((noinline)) void VigiloTester::cppToNsExceptionCrash() {
  try {
    cppexceptionCrash();
  } catch (const std::exception&) {
  }
  nsexceptionCrash();
}

__attribute__((noinline)) void VigiloTester::childNsexceptionCrash() {
  throw ForceCrashException("child nsexception", "");
}

__attribute__((noinline)) void VigiloTester::overflowCrash() {
  foo();
}

void VigiloTester::generateMainThreadLagLog() {
  if (!main_runner_)
    return;
  main_runner_->PostTask(FROM_HERE, base::Bind([] {
                           const base::Time start = base::Time::Now();
                           while (base::Time::Now() - start <= base::TimeDelta::FromSeconds(5)) {
                           }
                         }));
}

void VigiloTester::generateMainThreadBlockToBeKilledLog() {
  if (!main_runner_)
    return;
  main_runner_->PostTask(FROM_HERE, base::Bind([] {
                           for (;;) {
                             std::thread(&SpinForever).detach();
                             std::this_thread::sleep_for(std::chrono::milliseconds(100));
                           }
                         }));
}

void VigiloTester::testSpecialSceneOfLag() {
  scoped_refptr<base::SingleThreadTaskRunner> current =
      base::ThreadTaskRunnerHandle::IsSet() ? base::ThreadTaskRunnerHandle::Get() : main_runner_;
  if (!current || !main_runner_)
    return;
  current->PostDelayedTask(FROM_HERE, base::Bind(&TimerOne, current, main_runner_),
                           base::TimeDelta::FromSeconds(2));
  current->PostDelayedTask(FROM_HERE, base::Bind(&TimerTwo, current), base::TimeDelta::FromSeconds(2));
}

bool VigiloTester::costCPUALot() {
  bool expected = false;
  if (g_cost_cpu.compare_exchange_strong(expected, true)) {
    std::thread(&SpinUntilLoadOff, "blue").detach();
    std::thread(&SpinUntilLoadOff, "red").detach();
    return true;
  }
  g_cost_cpu.store(false);
  return false;
}

int VigiloTester::RunningLoadTasksForTesting() {
  return g_load_tasks.load();
}
