// The memory logger's cost on an allocation-heavy workload: a map of
// 20,000 text keys to small vectors built and torn down (about 60,000
// allocations and as many frees, most of them small ones called from this
// program, so the capture filter keeps them), timed with the logger's hook
// on and off in alternating rounds of one process. The logged rounds are
// also timed until the writing thread has stored everything. Medians and
// the median ratio are printed; the goal is a ratio within 3.
//
//   build/libs/base/lumora_ios/src/mobile_framework/memory_logger_benchmarks

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_logging.h"
#include "base/test/median.h"
#include "malloc_logger/malloc_logger.h"

namespace {

constexpr int kRounds = 7;
constexpr int kEntries = 20000;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using base::test::Median;

__attribute__((noinline)) size_t Workload(int round) {
  std::map<std::string, std::vector<int>> table;
  for (int i = 0; i < kEntries; ++i) {
    std::string key = "participant-" + std::to_string(i * 7919 + round) + "-display-name";
    table[key].assign(static_cast<size_t>(i % 24 + 1), i);
  }
  size_t total = 0;
  for (const auto& entry : table)
    total += entry.first.size() + entry.second.size();
  return total;
}

}  // namespace

int main() {
  char dir[] = "/tmp/memory_logger_benchmark_XXXXXX";
  if (!mkdtemp(dir)) {
    perror("mkdtemp");
    return 1;
  }
  memstat::set_memory_logger_capture(8, 4096);
  const uint32_t code = memstat::enable_memory_logging(dir);
  if (code != 0) {
    printf("the memory logger cannot run in this build (code %u)\n", code);
    return 1;
  }
  std::vector<double> plain, logged, stored;
  size_t check = 0;
  for (int round = 0; round < kRounds; ++round) {
    malloc_logger::SetHook(nullptr);
    auto start = std::chrono::steady_clock::now();
    check += Workload(round);
    plain.push_back(SecondsSince(start));

    malloc_logger::SetHook(&memstat::on_malloc_logger_event);
    start = std::chrono::steady_clock::now();
    check += Workload(round);
    logged.push_back(SecondsSince(start));
    while (memstat::memory_logging_pending_bytes() != 0)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    stored.push_back(SecondsSince(start));
  }
  memstat::disable_memory_logging();
  std::vector<double> ratios, stored_ratios;
  for (int i = 0; i < kRounds; ++i) {
    ratios.push_back(logged[static_cast<size_t>(i)] / plain[static_cast<size_t>(i)]);
    stored_ratios.push_back(stored[static_cast<size_t>(i)] / plain[static_cast<size_t>(i)]);
  }
  printf("%d entries, %d rounds (check %zu)\n", kEntries, kRounds, check);
  printf("%-36s logged %9.3f ms  plain %9.3f ms  median ratio %7.2f\n", "map build and teardown",
         Median(logged) * 1e3, Median(plain) * 1e3, Median(ratios));
  printf("%-36s logged %9.3f ms  plain %9.3f ms  median ratio %7.2f\n", "... until all is stored",
         Median(stored) * 1e3, Median(plain) * 1e3, Median(stored_ratios));
  const std::string remove = std::string("rm -rf ") + dir;
  return system(remove.c_str()) == 0 ? 0 : 1;
}
