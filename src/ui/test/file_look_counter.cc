/*
 * Counts the path-taking stat, open and access calls of one thread whose path begins with a given
 * folder, by defining those libc functions itself, in front of the next definitions. Each
 * definition finds the next one through Next, reports the path to Look and then calls on with the
 * caller's arguments. The counter object has no fields of its own: its constructor fills the
 * globals and switches watching on last, and its destructor switches it off. Two counters alive
 * together would overwrite each other's folder and count.
 */
#include "ui/test/file_look_counter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

namespace ui_test {
namespace {

// The sanitizers' runtimes open and stat files of their own (a report's
// symbols, /proc/self/maps) through these definitions, at times they hold
// their own locks: so nothing here is instrumented (see the CMake file),
// nothing allocates, and a call from any thread but the watched one passes
// straight on.
constexpr size_t kLongestPath = 4096;

// The watched thread's: set before |g_watching|, left alone while it is,
// and read only on that thread.
char g_folder[kLongestPath];
size_t g_folder_length = 0;
// Any thread looks at them.
std::atomic<pthread_t> g_thread{};
std::atomic<bool> g_watching{false};
std::atomic<int> g_looks{0};
std::mutex g_first_lock;
// Room for the longest text Look writes: with "fstatat64" that is 9 characters, a space, a path of
// 4095 and the ending zero, 4106 of the 4112 bytes. Written and read under |g_first_lock|, as
// first() may run on another thread.
char g_first[kLongestPath + 16];

// Compares bytes of the path as the caller gave it and resolves nothing: a relative path does not
// match an absolute folder, and the folder "/tmp/a" also takes in "/tmp/ab/c.png". An empty folder
// matches every path but null.
bool StartsWithFolder(const char* path) {
  if (path == nullptr)
    return false;
  for (size_t i = 0; i < g_folder_length; ++i) {
    // A path shorter than the folder ends the loop here, since its ending zero differs from the
    // folder's byte, so nothing past its end is read.
    if (path[i] != g_folder[i])
      return false;
  }
  return true;
}

// Appends at |at| and moves it on, so that calls in a row build one text. What does not fit is
// cut: with a room of 4, "abcdef" becomes "abc" and |at| stays at 3, leaving the last byte for the
// zero.
void CopyInto(char* into, size_t room, size_t& at, const char* text) {
  for (; *text != '\0' && at + 1 < room; ++text)
    into[at++] = *text;
  into[at] = '\0';
}

void Look(const char* call, const char* path) {
  // The acquire pairs with the constructor's release: a thread that sees true here also sees the
  // folder and the thread id stored before it, which is why the id itself can be read relaxed.
  if (!g_watching.load(std::memory_order_acquire) ||
      !pthread_equal(pthread_self(), g_thread.load(std::memory_order_relaxed)))
    return;
  if (!StartsWithFolder(path))
    return;
  // The old value is 0 for the first look only, so the lock is taken at most once per counter and
  // later looks never replace the recorded text.
  if (g_looks.fetch_add(1) == 0) {
    std::lock_guard<std::mutex> hold(g_first_lock);
    size_t at = 0;
    CopyInto(g_first, sizeof(g_first), at, call);
    CopyInto(g_first, sizeof(g_first), at, " ");
    CopyInto(g_first, sizeof(g_first), at, path);
  }
}

// The definition of |name| after this binary's (libc's, or a sanitizer's
// in front of it), looked up at its first call; a second lookup by a
// thread racing the first finds the same.
template <typename Function>
Function Next(std::atomic<void*>& found, const char* name) {
  void* function = found.load(std::memory_order_acquire);
  if (function == nullptr) {
    // RTLD_NEXT searches the objects loaded after this one; a plain lookup of the name could find
    // the definition below again and recurse without end.
    function = dlsym(RTLD_NEXT, name);
    found.store(function, std::memory_order_release);
  }
  return reinterpret_cast<Function>(function);
}

mode_t ModeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned int))
                                              : 0;
}

}  // namespace

FileLookCounter::FileLookCounter(const std::string& folder) {
  g_folder_length = 0;
  // The length doubles as CopyInto's write position, so it ends up as the number of bytes kept.
  CopyInto(g_folder, sizeof(g_folder), g_folder_length, folder.c_str());
  g_thread.store(pthread_self(), std::memory_order_relaxed);
  g_looks = 0;
  {
    std::lock_guard<std::mutex> hold(g_first_lock);
    g_first[0] = '\0';
  }
  // Last, because from here on Look trusts everything set above.
  g_watching.store(true, std::memory_order_release);
}

FileLookCounter::~FileLookCounter() {
  g_watching.store(false, std::memory_order_release);
}

