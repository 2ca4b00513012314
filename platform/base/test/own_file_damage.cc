/*
 * Puts obstacles where a program expects its own files, and makes system conditions under which
 * reading them fails: few descriptors, refused system calls, a hidden /proc, another user's
 * ownership. Conditions that a process cannot undo, such as a changed user, a seccomp filter or a
 * new mount namespace, belong in the body given to RunInChild, which forks, runs it and carries
 * its verdict back through a pipe. An empty string from such a body means success, and other text
 * is the reason for failure. The device node is made once, on first use, and shared by the tests
 * of the process.
 */
#include "base/test/own_file_damage.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/logging.h"
#include "base/posix/eintr_wrapper.h"
#include "base/test/test_timeouts.h"

namespace base {
namespace test {

namespace {

// The device node links point at: one per test program, in a folder of
// its own under the temporary folder, so that a reader that opens, reads
// or changes it reaches nothing of the machine's.
struct DeviceNode {
  // Set only after every step has succeeded, so an empty path means there is no usable node.
  std::string path;
  std::string failure;  // why there is none
};

std::string& DeviceNodeFolder() {
  static std::string folder;
  return folder;
}

// The process that made the folder. A forked child inherits the exit handler, and without this
// check a child that calls exit() would delete the folder its parent still uses.
pid_t& DeviceNodeOwner() {
  static pid_t owner = 0;
  return owner;
}

void RemoveDeviceNodeFolder() {
  if (getpid() == DeviceNodeOwner() && !DeviceNodeFolder().empty())
    DeleteFile(FilePath(DeviceNodeFolder()), /*recursive=*/true);
}

// Runs its steps once per process and keeps the outcome, failure included: a refused mknod is not
// tried again.
const DeviceNode& OwnDeviceNode() {
  static std::once_flag once;
  static DeviceNode node;
  std::call_once(once, [] {
    const char* temp = getenv("TMPDIR");
    std::string folder = std::string(temp && *temp ? temp : "/tmp") + "/own-file-device.XXXXXX";
    if (!mkdtemp(&folder[0])) {
      node.failure = std::string("no folder for it: ") + strerror(errno);
      return;
    }
    // Recorded before mknod is tried, so the folder is removed at exit even when the node cannot
    // be made.
    DeviceNodeFolder() = folder;
    DeviceNodeOwner() = getpid();
    atexit(&RemoveDeviceNodeFolder);
    const std::string path = folder + "/zero";
    // The numbers of the zero device: reads never end.
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
      node.failure = std::string("mknod is not permitted here: ") + strerror(errno);
      return;
    }
    if (chmod(path.c_str(), 0666) != 0) {  // past the umask
      node.failure = std::string("chmod: ") + strerror(errno);
      return;
    }
    node.path = path;
  });
  return node;
}

}  // namespace

std::string OwnFileDeviceNode() {
  return OwnDeviceNode().path;
}

std::vector<OwnFileDamage> OwnFileDamagesHere() {
  std::vector<OwnFileDamage> here;
  for (OwnFileDamage damage : kOwnFileDamages) {
    // Only this row depends on a privilege; without the node it is left out, with the reason both
    // printed and stored in the test's results.
    if (damage == OwnFileDamage::kLinkToDevice && OwnFileDeviceNode().empty()) {
      const std::string reason = OwnDeviceNode().failure;
      std::cout << "[  SKIPPED ] the row of " << OwnFileDamageName(damage) << ": " << reason
                << std::endl;
      testing::Test::RecordProperty("skipped_row", std::string(OwnFileDamageName(damage)) +
                                                       ": " + reason);
      continue;
    }
    here.push_back(damage);
  }
  return here;
}

testing::AssertionResult OwnFileDeviceNodeIsUntouched() {
  const std::string& path = OwnFileDeviceNode();
  if (path.empty())
    return testing::AssertionSuccess() << "there is no device node";
  struct stat info;
  // lstat, so that a link put in the node's place is seen as a link and not followed.
  if (lstat(path.c_str(), &info) != 0)
    return testing::AssertionFailure() << "the device node " << path << " is gone";
  if (!S_ISCHR(info.st_mode) || info.st_rdev != makedev(1, 5) || (info.st_mode & 07777) != 0666) {
    char mode[16];
    snprintf(mode, sizeof(mode), "0%o", static_cast<unsigned>(info.st_mode & 07777));
    return testing::AssertionFailure() << "the device node " << path << " was changed: mode " << mode;
  }
  return testing::AssertionSuccess();
}

const char* OwnFileDamageName(OwnFileDamage damage) {
  switch (damage) {
    case OwnFileDamage::kFifo:
      return "a FIFO";
    case OwnFileDamage::kLinkToDevice:
      return "a link to a device node";
    case OwnFileDamage::kDirectory:
      return "a directory";
    case OwnFileDamage::kOversized:
      return "a file larger than its bound";
  }
  return "?";
}

// Whatever stood at the path is deleted first, so damages can be placed one after another on the
// same path. The parent folder is made when needed, and a failed step gives false.
bool PlaceOwnFileDamage(const std::string& path, OwnFileDamage damage, int64_t bound) {
  if (!DeleteFile(FilePath(path), /*recursive=*/true))
    return false;
  if (!CreateDirectory(FilePath(path).DirName()))
    return false;
  switch (damage) {
    case OwnFileDamage::kFifo:
      return mkfifo(path.c_str(), 0600) == 0;
    case OwnFileDamage::kLinkToDevice:
      return !OwnFileDeviceNode().empty() && symlink(OwnFileDeviceNode().c_str(), path.c_str()) == 0;
    case OwnFileDamage::kDirectory:
      return mkdir(path.c_str(), 0700) == 0;
    case OwnFileDamage::kOversized: {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0)
        return false;
      const std::string block(64 * 1024, 'x');
      // One byte over the bound is the smallest oversized file. A bound of 65536 leaves 65537
      // bytes to write: one full block, then a block of 1.
      int64_t left = bound + 1;
      bool ok = true;
      while (ok && left > 0) {
        const size_t take = left < static_cast<int64_t>(block.size()) ? static_cast<size_t>(left)
                                                                      : block.size();
        ok = WriteFileDescriptor(fd, StringPiece(block.data(), take));
        left -= static_cast<int64_t>(take);
      }
      // close comes first in the condition, so the descriptor is released even after a failed
      // write.
      return close(fd) == 0 && ok;
    }
  }
  return false;
}

