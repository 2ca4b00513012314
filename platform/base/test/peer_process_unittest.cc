#include "base/test/peer_process.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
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
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(length, 0);
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry)
    env.push_back(*entry);
  env.push_back(std::string(kReportVariable) + "=" + report);
  ChildProcess child;
  ASSERT_TRUE(child.Start({std::string(self, static_cast<size_t>(length)),
                           "--gtest_filter=PeerProcessChildTest.DISABLED_StartsAPeerAndAborts",
                           "--gtest_also_run_disabled_tests"},
                          dir.GetPath().Append("child.log").value(), &env));
  ASSERT_TRUE(WaitFor([&] { return !child.IsRunning(); })) << child.OutputTail();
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

// A peer the test stops leaves the folder to its owner, which may still
// read the peer's output.
TEST(PeerProcessTest, AStoppedPeerLeavesItsFolder) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string ready = dir.GetPath().Append("ready").value();
  ChildProcess peer;
  std::string why;
  ASSERT_TRUE(StartPeerProgram(&peer, {kSystemPython, "-c", kWaitingPeer, ready},
                               dir.GetPath().Append("peer.log").value(),
                               [&] { return PathExists(FilePath(ready)); }, &why))
      << why;
  peer.Stop();
  EXPECT_EQ(peer.ExitDescription(), "was killed by signal " + std::to_string(SIGTERM));
  EXPECT_TRUE(PathExists(FilePath(ready)));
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
