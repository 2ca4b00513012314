// A small library the memory logger's tests load and unload: its code
// allocates, at load, at unload and on request.

#include <stdlib.h>

namespace {

void* g_kept = nullptr;

__attribute__((constructor)) void KeepABlock() {
  g_kept = malloc(100);
}

__attribute__((destructor)) void FreeTheBlock() {
  free(g_kept);
}

}  // namespace

extern "C" __attribute__((visibility("default"), noinline)) void* memory_logging_test_library_allocate(size_t size) {
  void* block = malloc(size);
  // Keeps the call from becoming a jump, so this frame stays in the stack.
  asm volatile("" : : "r"(block) : "memory");
  return block;
}
