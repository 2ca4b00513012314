// The memory logger running in this process (or in a forked child that is
// then killed): the allocator hook's rules, the writing thread, the usage
// query, and the report of a run killed with SIGKILL.

#include <dlfcn.h>
#include <link.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "Vigilo/CrzMemoryStat/MemoryLogger/ObjectEvent/allocation_event_db.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/image_table.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/logger_internal.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_logging.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_report.h"
#include "Vigilo/Vigilo/Util/vigilo_test_util.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/test/peer_process.h"
#include "base/values.h"
#include "crash_kit/crash_kit.h"
#include "crash_kit/symbolizer.h"
#include "gtest/gtest.h"
#include "malloc_logger/malloc_logger.h"
#include "thread_stack/thread_stack.h"

namespace memstat {
namespace {

// Waits until the writing thread has stored everything queued so far.
bool WaitUntilStored() {
  const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline);
  while (memory_logging_pending_bytes() != 0) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<allocation_event> TableOf(const std::string& dir) {
  std::vector<allocation_event> events;
  allocation_event_db* db = open_or_create_allocation_event_db(dir.c_str());
  enumerate_allocation_event(db, [&events](const allocation_event& e) { events.push_back(e); });
  close_allocation_event_db(db);
  return events;
}

const allocation_event* Find(const std::vector<allocation_event>& events, uint64_t address) {
  for (const allocation_event& event : events) {
    if (event.address == address)
      return &event;
  }
  return nullptr;
}

// A forked child's one-byte answer and how it ended.
struct ChildAnswer {
  char answer = 0;  // 0: none within the deadline (a hang or a crash)
  int status = 0;
};

// Runs |body| in a forked child, which answers what it returns and then
// waits to be killed with SIGKILL, as is any child that does not answer
// within the deadline.
ChildAnswer AnswerOfChild(const std::function<char()>& body) {
  ChildAnswer result;
  int fds[2];
  if (pipe(fds) != 0)
    return result;
  const pid_t child = fork();
  if (child < 0)
    return result;
  if (child == 0) {
    close(fds[0]);
    const char answer = body();
    (void)!write(fds[1], &answer, 1);
    for (;;)
      pause();
  }
  close(fds[1]);
  struct pollfd wait_for = {fds[0], POLLIN, 0};
  if (poll(&wait_for, 1, static_cast<int>(base::test::ScaledTimeout(kDeadline).count())) != 1 ||
      read(fds[0], &result.answer, 1) != 1)
    result.answer = 0;
  close(fds[0]);
  kill(child, SIGKILL);
  waitpid(child, &result.status, 0);
  return result;
}

// Addresses far from any real block, for events the test makes up.
constexpr uint64_t kFake = 0x7e5700000000ull;

TEST(MemoryLoggingTest, TheHookRecordsAllocationsFreesAndReallocations) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().value();
  set_memory_logger_capture(8, 4096);
  const uint32_t code = enable_memory_logging(path.c_str());
  if (!malloc_logger::Available()) {
    EXPECT_EQ(12u, code);  // sanitizer builds: no allocator hook
    return;
  }
  ASSERT_EQ(0u, code);
  const uint32_t alloc = malloc_logger::kAllocate | malloc_logger::kHasZone;
  const uint32_t free_word = malloc_logger::kDeallocate | malloc_logger::kHasZone;
  const uint32_t realloc_word = alloc | malloc_logger::kDeallocate;
  // A reallocation in place records nothing; from 0 it is an allocation;
  // elsewhere a free of the old block and an allocation of the new one.
  on_malloc_logger_event(alloc, 0, 5000, 0, kFake + 0x100, 1);
  on_malloc_logger_event(realloc_word, 0, kFake + 0x100, 6000, kFake + 0x100, 1);
  on_malloc_logger_event(realloc_word, 0, 0, 8192, kFake + 0x200, 1);
  on_malloc_logger_event(alloc, 0, 4096, 0, kFake + 0x300, 1);
  on_malloc_logger_event(realloc_word, 0, kFake + 0x300, 9000, kFake + 0x400, 1);
  // Freeing 0 records nothing; regions tagged 1 to 11 are ignored.
  on_malloc_logger_event(free_word, 0, 0, 0, 0, 1);
  on_malloc_logger_event(alloc | (5u << 24), 0, 7000, 0, kFake + 0x500, 1);
  // Allocation then free of one address: the table stays as it was.
  on_malloc_logger_event(alloc, 0, 5000, 0, kFake + 0x600, 1);
  on_malloc_logger_event(free_word, 0, kFake + 0x600, 0, 0, 1);
  // Two allocations at one address: one node, the later data.
  on_malloc_logger_event(alloc, 0, 5000, 0, kFake + 0x700, 1);
  on_malloc_logger_event(alloc, 0, 7777, 0, kFake + 0x700, 1);
  // An allocation whose stack ends before the caller's frame is dropped.
  on_malloc_logger_event(alloc, 0, 5000, 0, kFake + 0x800, 200);
  // One of exactly the minimum size is kept.
  on_malloc_logger_event(alloc, 0, 4096, 0, kFake + 0x900, 1);
  ASSERT_TRUE(WaitUntilStored());
  disable_memory_logging();

