/*
 * Forks, runs this same binary again with a filter for one test, and gathers its standard output
 * through a pipe. All strings and arrays are prepared before the fork, so the child only
 * rearranges descriptors and calls execve(). The parent reads until one of the stop conditions
 * holds, then kills the child if it still runs and reaps it.
 */
#include "ui/test/child_run_test_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ui_test {

ChildRun RunDisabledTestInChild(const std::string& test_name, const std::vector<std::string>& variables,
                                std::chrono::steady_clock::time_point deadline,
                                const std::function<bool(const std::string& output)>& enough) {
  ChildRun run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    run.failure = "no pipe";
    return run;
  }
  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry)
    environment.push_back(*entry);
  for (const std::string& variable : variables)
    environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);
  const std::string filter_argument = "--gtest_filter=" + test_name;
  char self[] = "/proc/self/exe";
  char all[] = "--gtest_also_run_disabled_tests";
  std::vector<char> filter(filter_argument.begin(), filter_argument.end());
  filter.push_back('\0');
  char* argv[] = {self, all, filter.data(), nullptr};
  const pid_t child = fork();
  if (child == 0) {
    // The copy made by dup2() does not carry O_CLOEXEC, so standard output survives the exec.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execve(self, argv, environment.data());
    // Reached only when execve() fails; started is still true then, and status carries exit code
    // 127.
    _exit(127);
  }
  // While the parent held a write end, read() would never report the end of output.
  close(out[1]);
  if (child < 0) {
    close(out[0]);
    run.failure = "no fork";
    return run;
  }
  run.started = true;
  while (!enough || !enough(run.output)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd = {out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
      break;
    char chunk[512];
    const ssize_t got = read(out[0], chunk, sizeof(chunk));
    if (got <= 0)
      break;
    run.output.append(chunk, static_cast<size_t>(got));
  }
  close(out[0]);
  // Zero means the child has not exited yet.
  if (waitpid(child, &run.status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &run.status, 0);
  }
  return run;
}

}  // namespace ui_test
