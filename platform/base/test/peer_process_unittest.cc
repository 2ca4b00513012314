#include "base/test/peer_process.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"

namespace base {
namespace test {
namespace {

constexpr char kReportVariable[] = "LUMORA_PEER_PROCESS_REPORT";

// A stand-in in miniature: says it is ready, then waits for a signal.
constexpr char kWaitingPeer[] =
    "import signal, sys\n"
    "open(sys.argv[1], 'w').close()\n"
    "while True:\n"
    "    signal.pause()\n";

// Whether |pid| is gone (or only a zombie waiting for its new parent).
bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

template <typename Condition>
bool WaitFor(Condition condition) {
  const auto deadline = DeadlineFromNow();
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Starts |child_test| (a disabled test of this file) in a child run of this
// binary, with kReportVariable naming |report|, and waits for it to end.
void RunChildTest(const std::string& child_test, const std::string& report,
                  const std::string& log_path, ChildProcess* child) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(length, 0);
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry)
    env.push_back(*entry);
  env.push_back(std::string(kReportVariable) + "=" + report);
  ASSERT_TRUE(child->Start({std::string(self, static_cast<size_t>(length)),
                            "--gtest_filter=" + child_test, "--gtest_also_run_disabled_tests"},
                           log_path, &env));
  ASSERT_TRUE(WaitFor([&] { return !child->IsRunning(); })) << child->OutputTail();
}

// Run by the test below in a child run of this binary: starts a peer that
// writes into the child's temporary folder, says which, and crashes.
TEST(PeerProcessChildTest, DISABLED_StartsAPeerAndAborts) {
  const char* report = getenv(kReportVariable);
  ASSERT_NE(nullptr, report) << "run by PeerProcessTest only";
  ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string ready = dir.GetPath().Append("ready").value();
  auto* peer = new ChildProcess;  // the crash leaves it running
  std::string why;
  ASSERT_TRUE(StartPeerProgram(peer, {kSystemPython, "-c", kWaitingPeer, ready},
                               dir.GetPath().Append("peer.log").value(),
                               [&] { return PathExists(FilePath(ready)); }, &why))
      << why;
  {
    std::ofstream out(report);
    out << peer->pid() << "\n" << dir.GetPath().value() << "\n";
  }
  abort();
}

TEST(PeerProcessTest, APeerEndsAndItsFolderGoesWhenTheProcessThatStartedItCrashes) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string report = dir.GetPath().Append("report").value();
  ChildProcess child;
  ASSERT_NO_FATAL_FAILURE(RunChildTest("PeerProcessChildTest.DISABLED_StartsAPeerAndAborts", report,
                                       dir.GetPath().Append("child.log").value(), &child));
  EXPECT_EQ(child.ExitDescription(), "was killed by signal " + std::to_string(SIGABRT))
      << child.OutputTail();

  std::ifstream in(report);
  pid_t peer = -1;
  std::string folder;
  ASSERT_TRUE(in >> peer >> folder) << child.OutputTail();
  EXPECT_TRUE(WaitFor([&] { return ProcessEnded(peer); })) << "the peer " << peer << " lives on";
  EXPECT_TRUE(WaitFor([&] { return !PathExists(FilePath(folder)); }))
      << folder << " was left behind";
  if (!ProcessEnded(peer))
    kill(peer, SIGKILL);
  DeleteFile(FilePath(folder), true);
}

// Run by the test below in a child run of this binary: starts a peer with
// no keeper (its output goes to no test's temporary folder), says which,
// and is killed outright.
TEST(PeerProcessChildTest, DISABLED_StartsAPeerWithoutAKeeperAndIsKilled) {
  const char* report = getenv(kReportVariable);
  ASSERT_NE(nullptr, report) << "run by PeerProcessTest only";
  const std::string ready = std::string(report) + ".ready";
  auto* peer = new ChildProcess;  // the kill leaves it running
  std::string why;
  ASSERT_TRUE(StartPeerProgram(peer, {kSystemPython, "-c", kWaitingPeer, ready}, "/dev/null",
                               [&] { return PathExists(FilePath(ready)); }, &why))
      << why;
  ASSERT_EQ(-1, peer->keeper_pid()) << "the peer has a keeper, which would end it too";
  {
    std::ofstream out(report);
    out << peer->pid() << "\n";
  }
  raise(SIGKILL);
}

// Nothing but the parent-death signal ends a peer that has no keeper.
TEST(PeerProcessTest, APeerWithoutAKeeperEndsWhenTheProcessThatStartedItIsKilled) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string report = dir.GetPath().Append("report").value();
  ChildProcess child;
  ASSERT_NO_FATAL_FAILURE(
      RunChildTest("PeerProcessChildTest.DISABLED_StartsAPeerWithoutAKeeperAndIsKilled", report,
                   dir.GetPath().Append("child.log").value(), &child));
  EXPECT_EQ(child.ExitDescription(), "was killed by signal " + std::to_string(SIGKILL))
      << child.OutputTail();