  const std::vector<allocation_event> events = TableOf(path);
  ASSERT_NE(nullptr, Find(events, kFake + 0x100));
  EXPECT_EQ(5000u, Find(events, kFake + 0x100)->size);
  ASSERT_NE(nullptr, Find(events, kFake + 0x200));
  EXPECT_EQ(8192u, Find(events, kFake + 0x200)->size);
  EXPECT_EQ(nullptr, Find(events, kFake + 0x300));
  ASSERT_NE(nullptr, Find(events, kFake + 0x400));
  EXPECT_EQ(9000u, Find(events, kFake + 0x400)->size);
  EXPECT_EQ(nullptr, Find(events, kFake + 0x500));
  EXPECT_EQ(nullptr, Find(events, kFake + 0x600));
  ASSERT_NE(nullptr, Find(events, kFake + 0x700));
  EXPECT_EQ(7777u, Find(events, kFake + 0x700)->size);
  EXPECT_EQ(nullptr, Find(events, kFake + 0x800));
  EXPECT_NE(nullptr, Find(events, kFake + 0x900));
  for (const allocation_event& event : events)
    EXPECT_NE(0u, event.stack_number);
}

TEST(MemoryLoggingTest, UsageOfTheCallingThreadAndDisablingTwice) {
  auto log = VigiloLogRecorder::Install();
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  set_memory_logger_capture(8, 4096);
  EXPECT_EQ(0u, memory_usage_of_current_thread());  // off
  if (enable_memory_logging(dir.GetPath().value().c_str()) != 0) {
    EXPECT_FALSE(malloc_logger::Available());
    return;
  }
  std::vector<void*> blocks;
  for (int i = 0; i < 3; ++i)
    blocks.push_back(malloc(100000));
  ASSERT_TRUE(WaitUntilStored());
  EXPECT_GE(memory_usage_of_current_thread(), 300000u);
  for (void* block : blocks)
    free(block);
  disable_memory_logging();
  disable_memory_logging();
  EXPECT_EQ(1, log->Count(kVigiloLogInfo, "stack logging disabled due to previous errors.\n"));
  EXPECT_EQ(0u, memory_usage_of_current_thread());
  VigiloAdapter::sharedInstance()->setDelegate(std::weak_ptr<VigiloAdapterDelegate>());
}

TEST(MemoryLoggingTest, FlushOfADirectoryWithoutQueueFileFindsNothing) {
  auto log = VigiloLogRecorder::Install();
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  flush_last_data(dir.GetPath().value().c_str());
  EXPECT_TRUE(base::PathExists(dir.GetPath().Append("file_index.dat")));
  EXPECT_TRUE(log->Contains(kVigiloLogInfo, "has no event in buffer"));
  VigiloAdapter::sharedInstance()->setDelegate(std::weak_ptr<VigiloAdapterDelegate>());
}

// --- the queue file of a previous run ----------------------------------------------

constexpr uint64_t kQueueRing = 4194304;
constexpr off_t kQueueData = 32;

// "file_index.dat" of |dir| at the queue's size (the replay makes it),
// with these positions.
bool WriteQueuePositions(const std::string& dir, uint64_t read_position, uint64_t write_position) {
  flush_last_data(dir.c_str());
  const int fd = open((dir + "/file_index.dat").c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool written = pwrite(fd, &read_position, 8, 16) == 8 && pwrite(fd, &write_position, 8, 24) == 8;
  close(fd);
  return written;
}

// One queue entry as the hook writes it, at |position| of the ring.
bool WriteQueueEntry(const std::string& dir, uint64_t position, uint64_t address, uint32_t size, uint8_t kind,
                     const std::vector<uint64_t>& frames) {
  std::string entry(24 + 8 * frames.size(), '\0');
  const uint32_t word = kind == 1 ? 0x02 : 0x04;
  memcpy(&entry[0], &address, 8);
  memcpy(&entry[8], &size, 4);
  const uint32_t thread = 77;
  memcpy(&entry[12], &thread, 4);
  memcpy(&entry[16], &word, 4);
  entry[20] = static_cast<char>(kind);
  entry[21] = static_cast<char>(frames.size());
  entry[22] = 0;
  if (!frames.empty())
    memcpy(&entry[24], frames.data(), 8 * frames.size());
  const int fd = open((dir + "/file_index.dat").c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const off_t at = kQueueData + static_cast<off_t>(position & (kQueueRing - 1));
  const bool written = pwrite(fd, entry.data(), entry.size(), at) == static_cast<ssize_t>(entry.size());
  close(fd);
  return written;
}

// The last run's waiting entries are stored in order, one that begins
// near the ring's end (its tail in the slack after it) included, and the
// read position ends at the write position.
TEST(MemoryLoggingTest, TheQueueFileOfTheLastRunIsReplayedInOrder) {
  auto log = VigiloLogRecorder::Install();
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().value();
  // Positions count every byte since the queue was made: this run's queue
  // went round the ring more than once.
  const uint64_t start = 3 * kQueueRing - 24;
  const std::vector<uint64_t> frames = {0x401000, 0x402000};
  uint64_t at = start;
  ASSERT_TRUE(WriteQueuePositions(path, 0, 0));
  ASSERT_TRUE(WriteQueueEntry(path, at, kFake + 0x100, 5000, 1, frames));
  at += 24 + 16;
  ASSERT_TRUE(WriteQueueEntry(path, at, kFake + 0x200, 6000, 1, frames));
  at += 24 + 16;
  ASSERT_TRUE(WriteQueueEntry(path, at, kFake + 0x100, 0, 2, {}));
  at += 24;
  ASSERT_TRUE(WriteQueueEntry(path, at, kFake + 0x300, 7000, 1, {0x403000}));
  at += 24 + 8;
  ASSERT_TRUE(WriteQueuePositions(path, start, at));

  flush_last_data(path.c_str());
  const std::vector<allocation_event> events = TableOf(path);
  EXPECT_EQ(2u, events.size());
  EXPECT_EQ(nullptr, Find(events, kFake + 0x100));
  ASSERT_NE(nullptr, Find(events, kFake + 0x200));
  EXPECT_EQ(6000u, Find(events, kFake + 0x200)->size);
  EXPECT_EQ(77u, Find(events, kFake + 0x200)->thread);
  ASSERT_NE(nullptr, Find(events, kFake + 0x300));
  EXPECT_EQ(7000u, Find(events, kFake + 0x300)->size);
  EXPECT_TRUE(log->Contains(kVigiloLogInfo, "done"));
  EXPECT_FALSE(log->Contains(kVigiloLogInfo, "next index not valid"));
  // Replayed once: a second replay finds nothing waiting.
  flush_last_data(path.c_str());
  EXPECT_TRUE(log->Contains(kVigiloLogInfo, "has no event in buffer"));
  EXPECT_EQ(2u, TableOf(path).size());
  VigiloAdapter::sharedInstance()->setDelegate(std::weak_ptr<VigiloAdapterDelegate>());
}

// Damaged positions of a queue file: the replay drops what does not fit,
// says so once and ends. It is judged by its own progress: a replay that
// has consumed more than the ring holds can only be going round for ever
// (with a read position near 2^64 the next one once wrapped past it). The
// replay runs in a child, which is killed then.
TEST(MemoryLoggingTest, AQueueFileWithDamagedPositionsIsDroppedAndTheReplayEnds) {
  struct Case {
    const char* name;
    uint64_t read;
    uint64_t write;
    size_t frames;  // of an entry at the read position; 0: none
  };
  const Case cases[] = {
      {"an entry's end past 2^64", 0xFFFFFFFFFFFFFFF0ull, 0xFFFFFFFFFFFFFFFFull, 0},
      {"an entry longer than what is written", 24, 48, 2},
      {"a frame count beyond 64", 0, 24 + 8 * 200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const std::string path = dir.GetPath().value();
    ASSERT_TRUE(WriteQueuePositions(path, c.read, c.write));
    if (c.frames) {
      ASSERT_TRUE(WriteQueueEntry(path, c.read, kFake, 5000, 1, std::vector<uint64_t>(c.frames, 0x401000)));
    }
    const int fd = open((path + "/file_index.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* mapping = mmap(nullptr, 32, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(MAP_FAILED, mapping);
    const volatile uint64_t* read_position = static_cast<const volatile uint64_t*>(mapping) + 2;

    int pipe_fds[2];
    ASSERT_EQ(0, pipe(pipe_fds));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_fds[0]);
      auto log = VigiloLogRecorder::Install();
      flush_last_data(path.c_str());
      const char lines = static_cast<char>(log->Count(kVigiloLogInfo, "next index not valid"));
      (void)!write(pipe_fds[1], &lines, 1);
      _exit(0);
    }
    close(pipe_fds[1]);
    bool went_round = false;
    int status = 0;
    const auto safety = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline);
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (*read_position - c.read > kQueueRing) {
        went_round = true;
        break;
      }
      if (std::chrono::steady_clock::now() > safety)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const uint64_t consumed = *read_position - c.read;
    char lines = -1;
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    } else if (read(pipe_fds[0], &lines, 1) != 1) {
      lines = -1;
    }
    close(pipe_fds[0]);
    munmap(mapping, 32);
    EXPECT_FALSE(went_round) << "the replay consumed " << consumed << " bytes, more than the ring holds: it does "
                             << "not end";
    EXPECT_TRUE(WIFEXITED(status)) << "the replay did not end";
    EXPECT_EQ(1, lines) << "\"next index not valid\" lines";
    EXPECT_TRUE(TableOf(path).empty());
  }
}

__attribute__((noinline)) void* AllocateFiveThousandBytes() {
  void* block = malloc(5000);
  // Keeps the call from becoming a jump, so this frame stays in the stack.
  asm volatile("" : : "r"(block) : "memory");
  return block;
}

// The child: logs its allocations, makes 1,000 blocks of 5,000 bytes,
// says so once they are stored and waits to be killed.
char RunLoggedChild(const std::string& dir) {
  set_memory_logger_capture(8, 4096);
  const uint32_t code = enable_memory_logging(dir.c_str());
  if (code != 0)
    return 'F';
  static void* blocks[1000];
  for (void*& block : blocks)
    block = AllocateFiveThousandBytes();
  // The queue drained is not yet stored: the writing thread may still hold
  // the last events, and it records this program's image on its own turn.
  bool stored = WaitUntilStored();
  const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline);
  for (;;) {
    image_table* images = open_image_table_file(dir.c_str());
    const bool known =
        images && find_image_info(images, reinterpret_cast<uintptr_t>(&AllocateFiveThousandBytes));
    if (images)
      close_image_table_file(images);
    if (known || std::chrono::steady_clock::now() > deadline) {
      stored = stored && known;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return stored ? 'R' : 'T';
}

// A child forked while logging runs has no writing thread: it must not
// queue events nobody drains (the queue fills and its allocations wait for
// ever) nor wait for the parent's writing thread when it starts its own.
char RunForkedChild(const std::string& dir) {
  if (memory_logging_enabled())
    return 'E';
  // Far more than the 4 MiB queue holds.
  static void* blocks[20000];
  for (void*& block : blocks)
    block = AllocateFiveThousandBytes();
  for (void* block : blocks)
    free(block);
  if (enable_memory_logging(dir.c_str()) != 0)
    return 'F';
  for (int i = 0; i < 10; ++i)
    blocks[i] = AllocateFiveThousandBytes();
  if (!WaitUntilStored())
    return 'T';
  // The table is read once nothing writes it.
  disable_memory_logging();
  const std::vector<allocation_event> table = TableOf(dir);
  for (int i = 0; i < 10; ++i) {
    const allocation_event* event = Find(table, reinterpret_cast<uintptr_t>(blocks[i]));
    if (!event)
      return 'T';
    // Its own thread, not the parent's thread that forked it.
    if (event->thread != static_cast<uint32_t>(getpid()))
      return 'P';
  }
  return 'R';
}

TEST(MemoryLoggingTest, AChildForkedWhileLoggingRunsHasItOffAndCanStartItsOwn) {
  base::ScopedTempDir parent_dir, child_dir;
  ASSERT_TRUE(parent_dir.CreateUniqueTempDir());
  ASSERT_TRUE(child_dir.CreateUniqueTempDir());
  set_memory_logger_capture(8, 4096);
  if (enable_memory_logging(parent_dir.GetPath().value().c_str()) != 0) {
    EXPECT_FALSE(malloc_logger::Available());
    return;
  }
  // The forking thread has logged before.
  void* before = AllocateFiveThousandBytes();
  const std::string child_path = child_dir.GetPath().value();
  const char answer = AnswerOfChild([&child_path] { return RunForkedChild(child_path); }).answer;
  EXPECT_EQ('R', answer) << "E: logging on in the child, F: no start, T: not stored, P: the parent's thread, none: hung";

  // The parent logs on.
  void* block = AllocateFiveThousandBytes();
  ASSERT_TRUE(WaitUntilStored());
  disable_memory_logging();
  const std::vector<allocation_event> table = TableOf(parent_dir.GetPath().value());
  EXPECT_NE(nullptr, Find(table, reinterpret_cast<uintptr_t>(before)));
  EXPECT_NE(nullptr, Find(table, reinterpret_cast<uintptr_t>(block)));
  free(block);
  free(before);
}

TEST(MemoryLoggingTest, ARunKilledWithSigkillIsReportedWithItsBlocksAndTheirCaller) {
  if (!malloc_logger::Available()) {
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    EXPECT_EQ(12u, enable_memory_logging(dir.GetPath().value().c_str()));
    return;
  }
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().value();
  const ChildAnswer child = AnswerOfChild([&path] { return RunLoggedChild(path); });
  ASSERT_EQ('R', child.answer) << "the child did not store its blocks";
  EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL);

  flush_last_data(path.c_str());
  const std::string text =
      build_memory_report(path, "x86_64", "Linux", 1000, 2000, current_app_uuid(), "meeting", {});
  std::unique_ptr<base::Value> value = base::JSONReader::Read(text);
  base::DictionaryValue* report = nullptr;
  ASSERT_TRUE(value && value->GetAsDictionary(&report)) << text.substr(0, 2000);
  base::ListValue* items = nullptr;
  ASSERT_TRUE(report->GetList("items", &items));
  base::DictionaryValue* blocks = nullptr;
  for (size_t i = 0; i < items->GetSize() && !blocks; ++i) {
    base::DictionaryValue* item = nullptr;
    std::string name;
    if (items->GetDictionary(i, &item) && item->GetString("name", &name) && name == "Malloc 4.88 KiB")
      blocks = item;
  }
  ASSERT_NE(nullptr, blocks) << text.substr(0, 4000);
  int count = 0;
  blocks->GetInteger("count", &count);
  EXPECT_EQ(1000, count);
  double size = 0;
  blocks->GetDouble("size", &size);
  EXPECT_EQ(5000000.0, size);
  base::ListValue* stacks = nullptr;
  ASSERT_TRUE(blocks->GetList("stacks", &stacks));
  base::DictionaryValue* stack = nullptr;
  ASSERT_TRUE(stacks->GetDictionary(0, &stack));
  std::string caller;
  ASSERT_TRUE(stack->GetString("caller", &caller));
  int stack_count = 0;
  stack->GetInteger("count", &stack_count);
  EXPECT_EQ(1000, stack_count);

  // "<application id>@<offset>": the offset inside this program resolves
  // to the allocating function.
  const size_t at = caller.find('@');
  ASSERT_NE(std::string::npos, at) << caller;
  EXPECT_EQ(current_app_uuid(), caller.substr(0, at));
  const uint64_t offset = strtoull(caller.c_str() + at + 1, nullptr, 10);
  image_table* images = open_image_table_file(path.c_str());
  ASSERT_NE(nullptr, images);
  const image_info* program = find_image_info(images, reinterpret_cast<uintptr_t>(&AllocateFiveThousandBytes));
  ASSERT_NE(nullptr, program);
  const uint64_t program_start = program->start;
  const uint64_t address = program_start + offset;
  close_image_table_file(images);
  std::string maps;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath("/proc/self/maps"), &maps));
  const std::vector<crash_kit::ResolvedFrame> resolved = crash_kit::ResolveFrames({address}, maps, false);
  ASSERT_EQ(1u, resolved.size());
  EXPECT_NE(std::string::npos, resolved[0].symbol_name.find("AllocateFiveThousandBytes"))
      << resolved[0].symbol_name << " at " << caller;
}

