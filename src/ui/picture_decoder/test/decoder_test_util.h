// What the tests of the picture decoder look at in the processes around
// it: this process's children and open descriptors (none may be left
// behind), a child's CPU time (it is busy decoding), and files of bytes
// made in memory for it.
//
//   const std::vector<pid_t> before = ui_test::ChildPids();
//   ... reads ...
//   EXPECT_EQ(before, ui_test::ChildPids());

#ifndef UI_PICTURE_DECODER_TEST_DECODER_TEST_UTIL_H_
#define UI_PICTURE_DECODER_TEST_DECODER_TEST_UTIL_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QByteArray>

namespace ui_test {

// The processes whose parent is this one (zombies too), sorted.
std::vector<pid_t> ChildPids();
// How many descriptors this process has open.
int OpenDescriptorCount();
// How many threads |pid| runs (what the limit of processes counts).
int TaskCount(pid_t pid);
// The CPU |pid| has used, in milliseconds; -1 when it is gone.
long CpuMsOf(pid_t pid);
// Whether |pid| is no process (reaped), or a zombie no one has reaped
// whose threads have all ended (false while any of it runs).
bool IsGone(pid_t pid);
// Waits until |condition| holds or |deadline| passes; whether it held.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::steady_clock::time_point deadline);
// The child of this process busy with a picture: one whose CPU time grows
// (an idle decoder's does not); -1 when none is by |deadline|.
pid_t BusyChild(std::chrono::steady_clock::time_point deadline);
// The wait status of |pid| (a child, or an orphan come to a subreaper)
// once it has ended, reaped; -1 when it has not by |deadline|.
int WaitForEnd(pid_t pid, std::chrono::steady_clock::time_point deadline);

// While it lives, the orphans of this process's children (a decoder whose
// program ended) come to this process, so a test sees them end.
class ScopedSubreaper final {
 public:
  ScopedSubreaper();
  ~ScopedSubreaper();
  ScopedSubreaper(const ScopedSubreaper&) = delete;
  ScopedSubreaper& operator=(const ScopedSubreaper&) = delete;

  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// A memory file holding some bytes, closed when it goes.
class MemoryFile final {
 public:
  explicit MemoryFile(const QByteArray& bytes);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace ui_test

#endif  // UI_PICTURE_DECODER_TEST_DECODER_TEST_UTIL_H_
