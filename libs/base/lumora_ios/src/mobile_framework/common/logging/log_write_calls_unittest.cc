// Each write() to the log file carries whole records: another process
// appending to the same day's file lands between two writes, never inside
// a record. Seen through a stand-in for the C library's write() in this
// binary (compiled on its own, runtime.cmake), which passes every call on
// and looks at the bytes of the calls to the log file's descriptor.

#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "base/message_loop/message_loop.h"
#include "base/time/time.h"
#include "base/time/time_override.h"
#include "common/logging/log_record.h"
#include "common/logging/logging.h"
#include "common/logging/logging_test_util.h"
#include "gtest/gtest.h"

namespace {

std::atomic<int> g_watched_fd{-1};
std::atomic<uint64_t> g_calls{0};
std::atomic<uint64_t> g_records{0};
std::atomic<uint64_t> g_most_records_in_a_call{0};
std::atomic<uint64_t> g_calls_not_whole{0};

// Counts the records of one call's bytes; a call that does not hold whole
// records exactly is counted apart.
void NoteWrite(const unsigned char* data, size_t size) {
  uint64_t records = 0;
  size_t at = 0;
  while (size - at >= logging::kLogRecordHeaderSize &&
         data[at + 4] == logging::kLogScrambleKey) {
    const uint64_t length = static_cast<uint64_t>(data[at]) |
                            (static_cast<uint64_t>(data[at + 1]) << 8) |
                            (static_cast<uint64_t>(data[at + 2]) << 16) |
                            (static_cast<uint64_t>(data[at + 3]) << 24);
    if (length > size - at - logging::kLogRecordHeaderSize)
      break;
    at += logging::kLogRecordHeaderSize + static_cast<size_t>(length);
    ++records;
  }
  g_calls.fetch_add(1);
  if (at != size || records == 0) {
    g_calls_not_whole.fetch_add(1);
    return;
  }
  g_records.fetch_add(records);
  uint64_t most = g_most_records_in_a_call.load();
  while (records > most && !g_most_records_in_a_call.compare_exchange_weak(most, records)) {
  }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  const long written = syscall(SYS_write, fd, data, size);
  if (fd >= 0 && fd == g_watched_fd.load(std::memory_order_relaxed))
    NoteWrite(static_cast<const unsigned char*>(data), size);
  return static_cast<ssize_t>(written);
}

namespace {

// The descriptor of this process that has |path| open, or -1.
int DescriptorOf(const base::FilePath& path) {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds)
    return -1;
  int found = -1;
  const int own = dirfd(fds);
  while (dirent* entry = readdir(fds)) {
    const int fd = atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd == own)
      continue;
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
    if (length > 0 && std::string(target, static_cast<size_t>(length)) == path.value())
      found = fd;
  }
  closedir(fds);
  return found;
}

base::Time g_frozen_now;
base::Time FrozenNow() {
  return g_frozen_now;
}

struct WriteCase {
  const char* name;
  bool in_place;
};

// Lines one by one, deferred ones written with the next due line, deferred
// ones past the pending bound, a line longer than that bound: each write()
// holds whole records, and together every line. The file is cut in place
// where it can be, or by a rename (whose writes hold the file's lock).
TEST(LogWriteCallsTest, EachWriteOfTheLogFileHoldsWholeRecords) {
  const WriteCase cases[] = {{"in place", true}, {"by a rename", false}};
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    logging::SetLogCutInPlaceForTesting(c.in_place);
    {
      ScopedTestLogFile log;
      LOG(WARNING) << "the first line";
      const int fd = DescriptorOf(log.path());
      ASSERT_GE(fd, 0);
      g_calls = 0;
      g_records = 0;
      g_most_records_in_a_call = 0;
      g_calls_not_whole = 0;
      g_watched_fd = fd;
      int lines = 0;
      for (int i = 0; i < 10; ++i, ++lines)
        LOG(WARNING) << "a line of its own " << i;
      {
        // Within one instant on a thread with a loop, flushes are deferred:
        // the deferred lines go with the next line due.
        base::MessageLoop loop;
        g_frozen_now = base::Time::Now();
        base::subtle::ScopedTimeClockOverrides clock(&FrozenNow, nullptr);
        for (int i = 0; i < 20; ++i, ++lines)
          LOG(WARNING) << "a deferred line " << i;
        // Past the pending bound (64 KiB): written without a due line.
        const std::string long_text(1000, 'x');
        for (int i = 0; i < 100; ++i, ++lines)
          LOG(WARNING) << "a deferred long line " << i << " " << long_text;
        g_frozen_now += base::TimeDelta::FromMilliseconds(5);
        LOG(WARNING) << "a line due at once";
        ++lines;
        LOG(WARNING) << "a line longer than the pending bound " << std::string(100000, 'y');
        ++lines;
        logging::FlushLogFile();
      }
      g_watched_fd = -1;
      EXPECT_EQ(0u, g_calls_not_whole.load());
      EXPECT_EQ(static_cast<uint64_t>(lines), g_records.load());
      EXPECT_GT(g_most_records_in_a_call.load(), 1u) << "deferred lines go in one write";
      EXPECT_LT(g_calls.load(), static_cast<uint64_t>(lines));
    }
    logging::SetLogCutInPlaceForTesting(true);
  }
}

}  // namespace