// Threads that allocate and free small blocks until told to stop.
class AllocatingThreads {
 public:
  explicit AllocatingThreads(int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        void* blocks[64];
        while (!stop_.load()) {
          for (void*& block : blocks)
            block = malloc(32);
          for (void* block : blocks)
            free(block);
        }
      });
    }
  }
  ~AllocatingThreads() {
    stop_.store(true);
    for (std::thread& thread : threads_)
      thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Counts the events the hook hears on the calling thread.
thread_local int t_hooked_events = 0;
void CountingHook(uint32_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uint32_t) {
  ++t_hooked_events;
}

TEST(MemoryLoggingTest, TheLoggersOwnBlocksNeverReachTheHook) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().value();
  malloc_logger::SetHook(&CountingHook);
  t_hooked_events = 0;
  void* block = logger_malloc(100);
  block = logger_realloc(block, 100000);
  logger_free(block);
  const int private_blocks = t_hooked_events;
  t_hooked_events = 0;
  close_allocation_event_db(open_or_create_allocation_event_db(path.c_str()));
  const int store_objects = t_hooked_events;
  malloc_logger::SetHook(nullptr);
  // Sanitizer builds have no hook at all: nothing to hear there either.
  EXPECT_EQ(0, private_blocks);
  EXPECT_EQ(0, store_objects);
}

