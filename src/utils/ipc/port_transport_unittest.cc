/*
 * Checks the port transport from the byte layout of one frame up to real sends over sockets. The
 * frame tests stay in memory: helpers build and encode messages, and the result is compared with
 * hand-written bytes or fed back through the reader. Tests that touch the socket folder first
 * point XDG_RUNTIME_DIR at a temporary folder, and that object must be declared before the ports
 * so that it outlives them. Two tests fork a child, and the flag the first one sets in its child
 * is read by the leak-check hook at the end. Tests that need a second user skip themselves unless
 * run as root.
 */
#include "utils/ipc/port_transport.h"

#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace ipc {
namespace {

PortMessage Message(uint32_t id, const std::string& reply_port,
                    std::vector<std::string> components) {
  PortMessage message;
  message.message_id = id;
  message.reply_port = reply_port;
  message.components = std::move(components);
  return message;
}

// A failed encode is recorded with EXPECT_TRUE, because ASSERT_TRUE needs a function that returns
// void; the caller then still gets whatever is in the string.
std::string Frame(const PortMessage& message) {
  std::string frame;
  EXPECT_TRUE(EncodeFrame(message, &frame));
  return frame;
}

// Writes the low byte first whatever the host's byte order, so expected bytes do not depend on the
// encoder under test: 7 becomes 07 00 00 00 and 0x10000000 becomes 00 00 00 10.
void PutU32(std::string* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out->push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Points XDG_RUNTIME_DIR at a folder of the test's own while it lives.
class ScopedRuntimeDir final {
 public:
  // The old value is copied before setenv() replaces it, and had_old_ keeps an unset variable
  // apart from an empty one, so the destructor can restore either state.
  ScopedRuntimeDir() {
    const char* old = getenv("XDG_RUNTIME_DIR");
    had_old_ = old != nullptr;
    if (had_old_)
      old_ = old;
    EXPECT_TRUE(dir_.CreateUniqueTempDir());
    setenv("XDG_RUNTIME_DIR", dir_.GetPath().value().c_str(), 1);
  }
  // This body runs before dir_ is destroyed, so the variable stops naming the temporary folder
  // before that folder is deleted.
  ~ScopedRuntimeDir() {
    if (had_old_)
      setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
  std::string path() const { return dir_.GetPath().value(); }
  std::string folder() const { return path() + "/lumora-ipc"; }

 private:
  base::ScopedTempDir dir_;
  bool had_old_ = false;
  std::string old_;
};

// Accepts one connection on |port| and returns every byte written on it.
std::string AcceptAll(const LocalPort& port) {
  // Each wait is bounded at ten seconds, so a sender that never connects or never closes ends in
  // short data and a failed comparison, not a hung test.
  pollfd pfd = {port.fd(), POLLIN, 0};
  if (poll(&pfd, 1, 10000) != 1)
    return std::string();
  const int fd = accept(port.fd(), nullptr, nullptr);
  if (fd < 0)
    return std::string();
  std::string data;
  char chunk[4096];
  while (true) {
    pollfd rfd = {fd, POLLIN, 0};
    if (poll(&rfd, 1, 10000) != 1)
      break;
    const ssize_t n = read(fd, chunk, sizeof(chunk));
    // Zero means the sender closed its end, which is how the end of the data is recognised; a read
    // error ends the loop the same way and keeps what has arrived.
    if (n <= 0)
      break;
    data.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return data;
}

TEST(PortFrameTest, EncodesTheWireLayout) {
  const std::string frame = Frame(Message(7, "zuv-1-0a", {"ab", ""}));
  std::string expected("LPM1");
  PutU32(&expected, 7);
  // The explicit length 2 keeps the zero high byte, which a plain literal would lose. The name has
  // 8 characters, hence 08 00, and the whole frame comes to 32 bytes.
  expected += std::string("\x08\x00", 2) + "zuv-1-0a";
  PutU32(&expected, 2);
  PutU32(&expected, 2);
  expected += "ab";
  PutU32(&expected, 0);
  EXPECT_EQ(expected, frame);

  std::string ignored;
  // 0x10000 is 65536, one more than the 16-bit length field can hold.
  EXPECT_FALSE(EncodeFrame(Message(1, std::string(0x10000, 'p'), {}), &ignored));
}

TEST(PortFrameTest, ReaderCutsFramesFedInAnyPieces) {
  // The mix covers two components, a bare 14-byte frame with no name and no components, and the
  // largest id with a component longer than the 4096-byte pieces.
  const std::vector<PortMessage> messages = {
      Message(1, "zuv-42-0a1b2c3d", {"package bytes", "{\"isNoti\":\"true\"}"}),
      Message(9, "", {}),
      Message(0xFFFFFFFFu, "x", {std::string(70000, 'q')}),
  };
  std::string stream;
  for (const PortMessage& message : messages)
    stream += Frame(message);

  // One-byte pieces split each field of the headers, while the last size hands over the whole
  // stream, so a single Feed() call must give back all three frames.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, stream.size()}) {
    FrameReader reader;
    std::vector<PortMessage> frames;
    std::string error;
    for (size_t at = 0; at < stream.size(); at += piece) {
      const size_t n = std::min(piece, stream.size() - at);
      ASSERT_TRUE(reader.Feed(stream.data() + at, n, &frames, &error)) << error;
    }
    ASSERT_EQ(messages.size(), frames.size()) << "pieces of " << piece;
    for (size_t i = 0; i < messages.size(); ++i) {
      EXPECT_EQ(messages[i].message_id, frames[i].message_id);
      EXPECT_EQ(messages[i].reply_port, frames[i].reply_port);
      EXPECT_EQ(messages[i].components, frames[i].components);
    }
    // Nothing may be left over once the last frame is complete.
    EXPECT_EQ(0u, reader.pending_bytes());
  }
}

TEST(PortFrameTest, ReaderRefusesBadMagicAndOversizedFramesEarly) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The header takes 4 + 4 + 2 + 4 + 4 = 18 bytes, so a component of exactly 64 MiB puts the frame
  // 18 bytes over the limit.
  std::string huge_component("LPM1");
  PutU32(&huge_component, 1);
  huge_component += std::string("\0\0", 2);
  PutU32(&huge_component, 1);
  PutU32(&huge_component, 64 * 1024 * 1024);  // with its header, over 64 MiB
  std::string many_components("LPM1");
  PutU32(&many_components, 1);
  many_components += std::string("\0\0", 2);
  PutU32(&many_components, 0x10000000);  // 4 bytes each already too many
  // Within the size limit, but one component more than a frame may carry:
  // refused from the count alone, before any component is stored.
  std::string too_many_empty("LPM1");
  PutU32(&too_many_empty, 1);
  too_many_empty += std::string("\0\0", 2);
  // Seventeen empty components would need just 82 bytes, so the size limit alone would let this
  // frame through.
  PutU32(&too_many_empty, kMaxFrameComponents + 1);
  std::string at_limit("LPM1");
  PutU32(&at_limit, 1);
  at_limit += std::string("\0\0", 2);
  PutU32(&at_limit, 1);
  PutU32(&at_limit, 64 * 1024 * 1024 - 18);  // exactly 64 MiB in all: fine

  const Case refused[] = {
      {"bad magic", "LPM2"},
      {"bad first byte", "X"},
      {"oversized component", huge_component},
      {"too many components", many_components},
      {"more components than a frame carries", too_many_empty},
  };
  // A fresh reader per case, since a reader that has reported an error may not be fed again. The
  // one-byte case shows that a wrong magic is refused before all four of its bytes are there.
  for (const Case& c : refused) {
    FrameReader reader;
    std::vector<PortMessage> frames;
    std::string error;
    EXPECT_FALSE(reader.Feed(c.bytes.data(), c.bytes.size(), &frames, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  FrameReader reader;
  std::vector<PortMessage> frames;
  std::string error;
  // Accepted but not complete: the component's bytes never arrive, so no frame comes out.
  EXPECT_TRUE(reader.Feed(at_limit.data(), at_limit.size(), &frames, &error)) << error;
  EXPECT_TRUE(frames.empty());

  FrameReader most_components;
  const std::string most =
      Frame(Message(1, "", std::vector<std::string>(kMaxFrameComponents, "c")));
  ASSERT_TRUE(most_components.Feed(most.data(), most.size(), &frames, &error)) << error;
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(kMaxFrameComponents, frames[0].components.size());
}

TEST(SocketFolderTest, FolderComesFromTheEnvironment) {
  ScopedRuntimeDir runtime;
  EXPECT_EQ(runtime.folder(), SocketFolderPath());
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ("/tmp/lumora-ipc-" + std::to_string(geteuid()), SocketFolderPath());
  // An empty variable must count as unset; otherwise the folder would become /lumora-ipc at the
  // file system root.
  setenv("XDG_RUNTIME_DIR", "", 1);
  EXPECT_EQ("/tmp/lumora-ipc-" + std::to_string(geteuid()), SocketFolderPath());
}

TEST(SocketFolderTest, MadePrivateAndRefusedWhenOthersCouldWrite) {
  ScopedRuntimeDir runtime;
  std::string folder, error;
  ASSERT_TRUE(EnsureSocketFolder(&folder, &error)) << error;
  struct stat st;
  ASSERT_EQ(0, lstat(folder.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 07777);

  // 0720 adds write permission for the group and 0702 below adds it for others; either bit alone
  // must be enough to refuse the folder.
  ASSERT_EQ(0, chmod(folder.c_str(), 0720));
  EXPECT_FALSE(EnsureSocketFolder(&folder, &error));
  EXPECT_NE(std::string::npos, error.find("writable")) << error;
  std::string path;
  // Looking up a path and creating a port must fail too, which shows that both go through the
  // folder check.
  EXPECT_FALSE(PortPath("main", &path, &error));
  EXPECT_FALSE(LocalPort::Create(&error));
  ASSERT_EQ(0, chmod(folder.c_str(), 0702));
  EXPECT_FALSE(EnsureSocketFolder(&folder, &error));

  // A link to a good folder is no folder of ours.
  ASSERT_EQ(0, chmod(folder.c_str(), 0700));
  // The link's target keeps the right owner and mode, so a check that followed links would pass;
  // the refusal has to come from looking at the link itself.
  ASSERT_EQ(0, rename(folder.c_str(), (runtime.path() + "/real").c_str()));
  ASSERT_EQ(0, symlink((runtime.path() + "/real").c_str(), folder.c_str()));
  EXPECT_FALSE(EnsureSocketFolder(&folder, &error));
  EXPECT_NE(std::string::npos, error.find("not a directory")) << error;
}

TEST(SocketFolderTest, RefusedWhenAnotherUserOwnsIt) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to act as the second user \"nobody\"";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_TRUE(nobody);
  ScopedRuntimeDir runtime;
  std::string folder, error;
  ASSERT_TRUE(EnsureSocketFolder(&folder, &error)) << error;
  // Giving the folder away needs root, and its mode stays 0700, so ownership is the one thing left
  // to refuse.
  ASSERT_EQ(0, chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid));
  EXPECT_FALSE(EnsureSocketFolder(&folder, &error));
  EXPECT_NE(std::string::npos, error.find("owned by uid")) << error;
  PortMessage message = Message(1, "", {"x"});
  EXPECT_FALSE(SendPortMessage("main", message, kSendDeadline, &error));
}

TEST(PortNameTest, OnlyPlainShortNames) {
  ScopedRuntimeDir runtime;
  std::string folder, error, path;
  ASSERT_TRUE(EnsureSocketFolder(&folder, &error));
  // One byte goes to the slash: with a 40-byte folder path, 107 - 40 - 1 leaves 66 for the name.
  // The cases try exactly that length and one more.
  const size_t room = kMaxSocketPathBytes - folder.size() - 1;
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"main-client", true}, {std::string(room, 'n'), true}, {std::string(room + 1, 'n'), false},
      {"", false},           {"a/b", false},                 {"..", false},
      {".", false},          {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.ok, PortPath(c.name, &path, &error)) << c.name.size() << " " << error;
    if (c.ok) {
      EXPECT_EQ(folder + "/" + c.name, path);
    }
  }
}

TEST(LocalPortTest, NamedByPidAndRandomHexAndRemovedWhenDone) {
  ScopedRuntimeDir runtime;
  std::string error;
  std::unique_ptr<LocalPort> first = LocalPort::Create(&error);
  std::unique_ptr<LocalPort> second = LocalPort::Create(&error);
  ASSERT_TRUE(first && second) << error;
  const std::regex pattern("zuv-" + std::to_string(getpid()) + "-[0-9a-f]{8}");
  EXPECT_TRUE(std::regex_match(first->name(), pattern)) << first->name();
  EXPECT_NE(first->name(), second->name());
  EXPECT_EQ(runtime.folder() + "/" + first->name(), first->path());

  struct stat st;
  ASSERT_EQ(0, lstat(first->path().c_str(), &st));
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // A copy, because path() returns a reference into the port that the next line destroys.
  const std::string path = first->path();
  first.reset();
  EXPECT_NE(0, lstat(path.c_str(), &st));
}

// Holds a port that is never destroyed; reachable, so not a leak.
LocalPort* g_kept_port = nullptr;
// Set in a forked child, whose copies of the parent's threads' state would
// read as leaks when it exits.
bool g_in_forked_child = false;

TEST(LocalPortTest, RemovedAtProcessExitButNotByAForkedChild) {
  ScopedRuntimeDir runtime;
  std::string error;
  std::unique_ptr<LocalPort> parent_port = LocalPort::Create(&error);
  ASSERT_TRUE(parent_port) << error;
  int pipe_fds[2];
  ASSERT_EQ(0, pipe(pipe_fds));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Must be set before exit(), since the leak check runs during exit.
    g_in_forked_child = true;
    std::string error;
    std::unique_ptr<LocalPort> port = LocalPort::Create(&error);
    const std::string path = port ? port->path() : std::string();
    ssize_t ignored = write(pipe_fds[1], path.data(), path.size());
    (void)ignored;
    g_kept_port = port.release();  // never destroyed, like the program's worker port
    // exit() runs the exit handlers that remove the child's socket, which _exit() would skip. It
    // does not unwind the stack, so the child's copies of runtime and parent_port are not
    // destroyed and the parent's folder stays.
    exit(0);
  }
  // With the parent's write end closed, read() returns 0 instead of blocking when the child ends
  // without sending a path.
  close(pipe_fds[1]);
  char buffer[256];
  const ssize_t n = read(pipe_fds[0], buffer, sizeof(buffer));
  close(pipe_fds[0]);
  int status = 0;
  // The child removes its socket while exiting, so the file may be looked up only after the child
  // has been waited for.
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_GT(n, 0);
  struct stat st;
  EXPECT_NE(0, lstat(std::string(buffer, static_cast<size_t>(n)).c_str(), &st));
  // The child inherited the record of this port through fork(), yet its exit must leave the
  // parent's socket in place.
  EXPECT_EQ(0, lstat(parent_port->path().c_str(), &st));
}

TEST(SendPortMessageTest, WritesOneFrameAndCloses) {
  ScopedRuntimeDir runtime;
  std::string error;
  std::unique_ptr<LocalPort> server = LocalPort::CreateNamed("server", &error);
  ASSERT_TRUE(server) << error;
  const PortMessage message = Message(1, "zuv-1-00000000", {"{}"});
  std::string received;
  std::thread reader([&] { received = AcceptAll(*server); });
  EXPECT_TRUE(SendPortMessage("server", message, kSendDeadline, &error)) << error;
  // AcceptAll() returns once the sender closes, and joining makes received readable here without a
  // race.
  reader.join();
  EXPECT_EQ(Frame(message), received);

  EXPECT_FALSE(SendPortMessage("absent", message, kSendDeadline, &error));
  EXPECT_NE(std::string::npos, error.find("no port")) << error;
  server.reset();
  // The listener is gone: nothing accepts any more.
  EXPECT_FALSE(SendPortMessage("server", message, kSendDeadline, &error));
}

TEST(SendPortMessageTest, GivesUpAtTheDeadline) {
  ScopedRuntimeDir runtime;
  std::string error;
  std::unique_ptr<LocalPort> server = LocalPort::CreateNamed("stuck", &error);
  ASSERT_TRUE(server) << error;
  // Nobody reads: a frame larger than the socket buffers cannot be written.
  const PortMessage message = Message(1, "", {std::string(16 * 1024 * 1024, 'x')});
  // The connection itself succeeds, as the kernel queues it without an accept(). The 16 MiB frame
  // is under the frame limit, so it is the write that runs into the 200 ms deadline.
  EXPECT_FALSE(SendPortMessage("stuck", message, base::TimeDelta::FromMilliseconds(200), &error));
  EXPECT_NE(std::string::npos, error.find("deadline")) << error;
}

TEST(SendPortMessageTest, WaitsForRoomInAFullBacklogUntilTheDeadline) {
  ScopedRuntimeDir runtime;
  std::string folder, error;
  ASSERT_TRUE(EnsureSocketFolder(&folder, &error)) << error;
  const std::string path = folder + "/busy";
  const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(0, bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  ASSERT_EQ(0, listen(server, 0));
  // Connections that nobody accepts fill the backlog.
  std::vector<int> queued;
  while (queued.size() < 16) {
    // Non-blocking, so that connect() fails at once when the backlog is full; a blocking one would
    // wait here for good.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      close(fd);
      break;
    }
    queued.push_back(fd);
  }
  // Fewer than 16 shows that the loop ended on a failed connect and not on its own cap, so the
  // backlog really is full.
  ASSERT_LT(queued.size(), 16u);

  SendOutcome outcome;
  EXPECT_FALSE(SendPortMessage("busy", Message(1, "", {"{}"}),
                               base::TimeDelta::FromMilliseconds(200), &error, &outcome));
  EXPECT_NE(std::string::npos, error.find("timed out")) << error;
  EXPECT_EQ(SendStatus::kFailed, outcome.status);  // there, but busy
  EXPECT_FALSE(outcome.refused);

  // Room again: the next send goes through.
  const int taken = accept(server, nullptr, nullptr);
  // Accepting one queued connection frees one place, which the next send takes.
  ASSERT_GE(taken, 0);
  EXPECT_TRUE(SendPortMessage("busy", Message(1, "", {"{}"}), kSendDeadline, &error, &outcome))
      << error;
  EXPECT_EQ(SendStatus::kSent, outcome.status);
  close(taken);
  for (int fd : queued)
    close(fd);
  close(server);
}

TEST(PeerCredentialsTest, SameUserIsAccepted) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  pid_t pid = 0;
  uid_t uid = 0;
  std::string error;
  // For a socket pair the kernel reports the process that created it, so the expected pid and uid
  // are this test's own.
  EXPECT_TRUE(PeerIsSameUser(pair[0], &pid, &uid, &error)) << error;
  EXPECT_EQ(getpid(), pid);
  EXPECT_EQ(geteuid(), uid);
  close(pair[0]);
  close(pair[1]);
}

