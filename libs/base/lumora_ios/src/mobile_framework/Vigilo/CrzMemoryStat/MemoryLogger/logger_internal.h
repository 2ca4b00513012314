// The memory logger's internal services: its own allocations, mappings
// under one spin lock, opening files of a record directory and its log
// line. Every file the logger keeps lives in one record directory and is
// used through a shared mapping, so it outlives a killed process.
//
// Threading: any thread; the helpers serialise on the logger's spin lock.

#ifndef VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_LOGGER_INTERNAL_H_
#define VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_LOGGER_INTERNAL_H_

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <new>

namespace memstat {

// A spin lock word that allocates nothing (usable inside the allocator
// hook).
class SpinLock {
 public:
  void Lock() {
    while (flag_.exchange(true, std::memory_order_acquire)) {
    }
  }
  void Unlock() { flag_.store(false, std::memory_order_release); }
  // In a forked child only: the thread that held it is not there.
  void ResetInForkedChild() { flag_.store(false, std::memory_order_relaxed); }

 private:
  std::atomic<bool> flag_{false};
};

// The logger's private allocations: never seen by the allocator hook.
void* logger_malloc(size_t size);
void* logger_realloc(void* block, size_t size);
void logger_free(void* block);

// An object of the logger's own in its private allocations.
template <typename T>
T* logger_new() {
  void* block = logger_malloc(sizeof(T));
  return block ? new (block) T() : nullptr;
}
template <typename T>
void logger_delete(T* object) {
  if (!object)
    return;
  object->~T();
  logger_free(object);
}

// mmap(2) under the logger's lock; MAP_FAILED on failure.
void* logger_mmap(void* hint, size_t length, int protection, int flags, int fd, off_t offset);
// munmap(2) under the lock; a failure is logged and ends the process (a
// mapping the logger cannot release is a broken invariant).
void inter_munmap(void* mapping, size_t length);

// Opens (creating, read-write, 0700) |name| in |directory|; the path is
// cut at 1,024 bytes. Returns the descriptor of a regular file or -1;
// anything else standing there is removed first.
int open_file_in_directory(const char* directory, const char* name);

// In a forked child: frees the lock of the helpers above.
void ResetLoggerLockInForkedChild();

size_t PageSize();
size_t RoundUpToPage(size_t size);

// "INFO: " + the text, module "MemStat", unless the calling thread is the
// writing thread or the log gate refuses info lines.
void memory_logger_log(const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The writing thread's kernel id (0 while none); its lines are dropped.
extern std::atomic<pid_t> g_writing_thread_id;

}  // namespace memstat

#define MEMSTAT_LOG(...) ::memstat::memory_logger_log(__FILE__, __LINE__, __func__, __VA_ARGS__)

#endif  // VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_LOGGER_INTERNAL_H_
