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
// A peer ends with the test process that started it, even when that process
// crashes: it gets SIGTERM when its parent goes, and a keeper (a shell
// waiting on a pipe only the test process holds) then removes the test's
// temporary folder the peer writes its output in (a base::ScopedTempDir
// folder holding |log_path|). A peer stopped by the test leaves the folder
// to its owner.
//
// Header only, so that tests of every layer use it without a further
// library. Threading: construct, start and destroy on the test's thread
// (the parent-death signal follows the thread that started the peer).

#ifndef BASE_TEST_PEER_PROCESS_H_
#define BASE_TEST_PEER_PROCESS_H_

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_enumerator.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/test/test_timeouts.h"

extern char** environ;

namespace base {
namespace test {

// The Python interpreter of every stand-in: the one scripts/setup installs
// the modules for, never whatever "python3" PATH finds first (a version
// manager's shim may take half a minute to start on a busy machine).
constexpr char kSystemPython[] = "/usr/bin/python3";

namespace peer_process_internal {

// The TCP sockets listening (on any address), inode to port, from the
// kernel's tables.
inline std::map<std::string, uint16_t> ListeningSockets() {
  std::map<std::string, uint16_t> ports;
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
      if (state != "0A" || colon == std::string::npos)
        continue;
      const unsigned long port = strtoul(local.c_str() + colon + 1, nullptr, 16);
      if (port > 0 && port < 65536)
        ports[inode] = static_cast<uint16_t>(port);
    }
  }
  return ports;
}

// The inodes of the sockets |pid| holds.
inline std::set<std::string> SocketInodesOf(pid_t pid) {
  std::set<std::string> inodes;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  FileEnumerator descriptors(FilePath(folder), false, FileEnumerator::FILES);
  for (FilePath fd = descriptors.Next(); !fd.empty(); fd = descriptors.Next()) {
    char target[64] = {};
    const ssize_t size = readlink(fd.value().c_str(), target, sizeof(target) - 1);
    if (size > 9 && strncmp(target, "socket:[", 8) == 0)
      inodes.insert(std::string(target + 8, static_cast<size_t>(size) - 9));
  }
  return inodes;
}

// The TCP ports |pid| itself listens on (on any address).
inline std::set<uint16_t> ProcessListeningPorts(pid_t pid) {
  const std::map<std::string, uint16_t> listening = ListeningSockets();
  std::set<uint16_t> ports;
  for (const std::string& inode : SocketInodesOf(pid)) {
    const auto found = listening.find(inode);
    if (found != listening.end())
      ports.insert(found->second);
  }
  return ports;
}

// Whether |pid| holds a socket listening on |port|.
inline bool ProcessListensOn(pid_t pid, uint16_t port) {
  return ProcessListeningPorts(pid).count(port) > 0;
}

// The test's temporary folder that holds |path|: the ScopedTempDir folder
// directly under the temporary root, or empty.
inline std::string TemporaryFolderHolding(const std::string& path) {
  FilePath root;
  if (!GetTempDir(&root) || root.value().empty())
    return std::string();
  const std::string prefix = root.value() + (root.value().back() == '/' ? "" : "/");
  if (path.compare(0, prefix.size(), prefix) != 0)
    return std::string();
  const size_t end = path.find('/', prefix.size());
  if (end == std::string::npos)
    return std::string();
  const std::string name = path.substr(prefix.size(), end - prefix.size());
  if (name.compare(0, strlen(ScopedTempDir::kPrefix), ScopedTempDir::kPrefix) != 0 ||
      name.find("..") != std::string::npos)
    return std::string();
  return prefix + name;
}

// Forks and runs |argv| with |envp|, its standard input and output from
// |in_fd| and |out_fd| (closed here) and |death_signal| (unless 0) as its
// parent-death signal. Only async-signal-safe calls between fork and exec: the test
// process has threads. The pid, or -1 with *|error| the errno of the fork or
// the exec.
inline pid_t ForkAndExec(char* const* argv, char* const* envp, int in_fd, int out_fd,
                         int death_signal, int* error) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = errno;
    close(in_fd);
    close(out_fd);
    return -1;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The parent may have gone before the signal was asked for.
    if (death_signal && (prctl(PR_SET_PDEATHSIG, death_signal) != 0 || getppid() != parent))
      _exit(127);
    if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(out_fd, 2) < 0) {
      const int failed = errno;
      (void)!write(report[1], &failed, sizeof(failed));
      _exit(127);
    }
    execve(argv[0], argv, envp);
    const int failed = errno;
    (void)!write(report[1], &failed, sizeof(failed));
    _exit(127);
  }
  const int fork_error = errno;
  close(report[1]);
  close(in_fd);
  close(out_fd);
  if (pid < 0) {
    close(report[0]);
    *error = fork_error;
    return -1;
  }
  int failed = 0;
  ssize_t got;
  do {
    got = read(report[0], &failed, sizeof(failed));
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof(failed))) {
    int status = 0;
    waitpid(pid, &status, 0);
    *error = failed;
    return -1;
  }
  *error = 0;
  return pid;
}