  std::ifstream in(report);
  pid_t peer = -1;
  ASSERT_TRUE(in >> peer) << child.OutputTail();
  EXPECT_TRUE(WaitFor([&] { return ProcessEnded(peer); })) << "the peer " << peer << " lives on";
  if (!ProcessEnded(peer))
    kill(peer, SIGKILL);
}

// A peer that ends while the test lives leaves the folder to its owner,
// which may still read the peer's output: its keeper is gone (reaped) by
// then, so nothing removes the folder later.
TEST(PeerProcessTest, APeerThatEndsWhileTheTestLivesLeavesItsFolder) {
  struct Case {
    const char* name;
    void (*end)(std::unique_ptr<ChildProcess>* peer);
    const char* description;  // how the peer ended, when it can be asked
  };
  const Case kCases[] = {
      {"stopped", [](std::unique_ptr<ChildProcess>* peer) { (*peer)->Stop(); },
       "was killed by signal 15"},
      {"destroyed", [](std::unique_ptr<ChildProcess>* peer) { peer->reset(); }, nullptr},
      {"ended and seen to end",
       [](std::unique_ptr<ChildProcess>* peer) {
         kill((*peer)->pid(), SIGTERM);
         EXPECT_TRUE(WaitFor([&] { return !(*peer)->IsRunning(); }));
       },
       "was killed by signal 15"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const std::string ready = dir.GetPath().Append("ready").value();
    auto peer = std::make_unique<ChildProcess>();
    std::string why;
    ASSERT_TRUE(StartPeerProgram(peer.get(), {kSystemPython, "-c", kWaitingPeer, ready},
                                 dir.GetPath().Append("peer.log").value(),
                                 [&] { return PathExists(FilePath(ready)); }, &why))
        << why;
    const pid_t keeper = peer->keeper_pid();
    ASSERT_GT(keeper, 0) << "the peer has no keeper";
    c.end(&peer);
    if (c.description) {
      EXPECT_EQ(c.description, peer->ExitDescription());
    }

    // Reaped already: no child of ours by that pid is left to wait for.
    int status = 0;
    const pid_t waited = waitpid(keeper, &status, WNOHANG);
    const int error = errno;
    EXPECT_TRUE(waited == -1 && error == ECHILD) << "the keeper " << keeper << " outlived the peer";
    if (waited == 0) {
      // Whatever it is about to do, let it finish before the folder is looked at.
      if (!WaitFor([&] { return waitpid(keeper, &status, WNOHANG) == keeper; })) {
        kill(keeper, SIGKILL);
        waitpid(keeper, &status, 0);
      }
    }
    EXPECT_TRUE(PathExists(FilePath(ready))) << "the peer's folder was removed";
  }
}

// A program that bound port 0 is found where the kernel put it: the ports
// its own sockets listen on, not those of other processes (this one's
// listener) nor its sockets that only connect.
TEST(PeerProcessTest, TheListeningPortsAreThoseOfTheProgramsOwnListeners) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const int mine = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(mine, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(0, bind(mine, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  ASSERT_EQ(0, listen(mine, 4));
  ASSERT_EQ(0, getsockname(mine, reinterpret_cast<sockaddr*>(&address), &length));
  const uint16_t my_port = ntohs(address.sin_port);

  // Two listeners and a connection to this process's listener.
  const std::string ready = dir.GetPath().Append("ready").value();
  const std::string script =
      "import socket, sys, signal\n"
      "a = socket.socket(); a.bind(('127.0.0.1', 0)); a.listen(1)\n"
      "b = socket.socket(); b.bind(('127.0.0.2', 0)); b.listen(1)\n"
      "c = socket.create_connection(('127.0.0.1', int(sys.argv[2])))\n"
      "open(sys.argv[1] + '.tmp', 'w').write('%d %d' % (a.getsockname()[1], b.getsockname()[1]))\n"
      "import os; os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
      "while True:\n"
      "    signal.pause()\n";
  ChildProcess peer;
  std::string why;
  ASSERT_TRUE(StartPeerProgram(&peer, {kSystemPython, "-c", script, ready, std::to_string(my_port)},
                               dir.GetPath().Append("peer.log").value(),
                               [&] { return PathExists(FilePath(ready)); }, &why))
      << why;
  std::string text;
  ASSERT_TRUE(ReadFileToString(FilePath(ready), &text));
  unsigned first = 0, second = 0;
  ASSERT_EQ(2, sscanf(text.c_str(), "%u %u", &first, &second)) << text;
  EXPECT_EQ((std::set<uint16_t>{static_cast<uint16_t>(first), static_cast<uint16_t>(second)}),
            peer.ListeningPorts());
  EXPECT_TRUE(peer.ListensOn(static_cast<uint16_t>(second)));
  EXPECT_FALSE(peer.ListensOn(my_port));
  peer.Stop();
  EXPECT_TRUE(peer.ListeningPorts().empty());
  close(mine);
}

TEST(PeerProcessTest, AProgramThatCannotBeRunSaysWhy) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  ChildProcess peer;
  EXPECT_FALSE(peer.Start({"/nonexistent/lumora-peer"}, dir.GetPath().Append("log").value()));
  EXPECT_EQ(peer.ExitDescription(), "could not be run (No such file or directory)");
}

}  // namespace
}  // namespace test
}  // namespace base