// Logging in a forked child that records every block, into a directory
// of the test. Sanitizer builds have no allocator hook: enabling refuses.
class LoggingChildTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    path_ = dir_.GetPath().value();
  }
  bool HookAvailable() {
    if (malloc_logger::Available())
      return true;
    EXPECT_EQ(12u, enable_memory_logging(path_.c_str()));
    return false;
  }
  // The child's answer: 'F' when logging did not start, else |body|'s.
  char AnswerOfLoggingChild(const std::function<char()>& body) {
    const std::string path = path_;
    return AnswerOfChild([&path, &body]() -> char {
      set_memory_logger_capture(8, 0);
      return enable_memory_logging(path.c_str()) == 0 ? body() : 'F';
    }).answer;
  }

  base::ScopedTempDir dir_;
  std::string path_;
};

// The logger allocating privately (which once held its lock around a hooked
// allocation) while other threads keep the queue full and the writing
// thread grows its files (which takes that lock): all of them finish. The
// writing thread is held until the queue is full, so that it fills on a
// machine of any speed and load.
TEST_F(LoggingChildTest, PrivateAllocationsWhileTheQueueIsFullDoNotHang) {
  if (!HookAvailable())
    return;
  // Every block is recorded: the table grows.
  const char answer = AnswerOfLoggingChild([]() -> char {
    const uint64_t full_before = memory_logging_full_queue_waits_for_testing();
    memory_logging_hold_writer_for_testing(true);
    std::atomic<bool> stop{false};
    std::thread private_user([&stop] {
      while (!stop.load())
        logger_free(logger_malloc(64));
    });
    std::vector<std::thread> fillers;
    for (int t = 0; t < 3; ++t) {
      fillers.emplace_back([] {
        std::vector<void*> blocks(150000);
        for (void*& block : blocks)
          block = malloc(16);
        for (void* block : blocks)
          free(block);
      });
    }
    // (The child's own time limit ends a wait that never ends.)
    while (memory_logging_full_queue_waits_for_testing() == full_before)
      std::this_thread::yield();
    memory_logging_hold_writer_for_testing(false);
    for (std::thread& filler : fillers)
      filler.join();
    stop.store(true);
    private_user.join();
    if (memory_logging_full_queue_waits_for_testing() == full_before)
      return 'N';
    return WaitUntilStored() ? 'R' : 'T';
  });
  EXPECT_EQ('R', answer) << "F: no start, N: the queue never filled, T: not stored, none: hung";
}

__attribute__((noinline)) void* CallocSixteenTimesTwoHundredFiftySix() {
  void* block = calloc(16, 256);
  asm volatile("" : : "r"(block) : "memory");
  return block;
}

TEST(MemoryLoggingTest, ACallocThroughTheAllocatorRecordsCountTimesSize) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().value();
  set_memory_logger_capture(8, 4096);
  if (enable_memory_logging(path.c_str()) != 0) {
    EXPECT_FALSE(malloc_logger::Available());
    return;
  }
  void* block = CallocSixteenTimesTwoHundredFiftySix();
  ASSERT_TRUE(WaitUntilStored());
  disable_memory_logging();
  const std::vector<allocation_event> events = TableOf(path);
  const allocation_event* event = Find(events, reinterpret_cast<uintptr_t>(block));
  free(block);
  ASSERT_NE(nullptr, event);
  EXPECT_EQ(4096u, event->size);
}

// A free or a moving reallocation on one thread, an allocation on another
// that is given the same address. The freeing thread's report is held up
// in the hook until the other thread has tried to get that address.
struct AddressReuse {
  std::atomic<uintptr_t> watched{0};
  std::atomic<bool> held{false};
  std::atomic<bool> released{false};
};
AddressReuse g_reuse;

__attribute__((noinline)) void HoldingHook(uint32_t type, uintptr_t zone, uintptr_t a2, uintptr_t a3,
                                           uintptr_t result, uint32_t skip) {
  uintptr_t watched = g_reuse.watched.load();
  if ((type & malloc_logger::kDeallocate) && a2 != 0 && a2 == watched &&
      g_reuse.watched.compare_exchange_strong(watched, 0)) {
    g_reuse.held.store(true);
    while (!g_reuse.released.load())
      sched_yield();
  }
  on_malloc_logger_event(type, zone, a2, a3, result, skip + 1);
  asm volatile("" : : : "memory");  // keeps this frame
}

// Blocks of this size go to glibc's per-thread cache and, once that is
// full, to a list of their arena that hands out the last freed one first:
// the freed address is the next one another thread gets.
constexpr size_t kReusedSize = 100;

__attribute__((noinline)) void* AllocateReusedSize() {
  void* block = malloc(kReusedSize);
  asm volatile("" : : "r"(block) : "memory");
  return block;
}

