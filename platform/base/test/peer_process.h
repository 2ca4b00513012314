// Peer programs of tests (servers, stand-ins) as child processes, and the
// one way to start them.
//
//   base::test::ChildProcess server;
//   std::string why;
//   ASSERT_TRUE(base::test::StartPeerProgram(
//       &server, {"/usr/bin/python3", kScript, "--ready-file", ready}, log,
//       [&] { return base::PathExists(base::FilePath(ready)); }, &why))
//       << why;
//
// StartPeerProgram() waits for the peer's own sign of readiness (a port
// that answers, a ready file, a line in its output), never for a fixed
// time, and gives up after base::test::ScaledTimeout(). When the peer does
// not come up, |why| says how: it could not be run, it exited (with its
// status) or it was not ready in time, followed by the end of its output.
// scripts/setup installs every peer the tests use, so a peer that does not
// start fails its test; it is never a reason to skip one.
//
// Header only, so that tests of every layer use it without a further
// library. Threading: construct, start and destroy on the test's thread.

#ifndef BASE_TEST_PEER_PROCESS_H_
#define BASE_TEST_PEER_PROCESS_H_

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_enumerator.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/test/test_timeouts.h"

extern char** environ;

namespace base {
namespace test {

// The Python interpreter of every stand-in: the one scripts/setup installs
// the modules for, never whatever "python3" PATH finds first (a version
// manager's shim may take half a minute to start on a busy machine).
constexpr char kSystemPython[] = "/usr/bin/python3";

namespace peer_process_internal {

// The inodes of the sockets listening on |port| (any address), from the
// kernel's tables.
inline std::set<std::string> ListeningInodes(uint16_t port) {
  std::set<std::string> inodes;
  char port_text[8];
  snprintf(port_text, sizeof(port_text), ":%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream lines(table);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      const size_t colon = local.rfind(':');
      if (state == "0A" && colon != std::string::npos &&
          local.compare(colon, std::string::npos, port_text) == 0)
        inodes.insert(inode);
    }
  }
  return inodes;
}

// Whether |pid| holds a socket listening on |port|.
inline bool ProcessListensOn(pid_t pid, uint16_t port) {
  const std::set<std::string> inodes = ListeningInodes(port);
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  FileEnumerator descriptors(FilePath(folder), false, FileEnumerator::FILES);
  for (FilePath fd = descriptors.Next(); !fd.empty(); fd = descriptors.Next()) {
    char target[64] = {};
    const ssize_t size = readlink(fd.value().c_str(), target, sizeof(target) - 1);
    if (size <= 8 || strncmp(target, "socket:[", 8) != 0)
      continue;
    if (inodes.count(std::string(target + 8, static_cast<size_t>(size) - 9)))
      return true;
  }
  return false;
}

inline std::string SecondsText(std::chrono::milliseconds limit) {
  char text[32];
  snprintf(text, sizeof(text), "%.1f s", static_cast<double>(limit.count()) / 1000.0);
  return text;
}

}  // namespace peer_process_internal

// A child process, terminated and reaped on destruction.
class ChildProcess final {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Stop(); }

