#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_logging.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <cstddef>

#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_block_monitor_mgr.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/ObjectEvent/allocation_event_db.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/ObjectEvent/object_event_handler.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/StackFrames/stack_frames_db.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/image_table.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/logger_internal.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/stack_capture.h"
#include "malloc_logger/malloc_logger.h"
#include "thread_stack/thread_stack.h"

namespace memstat {
namespace {

constexpr uint32_t kMaxFrames = 64;
constexpr uint64_t kRingBytes = 4194304;
constexpr uint64_t kRingMask = 0x3FFFFF;
constexpr uint64_t kRingSlack = 1024;
constexpr uint64_t kHeadBytes = 24;

enum EventKind : uint8_t { kConsumed = 0, kAllocation = 1, kFree = 2, kObjectType = 3 };
enum EventBits : uint32_t {
  kAllocate = 0x02,
  kFreeBit = 0x04,
  kVmAllocate = 0x10,
  kVmFree = 0x20,
  kMappedFile = 0x80,
};

#pragma pack(push, 1)
struct memory_event {
  uint64_t address;
  uint32_t size;
  uint32_t thread;
  uint32_t word;
  uint8_t kind;
  uint8_t frame_count;
  uint8_t first_frame;
  uint8_t unused;
  uint64_t frames[kMaxFrames];
};
#pragma pack(pop)
static_assert(offsetof(memory_event, frames) == kHeadBytes, "a 24-byte head");
static_assert(sizeof(memory_event) - kHeadBytes <= kRingSlack, "an entry near the ring's end fits the slack");
// Naturally aligned as it stands (the mapping is page-aligned): its
// positions are 64-bit atomics, which must not be split into byte accesses.
struct memory_event_buffer {
  int32_t fd;
  uint32_t mapped_length;
  uint32_t lock;
  uint32_t unused;
  uint64_t read;
  uint64_t write;
  uint8_t data[kRingBytes + kRingSlack];
};
static_assert(offsetof(memory_event_buffer, read) == 16 && offsetof(memory_event_buffer, write) == 24 &&
                  offsetof(memory_event_buffer, data) == 32,
              "the queue's file layout");
static_assert(sizeof(memory_event_buffer) == 4195360, "the queue is 4,195,360 bytes");

std::atomic<int> g_enabled{0};
std::atomic<uint32_t> g_last_error{0};
std::atomic<int32_t> g_min_size{0};
std::atomic<int32_t> g_max_depth{0};
// Pushes that found the queue full (for tests).
std::atomic<uint64_t> g_full_queue_waits{0};
// While set, the writing thread stores nothing (for tests that need the
// queue full whatever the machine's speed).
std::atomic<bool> g_writer_held_for_testing{false};
// Allocated once and kept for the process: a hook that read the pointer
// before logging was switched off may still write into it.
memory_event_buffer* g_queue = nullptr;
stack_frames_db* g_frames = nullptr;
allocation_event_db* g_table = nullptr;
object_type_store* g_types = nullptr;
pthread_t g_writer;
bool g_writer_started = false;
MemoryLoggerOwner g_owner;
// The record directory of this run, without a trailing "/".
char g_directory[1024];
std::atomic<uint64_t> g_mmap_address{0};
std::atomic<bool> g_mmap_known{false};
// Usage query hand-over. Only the writing thread reads its table (it
// mutates and remaps it): the asking thread names itself and asks, the
// writing thread counts between two entries and answers.
enum UsageFlag : int { kUsageIdle = 0, kUsageAsked = 1, kUsageCounting = 2, kUsageAnswered = 3 };
std::atomic<int> g_usage_flag{kUsageIdle};
std::atomic<uint32_t> g_usage_thread{0};
std::atomic<uint32_t> g_usage_counter{0};
// One query at a time.
pthread_mutex_t g_usage_query_lock = PTHREAD_MUTEX_INITIALIZER;

thread_local bool t_in_hook = false;
thread_local pid_t t_thread_id = 0;

pid_t CachedThreadId() {
  if (t_thread_id == 0)
    t_thread_id = thread_stack::CurrentThreadId();
  return t_thread_id;
}

uint64_t EntryLength(const memory_event* event) {
  return kHeadBytes + 8ull * event->frame_count;
}

void ReportError(uint32_t code) {
  if (g_owner.report_error)
    g_owner.report_error(code);
}

bool InAppRange(uint64_t address, uint64_t low, uint64_t high) {
  return address >= low && address < high;
}

bool ShouldSkipAllocation(const uint64_t* f, uint32_t n, uint32_t size, uint32_t word) {
  uint64_t low = 0;
  uint64_t high = 0;
  app_address_range(&low, &high);
  if (word & kMappedFile) {
    if (!g_mmap_known.load(std::memory_order_relaxed) && n > 0) {
      Dl_info info;
      if (dladdr(reinterpret_cast<void*>(f[0]), &info) != 0 && info.dli_sname &&
          strcmp(info.dli_sname, "mmap") == 0) {
        g_mmap_address.store(f[0]);
        g_mmap_known.store(true);
      }
    }
    if (n > 0 && g_mmap_known.load() && f[0] == g_mmap_address.load())
      return !(n > 1 && InAppRange(f[1], low, high));
  }
  if (static_cast<int64_t>(size) >= g_min_size.load(std::memory_order_relaxed))
    return false;
  const int64_t depth =
      std::min<int64_t>(static_cast<int64_t>(n) - 3, g_max_depth.load(std::memory_order_relaxed));
  if (depth <= 0)
    return true;
  for (int64_t i = depth; i >= 1; --i) {
    if (InAppRange(f[i], low, high))
      return false;
  }
  return true;
}

void LockProducers(memory_event_buffer* queue) {
  while (__atomic_exchange_n(&queue->lock, 1u, __ATOMIC_ACQUIRE) != 0) {
  }
}

// Empties the queue; a producer in the middle of its copy finishes first.
void ResetQueue(memory_event_buffer* queue) {
  LockProducers(queue);
  __atomic_store_n(&queue->read, 0, __ATOMIC_RELEASE);
  __atomic_store_n(&queue->write, 0, __ATOMIC_RELEASE);
  __atomic_store_n(&queue->lock, 0u, __ATOMIC_RELEASE);
}

void PushEvent(const memory_event& event) {
  memory_event_buffer* queue = g_queue;
  if (!queue)
    return;
  const uint64_t length = EntryLength(&event);
  LockProducers(queue);
  // A full queue makes the producer wait for the writing thread; logging
  // switched off meanwhile drops the entry instead.
  for (bool waited = false;; waited = true) {
    const uint64_t read = __atomic_load_n(&queue->read, __ATOMIC_ACQUIRE);
    const uint64_t write = __atomic_load_n(&queue->write, __ATOMIC_RELAXED);
    if (write < read || write - read <= 4193744 - 8ull * event.frame_count)
      break;
    if (!waited)
      g_full_queue_waits.fetch_add(1, std::memory_order_relaxed);
    if (!g_enabled.load(std::memory_order_relaxed)) {
      __atomic_store_n(&queue->lock, 0u, __ATOMIC_RELEASE);
      return;
    }
    usleep(2000);
  }
  const uint64_t write = __atomic_load_n(&queue->write, __ATOMIC_RELAXED);
  memcpy(queue->data + (write & kRingMask), &event, length);
  __atomic_store_n(&queue->write, write + length, __ATOMIC_RELEASE);
  __atomic_store_n(&queue->lock, 0u, __ATOMIC_RELEASE);
}

// One event after the reallocation split; |first| is the index, in a
// stack captured here, of the allocator's caller.
__attribute__((noinline)) void HandleEvent(uint32_t word,
                                           uintptr_t task,
                                           uintptr_t a2,
                                           uintptr_t a3,
                                           uintptr_t result,
                                           uint32_t first) {
  const bool is_free = (word & (kFreeBit | kVmFree)) != 0;
  uint64_t address;
  uint32_t size;
  if (is_free) {
    if (a2 == 0)
      return;
    address = a2;
    size = static_cast<uint32_t>(a3);
  } else {
    size = static_cast<uint32_t>(a2);
    address = (result == 0 || result == ~static_cast<uintptr_t>(0)) ? 0 : result;
  }
  if ((word & (kVmAllocate | kVmFree)) && task != static_cast<uintptr_t>(getpid()))
    return;
  const pid_t thread = CachedThreadId();
  if (thread == g_writing_thread_id.load(std::memory_order_relaxed) ||
      thread == CrzBlockMonitorMgr::monitorThreadId())
    return;
  word &= 0xFF0000B7u;
  memory_event event;
  event.address = address;
  event.size = size;
  event.thread = static_cast<uint32_t>(thread);
  event.word = word;
  event.unused = 0;
  if (is_free) {
    event.kind = kFree;
    event.frame_count = 0;
    event.first_frame = 0;
  } else {
    const int count = capture_stack(event.frames, kMaxFrames);
    if (count <= static_cast<int>(first))
      return;
    if (ShouldSkipAllocation(event.frames + first, static_cast<uint32_t>(count) - first, size, word))
      return;
    event.kind = kAllocation;
    event.frame_count = static_cast<uint8_t>(count);
    event.first_frame = static_cast<uint8_t>(first);
  }
  PushEvent(event);
}

// --- writing thread -----------------------------------------------------------

void StoreEvent(allocation_event_db* table, stack_frames_db* frames, const memory_event* event,
                uint32_t folded_type, bool has_folded_type, bool* corrupted) {
  switch (event->kind) {
    case kAllocation: {
      if (event->frame_count == 0 || event->first_frame >= event->frame_count) {
        *corrupted = true;
        return;
      }
      AddImagesOfFrames(event->frames + event->first_frame,
                        static_cast<uint32_t>(event->frame_count - event->first_frame));
      const uint32_t stack = insert_stack_frames(frames, event->frames + event->first_frame,
                                                 static_cast<uint32_t>(event->frame_count - event->first_frame));
      if (stack == 0) {
        // A stack that cannot be stored would be a stack number 0.
        disable_memory_logging();
        return;
      }
      const uint32_t type = has_folded_type ? folded_type : (event->word >> 24);
      add_allocation_event(table, event->address, event->word, type, event->size, stack, event->thread);
      return;
    }
    case kFree:
      del_allocation_event(table, event->address);
      return;
    case kObjectType:
      update_allocation_event_object_type(table, event->address, event->size);
      return;
    default:
      return;
  }
}

void ServeUsageRequest() {
  int asked = kUsageAsked;
  if (!g_usage_flag.compare_exchange_strong(asked, kUsageCounting))
    return;
  const uint32_t thread = g_usage_thread.load();
  uint32_t counter = 0;
  enumerate_allocation_event(g_table, [&counter, thread](const allocation_event& event) {
    if (event.thread == thread)
      counter += event.size;
  });
  g_usage_counter.store(counter);
  g_usage_flag.store(kUsageAnswered);
}

void* WriterMain(void*) {
  prctl(PR_SET_NAME, "Memory Logging", 0, 0, 0);
  g_writing_thread_id.store(thread_stack::CurrentThreadId());
  memory_event_buffer* queue = g_queue;
  while (g_enabled.load()) {
    if (g_writer_held_for_testing.load(std::memory_order_relaxed)) {
      usleep(1000);
      continue;
    }
    ServeUsageRequest();
    const uint64_t read = __atomic_load_n(&queue->read, __ATOMIC_RELAXED);
    const uint64_t write = __atomic_load_n(&queue->write, __ATOMIC_ACQUIRE);
    if (read >= write) {
      usleep(15000);
      continue;
    }
    memory_event* event = reinterpret_cast<memory_event*>(queue->data + (read & kRingMask));
    const uint64_t next = read + EntryLength(event);
    if (write < next) {
      usleep(15000);
      continue;
    }
    bool has_folded_type = false;
    uint32_t folded_type = 0;
    bool dropped = false;
    if (event->kind == kAllocation && next < write) {
      memory_event* follower = reinterpret_cast<memory_event*>(queue->data + (next & kRingMask));
      if (follower->address == event->address && follower->kind != kConsumed) {
        if ((event->word & kAllocate) && follower->kind == kFree && (follower->word & kFreeBit)) {
          follower->kind = kConsumed;
          dropped = true;
        } else if ((event->word & kAllocate) && follower->kind == kObjectType) {
          folded_type = follower->size;
          has_folded_type = true;
          follower->kind = kConsumed;
        } else if ((event->word & kVmAllocate) && (follower->word & kVmFree)) {
          follower->kind = kConsumed;
          dropped = true;
        }
      }
    }
    if (!dropped) {
      bool corrupted = false;
      StoreEvent(g_table, g_frames, event, folded_type, has_folded_type, &corrupted);
      if (corrupted) {
        MEMSTAT_LOG("Data corrupted!");
        ReportError(17);
        disable_memory_logging();
        break;
      }
    }
    __atomic_store_n(&queue->read, next, __ATOMIC_RELEASE);
  }
  g_writing_thread_id.store(0);
  return nullptr;
}

void CloseStores() {
  close_allocation_event_db(g_table);
  g_table = nullptr;
  close_stack_frames_db(g_frames);
  g_frames = nullptr;
  close_object_type_store(g_types);
  g_types = nullptr;
}

// A forked child has only the thread that forked: no writing thread drains
// the queue (a producer would wait for space forever) and none can be
// joined, and a lock that another thread held stays held. Logging is off in
// the child (the record is the parent's); the child may enable it anew.
void AfterForkInChild() {
  g_enabled.store(0);
  malloc_logger::SetHook(nullptr);
  g_writer_started = false;
  g_writing_thread_id.store(0);
  g_usage_flag.store(kUsageIdle);
  pthread_mutex_t unlocked = PTHREAD_MUTEX_INITIALIZER;
  g_usage_query_lock = unlocked;
  // The forking thread is the child's main thread, under a new id.
  t_thread_id = 0;
  if (memory_event_buffer* queue = g_queue) {
    queue->lock = 0;
    queue->read = 0;
    queue->write = 0;
  }
  ResetLoggerLockInForkedChild();
  ImageTableAfterForkInChild();
}

bool AllocationLoggingOfThePlatformIsOn() {
  for (const char* name :
       {"MallocStackLogging", "OAAllocationStatisticsOutputMask", "MallocLogFile", "MallocStackLoggingNoCompact"}) {
    if (getenv(name))
      return true;
  }
  return false;
}

bool BeingTraced() {
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char text[4096];
  const ssize_t length = read(fd, text, sizeof(text) - 1);
  close(fd);
  if (length <= 0)
    return false;
  text[length] = '\0';
  const char* line = strstr(text, "TracerPid:");
  return line && atoi(line + strlen("TracerPid:")) != 0;
}

}  // namespace

void set_last_error(uint32_t code) {
  g_last_error.store(code);
}

uint32_t last_error() {
  return g_last_error.load();
}

void set_memory_logger_owner(const MemoryLoggerOwner& owner) {
  g_owner = owner;
}

void set_memory_logger_capture(int32_t max_depth, int32_t min_size) {
  g_max_depth.store(max_depth);
  g_min_size.store(min_size);
}

bool memory_logging_enabled() {
  return g_enabled.load() == 1;
}

namespace {

size_t LengthWithoutTrailingSlashes(const char* path) {
  size_t length = strlen(path);
  while (length > 1 && path[length - 1] == '/')
    --length;
  return length;
}

}  // namespace

bool memory_logging_writes_to(const char* directory) {
  if (!directory || !memory_logging_enabled())
    return false;
  const size_t length = LengthWithoutTrailingSlashes(directory);
  return length == strlen(g_directory) && strncmp(directory, g_directory, length) == 0;
}

uint64_t memory_logging_pending_bytes() {
  memory_event_buffer* queue = g_queue;
  if (!queue || !g_enabled.load())
    return 0;
  const uint64_t read = __atomic_load_n(&queue->read, __ATOMIC_ACQUIRE);
  const uint64_t write = __atomic_load_n(&queue->write, __ATOMIC_ACQUIRE);
  return write > read ? write - read : 0;
}

uint64_t memory_logging_full_queue_waits_for_testing() {
  return g_full_queue_waits.load();
}

void memory_logging_hold_writer_for_testing(bool hold) {
  g_writer_held_for_testing.store(hold);
}

void on_malloc_logger_event(uint32_t type,
                            uintptr_t zone_or_task,
                            uintptr_t arg2,
                            uintptr_t arg3,
                            uintptr_t result,
                            uint32_t frames_to_skip) {
  const uint32_t tag = type >> 24;
  if ((tag >= 1 && tag <= 11) || !g_enabled.load(std::memory_order_relaxed))
    return;
  // A thread's first capture asks for its stack bounds, and the fallback
  // may load the unwinder; both allocate: no second entry.
  if (t_in_hook)
    return;
  t_in_hook = true;
  // Frames of a stack captured in HandleEvent: HandleEvent, this hook, the
  // allocator layer's |frames_to_skip| frames, then the caller.
  const uint32_t first = frames_to_skip + 2;
  const bool allocates = (type & (kAllocate | kVmAllocate)) != 0;
  const bool frees = (type & (kFreeBit | kVmFree)) != 0;
  if (allocates && frees) {
    if (arg2 != result) {
      if (arg2 == 0) {
        HandleEvent(type & ~(kFreeBit | kVmFree), zone_or_task, arg3, 0, result, first);
      } else {
        HandleEvent(kFreeBit, zone_or_task, arg2, 0, 0, first);
        HandleEvent(kAllocate, zone_or_task, arg3, 0, result, first);
      }
    }
  } else {
    HandleEvent(type, zone_or_task, arg2, arg3, result, first);
  }
  t_in_hook = false;
}

uint32_t enable_memory_logging(const char* directory) {
  set_last_error(0);
  if (g_enabled.load())
    return 0;
  if (AllocationLoggingOfThePlatformIsOn() || BeingTraced())
    return 10;
  if (!malloc_logger::Available())
    return 12;
  static bool fork_handler_installed = false;
  if (!fork_handler_installed)
    fork_handler_installed = pthread_atfork(nullptr, nullptr, &AfterForkInChild) == 0;
  // An earlier run's writing thread ends within one wait once logging is
  // off; its stores are closed before new ones open.
  if (g_writer_started) {
    pthread_join(g_writer, nullptr);
    g_writer_started = false;
  }
  CloseStores();
  const size_t length = std::min(LengthWithoutTrailingSlashes(directory), sizeof(g_directory) - 1);
  memcpy(g_directory, directory, length);
  g_directory[length] = '\0';
  g_enabled.store(1);
  auto fail = [](uint32_t code) {
    g_enabled.store(0);
    return code;
  };
  g_table = open_or_create_allocation_event_db(directory);
  if (!g_table)
    return fail(last_error());
  g_frames = open_or_create_stack_frames_db(directory);
  if (!g_frames)
    return fail(last_error());
  if (!g_queue) {
    g_queue = static_cast<memory_event_buffer*>(logger_malloc(sizeof(memory_event_buffer)));
    if (!g_queue)
      return fail(11);
    memset(g_queue, 0, offsetof(memory_event_buffer, data));
    g_queue->fd = -1;
  }
  ResetQueue(g_queue);
  // The unwinder loads on its first use; not inside the hook.
  void* warm_up[4];
  backtrace(warm_up, 4);
  uint64_t warm_up_frames[4];
  capture_stack(warm_up_frames, 4);

  // The writing thread keeps the default scheduling class: our spin locks
  // lend no priority, so a real-time writer spinning on a lock that an
  // allocating thread holds could keep that thread off its processor.
  const int created = pthread_create(&g_writer, nullptr, &WriterMain, nullptr);
  if (created != 0) {
    MEMSTAT_LOG("create writing thread fail");
    return fail(11);
  }
  g_writer_started = true;

  CheckImageReading();
  StartImageTable();
  if (!attach_image_table(directory)) {
    g_enabled.store(0);
    return last_error();
  }
  g_types = __init_object_type_file(directory);
  if (!g_types) {
    g_enabled.store(0);
    return last_error();
  }
  register_vm_tag_names(g_types);
  // A new thread may allocate before it runs its own code (the crash
  // kit's start gives it a signal stack first). For the writing thread
  // such an event would wait for room in the queue that only it makes:
  // the hook is set once the thread has named itself, and its events are
  // dropped from then on.
  while (g_writing_thread_id.load() == 0)
    sched_yield();
  malloc_logger::SetHook(&on_malloc_logger_event);
  return 0;
}

void disable_memory_logging() {
  int on = 1;
  if (!g_enabled.compare_exchange_strong(on, 0))
    return;
  MEMSTAT_LOG("stack logging disabled due to previous errors.\n");
  malloc_logger::SetHook(nullptr);
  // A producer waiting for room sees logging off and lets go of the lock.
  if (memory_event_buffer* queue = g_queue)
    ResetQueue(queue);
  detach_image_table();
  if (g_owner.invalidate_current_record)
    g_owner.invalidate_current_record();
}

uint32_t memory_usage_of_current_thread() {
  if (!g_enabled.load() || !g_table)
    return 0;
  pthread_mutex_lock(&g_usage_query_lock);
  g_usage_thread.store(static_cast<uint32_t>(thread_stack::CurrentThreadId()));
  g_usage_counter.store(0);
  g_usage_flag.store(kUsageAsked);
  // The writing thread answers between two entries, or within one idle
  // wait; one that has stopped never does, and the question is withdrawn.
  for (int i = 0; i < 20000 && g_usage_flag.load() == kUsageAsked; ++i)
    usleep(100);
  int asked = kUsageAsked;
  uint32_t counter = 0;
  if (!g_usage_flag.compare_exchange_strong(asked, kUsageIdle)) {
    // Counting walks the table without waiting on anything.
    while (g_usage_flag.load() != kUsageAnswered)
      sched_yield();
    counter = g_usage_counter.load();
    g_usage_flag.store(kUsageIdle);
  }
  pthread_mutex_unlock(&g_usage_query_lock);
  return counter;
}

void flush_last_data(const char* directory) {
  const int fd = open_file_in_directory(directory, "file_index.dat");
  if (fd < 0) {
    set_last_error(30);
    return;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    set_last_error(31);
    close(fd);
    return;
  }
  const size_t length = RoundUpToPage(sizeof(memory_event_buffer));
  const bool fresh = static_cast<size_t>(info.st_size) != length;
  if (fresh && ftruncate(fd, static_cast<off_t>(length)) != 0) {
    set_last_error(32);
    close(fd);
    return;
  }
  void* mapping = logger_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapping == MAP_FAILED) {
    set_last_error(33);
    close(fd);
    return;
  }
  memory_event_buffer* queue = static_cast<memory_event_buffer*>(mapping);
  if (fresh) {
    queue->read = 0;
    queue->write = 0;
  }
  // Positions further apart than the ring are a damaged file.
  if (queue->write > queue->read && queue->write - queue->read > kRingBytes) {
    MEMSTAT_LOG("next index not valid");
    queue->read = queue->write;
  }
  if (queue->read >= queue->write) {
    MEMSTAT_LOG("has no event in buffer");
    inter_munmap(mapping, length);
    close(fd);
    return;
  }
  stack_frames_db* frames = open_or_create_stack_frames_db(directory);
  allocation_event_db* table = open_or_create_allocation_event_db(directory);
  if (frames && table) {
    // The file is an earlier run's: every entry is checked before use, and
    // the replay ends at the first one that does not fit. The positions
    // are at most the ring apart, so it ends within the ring's bytes.
    const uint64_t write = queue->write;
    uint64_t read = queue->read;
    while (read < write) {
      const size_t offset = static_cast<size_t>(read & kRingMask);
      memory_event event;
      memcpy(&event, queue->data + offset, kHeadBytes);
      const uint64_t entry_length = EntryLength(&event);
      if (event.frame_count > kMaxFrames || entry_length > write - read) {
        MEMSTAT_LOG("next index not valid");
        break;
      }
      memcpy(event.frames, queue->data + offset + kHeadBytes, entry_length - kHeadBytes);
      if (event.kind == kAllocation) {
        if (event.frame_count == 0 || event.first_frame >= event.frame_count) {
          MEMSTAT_LOG("Data corrupted!");
          ReportError(18);
          break;
        }
        const uint32_t stack = insert_stack_frames(frames, event.frames + event.first_frame,
                                                   static_cast<uint32_t>(event.frame_count - event.first_frame));
        if (stack != 0)
          add_allocation_event(table, event.address, event.word, event.word >> 24, event.size, stack,
                               event.thread);
      } else if (event.kind == kFree) {
        del_allocation_event(table, event.address);
      } else if (event.kind == kObjectType) {
        update_allocation_event_object_type(table, event.address, event.size);
      }
      read += entry_length;
      queue->read = read;
    }
  MEMSTAT_LOG("done");
  }
  close_stack_frames_db(frames);
  close_allocation_event_db(table);
  inter_munmap(mapping, length);
  close(fd);
}

}  // namespace memstat
