/*
 * Gives names small type numbers and turns the numbers back into names. object_type_for_name()
 * looks a key up in the in-memory hash tree and, on a miss, has AddType() insert it; the node
 * number that tree returns becomes the key of the name's record in the mapped file. The calls that
 * go from number to name use the name tree alone, so they also work on a reopened directory.
 * register_vm_tag_names() has to run on an empty store, before other names take numbers, because
 * tags and types must coincide.
 */
#include "Vigilo/CrzMemoryStat/MemoryLogger/ObjectEvent/object_event_handler.h"

#include <string.h>

#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/mapped_tree_file.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/sb_tree.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/logger_internal.h"

namespace memstat {
namespace {

constexpr size_t kNameBytes = 58;

// An entry's position is its tag minus one, so the "Unkonw" fillers hold places: dropping one
// would shift the tags after it.
const char* const kVmTagNames[] = {
    "VM_MEMORY_MALLOC", "VM_MEMORY_MALLOC_SMALL", "VM_MEMORY_MALLOC_LARGE", "VM_MEMORY_MALLOC_HUGE",
    "VM_MEMORY_SBRK", "VM_MEMORY_REALLOC", "VM_MEMORY_MALLOC_TINY", "VM_MEMORY_MALLOC_LARGE_REUSABLE",
    "VM_MEMORY_MALLOC_LARGE_REUSED", "VM_MEMORY_ANALYSIS_TOOL", "VM_MEMORY_MALLOC_NANO",
    // 12 to 19
    "Unkonw", "Unkonw", "Unkonw", "Unkonw", "Unkonw", "Unkonw", "Unkonw", "Unkonw",
    "VM_MEMORY_MACH_MSG", "VM_MEMORY_IOKIT",
    // 22 to 29
    "Unkonw", "Unkonw", "Unkonw", "Unkonw", "Unkonw", "Unkonw", "Unkonw", "Unkonw",
    "VM_MEMORY_STACK", "VM_MEMORY_GUARD", "VM_MEMORY_SHARED_PMAP", "VM_MEMORY_DYLIB",
    "VM_MEMORY_OBJC_DISPATCHERS", "VM_MEMORY_UNSHARED_PMAP",
    // 36 to 39
    "Unkonw", "Unkonw", "Unkonw", "Unkonw",
    "AppKit", "Foundation", "CoreGraphics", "CoreServices", "Java", "CoreData", "CoreData ObjectIDs",
    // 47 to 49
    "Unkonw", "Unkonw", "Unkonw",
    "ATS", "CoreAnimation (LayerKit)", "CGImage", "TCMalloc", "CoreGraphics Data", "CoreGraphics Shared",
    "CoreGraphics FrameBuffers", "CoreGraphics BackingStores", "CoreGraphics XMalloc",
    // 59
    "Unkonw",
    "Dyld", "Dyld Malloc", "SQLite Page Cache", "JavaScript Core", "JavaScript Jit Executable Allocator",
    "JavaScript Jit Register file", "GLSL", "OpenCL", "CoreImage", "WebCore Purgeable Buffers", "ImageIO",
    "CoreProfile", "AssetSD", "OS Alloc Once", "LibDispatch", "Accelerate", "CoreUI", "CoreUI Image File",
    "Genealogy", "RawCamera", "CorpseInfo", "ASL", "Swift Runtime", "Swift MetaData", "DHMM",
    // 85
    "Unkonw",
    "SceneKit", "Skywalk", "IOSurface", "LibNetwork", "Audio", "VideoBitStream",
};
static_assert(sizeof(kVmTagNames) / sizeof(kVmTagNames[0]) == 91, "91 tag names");

}  // namespace

// names_file is declared after names and is therefore destroyed before it: its destructor closes
// the tree, which must still exist then.
struct object_type_store {
  object_type_store()
      : names(76, 4, 64, 68, 72, 1024),
        hashes(24, 8, 8, 12, 16, 1024),
        names_file("object_types.dat", nullptr) {}
  SbTree names;
  SbTree hashes;
  MappedTreeFile names_file;
  SpinLock lock;
};

// Bytes count as signed whatever the platform's plain char is, so 0xE9 adds -23. "AB" gives 65 *
// 131 + 66 = 8581; longer names wrap modulo 2^64.
uint64_t object_type_name_hash(const char* name) {
  uint64_t h = 0;
  for (const char* c = name; *c; ++c)
    h = h * 131 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(*c)));
  // The low bit keeps the key from being 0: "B" is 66 and becomes 67.
  return h | 1;
}