TEST(MemoryLoggingTest, AnAddressFreedAndGivenToAnotherThreadStaysRecordedForIt) {
  struct Case {
    const char* name;
    bool reallocate;
  };
  for (const Case& c : {Case{"free", false}, Case{"moving realloc", true}}) {
    SCOPED_TRACE(c.name);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const std::string path = dir.GetPath().value();
    set_memory_logger_capture(8, kReusedSize);
    if (enable_memory_logging(path.c_str()) != 0) {
      EXPECT_FALSE(malloc_logger::Available());
      return;
    }
    g_reuse.held.store(false);
    g_reuse.released.store(false);
    malloc_logger::SetHook(&HoldingHook);
    std::vector<void*> live;
    live.reserve(128);  // no other block may take the freed one's place
    // This thread's cache of the size is emptied first.
    for (int i = 0; i < 16; ++i)
      live.push_back(AllocateReusedSize());
    void* block = AllocateReusedSize();
    g_reuse.watched.store(reinterpret_cast<uintptr_t>(block));
    void* moved = nullptr;
    std::thread freeing([&] {
      void* filling[8];
      for (void*& f : filling)
        f = AllocateReusedSize();
      for (void* f : filling)
        free(f);
      if (c.reallocate)
        moved = realloc(block, 50000);
      else
        free(block);
    });
    const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline);
    while (!g_reuse.held.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    const bool held = g_reuse.held.load();
    bool reused = false;
    for (int i = 0; i < 64 && held && !reused; ++i) {
      live.push_back(AllocateReusedSize());
      reused = live.back() == block;
    }
    void* const reused_block = reused ? live.back() : nullptr;
    // One more block, so that a late free cannot meet the reuse in the
    // queue and cancel it out there.
    if (held)
      live.push_back(AllocateReusedSize());
    g_reuse.released.store(true);
    freeing.join();
    const bool stored = WaitUntilStored();
    disable_memory_logging();
    const std::vector<allocation_event> events = TableOf(path);
    EXPECT_TRUE(held);
    EXPECT_TRUE(stored);
    for (void* live_block : live) {
      EXPECT_NE(nullptr, Find(events, reinterpret_cast<uintptr_t>(live_block)))
          << "a live block is missing" << (live_block == reused_block ? " (the reused address)" : "");
    }
    if (moved) {
      EXPECT_NE(nullptr, Find(events, reinterpret_cast<uintptr_t>(moved)));
    }
    for (void* live_block : live)
      free(live_block);
    free(moved);
  }
}

__attribute__((noinline)) void* AllocateMarker(size_t size) {
  void* block = malloc(size);
  asm volatile("" : : "r"(block) : "memory");
  return block;
}

// The tests' own library (loaded by no test of the parent process).
struct TestLibrary {
  bool Load() {
    handle = dlopen(LUMORA_MEMORY_LOGGING_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    allocate = handle ? reinterpret_cast<void* (*)(size_t)>(
                            dlsym(handle, "memory_logging_test_library_allocate"))
                      : nullptr;
    return allocate != nullptr;
  }
  void Unload() {
    dlclose(handle);
    handle = nullptr;
    allocate = nullptr;
  }
  void* handle = nullptr;
  void* (*allocate)(size_t) = nullptr;
};

bool ImageFileLists(const std::string& dir, const char* name) {
  image_table* images = open_image_table_file(dir.c_str());
  if (!images)
    return false;
  bool found = false;
  for (uint32_t i = 0; i < images->count && !found; ++i) {
    const image_info& image = images->images[i];
    // The stored name is cut to its field.
    found = std::string(image.name, strnlen(image.name, sizeof(image.name))) ==
            (std::string("/") + name).substr(0, sizeof(image.name));
  }
  close_image_table_file(images);
  return found;
}

// Waits until the queue is full: a producer found it so.
bool WaitUntilTheQueueFills(uint64_t full_before) {
  const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline);
  while (memory_logging_full_queue_waits_for_testing() == full_before) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

// Under load, the writing thread seldom finds its queue empty; a library
// loaded meanwhile is listed by the time a stack with its frame is stored.
TEST_F(LoggingChildTest, ALibraryLoadedUnderLoadIsListedBeforeAStackInItIsStored) {
  if (!HookAvailable())
    return;
  const std::string& path = path_;
  const char answer = AnswerOfLoggingChild([&path]() -> char {
    AllocatingThreads load(3);
    const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline);
    while (memory_logging_pending_bytes() < 1000000) {
      if (std::chrono::steady_clock::now() > deadline)
        return 'Q';
      std::this_thread::yield();
    }
    const uint32_t before = memory_usage_of_current_thread();
    TestLibrary library;
    if (!library.Load())
      return 'D';
    constexpr uint32_t kMarker = 1 << 20;
    void* marker = library.allocate(kMarker);
    // The usage counts the marker once the writing thread has stored it.
    while (memory_usage_of_current_thread() < before + kMarker) {
      if (std::chrono::steady_clock::now() > deadline)
        return 'S';
    }
    const char* name = strrchr(LUMORA_MEMORY_LOGGING_TEST_LIBRARY, '/') + 1;
    const bool listed = ImageFileLists(path, name);
    free(marker);
    return listed ? 'R' : 'M';
  });
  EXPECT_EQ('R', answer) << "F: no start, Q: no load, D: no library, S: not stored, M: not listed, none: hung";
}

// The file name of the image that holds |address| in the directory's
// "image_infos.dat", as the report resolves a frame there; "" when none
// holds it.
std::string StoredImageAt(const std::string& dir, uintptr_t address) {
  image_table* images = open_image_table_file(dir.c_str());
  if (!images)
    return "";
  const image_info* image = find_image_info(images, address);
  const std::string name = image ? std::string(image->name, strnlen(image->name, sizeof(image->name))) : "";
  close_image_table_file(images);
  return name;
}

// The name the table stores for the tests' library.
std::string StoredLibraryName() {
  return std::string(strrchr(LUMORA_MEMORY_LOGGING_TEST_LIBRARY, '/')).substr(0, sizeof(image_info::name));
}

// A library loaded, its block stored and the library unloaded while
// logging runs: its image stays listed, and a frame in it still resolves
// to it, after the unload and the stores that follow.
TEST_F(LoggingChildTest, ALibraryLoadedAndUnloadedWhileLoggingRunsStaysListed) {
  if (!HookAvailable())
    return;
  const std::string& path = path_;
  const char answer = AnswerOfLoggingChild([&path]() -> char {
    auto log = VigiloLogRecorder::Install();
    const uint32_t before = memory_usage_of_current_thread();
    TestLibrary library;
    if (!library.Load())
      return 'D';
    const uintptr_t code = reinterpret_cast<uintptr_t>(library.allocate);
    constexpr uint32_t kMarker = 1 << 20;
    void* marker = library.allocate(kMarker);
    const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline);
    while (memory_usage_of_current_thread() < before + kMarker) {
      if (std::chrono::steady_clock::now() > deadline)
        return 'S';
    }
    library.Unload();
    void* after = AllocateMarker(5000);
    const bool stored = WaitUntilStored();
    const std::string image = StoredImageAt(path, code);
    free(after);
    free(marker);
    if (!stored)
      return 'T';
    if (image != StoredLibraryName())
      return 'M';
    // The kernel reads images here: no other way is taken.
    return log->Contains(kVigiloLogInfo, "process_vm_readv refused") ? 'L' : 'R';
  });
  EXPECT_EQ('R', answer) << "F: no start, D: no library, S: not stored, T: later blocks not stored, M: not "
                            "listed, L: the refusal logged, none: hung";
}

