/*
 * Forwards the process's allocation calls to glibc and tells one process-wide hook about them. The
 * hook is a single atomic pointer that SetHook() swaps and Report() loads afresh for each event,
 * so it can change while other threads allocate. With LUMORA_INTERPOSE_MALLOC defined, the extern
 * "C" functions take over the allocator's public names and call the __libc_ entries, which do not
 * come back through them. The Unhooked functions bypass Report() in either build.
 */
#include "malloc_logger/malloc_logger.h"

#include <errno.h>
#include <malloc.h>
#include <stddef.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

namespace malloc_logger {
namespace {

std::atomic<Hook> g_hook{nullptr};

// Inlined: the hook's callers count one frame of this layer.
__attribute__((always_inline)) inline void Report(uint32_t type, uintptr_t arg2, uintptr_t arg3, uintptr_t result) {
  // Loaded once into a local: a second load for the call could meet the null that SetHook(nullptr)
  // stored after the test.
  if (Hook hook = g_hook.load(std::memory_order_acquire))
    hook(type, 0, arg2, arg3, result, 1);
}

}  // namespace

void SetHook(Hook hook) {
  // Release pairs with the acquire loads: a thread that sees the new hook also sees what the
  // setting thread wrote before this store.
  g_hook.store(hook, std::memory_order_release);
}

Hook CurrentHook() {
  return g_hook.load(std::memory_order_acquire);
}

}  // namespace malloc_logger

#if defined(LUMORA_INTERPOSE_MALLOC)
extern "C" {
// glibc exports these entries, but its headers do not declare them.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
void* __libc_memalign(size_t alignment, size_t size);
}
#endif

namespace malloc_logger {

bool Available() {
#if defined(LUMORA_INTERPOSE_MALLOC)
  return true;
#else
  return false;
#endif
}

namespace {

// glibc's own entries; without interposition nothing reaches the hook
// anyway, and the sanitizers' allocator keeps checking these blocks.
#if defined(LUMORA_INTERPOSE_MALLOC)
constexpr auto kRawMalloc = &__libc_malloc;
constexpr auto kRawRealloc = &__libc_realloc;
constexpr auto kRawFree = &__libc_free;
#else
constexpr auto kRawMalloc = &::malloc;
constexpr auto kRawRealloc = &::realloc;
constexpr auto kRawFree = &::free;
#endif

}  // namespace

void* UnhookedMalloc(size_t size) {
  return kRawMalloc(size);
}

void* UnhookedRealloc(void* block, size_t size) {
  return kRawRealloc(block, size);
}

void UnhookedFree(void* block) {
  kRawFree(block);
}

}  // namespace malloc_logger

#if defined(LUMORA_INTERPOSE_MALLOC)

extern "C" {

using malloc_logger::CurrentHook;
using malloc_logger::kAllocate;
using malloc_logger::kCleared;
using malloc_logger::kDeallocate;
using malloc_logger::kHasZone;
using malloc_logger::Report;

__attribute__((visibility("default"))) void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  Report(kAllocate | kHasZone, size, 0, reinterpret_cast<uintptr_t>(block));
  return block;
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  Report(kAllocate | kHasZone | kCleared, count * size, 0, reinterpret_cast<uintptr_t>(block));
  return block;
}

// A block is reported freed before glibc can hand its address to another
// thread: that thread's allocation is then always reported after the free,
// and a late free can never erase it.
__attribute__((visibility("default"))) void* realloc(void* old_block, size_t size) {
  if (!old_block) {
    // Acts as malloc but keeps the reallocation form: arg2 is 0 and the size travels in arg3.
    void* block = __libc_realloc(nullptr, size);
    Report(kAllocate | kDeallocate | kHasZone, 0, size, reinterpret_cast<uintptr_t>(block));
    return block;
  }
  if (!CurrentHook())
    return __libc_realloc(old_block, size);
  // glibc shrinks a block in place: it keeps its address and its record.
  if (size != 0 && size <= malloc_usable_size(old_block)) {
    // With 40 usable bytes, a request for 30 comes here and gives one event; a request for 41 may
    // move the block and takes the two-event path below.
    void* block = __libc_realloc(old_block, size);
    Report(kAllocate | kDeallocate | kHasZone, reinterpret_cast<uintptr_t>(old_block), size,
           reinterpret_cast<uintptr_t>(block));
    return block;
  }
  // Read while the block still exists, for the failure report below. It is the usable size, so it
  // can exceed what the caller once asked for.
  const size_t old_size = malloc_usable_size(old_block);
  Report(kDeallocate | kHasZone, reinterpret_cast<uintptr_t>(old_block), 0, 0);
  void* block = __libc_realloc(old_block, size);
  // A null result for size 0 gets no second event: the free reported above already covers it.
  if (block)
    Report(kAllocate | kHasZone, size, 0, reinterpret_cast<uintptr_t>(block));
  else if (size != 0)  // failed: the old block lives on
    Report(kAllocate | kHasZone, old_size, 0, reinterpret_cast<uintptr_t>(old_block));
  return block;
}

__attribute__((visibility("default"))) void free(void* block) {
  if (block)
    Report(kDeallocate | kHasZone, reinterpret_cast<uintptr_t>(block), 0, 0);
  __libc_free(block);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
  void* block = __libc_memalign(alignment, size);
  Report(kAllocate | kHasZone, size, 0, reinterpret_cast<uintptr_t>(block));
  return block;
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
  // memalign() makes the report; another one here would count the block twice.
  return memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** result, size_t alignment, size_t size) {
  // A refused alignment allocates nothing, reports nothing and leaves *result alone. With 8-byte
  // pointers, 4 fails the first test and 24 the second, since 24 & 23 is 16.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
    return EINVAL;
  void* block = memalign(alignment, size);
  if (!block && size != 0)
    return ENOMEM;
  *result = block;
  return 0;
}

__attribute__((visibility("default"))) void* valloc(size_t size) {
  return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}

__attribute__((visibility("default"))) void* pvalloc(size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // The rounded size is also the reported one: with 4096-byte pages, 1 becomes 4096, 4097 becomes
  // 8192 and 0 stays 0.
  return memalign(page, (size + page - 1) / page * page);
}

}  // extern "C"

#endif  // LUMORA_INTERPOSE_MALLOC
