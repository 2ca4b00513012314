#include "ui/test/file_look_counter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

namespace ui_test {
namespace {

// The watched thread's: set before |g_watching|, left alone while it is,
// and read only on that thread.
std::string g_folder;
// Any thread looks at it.
std::atomic<pthread_t> g_thread{};
std::atomic<bool> g_watching{false};
std::atomic<int> g_looks{0};
std::mutex g_first_lock;
std::string g_first;

void Look(const char* call, const char* path) {
  if (!g_watching.load(std::memory_order_acquire) || !pthread_equal(pthread_self(), g_thread.load()))
    return;
  if (std::string(path).compare(0, g_folder.size(), g_folder) != 0)
    return;
  if (g_looks.fetch_add(1) == 0) {
    std::lock_guard<std::mutex> hold(g_first_lock);
    g_first = std::string(call) + " " + path;
  }
}

// libc's |name|, the definition after this binary's.
template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned int))
                                              : 0;
}

}  // namespace

FileLookCounter::FileLookCounter(const std::string& folder) {
  g_folder = folder;
  g_thread = pthread_self();
  g_looks = 0;
  {
    std::lock_guard<std::mutex> hold(g_first_lock);
    g_first.clear();
  }
  g_watching.store(true, std::memory_order_release);
}

FileLookCounter::~FileLookCounter() {
  g_watching.store(false, std::memory_order_release);
}

int FileLookCounter::looks() const {
  return g_looks.load();
}

std::string FileLookCounter::first() const {
  std::lock_guard<std::mutex> hold(g_first_lock);
  return g_first;
}

}  // namespace ui_test

// The definitions that count. Each resolves libc's own once, at its first
// call.
extern "C" {

int stat(const char* __restrict path, struct stat* __restrict buf) noexcept {
  static const auto next = ui_test::Next<int (*)(const char*, struct stat*)>("stat");
  ui_test::Look("stat", path);
  return next(path, buf);
}

int stat64(const char* __restrict path, struct stat64* __restrict buf) noexcept {
  static const auto next = ui_test::Next<int (*)(const char*, struct stat64*)>("stat64");
  ui_test::Look("stat64", path);
  return next(path, buf);
}

int lstat(const char* __restrict path, struct stat* __restrict buf) noexcept {
  static const auto next = ui_test::Next<int (*)(const char*, struct stat*)>("lstat");
  ui_test::Look("lstat", path);
  return next(path, buf);
}

int lstat64(const char* __restrict path, struct stat64* __restrict buf) noexcept {
  static const auto next = ui_test::Next<int (*)(const char*, struct stat64*)>("lstat64");
  ui_test::Look("lstat64", path);
  return next(path, buf);
}

int fstatat(int folder, const char* __restrict path, struct stat* __restrict buf, int flags) noexcept {
  static const auto next = ui_test::Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  ui_test::Look("fstatat", path);
  return next(folder, path, buf, flags);
}

int fstatat64(int folder, const char* __restrict path, struct stat64* __restrict buf,
              int flags) noexcept {
  static const auto next =
      ui_test::Next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
  ui_test::Look("fstatat64", path);
  return next(folder, path, buf, flags);
}

int statx(int folder, const char* __restrict path, int flags, unsigned int mask,
          struct statx* __restrict buf) noexcept {
  static const auto next =
      ui_test::Next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
  ui_test::Look("statx", path);
  return next(folder, path, flags, mask, buf);
}

int access(const char* path, int mode) noexcept {
  static const auto next = ui_test::Next<int (*)(const char*, int)>("access");
  ui_test::Look("access", path);
  return next(path, mode);
}

int open(const char* path, int flags, ...) {
  static const auto next = ui_test::Next<int (*)(const char*, int, ...)>("open");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ui_test::ModeOf(flags, arguments);
  va_end(arguments);
  ui_test::Look("open", path);
  return next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static const auto next = ui_test::Next<int (*)(const char*, int, ...)>("open64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ui_test::ModeOf(flags, arguments);
  va_end(arguments);
  ui_test::Look("open64", path);
  return next(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  static const auto next = ui_test::Next<int (*)(int, const char*, int, ...)>("openat");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ui_test::ModeOf(flags, arguments);
  va_end(arguments);
  ui_test::Look("openat", path);
  return next(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  static const auto next = ui_test::Next<int (*)(int, const char*, int, ...)>("openat64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ui_test::ModeOf(flags, arguments);
  va_end(arguments);
  ui_test::Look("openat64", path);
  return next(folder, path, flags, mode);
}

}  // extern "C"
