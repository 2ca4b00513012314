// What the transport benchmarks share: silencing the log, timing, the median
// of the rounds and running a baseline program to its end.

#ifndef NETWORK_BENCHMARK_TEST_UTIL_H_
#define NETWORK_BENCHMARK_TEST_UTIL_H_

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/logging.h"

extern char** environ;

namespace network {
namespace benchmark {

// Log lines are still formatted as in the program, then dropped.
inline bool DropLogLine(int, const char*, int, logging::LogLine&) {
  return true;
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs |argv| with its standard output on |stdout_fd| and waits for it.
// Returns its exit status, or -1 when it cannot start or is killed.
inline int RunProgram(std::vector<std::string> argv, int stdout_fd) {
  std::vector<char*> args;
  for (std::string& arg : argv)
    args.push_back(&arg[0]);
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

}  // namespace benchmark
}  // namespace network

#endif  // NETWORK_BENCHMARK_TEST_UTIL_H_