// Set in the child that runs the test below.
constexpr char kRefusedReadsChild[] = "LUMORA_MEMORY_LOGGING_REFUSED_READS_CHILD";

// Makes |calls| fail with EPERM for every thread of the process from now
// on, as a container's seccomp profile may.
bool RefuseSystemCalls(std::initializer_list<int> calls) {
#if defined(__x86_64__)
  constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  std::vector<struct sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
  };
  for (int call : calls) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  struct sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

bool RefuseProcessVmReadv() {
  return RefuseSystemCalls({__NR_process_vm_readv});
}

// A folder for a refusing child's record: beside the child's output, in
// the parent's folder, which the parent removes whatever becomes of the
// child.
std::string RecordFolderOfThisChild(const char* name) {
  char output[4096] = {};
  if (readlink("/proc/self/fd/1", output, sizeof(output) - 1) <= 0)
    return "";
  const base::FilePath path = base::FilePath(output).DirName().Append(name);
  return base::CreateDirectory(path) ? path.value() : "";
}

// Runs the running test again in a child with |variable| set; its part
// there is the test's own body.
void RunTheTestInAChild(const char* variable) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  base::test::ChildProcess child;
  ASSERT_TRUE(base::test::RunThisBinaryInAChild(std::string(info->test_suite_name()) + "." + info->name(),
                                                variable, dir.GetPath().Append("child.log").value(), &child))
      << "the child did not end: " << child.ExitDescription() << "\n" << child.OutputTail();
  EXPECT_EQ("exited with status 0", child.ExitDescription()) << child.OutputTail();
}

// The child's part: with process_vm_readv refused, logging starts, says so
// once, and a library loaded while it runs is listed in "image_infos.dat"
// with the frames in it.
void RunWithRefusedReads() {
  auto log = VigiloLogRecorder::Install();
  ASSERT_TRUE(RefuseProcessVmReadv()) << strerror(errno);
  char probe = 0;
  char copy = 0;
  struct iovec local = {&copy, 1};
  struct iovec remote = {&probe, 1};
  ASSERT_EQ(-1, process_vm_readv(getpid(), &local, 1, &remote, 1, 0));
  ASSERT_EQ(EPERM, errno);
  const std::string path = RecordFolderOfThisChild("record");
  ASSERT_FALSE(path.empty());
  set_memory_logger_capture(8, 0);
  ASSERT_EQ(0u, enable_memory_logging(path.c_str()));
  TestLibrary library;
  ASSERT_TRUE(library.Load());
  const uintptr_t code = reinterpret_cast<uintptr_t>(library.allocate);
  void* marker = library.allocate(5000);
  // The image thread lists it within moments; half the deadline leaves
  // the parent time to hear how the child ended.
  const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline) / 2;
  std::string image;
  while ((image = StoredImageAt(path, code)) != StoredLibraryName() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(StoredLibraryName(), image) << "the library loaded while logging runs is not in image_infos.dat";
  // A second start checks again, and says nothing new.
  disable_memory_logging();
  ASSERT_EQ(0u, enable_memory_logging(path.c_str()));
  disable_memory_logging();
  free(marker);
  EXPECT_EQ(1, log->Count(kVigiloLogInfo, "process_vm_readv refused"));
  VigiloAdapter::sharedInstance()->setDelegate(std::weak_ptr<VigiloAdapterDelegate>());
}

// Where the kernel refuses the writing thread's reads of image headers (a
// seccomp profile), images loaded while logging runs are listed all the
// same. The filter stays with the process: the test runs in a child.
TEST(MemoryLoggingTest, ALibraryLoadedWhileReadsThroughTheKernelAreRefusedIsListed) {
  if (getenv(kRefusedReadsChild)) {
    RunWithRefusedReads();
    return;
  }
  if (!malloc_logger::Available()) {
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    EXPECT_EQ(12u, enable_memory_logging(dir.GetPath().value().c_str()));
    return;
  }
  RunTheTestInAChild(kRefusedReadsChild);
}

// The range [start, end) the loader mapped for the library at |code|.
bool LoadedRangeOf(uintptr_t code, uintptr_t* start, uintptr_t* end) {
  struct Search {
    uintptr_t code;
    uintptr_t start = 0;
    uintptr_t end = 0;
  } search{code};
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* data) -> int {
        Search* search = static_cast<Search*>(data);
        uintptr_t low = UINTPTR_MAX;
        uintptr_t high = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type != PT_LOAD)
            continue;
          low = std::min<uintptr_t>(low, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
          high = std::max<uintptr_t>(high, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr + info->dlpi_phdr[i].p_memsz);
        }
        if (search->code < low || search->code >= high)
          return 0;
        search->start = low;
        search->end = high;
        return 1;
      },
      &search);
  *start = search.start;
  *end = search.end;
  return search.end != 0;
}

// The child's part: with process_vm_readv refused, a library whose block
// is stored and which is unloaded right after is listed every time. Each
// round's range is kept mapped afterwards, so that the next load lands
// elsewhere and is a new image.
void RunUnloadsWithRefusedReads() {
  auto log = VigiloLogRecorder::Install();
  ASSERT_TRUE(RefuseProcessVmReadv()) << strerror(errno);
  const std::string path = RecordFolderOfThisChild("record");
  ASSERT_FALSE(path.empty());
  set_memory_logger_capture(8, 0);
  ASSERT_EQ(0u, enable_memory_logging(path.c_str()));
  constexpr int kRounds = 100;
  int missing = 0;
  std::vector<uintptr_t> starts;
  for (int round = 0; round < kRounds; ++round) {
    TestLibrary library;
    ASSERT_TRUE(library.Load()) << round;
    const uintptr_t code = reinterpret_cast<uintptr_t>(library.allocate);
    uintptr_t start = 0;
    uintptr_t end = 0;
    ASSERT_TRUE(LoadedRangeOf(code, &start, &end)) << round;
    // A new image each round: the table keeps unloaded ones.
    ASSERT_TRUE(std::find(starts.begin(), starts.end(), start) == starts.end()) << round;
    starts.push_back(start);
    void* marker = library.allocate(5000);
    // Unloaded the moment the writing thread has stored the block (it
    // moves its read position past an entry once the entry is stored).
    const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline) / 2;
    while (memory_logging_pending_bytes() != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "round " << round << ": the block is not stored";
      sched_yield();
    }
    library.Unload();
    const std::string image = StoredImageAt(path, code);
    if (image != StoredLibraryName())
      ++missing;
    free(marker);
    // The next round's count starts without this block.
    ASSERT_TRUE(WaitUntilStored()) << round;
    ASSERT_NE(MAP_FAILED, mmap(reinterpret_cast<void*>(start), end - start, PROT_NONE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0))
        << round;
  }
  disable_memory_logging();
  EXPECT_EQ(0, missing) << "of " << kRounds << " libraries unloaded right after their block was stored, "
                        << missing << " are missing from image_infos.dat";
  EXPECT_EQ(1, log->Count(kVigiloLogInfo, "process_vm_readv refused"));
  VigiloAdapter::sharedInstance()->setDelegate(std::weak_ptr<VigiloAdapterDelegate>());
}