int FileLookCounter::looks() const {
  return g_looks.load();
}

// On the watched thread this agrees with looks(). Another thread can see the count at 1 a moment
// before the text is there, as Look counts first and writes after.
std::string FileLookCounter::first() const {
  std::lock_guard<std::mutex> hold(g_first_lock);
  return std::string(g_first);
}

}  // namespace ui_test

// The definitions that count. Each looks up the one it calls on at its
// first call.
extern "C" {

// The pattern of all these definitions: |found| is static, so each function caches its own
// successor. Look comes before the call, so a look at a missing file counts too, and nothing runs
// after |next|, so the errno it sets reaches the caller.
int stat(const char* __restrict path, struct stat* __restrict buf) noexcept {
  static std::atomic<void*> found{nullptr};
  const auto next = ui_test::Next<int (*)(const char*, struct stat*)>(found, "stat");
  ui_test::Look("stat", path);
  return next(path, buf);
}

int stat64(const char* __restrict path, struct stat64* __restrict buf) noexcept {
  static std::atomic<void*> found{nullptr};
  const auto next = ui_test::Next<int (*)(const char*, struct stat64*)>(found, "stat64");
  ui_test::Look("stat64", path);
  return next(path, buf);
}

int lstat(const char* __restrict path, struct stat* __restrict buf) noexcept {
  static std::atomic<void*> found{nullptr};
  const auto next = ui_test::Next<int (*)(const char*, struct stat*)>(found, "lstat");
  ui_test::Look("lstat", path);
  return next(path, buf);
}

int lstat64(const char* __restrict path, struct stat64* __restrict buf) noexcept {
  static std::atomic<void*> found{nullptr};
  const auto next = ui_test::Next<int (*)(const char*, struct stat64*)>(found, "lstat64");
  ui_test::Look("lstat64", path);
  return next(path, buf);
}

// Only |path| is compared; the descriptor |folder| is not turned into a path, so a name relative
// to it does not match an absolute folder.
int fstatat(int folder, const char* __restrict path, struct stat* __restrict buf, int flags) noexcept {
  static std::atomic<void*> found{nullptr};
  const auto next = ui_test::Next<int (*)(int, const char*, struct stat*, int)>(found, "fstatat");
  ui_test::Look("fstatat", path);
  return next(folder, path, buf, flags);
}

int fstatat64(int folder, const char* __restrict path, struct stat64* __restrict buf,
              int flags) noexcept {
  static std::atomic<void*> found{nullptr};
  const auto next = ui_test::Next<int (*)(int, const char*, struct stat64*, int)>(found, "fstatat64");
  ui_test::Look("fstatat64", path);
  return next(folder, path, buf, flags);
}

int statx(int folder, const char* __restrict path, int flags, unsigned int mask,
          struct statx* __restrict buf) noexcept {
  static std::atomic<void*> found{nullptr};
  const auto next = ui_test::Next<int (*)(int, const char*, int, unsigned int, struct statx*)>(found, "statx");
  ui_test::Look("statx", path);
  return next(folder, path, flags, mask, buf);
}

int access(const char* path, int mode) noexcept {
  static std::atomic<void*> found{nullptr};
  const auto next = ui_test::Next<int (*)(const char*, int)>(found, "access");
  ui_test::Look("access", path);
  return next(path, mode);
}

// Not noexcept, unlike the stat family: open is a cancellation point, and glibc declares it
// without that promise. The mode is taken out of the variable arguments because C++ cannot pass
// them on as they are.
int open(const char* path, int flags, ...) {
  static std::atomic<void*> found{nullptr};
  const auto next = ui_test::Next<int (*)(const char*, int, ...)>(found, "open");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ui_test::ModeOf(flags, arguments);
  va_end(arguments);
  ui_test::Look("open", path);
  return next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static std::atomic<void*> found{nullptr};
  const auto next = ui_test::Next<int (*)(const char*, int, ...)>(found, "open64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ui_test::ModeOf(flags, arguments);
  va_end(arguments);
  ui_test::Look("open64", path);
  return next(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  static std::atomic<void*> found{nullptr};
  const auto next = ui_test::Next<int (*)(int, const char*, int, ...)>(found, "openat");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ui_test::ModeOf(flags, arguments);
  va_end(arguments);
  ui_test::Look("openat", path);
  return next(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  static std::atomic<void*> found{nullptr};
  const auto next = ui_test::Next<int (*)(int, const char*, int, ...)>(found, "openat64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ui_test::ModeOf(flags, arguments);
  va_end(arguments);
  ui_test::Look("openat64", path);
  return next(folder, path, flags, mode);
}

}  // extern "C"
