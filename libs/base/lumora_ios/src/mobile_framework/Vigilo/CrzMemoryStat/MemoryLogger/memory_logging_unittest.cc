// The memory logger running in this process (or in a forked child that is
// then killed): the allocator hook's rules, the writing thread, the usage
// query, and the report of a run killed with SIGKILL.

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Vigilo/CrzMemoryStat/MemoryLogger/ObjectEvent/allocation_event_db.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/image_table.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_logging.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_report.h"
#include "Vigilo/Vigilo/Util/vigilo_test_util.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/test/peer_process.h"
#include "base/values.h"
#include "crash_kit/symbolizer.h"
#include "gtest/gtest.h"
#include "malloc_logger/malloc_logger.h"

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

__attribute__((noinline)) void* AllocateFiveThousandBytes() {
  void* block = malloc(5000);
  // Keeps the call from becoming a jump, so this frame stays in the stack.
  asm volatile("" : : "r"(block) : "memory");
  return block;
}

// The child: logs its allocations, makes 1,000 blocks of 5,000 bytes,
// says so once they are stored and waits to be killed.
[[noreturn]] void RunLoggedChild(const std::string& dir, int report_fd) {
  set_memory_logger_capture(8, 4096);
  const uint32_t code = enable_memory_logging(dir.c_str());
  if (code != 0) {
    const char failed = 'F';
    (void)!write(report_fd, &failed, 1);
    _exit(1);
  }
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
  const char ready = stored ? 'R' : 'T';
  (void)!write(report_fd, &ready, 1);
  for (;;)
    pause();
}

// A child forked while logging runs has no writing thread: it must not
// queue events nobody drains (the queue fills and its allocations wait for
// ever) nor wait for the parent's writing thread when it starts its own.
[[noreturn]] void Answer(int report_fd, char code) {
  (void)!write(report_fd, &code, 1);
  _exit(code == 'R' ? 0 : 1);
}

[[noreturn]] void RunForkedChild(const std::string& dir, int report_fd) {
  if (memory_logging_enabled())
    Answer(report_fd, 'E');
  // Far more than the 4 MiB queue holds.
  static void* blocks[20000];
  for (void*& block : blocks)
    block = AllocateFiveThousandBytes();
  for (void* block : blocks)
    free(block);
  if (enable_memory_logging(dir.c_str()) != 0)
    Answer(report_fd, 'F');
  for (int i = 0; i < 10; ++i)
    blocks[i] = AllocateFiveThousandBytes();
  if (!WaitUntilStored())
    Answer(report_fd, 'T');
  // The table is read once nothing writes it.
  disable_memory_logging();
  const std::vector<allocation_event> table = TableOf(dir);
  for (int i = 0; i < 10; ++i) {
    const allocation_event* event = Find(table, reinterpret_cast<uintptr_t>(blocks[i]));
    if (!event)
      Answer(report_fd, 'T');
    // Its own thread, not the parent's thread that forked it.
    if (event->thread != static_cast<uint32_t>(getpid()))
      Answer(report_fd, 'P');
  }
  Answer(report_fd, 'R');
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
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    RunForkedChild(child_dir.GetPath().value(), fds[1]);
  }
  close(fds[1]);
  struct pollfd wait_for = {fds[0], POLLIN, 0};
  char answer = 0;
  if (poll(&wait_for, 1, static_cast<int>(base::test::ScaledTimeout(kDeadline).count())) == 1) {
    ASSERT_EQ(1, read(fds[0], &answer, 1));
  }
  close(fds[0]);
  if (answer == 0)
    kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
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
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    RunLoggedChild(path, fds[1]);
  }
  close(fds[1]);
  struct pollfd wait_for = {fds[0], POLLIN, 0};
  char answer = 0;
  const int ready = poll(&wait_for, 1, static_cast<int>(base::test::ScaledTimeout(kDeadline).count()));
  if (ready == 1) {
    ASSERT_EQ(1, read(fds[0], &answer, 1));
  }
  close(fds[0]);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_EQ('R', answer) << "the child did not store its blocks";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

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

}  // namespace
}  // namespace memstat
