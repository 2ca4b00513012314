// What a reader of the program's own files may find at a file's path, and
// a way to run such a read where a hang fails the test instead of holding
// the test binary.
//
//   for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
//     SCOPED_TRACE(base::test::OwnFileDamageName(damage));
//     EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
//       if (!base::test::PlaceOwnFileDamage(path, damage, kMaxSize))
//         return "cannot place the file";
//       ...read it, then read a sound one...
//       return "";  // or what went wrong
//     }));
//   }

#ifndef BASE_TEST_OWN_FILE_DAMAGE_H_
#define BASE_TEST_OWN_FILE_DAMAGE_H_

#include <errno.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/own_file.h"

namespace base {
namespace test {

enum class OwnFileDamage {
  kFifo,          // a FIFO no one writes: an open that waits blocks for good
  kLinkToDevice,  // a symbolic link to a zero device node of the test's own
                  // (never the machine's): a read loop never ends
  kDirectory,     // every read fails
  kOversized,     // a regular file of one byte more than the reader's bound
};

constexpr OwnFileDamage kOwnFileDamages[] = {OwnFileDamage::kFifo, OwnFileDamage::kLinkToDevice,
                                             OwnFileDamage::kDirectory,
                                             OwnFileDamage::kOversized};

const char* OwnFileDamageName(OwnFileDamage damage);

// The damages that can be placed here: the link to a device needs mknod
// (root, as CI runs); without it that row is left out, its reason printed
// and recorded.
std::vector<OwnFileDamage> OwnFileDamagesHere();

// The device node the links point at (made once per test program in a
// folder of its own, removed at its exit), or "" where mknod is refused.
std::string OwnFileDeviceNode();

// Whether the device node is still what it was made: a zero device of mode
// 0666. A reader that narrowed the mode of a link's target changed it.
testing::AssertionResult OwnFileDeviceNodeIsUntouched();

// Replaces what is at |path| (a file or a tree) with |damage|. The
// oversized file holds |bound| + 1 bytes ("x"s, so that a reader that
// ignores its bound sees text).
bool PlaceOwnFileDamage(const std::string& path, OwnFileDamage damage, int64_t bound);

// While it lives, only |count| more descriptors can be opened (the soft
// RLIMIT_NOFILE lowered to the lowest free descriptor + |count|): with 1,
// the own-file opener can name a file but not open it, and with 0 not even
// name it; either read is kUnreadableNow. Use it in a child (RunInChild):
// other threads would run out too.
class ScopedDescriptorsLeft {
 public:
  explicit ScopedDescriptorsLeft(int count);
  ~ScopedDescriptorsLeft();
  ScopedDescriptorsLeft(const ScopedDescriptorsLeft&) = delete;
  ScopedDescriptorsLeft& operator=(const ScopedDescriptorsLeft&) = delete;

  bool ok() const { return ok_; }

 private:
  struct rlimit before_;
  bool ok_ = false;
};

// While it lives, the own-file opener fails on every regular file as when
// no descriptor is left for it (kUnreadableNow), while anything else may
// still be opened and written. A reader's "cannot be read now" is shown
// with it rather than with ScopedDescriptorsLeft: a sanitizer's own checks
// need descriptors too (UndefinedBehaviorSanitizer's type check opens a
// pipe, and reports a sound object as of no type when it cannot). Use it in
// a child (RunInChild).
// With |only|, just the files whose path holds it.
class ScopedOwnFilesUnreadable {
 public:
  explicit ScopedOwnFilesUnreadable(const std::string& only = std::string());
  ~ScopedOwnFilesUnreadable();
  ScopedOwnFilesUnreadable(const ScopedOwnFilesUnreadable&) = delete;
  ScopedOwnFilesUnreadable& operator=(const ScopedOwnFilesUnreadable&) = delete;
};

// Errors a file may meet once and not again: those a network folder gives
// while it reconnects, and others no reader may take for lasting. A
// reader's rows fail one call of kOwnFileCalls with each, once
// (base::FailOwnFileCallOnceForTesting), and its file must still be there
// for the next start to read.
constexpr int kPassingOwnFileErrors[] = {ENOTCONN,  ECONNRESET,   ENOLINK,   EHOSTDOWN,
                                         EOVERFLOW, ENAMETOOLONG, ETIMEDOUT, EIO};
constexpr base::OwnFileCall kOwnFileCalls[] = {base::OwnFileCall::kOpen,
                                               base::OwnFileCall::kReopen,
                                               base::OwnFileCall::kRead,
                                               base::OwnFileCall::kFstat};
const char* OwnFileCallName(base::OwnFileCall call);

// A file of another user, as one a run under sudo leaves in the user's
// folder: tests run as root, so a child that acts as the second user
// ("nobody") meets files the test made as files of another user. Only root
// may act as another user; elsewhere a test skips with this reason.
extern const char kSecondUserSkipReason[];
bool CanActAsSecondUser();

// Hands |path| and all it holds to the second user, as the folders of the
// program's files are the user's own.
bool GiveToSecondUser(const std::string& path);

// Makes |path| (a file or a folder, or a link itself) the test's own
// (root's) with mode |mode|: to the second user, a file of another user it
// may not read (0600), one it may read but not narrow (0644), or a folder
// it may not change (0755).
bool MakeFileOfAnotherUser(const std::string& path, mode_t mode = 0600);

// RunInChild, the child acting as the second user (its group and user)
// before |body| runs.
testing::AssertionResult RunAsSecondUser(
    const std::function<std::string()>& body,
    std::chrono::milliseconds limit = std::chrono::seconds(20));

// Hides /proc from this process (an empty tmpfs over it, in a mount
// namespace of its own: as root, or in a user namespace of its own that
// maps only its ids), as in a bare container: "" when done, else why not.
// Use it in a child.
std::string HideProcForTesting();

// From now on, for this process and the children it starts, the system
// call |number| (a __NR_ constant) fails with |error|, as in a sandbox that
// filters it out (a seccomp filter: it cannot be lifted; use it in a
// child). False where no filter could be set.
bool RefuseSystemCall(long number, int error);

// Runs |body| in a child process (fork) and hands back what it returned:
// success for an empty text, the text as the failure otherwise. A child
// that has not ended within |limit| (scaled as every test deadline) is
// killed and the result says it hung.
testing::AssertionResult RunInChild(
    const std::function<std::string()>& body,
    std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_OWN_FILE_DAMAGE_H_
