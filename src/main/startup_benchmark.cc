// Start-up of the program: from exec to its first heartbeat
// ("lumora_isActive") at a server port of this process, beside a floor, a
// plain Qt widgets program (test/startup_floor_main.cc) that shows a window
// and then sends the same request. The two take turns, each run a first
// start with folders of its own; the medians and the median ratio of the
// pairs are printed.
//
//   build/src/main/meeting_startup_benchmark [runs]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/test/median.h"
#include "utils/ipc/package_frame.h"
#include "utils/ipc/port_transport.h"

#ifndef LUMORA_MEETING_PROGRAM
#error "LUMORA_MEETING_PROGRAM names the program"
#endif
#ifndef LUMORA_STARTUP_FLOOR
#error "LUMORA_STARTUP_FLOOR names the floor program"
#endif

namespace {

// A start that has not sent its heartbeat by then has failed.
constexpr int kStartDeadlineMs = 60 * 1000;
constexpr char kHeartbeatCommand[] = "\"lumora_isActive\"";

int64_t NowUs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Reads one connection to its end; true when one of its frames carries a
// heartbeat package.
bool ReadsHeartbeat(int fd) {
  ipc::FrameReader reader;
  std::vector<ipc::PortMessage> frames;
  std::string error;
  char chunk[16384];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof(chunk))) > 0) {
    if (!reader.Feed(chunk, static_cast<size_t>(n), &frames, &error))
      return false;
  }
  for (const ipc::PortMessage& frame : frames) {
    for (const std::string& component : frame.components) {
      if (component.size() > ipc::kPackageHeaderSize &&
          component.find(kHeartbeatCommand, ipc::kPackageHeaderSize) != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

// The environment of a run: the caller's, with folders of the run's own.
std::vector<std::string> RunEnvironment(const base::FilePath& home) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    static const char* const kReplaced[] = {"HOME=", "TMPDIR=", "XDG_DATA_HOME=",
                                            "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=",
                                            "QT_QPA_PLATFORM="};
    bool replaced = false;
    for (const char* prefix : kReplaced)
      replaced |= text.rfind(prefix, 0) == 0;
    if (!replaced)
      env.push_back(text);
  }
  for (const char* folder : {"tmp", "data", "config", "cache"})
    base::CreateDirectory(home.Append(folder));
  env.push_back("HOME=" + home.value());
  env.push_back("TMPDIR=" + home.Append("tmp").value());
  env.push_back("XDG_DATA_HOME=" + home.Append("data").value());
  env.push_back("XDG_CONFIG_HOME=" + home.Append("config").value());
  env.push_back("XDG_CACHE_HOME=" + home.Append("cache").value());
  env.push_back("QT_QPA_PLATFORM=offscreen");
  return env;
}

// Starts |program| against |port| and gives the microseconds from the fork
// to its heartbeat, or -1. The program is killed afterwards.
int64_t TimeToHeartbeat(const std::string& program, const ipc::LocalPort& port) {
  base::ScopedTempDir home;
  if (!home.CreateUniqueTempDir())
    return -1;
  std::vector<std::string> env = RunEnvironment(home.GetPath());
  std::vector<std::string> args = {program, "MAC_SERVER_PORT=" + port.name()};
  std::vector<char*> argv, envp;
  for (std::string& arg : args)
    argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  for (std::string& entry : env)
    envp.push_back(&entry[0]);
  envp.push_back(nullptr);

  const int64_t start = NowUs();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (pid < 0)
    return -1;
  int64_t took = -1;
  while (took < 0) {
    const int64_t left_ms = kStartDeadlineMs - (NowUs() - start) / 1000;
    pollfd ready = {port.fd(), POLLIN, 0};
    if (left_ms <= 0 || poll(&ready, 1, static_cast<int>(left_ms)) <= 0)
      break;
    const int fd = accept4(port.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      continue;
    // The port is non-blocking; the connection is read with blocking calls.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (ReadsHeartbeat(fd))
      took = NowUs() - start;
    close(fd);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return took;
}

using base::test::Median;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc >= 2 ? std::max(1, atoi(argv[1])) : 7;
  base::ScopedTempDir runtime_dir;
  if (!runtime_dir.CreateUniqueTempDir())
    return 1;
  // The program's own port and both programs' sockets live in this folder.
  setenv("XDG_RUNTIME_DIR", runtime_dir.GetPath().value().c_str(), 1);
  std::string error;
  std::unique_ptr<ipc::LocalPort> port =
      ipc::LocalPort::CreateNamed("startup-bench-" + std::to_string(getpid()), &error);
  if (!port) {
    fprintf(stderr, "no server port: %s\n", error.c_str());
    return 1;
  }

  // A first start of each loads the files into the page cache.
  if (TimeToHeartbeat(LUMORA_STARTUP_FLOOR, *port) < 0 ||
      TimeToHeartbeat(LUMORA_MEETING_PROGRAM, *port) < 0) {
    fprintf(stderr, "a warm-up start sent no heartbeat within %d s\n", kStartDeadlineMs / 1000);
    return 1;
  }
  std::vector<double> program_ms, floor_ms, ratios;
  for (int run = 0; run < runs; ++run) {
    const int64_t floor_us = TimeToHeartbeat(LUMORA_STARTUP_FLOOR, *port);
    const int64_t program_us = TimeToHeartbeat(LUMORA_MEETING_PROGRAM, *port);
    if (floor_us < 0 || program_us < 0) {
      fprintf(stderr, "run %d: no heartbeat within %d s\n", run + 1, kStartDeadlineMs / 1000);
      return 1;
    }
    floor_ms.push_back(floor_us / 1000.0);
    program_ms.push_back(program_us / 1000.0);
    ratios.push_back(static_cast<double>(program_us) / static_cast<double>(floor_us));
    printf("run %d: exec to first heartbeat %.1f ms, floor %.1f ms\n", run + 1,
           program_ms.back(), floor_ms.back());
  }
  printf(
      "exec to first heartbeat / Qt widgets program that shows a window, median of %d: %.2f "
      "(%.1f ms vs %.1f ms; goal under 150 ms)\n",
      runs, Median(ratios), Median(program_ms), Median(floor_ms));
  return 0;
}