constexpr char kUnloadsWithRefusedReadsChild[] = "LUMORA_MEMORY_LOGGING_UNLOADS_REFUSED_READS_CHILD";

TEST(MemoryLoggingTest, ALibraryUnloadedRightAfterItsBlockIsStoredIsListedWhereKernelReadsAreRefused) {
  if (getenv(kUnloadsWithRefusedReadsChild)) {
    RunUnloadsWithRefusedReads();
    return;
  }
  if (!malloc_logger::Available()) {
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    EXPECT_EQ(12u, enable_memory_logging(dir.GetPath().value().c_str()));
    return;
  }
  RunTheTestInAChild(kUnloadsWithRefusedReadsChild);
}

// Waits until the directory's "image_infos.dat" names the tests' library
// at |code|.
bool WaitUntilListed(const std::string& dir, uintptr_t code) {
  const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline) / 4;
  while (StoredImageAt(dir, code) != StoredLibraryName()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The child's part: where the memory file is refused as well, the
// "Memory Images" thread lists new images; a child forked while logging
// runs has no such thread, and one that enables logging starts its own.
void RunWithNoSafeRead() {
  auto log = VigiloLogRecorder::Install();
  ASSERT_TRUE(RefuseSystemCalls({__NR_process_vm_readv, __NR_pread64})) << strerror(errno);
  const std::string path = RecordFolderOfThisChild("record");
  const std::string forked_path = RecordFolderOfThisChild("forked");
  ASSERT_FALSE(path.empty());
  ASSERT_FALSE(forked_path.empty());
  set_memory_logger_capture(8, 0);
  ASSERT_EQ(0u, enable_memory_logging(path.c_str()));
  EXPECT_EQ(1, log->Count(kVigiloLogInfo, "the \"Memory Images\" thread lists new images"));
  {
    TestLibrary library;
    ASSERT_TRUE(library.Load());
    const uintptr_t code = reinterpret_cast<uintptr_t>(library.allocate);
    uintptr_t start = 0;
    uintptr_t end = 0;
    ASSERT_TRUE(LoadedRangeOf(code, &start, &end));
    void* marker = library.allocate(5000);
    EXPECT_TRUE(WaitUntilListed(path, code)) << "not listed by the \"Memory Images\" thread";
    free(marker);
    // The forked child's load below lands elsewhere: an image new to it.
    library.Unload();
    ASSERT_NE(MAP_FAILED, mmap(reinterpret_cast<void*>(start), end - start, PROT_NONE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0));
  }
  const char answer = AnswerOfChild([&forked_path]() -> char {
    if (enable_memory_logging(forked_path.c_str()) != 0)
      return 'F';
    // A library this process never loaded before.
    TestLibrary library;
    if (!library.Load())
      return 'D';
    void* marker = library.allocate(5000);
    const bool listed = WaitUntilListed(forked_path, reinterpret_cast<uintptr_t>(library.allocate));
    free(marker);
    return listed ? 'R' : 'M';
  }).answer;
  EXPECT_EQ('R', answer) << "F: no start, D: no library, M: not listed in the forked child, none: hung";
  disable_memory_logging();
  VigiloAdapter::sharedInstance()->setDelegate(std::weak_ptr<VigiloAdapterDelegate>());
}

constexpr char kNoSafeReadChild[] = "LUMORA_MEMORY_LOGGING_NO_SAFE_READ_CHILD";

TEST(MemoryLoggingTest, AChildForkedWhereNoImageReadIsSafeStartsItsOwnImageThread) {
  if (getenv(kNoSafeReadChild)) {
    RunWithNoSafeRead();
    return;
  }
  if (!malloc_logger::Available()) {
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    EXPECT_EQ(12u, enable_memory_logging(dir.GetPath().value().c_str()));
    return;
  }
  RunTheTestInAChild(kNoSafeReadChild);
}

// The child's part: with process_vm_readv refused and the memory file
// readable, new images are read through /proc/self/mem; a child forked
// while logging runs must read its own memory file, not the parent's
// (which shows the parent's memory), so a library only it loads is
// listed in its record.
void RunForkWithMemoryFileReads() {
  auto log = VigiloLogRecorder::Install();
  ASSERT_TRUE(RefuseProcessVmReadv()) << strerror(errno);
  const std::string path = RecordFolderOfThisChild("record");
  const std::string forked_path = RecordFolderOfThisChild("forked");
  ASSERT_FALSE(path.empty());
  ASSERT_FALSE(forked_path.empty());
  set_memory_logger_capture(8, 0);
  ASSERT_EQ(0u, enable_memory_logging(path.c_str()));
  EXPECT_EQ(1, log->Count(kVigiloLogInfo, "new images are read through /proc/self/mem"));
  EXPECT_EQ(0, log->Count(kVigiloLogInfo, "the \"Memory Images\" thread lists new images"));
  {
    TestLibrary library;
    ASSERT_TRUE(library.Load());
    const uintptr_t code = reinterpret_cast<uintptr_t>(library.allocate);
    uintptr_t start = 0;
    uintptr_t end = 0;
    ASSERT_TRUE(LoadedRangeOf(code, &start, &end));
    void* marker = library.allocate(5000);
    EXPECT_TRUE(WaitUntilListed(path, code)) << "not listed through the memory file";
    free(marker);
    // The forked child's load below lands elsewhere, where this process
    // has nothing mapped.
    library.Unload();
    ASSERT_NE(MAP_FAILED, mmap(reinterpret_cast<void*>(start), end - start, PROT_NONE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0));
  }
  // The child's recorder starts as a copy of this one: its new lines tell
  // which way it reads.
  const char answer = AnswerOfChild([&forked_path, &log]() -> char {
    const int memory_file_lines = log->Count(kVigiloLogInfo, "new images are read through /proc/self/mem");
    if (enable_memory_logging(forked_path.c_str()) != 0)
      return 'F';
    if (log->Count(kVigiloLogInfo, "the \"Memory Images\" thread lists new images") != 0)
      return 'T';
    if (log->Count(kVigiloLogInfo, "new images are read through /proc/self/mem") != memory_file_lines + 1)
      return 'W';
    TestLibrary library;
    if (!library.Load())
      return 'D';
    void* marker = library.allocate(5000);
    const bool listed = WaitUntilListed(forked_path, reinterpret_cast<uintptr_t>(library.allocate));
    free(marker);
    return listed ? 'R' : 'M';
  }).answer;
  EXPECT_EQ('R', answer) << "F: no start, T: it fell back to the image thread, W: it did not read "
                            "through its memory file, D: no library, M: not listed in the forked "
                            "child, none: hung";
  disable_memory_logging();
  VigiloAdapter::sharedInstance()->setDelegate(std::weak_ptr<VigiloAdapterDelegate>());
}

constexpr char kForkWithMemoryFileChild[] = "LUMORA_MEMORY_LOGGING_FORK_MEMORY_FILE_CHILD";

TEST(MemoryLoggingTest, AChildForkedWhereOnlyTheMemoryFileReadsOpensItsOwn) {
  if (getenv(kForkWithMemoryFileChild)) {
    RunForkWithMemoryFileReads();
    return;
  }
  if (!malloc_logger::Available()) {
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    EXPECT_EQ(12u, enable_memory_logging(dir.GetPath().value().c_str()));
    return;
  }
  RunTheTestInAChild(kForkWithMemoryFileChild);
}

// The loader frees through the hooked allocator while it holds the lock
// that its list of loaded objects takes (in dlclose); with the queue full
// such a free waits for the writing thread, which must never wait for that
// lock. Libraries loaded and unloaded (their code allocating) and threads
// started and ended, while other threads keep the queue full.
TEST_F(LoggingChildTest, LoadingAndUnloadingALibraryWhileTheQueueIsFullDoesNotHang) {
  if (!HookAvailable())
    return;
  const char answer = AnswerOfLoggingChild([]() -> char {
    const uint64_t full_before = memory_logging_full_queue_waits_for_testing();
    AllocatingThreads load(3);
    if (!WaitUntilTheQueueFills(full_before))
      return 'Q';
    const uint64_t full_at_start = memory_logging_full_queue_waits_for_testing();
    // At least 200 rounds, and more until one of them found the queue full
    // (for a quarter of the child's deadline at most): on a busy machine the
    // allocating threads may get too little time to keep it full through
    // the first 200.
    const auto more_until = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline) / 4;
    for (int round = 0; round < 200 || (memory_logging_full_queue_waits_for_testing() == full_at_start &&
                                        std::chrono::steady_clock::now() < more_until);
         ++round) {
      TestLibrary library;
      if (!library.Load())
        return 'D';
      void* block = library.allocate(64);
      std::thread short_lived([] { free(AllocateMarker(48)); });
      short_lived.join();
      free(block);
      library.Unload();
    }
    if (memory_logging_full_queue_waits_for_testing() == full_at_start)
      return 'N';
    return 'R';
  });
  EXPECT_EQ('R', answer) << "F: no start, Q: the queue never filled, D: no library, N: not full during the "
                            "rounds, none: hung";
}