TEST(PeerCredentialsTest, AnotherUserIsRefused) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to act as the second user \"nobody\"";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_TRUE(nobody);
  pid_t pid = 0;
  uid_t uid = 0;
  std::string error;
  ScopedRuntimeDir runtime;
  std::unique_ptr<LocalPort> port = LocalPort::CreateNamed("guarded", &error);
  ASSERT_TRUE(port) << error;
  ASSERT_EQ(0, chmod(runtime.path().c_str(), 0755));
  ASSERT_EQ(0, chmod(runtime.folder().c_str(), 0755));  // only so the child can reach it
  // Connecting to a Unix socket needs write permission on its file, which the other user lacks by
  // default.
  ASSERT_EQ(0, chmod(port->path().c_str(), 0777));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because after setuid() the process no longer has the right to change
    // it.
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
      _exit(2);
    // Plainly, without the folder checks that would refuse root's folder.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, port->path().c_str(), sizeof(address.sun_path) - 1);
    // _exit() skips the exit handlers and the test framework's own cleanup, which belong to the
    // parent.
    _exit(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 ? 0 : 3);
  }
  pollfd pfd = {port->fd(), POLLIN, 0};
  ASSERT_EQ(1, poll(&pfd, 1, 10000));
  const int fd = accept(port->fd(), nullptr, nullptr);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(PeerIsSameUser(fd, &pid, &uid, &error));
  // The credentials were recorded when the child connected, so they hold even if it has exited by
  // now; it is reaped only at the end.
  EXPECT_EQ(child, pid);
  EXPECT_EQ(nobody->pw_uid, uid);
  close(fd);
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace
}  // namespace ipc

#if defined(LUMORA_ASAN)
// LeakSanitizer looks this hook up by name, hence the C linkage at global scope, and skips its
// leak check when the result is not zero. The parent still returns 0 and keeps its check.
extern "C" int __lsan_is_turned_off() {
  return ipc::g_in_forked_child ? 1 : 0;
}
#endif
