#include "Vigilo/CrzMemoryStat/MemoryLogger/logger_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "malloc_logger/malloc_logger.h"
#include "thread_stack/thread_stack.h"

namespace memstat {
namespace {

SpinLock g_zone_lock;

}  // namespace

std::atomic<pid_t> g_writing_thread_id{0};

// The logger's own blocks bypass the allocator hook: a hooked call could
// wait for the writing thread (a full queue) while holding the lock that
// thread needs to map its files.
void* logger_malloc(size_t size) {
  g_zone_lock.Lock();
  void* block = malloc_logger::UnhookedMalloc(size);
  g_zone_lock.Unlock();
  return block;
}

void* logger_realloc(void* block, size_t size) {
  g_zone_lock.Lock();
  void* grown = malloc_logger::UnhookedRealloc(block, size);
  g_zone_lock.Unlock();
  return grown;
}

void logger_free(void* block) {
  g_zone_lock.Lock();
  malloc_logger::UnhookedFree(block);
  g_zone_lock.Unlock();
}

void ResetLoggerLockInForkedChild() {
  g_zone_lock.ResetInForkedChild();
}

void* logger_mmap(void* hint, size_t length, int protection, int flags, int fd, off_t offset) {
  g_zone_lock.Lock();
  void* mapping = mmap(hint, length, protection, flags, fd, offset);
  g_zone_lock.Unlock();
  return mapping;
}

void inter_munmap(void* mapping, size_t length) {
  g_zone_lock.Lock();
  const int result = munmap(mapping, length);
  const int error = errno;
  g_zone_lock.Unlock();
  if (result != 0) {
    MEMSTAT_LOG("munmap fail, %s, errno: %d", strerror(error), error);
    abort();
  }
}

int open_file_in_directory(const char* directory, const char* name) {
  char path[1024];
  const size_t length = strlen(directory);
  const bool has_slash = length > 0 && directory[length - 1] == '/';
  snprintf(path, sizeof(path), "%s%s%s", directory, has_slash ? "" : "/", name);
  // A record of an earlier run is outside input: what stands there that is
  // no regular file (a FIFO, a device, an empty directory, or a link to
  // one) goes, and an empty file takes its place. A link to a regular file
  // is followed, as the record file always was. The path is named first
  // (O_PATH opens no FIFO or device) and only a regular file opened,
  // through its descriptor.
  struct stat info;
  bool regular = false;
  const int named = open(path, O_PATH | O_CLOEXEC);
  if (named >= 0) {
    regular = fstat(named, &info) == 0 && S_ISREG(info.st_mode);
    int fd = -1;
    if (regular) {
      char reopen[64];
      snprintf(reopen, sizeof(reopen), "/proc/self/fd/%d", named);
      fd = open(reopen, O_RDWR | O_CLOEXEC);
    }
    const int error = errno;
    close(named);
    if (regular && (fd >= 0 || error != ENOENT)) {
      errno = error;
      return fd;
    }
    // Regular, but no /proc: opened by its path below, and judged again.
  }
  if (!regular && lstat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
    MEMSTAT_LOG("not a regular file, %s: replaced by an empty one", path);
    if (S_ISDIR(info.st_mode) ? rmdir(path) != 0 : unlink(path) != 0)
      MEMSTAT_LOG("cannot remove %s, errno: %d", path, errno);
  }
  const int fd =
      open(path, O_CREAT | O_RDWR | O_CLOEXEC | O_NONBLOCK | (regular ? 0 : O_NOFOLLOW), 0700);
  if (fd < 0)
    return -1;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

size_t RoundUpToPage(size_t size) {
  const size_t page = PageSize();
  return (size + page - 1) / page * page;
}

void memory_logger_log(const char* file, int line, const char* function, const char* format, ...) {
  if (thread_stack::CurrentThreadId() == g_writing_thread_id.load(std::memory_order_relaxed))
    return;
  if (!VigiloShouldLog(kVigiloLogInfo))
    return;
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  VigiloLog(kVigiloLogInfo, "MemStat", file, line, function, std::string("INFO: ") + text);
}

}  // namespace memstat