// Usage queries and restarts of logging while other threads allocate: the
// table is never read while it changes, and no hook writes into a queue
// that is gone. The calling thread's own blocks are always counted.
TEST_F(LoggingChildTest, UsageQueriesAndRestartsUnderLoadStayCorrect) {
  if (!HookAvailable())
    return;
  const std::string& path = path_;
  const char answer = AnswerOfLoggingChild([&path]() -> char {
    static void* own[10];
    for (void*& block : own)
      block = malloc(10000);
    if (!WaitUntilStored())
      return 'T';
    AllocatingThreads load(3);
    for (int round = 0; round < 20; ++round) {
      for (int query = 0; query < 5; ++query) {
        if (memory_usage_of_current_thread() < 100000)
          return 'W';
      }
      disable_memory_logging();
      if (enable_memory_logging(path.c_str()) != 0)
        return 'F';
    }
    return 'R';
  });
  EXPECT_EQ('R', answer) << "F: no start, T: not stored, W: own blocks not counted, none: hung or crashed";
}

// The crash kit starts every thread with a signal stack, which allocates
// and frees before the thread runs its own code: for the writing thread,
// before it has named itself. Such an event must never reach the logger's
// hook, where it would wait for room in a queue that only that thread
// makes. The test's hook, set before logging starts, holds the new
// thread's events until the logger's hook takes over and the queue is
// full, then passes them on; a logger that waits for its writing thread
// before it sets its hook never takes over while they are held, and they
// are dropped after a second.
enum WriterStartState : int { kNoEventYet = 0, kPassedOn = 1, kDropped = 2 };
struct WriterStart {
  std::atomic<pid_t> enabling_thread{0};
  std::atomic<int> state{kNoEventYet};
  std::atomic<bool> queue_full{false};
};
WriterStart g_writer_start;

void HoldingTheNewThreadsHook(uint32_t type, uintptr_t zone, uintptr_t a2, uintptr_t a3, uintptr_t result,
                              uint32_t skip) {
  // In the child only the enabling thread and the new writing thread run.
  if (thread_stack::CurrentThreadId() == g_writer_start.enabling_thread.load())
    return;
  if (g_writer_start.state.load() == kNoEventYet) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (malloc_logger::CurrentHook() != &on_malloc_logger_event && std::chrono::steady_clock::now() < until)
      sched_yield();
    g_writer_start.state.store(malloc_logger::CurrentHook() == &on_malloc_logger_event ? kPassedOn : kDropped);
  }
  if (g_writer_start.state.load() == kDropped)
    return;
  while (!g_writer_start.queue_full.load())
    sched_yield();
  on_malloc_logger_event(type, zone, a2, a3, result, skip + 1);
}

TEST_F(LoggingChildTest, TheWritingThreadsEventsBeforeItsOwnCodeNeverWaitForIt) {
  if (!HookAvailable())
    return;
  const std::string crash_dir = path_ + "/crash";
  const std::string path = path_;
  const char answer = AnswerOfChild([&path, &crash_dir]() -> char {
    crash_kit::CrashKit* kit = crash_kit::CrashKit::Shared();
    kit->SetMonitoring(crash_kit::kMonitorSignal);
    if (!kit->Install(crash_dir))
      return 'K';
    g_writer_start.enabling_thread.store(thread_stack::CurrentThreadId());
    malloc_logger::SetHook(&HoldingTheNewThreadsHook);
    set_memory_logger_capture(8, 0);
    const uint64_t full_before = memory_logging_full_queue_waits_for_testing();
    if (enable_memory_logging(path.c_str()) != 0)
      return 'F';
    const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline);
    while (g_writer_start.state.load() == kNoEventYet) {
      if (std::chrono::steady_clock::now() > deadline)
        return 'E';
      std::this_thread::yield();
    }
    if (g_writer_start.state.load() == kPassedOn) {
      // The held thread does not drain: the queue fills.
      AllocatingThreads load(3);
      if (!WaitUntilTheQueueFills(full_before))
        return 'Q';
      g_writer_start.queue_full.store(true);
    }
    void* block = AllocateMarker(5000);
    const bool stored = WaitUntilStored();
    free(block);
    return stored ? 'R' : 'T';
  }).answer;
  EXPECT_EQ('R', answer) << "K: no crash kit, F: no start, E: the new thread allocated nothing, Q: the queue "
                            "never filled, T: not stored, none: hung";
}

}  // namespace
}  // namespace memstat