// Tag 30 reads entry 29, "VM_MEMORY_STACK"; tags 0 and 92 are out of range and give "".
const char* vm_tag_name(uint32_t tag) {
  return tag >= 1 && tag <= 91 ? kVmTagNames[tag - 1] : "";
}

object_type_store* __init_object_type_file(const char* directory) {
  object_type_store* store = logger_new<object_type_store>();
  if (!store)
    return nullptr;
  if (!store->names_file.Open(directory, &store->names, {20, 21, 22}) || !store->hashes.OpenInMemory()) {
    close_object_type_store(store);
    return nullptr;
  }
  // The hash tree lives in memory only: a store reopened from an earlier
  // run is read for its names, never given new ones.
  return store;
}

void close_object_type_store(object_type_store* store) {
  if (!store)
    return;
  store->names_file.Close();
  store->hashes.Close();
  logger_delete(store);
}

namespace {

// The caller holds the lock. Returns 0 when either tree takes no node.
uint32_t AddType(object_type_store* store, uint64_t key, const char* name, bool is_class) {
  const uint32_t number = store->hashes.Insert(key, nullptr, 0);
  if (number == 0)
    return 0;
  uint8_t record[60] = {};
  // A name of 58 bytes or more is cut and strncpy() adds no terminator; record[58], zero from the
  // initializer, ends it.
  strncpy(reinterpret_cast<char*>(record), name, kNameBytes);
  record[59] = is_class ? 1 : 0;
  if (store->names.Insert(number, record, sizeof(record)) == 0)
    return 0;
  return number;
}

}  // namespace

void register_vm_tag_names(object_type_store* store) {
  if (!store)
    return;
  store->lock.Lock();
  // AddType() is called without a Find() first, since each repeated "Unkonw" needs a number of its
  // own.
  for (const char* name : kVmTagNames)
    AddType(store, object_type_name_hash(name), name, false);
  store->lock.Unlock();
}

uint32_t object_type_for_name(object_type_store* store, const char* name, bool is_class) {
  if (!store)
    return 0;
  if (!name)
    name = "(no class)";
  // The same class text at two addresses makes two types, while other names with equal text share
  // one.
  const uint64_t key = is_class ? reinterpret_cast<uintptr_t>(name) : object_type_name_hash(name);
  store->lock.Lock();
  // Find and insert stay under one lock, or two threads naming the same type could both miss and
  // both add it.
  uint32_t number = store->hashes.Find(key);
  if (number == 0)
    number = AddType(store, key, name, is_class);
  store->lock.Unlock();
  return number;
}

std::string object_type_name(object_type_store* store, uint32_t type) {
  if (!store || type == 0)
    return std::string();
  const uint32_t n = store->names.Find(type);
  if (n == 0)
    return std::string();
  // The record follows the 4-byte type number in the node.
  const char* name = reinterpret_cast<const char*>(store->names.Node(n) + 4);
  return std::string(name, strnlen(name, kNameBytes));
}

bool object_type_is_class(object_type_store* store, uint32_t type) {
  if (!store || type == 0)
    return false;
  const uint32_t n = store->names.Find(type);
  // Byte 63 is record[59] behind the 4-byte key.
  return n != 0 && store->names.Node(n)[63] == 1;
}

}  // namespace memstat
