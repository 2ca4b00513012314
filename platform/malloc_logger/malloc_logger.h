// The allocator hook. This layer puts its own malloc, calloc, realloc,
// free and aligned allocators in front of glibc's (glibc supports
// replacing them); each forwards to glibc's own entry (__libc_malloc, ...)
// and, when a hook is set, reports the call to it: allocations after
// glibc's call, frees before it (so that an address is reported freed
// before another thread can be given it):
//
//   malloc_logger::SetHook(&OnAllocatorEvent);   // nullptr switches it off
//
//   void OnAllocatorEvent(uint32_t type, uintptr_t zone, uintptr_t arg2,
//                         uintptr_t arg3, uintptr_t result, uint32_t skip);
//
// The event words follow one convention for every entry:
//   allocation    type kAllocate|kHasZone (|kCleared for calloc),
//                 arg2 = size, result = the block (0 when it failed)
//   free          type kDeallocate|kHasZone, arg2 = the block
//   reallocation  type kAllocate|kDeallocate|kHasZone, arg2 = the old
//                 block, arg3 = the new size, result = the new block; a
//                 reallocation to size 0 that frees is reported as a free.
//                 While a hook is set, one that may move the block is
//                 reported as a free of the old block (before glibc's call)
//                 and an allocation of the new one; when it fails, as an
//                 allocation of the old block again
// |zone| is 0 and |skip| the number of this layer's own frames (1).
//
// The hook runs inside the allocator call on the allocating thread: it
// must not allocate through this layer unless it guards against coming
// back into itself. Without the hook a call costs one relaxed load.
// Sanitizer builds have no interposition (Available() is false).
//
// Threading: SetHook() from any thread; a call already inside the old
// hook may still finish there.

#ifndef MALLOC_LOGGER_MALLOC_LOGGER_H_
#define MALLOC_LOGGER_MALLOC_LOGGER_H_

#include <stddef.h>
#include <stdint.h>

namespace malloc_logger {

enum EventBits : uint32_t {
  kAllocate = 0x02,
  kDeallocate = 0x04,
  kHasZone = 0x08,
  kCleared = 0x40,
};

using Hook = void (*)(uint32_t type,
                      uintptr_t zone,
                      uintptr_t arg2,
                      uintptr_t arg3,
                      uintptr_t result,
                      uint32_t frames_to_skip);

void SetHook(Hook hook);
Hook CurrentHook();
// Whether this build's allocator calls pass through the hook.
bool Available();

// glibc's allocator without the hook: for the hook's owner's own blocks,
// which the hook must neither see nor wait for. A block from these is
// freed with UnhookedFree().
void* UnhookedMalloc(size_t size);
void* UnhookedRealloc(void* block, size_t size);
void UnhookedFree(void* block);

}  // namespace malloc_logger

#endif  // MALLOC_LOGGER_MALLOC_LOGGER_H_