// Ends |peer| and removes |folder| once the test process has gone without
// stopping it: the shell reads its standard input, a pipe whose other end
// only the test process holds, until that end closes.
constexpr char kKeeperScript[] =
    "read -r _\n"
    "kill -TERM \"$1\" 2>/dev/null\n"
    "n=0\n"
    "while kill -0 \"$1\" 2>/dev/null && [ $n -lt 200 ]; do sleep 0.05; n=$((n + 1)); done\n"
    "kill -KILL \"$1\" 2>/dev/null\n"
    "rm -rf -- \"$2\"\n";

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
    log_path_ = log_path;
    wait_status_ = 0;
    const int in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out_fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (in_fd < 0 || out_fd < 0) {
      spawn_error_ = errno;
      if (in_fd >= 0)
        close(in_fd);
      if (out_fd >= 0)
        close(out_fd);
      ran_ = false;
      pid_ = -1;
      return false;
    }
    pid_ = peer_process_internal::ForkAndExec(args.data(), env ? envp.data() : environ, in_fd,
                                              out_fd, SIGTERM, &spawn_error_);
    ran_ = pid_ > 0;
    if (ran_)
      StartKeeper(peer_process_internal::TemporaryFolderHolding(log_path));
    return ran_;
  }

  bool IsRunning() {
    if (pid_ <= 0)
      return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      wait_status_ = status;
      pid_ = -1;
      StopKeeper();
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

  // The TCP ports the program itself listens on, for one that bound port 0
  // and says nowhere which port the kernel gave it.
  std::set<uint16_t> ListeningPorts() {
    return pid_ > 0 ? peer_process_internal::ProcessListeningPorts(pid_) : std::set<uint16_t>();
  }

  // SIGTERM, a while to finish, then SIGKILL; reaps the process. The
  // test's temporary folder is left to its owner.
  void Stop() {
    StopKeeper();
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
  // The keeper's pid while it waits, else -1 (no folder to keep, or the
  // peer has ended or been stopped).
  pid_t keeper_pid() const { return keeper_pid_; }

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
  // With |folder| to remove, starts the keeper of the running peer.
  void StartKeeper(const std::string& folder) {
    if (folder.empty())
      return;
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
      return;
    const int out_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (out_fd < 0) {
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      return;
    }
    const std::string pid_text = std::to_string(pid_);
    std::vector<std::string> argv = {"/bin/sh", "-c", peer_process_internal::kKeeperScript,
                                     "peer-keeper", pid_text, folder};
    std::vector<char*> args;
    for (std::string& arg : argv)
      args.push_back(&arg[0]);
    args.push_back(nullptr);
    int error = 0;
    keeper_pid_ =
        peer_process_internal::ForkAndExec(args.data(), environ, pipe_fds[0], out_fd, 0, &error);
    if (keeper_pid_ > 0)
      keeper_pipe_ = pipe_fds[1];
    else
      close(pipe_fds[1]);
  }

  // The peer ended while the test process lives: the keeper goes without
  // touching the folder.
  void StopKeeper() {
    if (keeper_pid_ > 0) {
      kill(keeper_pid_, SIGKILL);
      int status = 0;
      waitpid(keeper_pid_, &status, 0);
      keeper_pid_ = -1;
    }
    if (keeper_pipe_ >= 0) {
      close(keeper_pipe_);
      keeper_pipe_ = -1;
    }
  }

  pid_t pid_ = -1;
  pid_t keeper_pid_ = -1;
  int keeper_pipe_ = -1;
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

// Runs this test binary again in |child|, with |gtest_filter| and
// "|variable|=1" added to this process's environment (the child's sign that
// it is the child), its output in |log_path|, and waits at most until the
// test deadline for it to end. False when it could not be started or did
// not end (it is stopped then); |child| tells how it ended.
inline bool RunThisBinaryInAChild(const std::string& gtest_filter,
                                  const std::string& variable,
                                  const std::string& log_path,
                                  ChildProcess* child) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry)
    env.push_back(*entry);
  env.push_back(variable + "=1");
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0)
    return false;
  if (!child->Start({std::string(self, static_cast<size_t>(length)), "--gtest_filter=" + gtest_filter},
                    log_path, &env))
    return false;
  const auto deadline = DeadlineFromNow();
  while (child->IsRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool ended = !child->IsRunning();
  child->Stop();
  return ended;
}

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_PEER_PROCESS_H_