ScopedDescriptorsLeft::ScopedDescriptorsLeft(int count) {
  // A line logged first: the sanitizers' checks of the thread's line
  // stream then need no descriptor of their own while the limit holds.
  LOG(INFO) << "test: " << count << " more descriptors at most";
  // dup returns the lowest free number, and RLIMIT_NOFILE bounds the numbers themselves, not how
  // many are open. With 7 as the lowest free number and a count of 2, the limit becomes 9, so only
  // 7 and 8 can still be handed out.
  const int lowest = dup(0);
  if (lowest < 0 || getrlimit(RLIMIT_NOFILE, &before_) != 0)
    return;
  close(lowest);
  struct rlimit limit = before_;
  // Only the soft limit is lowered; the hard one stays, which lets the destructor raise it again
  // without privileges.
  limit.rlim_cur = static_cast<rlim_t>(lowest + count);
  ok_ = setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

ScopedDescriptorsLeft::~ScopedDescriptorsLeft() {
  if (ok_)
    setrlimit(RLIMIT_NOFILE, &before_);
}

ScopedOwnFilesUnreadable::ScopedOwnFilesUnreadable(const std::string& only) {
  SetOwnFileOpensFailForTesting(true, only);
}

ScopedOwnFilesUnreadable::~ScopedOwnFilesUnreadable() {
  // Switches the failure off outright and does not restore an earlier state, so two of these
  // objects should not overlap.
  SetOwnFileOpensFailForTesting(false);
}

const char* OwnFileCallName(base::OwnFileCall call) {
  switch (call) {
    case base::OwnFileCall::kOpen:
      return "open";
    case base::OwnFileCall::kReopen:
      return "reopen";
    case base::OwnFileCall::kRead:
      return "read";
    case base::OwnFileCall::kFstat:
      return "fstat";
  }
  return "?";
}

const char kSecondUserSkipReason[] = "needs root to act as the second user \"nobody\"";

bool CanActAsSecondUser() {
  return geteuid() == 0 && getpwnam("nobody") != nullptr;
}

namespace {

// Called by nftw for each entry. A non-zero result stops the walk and becomes nftw's own result,
// so one failed change of owner fails the whole call. lchown changes a link itself, not its
// target.
int GiveEntryToSecondUser(const char* path, const struct stat*, int, struct FTW*) {
  const passwd* nobody = getpwnam("nobody");
  return nobody && lchown(path, nobody->pw_uid, nobody->pw_gid) == 0 ? 0 : -1;
}

}  // namespace

bool GiveToSecondUser(const std::string& path) {
  // FTW_PHYS keeps the walk from following links out of the tree.
  return nftw(path.c_str(), &GiveEntryToSecondUser, 16, FTW_PHYS) == 0;
}

bool MakeFileOfAnotherUser(const std::string& path, mode_t mode) {
  struct stat info;
  // The owner is changed before the mode, because a change of owner can clear the set-user-ID and
  // set-group-ID bits.
  if (lchown(path.c_str(), 0, 0) != 0 || lstat(path.c_str(), &info) != 0)
    return false;
  // chmod would follow a link and change its target, so a link only gets its new owner.
  return S_ISLNK(info.st_mode) || chmod(path.c_str(), mode) == 0;
}

namespace {

bool WriteProcFile(const char* path, const std::string& text) {
  const int file = open(path, O_WRONLY | O_CLOEXEC);
  if (file < 0)
    return false;
  // The kernel takes an ID map in a single write, so a short write counts as failure and is not
  // continued.
  const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(file);
  return written;
}

// A mount namespace of this process's own: as root, or as any user in a
// user namespace of its own that maps only its own ids (so the files it
// makes and reads are still its own).
bool OwnMountNamespace() {
  if (unshare(CLONE_NEWNS) == 0)
    return true;
  // Read before unshare: in a new user namespace the ids show as the overflow id until they are
  // mapped. For user 1000 the map written below is "1000 1000 1".
  const std::string uid = std::to_string(geteuid());
  const std::string gid = std::to_string(getegid());
  // The order matters: without privileges, gid_map can be written only after setgroups is denied.
  // The kernel also refuses a new user namespace to a process with more than one thread.
  return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
         WriteProcFile("/proc/self/setgroups", "deny") &&
         WriteProcFile("/proc/self/uid_map", uid + " " + uid + " 1") &&
         WriteProcFile("/proc/self/gid_map", gid + " " + gid + " 1");
}

}  // namespace

std::string HideProcForTesting() {
  // The mounts are made private first, so that the empty tmpfs laid over /proc does not spread to
  // the namespace the process came from. The change lasts as long as the process, and errno still
  // holds the failing step's reason below.
  if (!OwnMountNamespace() || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
    return std::string("no mount namespace of its own here: ") + strerror(errno);
  }
  if (access("/proc/self/fd", F_OK) == 0)
    return "/proc is still there";
  return "";
}

// Makes one system call fail with the given error for the calling thread and the threads and
// children it starts later. An installed filter cannot be removed. On other architectures nothing
// is installed and the result is false.
bool RefuseSystemCall(long number, int error) {
#if defined(__x86_64__)
  constexpr uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  // Jump offsets count the instructions to skip. A matching architecture skips the first ALLOW,
  // since call numbers mean something only within their architecture; a matching call number falls
  // through to the ERRNO result, and any other skips it to the last ALLOW.
  struct sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog filter = {static_cast<unsigned short>(sizeof(program) / sizeof(program[0])),
                              program};
  // Without no_new_privs, the kernel refuses a filter from a process that lacks CAP_SYS_ADMIN.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

testing::AssertionResult RunAsSecondUser(const std::function<std::string()>& body,
                                         std::chrono::milliseconds limit) {
  const passwd* nobody = getpwnam("nobody");
  if (!nobody)
    return testing::AssertionFailure() << "no user \"nobody\"";
  // Copied out because getpwnam returns static storage that a later lookup may overwrite.
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  return RunInChild(
      [&]() -> std::string {
        // Groups go first and the user last: after setuid the process no longer has the privilege
        // to change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
          return std::string("cannot act as nobody: ") + strerror(errno);
        return body();
      },
      limit);
}

// The body runs in a forked copy of the process, so its changes to memory, including failed gtest
// expectations, do not reach the parent; only the returned string does. The limit is scaled before
// use, while the failure message names the unscaled one.
testing::AssertionResult RunInChild(const std::function<std::string()>& body,
                                    std::chrono::milliseconds limit) {
  int report[2];
  // Close-on-exec keeps a program started by the body from holding the write end open, which would
  // delay the end of file the parent waits for.
  if (pipe2(report, O_CLOEXEC) != 0)
    return testing::AssertionFailure() << "pipe: errno " << errno;
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return testing::AssertionFailure() << "fork: errno " << errno;
  }
  if (child == 0) {
    close(report[0]);
    const std::string failure = body();
    const std::string message = failure.empty() ? "ok" : "failed: " + failure;
    WriteFileDescriptor(report[1], message);
    close(report[1]);
    // _exit skips the exit handlers and the stdio buffers inherited from the parent, which would
    // otherwise run or be flushed twice.
    _exit(0);
  }
  // While the parent held its own copy of the write end, read would never report the end of file.
  close(report[1]);
  std::string message;
  const auto deadline = std::chrono::steady_clock::now() + ScaledTimeout(limit);
  bool hung = false;
  for (;;) {
    // Worked out anew each round from a fixed deadline, so that signals and partial messages do
    // not extend the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      hung = true;
      break;
    }
    pollfd watch = {report[0], POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0) {
      hung = ready == 0;
      break;
    }
    char chunk[1024];
    const ssize_t got = HANDLE_EINTR(read(report[0], chunk, sizeof(chunk)));
    if (got <= 0)
      break;  // the child ended (or closed its end)
    message.append(chunk, static_cast<size_t>(got));
  }
  close(report[0]);
  // Killed before waitpid, which would otherwise block on a hung child; the wait then reaps it.
  if (hung)
    kill(child, SIGKILL);
  int status = 0;
  HANDLE_EINTR(waitpid(child, &status, 0));
  if (hung)
    return testing::AssertionFailure() << "the child did not return within " << limit.count()
                                       << " ms: it hung";
  // The exit status is checked as well, so a child that reports "ok" and then dies still fails.
  if (message == "ok" && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return testing::AssertionSuccess();
  // An empty message means that the child ended before it wrote its verdict, for example by a
  // crash in the body; the raw wait status is then the only clue.
  if (message.empty()) {
    return testing::AssertionFailure()
           << "the child ended without an answer (status " << status << ")";
  }
  return testing::AssertionFailure() << message;
}

}  // namespace test
}  // namespace base
