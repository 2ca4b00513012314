// The memory logger: while it runs, every live allocation of the process
// with its size, thread and call stack, kept in memory-mapped files of one
// record directory so that they outlive a killed process; the next start
// reports them (memory_report.h).
//
//   uint32_t code = enable_memory_logging("/…/MemoryStat/Data/1702800000");
//   ...
//   disable_memory_logging();
//
// The allocator hook (platform/malloc_logger) runs on the allocating thread
// and allocates nothing: it drops the logger's own threads and small
// allocations that no application frame called, takes a backtrace of at
// most 64 frames and copies a fixed record into a 4 MiB in-memory queue (a
// producer waits while the queue is full, so the logger's memory stays
// bounded). The writing thread "Memory Logging" drains the queue: it
// stores each stack once (stack_frames_db.h) and adds or removes the
// allocation in "allocation_events.dat"; an allocation freed before it was
// stored never touches the files.
//
// Queue entry (memory_event): a 24-byte head (address u64, size u32,
// thread u32, event word u32, kind u8 (1 allocation, 2 free, 3 type,
// 0 consumed), frame count u8, first stack frame u8, unused u8), then the
// frames (u64 each). The queue's file form is "file_index.dat".
//
// Error codes (enable_memory_logging, the owner's error callback): 10
// allocation logging or a debugger in the way, 11 no writing thread, 20-22
// "object_types.dat", 30-33 "image_infos.dat" or "file_index.dat", 40-42
// "allocation_events.dat", 50-56 "stack_frames.db" and its index, 17 an
// allocation entry without frames met by the writing thread, 18 the same
// met by flush_last_data, 12 the allocator hook is not in this build.
//
// Threading: enable and disable from one thread; the hook on any thread;
// the stores are written and read by the writing thread only. The logger's
// own blocks never pass through the hook (logger_internal.h), so nothing
// the logger holds can wait on its own queue. A child forked while
// logging runs starts with logging off (it has no writing thread, and the
// record is the parent's); it may enable logging for a directory of its
// own.

#ifndef VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_MEMORY_LOGGING_H_
#define VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_MEMORY_LOGGING_H_

#include <stdint.h>

namespace memstat {

// The owner's hooks (the memory statistics plugin): invalidate the current
// record after the logger stopped itself, and hear of errors. Either may
// be null; called from the writing thread too.
struct MemoryLoggerOwner {
  void (*invalidate_current_record)() = nullptr;
  void (*report_error)(uint32_t code) = nullptr;
};
void set_memory_logger_owner(const MemoryLoggerOwner& owner);

// The capture filter: allocations of at least |min_size| bytes are always
// kept; smaller ones only when an application frame lies within
// |max_depth| frames after the first.
void set_memory_logger_capture(int32_t max_depth, int32_t min_size);

uint32_t enable_memory_logging(const char* directory);
void disable_memory_logging();
bool memory_logging_enabled();
// Whether logging is on and writes to |directory|'s files.
bool memory_logging_writes_to(const char* directory);
// Replays the entries a previous run left in the directory's
// "file_index.dat" into its stores.
void flush_last_data(const char* directory);
// Live bytes allocated by the calling thread; 0 when logging is off or the
// writing thread does not answer within two seconds. The writing thread
// counts them in its table between two entries.
uint32_t memory_usage_of_current_thread();

// The hook as the allocator calls it (public for tests).
void on_malloc_logger_event(uint32_t type,
                            uintptr_t zone_or_task,
                            uintptr_t arg2,
                            uintptr_t arg3,
                            uintptr_t result,
                            uint32_t frames_to_skip);

void set_last_error(uint32_t code);
uint32_t last_error();

// Queue bytes not yet stored (0: the files hold everything so far).
uint64_t memory_logging_pending_bytes();
// Tests: how many entries found the queue full and waited for room.
uint64_t memory_logging_full_queue_waits_for_testing();
// Tests: while held, the writing thread stores nothing, so that producers
// fill the queue whatever the machine's speed.
void memory_logging_hold_writer_for_testing(bool hold);

}  // namespace memstat

#endif  // VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_MEMORY_LOGGING_H_
