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

#include "base/bind.h"
#include "base/logging.h"
#include "base/run_loop.h"
#include "base/test/median.h"
#include "network/curl_connection.h"
#include "network/network_buffer.h"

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

using base::test::Median;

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

// Seconds for |requests| sequential GETs of |url| through |connection|,
// reset between requests so its kept connection serves them all. Exits the
// benchmark when one fails or its body is not |body_size| bytes.
inline double TimeCurlConnectionGets(CurlConnection* connection,
                                     const std::string& url,
                                     int requests,
                                     size_t body_size) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < requests; ++i) {
    connection->InitEasyHandle("bench", true);
    connection->SetUrl(url, false);
    connection->SetPost(false);
    base::RunLoop loop;
    int code = -1;
    connection->Perform(base::Bind(
        [](base::RunLoop* loop, int* code, ProtocolErrorCode result) {
          *code = result;
          loop->Quit();
        },
        &loop, &code));
    connection->StartTransfer();
    loop.Run();
    if (code != 0 || connection->GetReceiveBuffer()->GetContent().size() != body_size) {
      fprintf(stderr, "libcurl request %d failed: %d\n", i, code);
      exit(1);
    }
    connection->ResetForReuse();
  }
  return SecondsSince(start);
}

}  // namespace benchmark
}  // namespace network

#endif  // NETWORK_BENCHMARK_TEST_UTIL_H_
