#include "audio/pulse_test_server.h"

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/test/peer_process.h"
#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"

namespace audio {
namespace test {
namespace {

constexpr char kChildVariable[] = "LUMORA_PULSE_SERVER_CHILD";
constexpr char kFolderLine[] = "server folder: ";

// Whether a live process has |argument| in its command line.
bool SomeProcessRunsWith(const std::string& argument) {
  DIR* proc = opendir("/proc");
  if (!proc)
    return false;
  bool found = false;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
      continue;
    std::string cmdline;
    if (!base::ReadFileToString(
            base::FilePath("/proc").Append(entry->d_name).Append("cmdline"), &cmdline))
      continue;
    // A zombie's is empty; the arguments end with a NUL each.
    for (size_t start = 0; start < cmdline.size() && !found;) {
      const size_t end = cmdline.find('\0', start);
      found = cmdline.compare(start, end - start, argument) == 0;
      start = end == std::string::npos ? cmdline.size() : end + 1;
    }
    if (found)
      break;
  }
  closedir(proc);
  return found;
}

// A test process killed outright leaves neither its server nor the
// server's folder behind: the folder lies in the tests' temporary folder,
// which must be empty after a run.
TEST(PulseTestServerTest, TheServerAndItsFolderGoWhenTheTestProcessIsKilled) {
  if (getenv(kChildVariable)) {
    PulseTestServer server;
    ASSERT_TRUE(server.Start(PulseTestServer::Options())) << server.error();
    const std::string address = server.server_address();
    const std::string socket = address.substr(address.find(':') + 1);
    const base::FilePath folder = base::FilePath(socket).DirName();
    // The parent knows the server by this argument.
    ASSERT_TRUE(SomeProcessRunsWith("--log-target=file:" + folder.Append("server.log").value()));
    printf("%s%s\n", kFolderLine, folder.value().c_str());
    fflush(stdout);
    raise(SIGKILL);
  }
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  base::test::ChildProcess child;
  ASSERT_TRUE(base::test::RunThisBinaryInAChild(
      std::string(info->test_suite_name()) + "." + info->name(), kChildVariable,
      dir.GetPath().Append("child.log").value(), &child))
      << "the child did not end: " << child.ExitDescription();
  ASSERT_EQ("was killed by signal " + std::to_string(SIGKILL), child.ExitDescription())
      << child.OutputTail();

  const std::string output = child.OutputTail();
  const size_t line = output.find(kFolderLine);
  ASSERT_NE(std::string::npos, line) << output;
  const size_t start = line + strlen(kFolderLine);
  const base::FilePath folder(output.substr(start, output.find('\n', start) - start));
  EXPECT_EQ(folder.value(), base::test::peer_process_internal::TemporaryFolderHolding(
                                folder.Append("native").value()))
      << "the server's folder lies outside the tests' temporary folder, where no keeper removes it";
  const auto deadline = base::test::DeadlineFromNow();
  while (base::PathExists(folder) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(base::PathExists(folder)) << folder.value() << " was left behind";
  // The server's log argument names its folder.
  const std::string log_argument = "--log-target=file:" + folder.Append("server.log").value();
  while (SomeProcessRunsWith(log_argument) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(SomeProcessRunsWith(log_argument)) << "the server lives on";
  if (folder.IsAbsolute() && base::PathExists(folder))
    base::DeleteFile(folder, true);
}

// A temporary folder so deep that the server's socket path cannot be bound
// is said at once, with the reason, instead of after the wait for the server.
TEST(PulseTestServerTest, ATemporaryFolderTooDeepForTheSocketIsSaidAtOnce) {
  base::ScopedTempDir outer;
  ASSERT_TRUE(outer.CreateUniqueTempDir());
  const std::string deep = outer.GetPath().value() + "/" + std::string(100, 'd');
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(deep)));
  const char* tmpdir = getenv("TMPDIR");
  const std::string saved = tmpdir ? tmpdir : "";
  setenv("TMPDIR", deep.c_str(), 1);
  PulseTestServer server;
  const bool started = server.Start(PulseTestServer::Options());
  if (tmpdir)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_FALSE(started);
  EXPECT_NE(std::string::npos, server.error().find("longer than a unix socket's")) << server.error();
}

}  // namespace
}  // namespace test
}  // namespace audio