  // Starts |argv| (argv[0] a path) with standard input from /dev/null and
  // standard output and error going to |log_path|; |env| entries
  // ("NAME=value") replace the environment when given.
  bool Start(const std::vector<std::string>& argv,
             const std::string& log_path,
             const std::vector<std::string>* env = nullptr) {
    if (argv.empty())
      return false;
    std::vector<char*> args;
    for (const std::string& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    if (env) {
      for (const std::string& entry : *env)
        envp.push_back(const_cast<char*>(entry.c_str()));
      envp.push_back(nullptr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    log_path_ = log_path;
    const int rv = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(),
                               env ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    ran_ = rv == 0;
    spawn_error_ = rv;
    wait_status_ = 0;
    if (rv != 0)
      pid_ = -1;
    return rv == 0;
  }

  bool IsRunning() {
    if (pid_ <= 0)
      return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      wait_status_ = status;
      pid_ = -1;
      return false;
    }
    return true;
  }

  // Whether the program itself listens on |port| (on any address). A port
  // picked free can be taken by another test's server before the program
  // binds it; then the port answers while the program failed.
  bool ListensOn(uint16_t port) {
    return pid_ > 0 && peer_process_internal::ProcessListensOn(pid_, port);
  }

  // SIGTERM, a while to finish, then SIGKILL; reaps the process.
  void Stop() {
    if (pid_ <= 0)
      return;
    kill(pid_, SIGTERM);
    const auto deadline = DeadlineFromNow(std::chrono::seconds(5));
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        wait_status_ = status;
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    wait_status_ = status;
    pid_ = -1;
  }

  pid_t pid() const { return pid_; }

  // How the last run ended ("exited with status 1", "killed by signal
  // 9"), or "is still running" / "could not be run".
  std::string ExitDescription() const {
    if (pid_ > 0)
      return "is still running";
    if (!ran_)
      return std::string("could not be run (") + strerror(spawn_error_) + ")";
    if (WIFEXITED(wait_status_))
      return "exited with status " + std::to_string(WEXITSTATUS(wait_status_));
    if (WIFSIGNALED(wait_status_))
      return "was killed by signal " + std::to_string(WTERMSIG(wait_status_));
    return "ended with wait status " + std::to_string(wait_status_);
  }

  // The last |max_bytes| of what the program wrote.
  std::string OutputTail(size_t max_bytes = 4000) const {
    std::string text;
    if (log_path_.empty() || !ReadFileToString(FilePath(log_path_), &text))
      return std::string();
    if (text.size() > max_bytes)
      text = "..." + text.substr(text.size() - max_bytes);
    return text;
  }

 private:
  pid_t pid_ = -1;
  bool ran_ = false;
  int spawn_error_ = 0;
  int wait_status_ = 0;
  std::string log_path_;
};

// The number on the first whole line of |output| that holds only digits
// (an X server's "-displayfd" answer among its notes), or -1.
inline int DisplayNumberLine(const std::string& output) {
  size_t start = 0;
  for (size_t end = output.find('\n'); end != std::string::npos;
       start = end + 1, end = output.find('\n', start)) {
    const std::string line = output.substr(start, end - start);
    if (!line.empty() && line.size() < 9 && line.find_first_not_of("0123456789") == std::string::npos)
      return atoi(line.c_str());
  }
  return -1;
}

// Starts |argv| in |process| with its output in |log_path| and waits until
// |ready| holds, polling it while the program runs, for at most
// ScaledTimeout(|limit|). On failure the program is stopped and *|why|
// says what happened, with the program's output. |env| as for
// ChildProcess::Start().
inline bool StartPeerProgram(ChildProcess* process,
                             const std::vector<std::string>& argv,
                             const std::string& log_path,
                             const std::function<bool()>& ready,
                             std::string* why,
                             std::chrono::milliseconds limit = kTestDeadline,
                             const std::vector<std::string>* env = nullptr) {
  std::string command;
  for (const std::string& arg : argv)
    command += (command.empty() ? "" : " ") + arg;
  if (!process->Start(argv, log_path, env)) {
    *why = "\"" + command + "\" " + process->ExitDescription();
    return false;
  }
  const std::chrono::milliseconds scaled = ScaledTimeout(limit);
  const auto deadline = std::chrono::steady_clock::now() + scaled;
  while (true) {
    if (ready())
      return true;
    if (!process->IsRunning()) {
      // It may have become ready just before it ended.
      if (ready())
        return true;
      *why = "\"" + command + "\" " + process->ExitDescription() +
             " before it was ready; its output:\n" + process->OutputTail();
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  process->Stop();
  *why = "\"" + command + "\" was not ready within " +
         peer_process_internal::SecondsText(scaled) + "; its output:\n" + process->OutputTail();
  return false;
}

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_PEER_PROCESS_H_
