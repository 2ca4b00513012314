// The object type store of a record directory: type numbers and their
// names in "object_types.dat" (a stored size-balanced tree keyed by type
// number; node 76 bytes: type at 0, name at 4 (at most 58 bytes, ended by
// a zero byte at or before 62), class flag at 63, left 64, right 68, size
// 72), and in memory a size-balanced tree from a name's hash to its type
// (node 24 bytes: hash at 0, left 8, right 12, size 16). Both trees grow
// together by one node per type, so a type's number is its hash node's
// number. Types 1 to 91 are the virtual-memory tag names, registered when
// logging starts; type 0 is no type.
//
// Threading: naming a type holds the store's spin lock; the rest is used by
// one thread at a time.

#ifndef VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_OBJECTEVENT_OBJECT_EVENT_HANDLER_H_
#define VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_OBJECTEVENT_OBJECT_EVENT_HANDLER_H_

#include <stdint.h>

#include <string>

namespace memstat {

struct object_type_store;

// Null on failure (last error 20, 21 or 22).
object_type_store* __init_object_type_file(const char* directory);
void close_object_type_store(object_type_store* store);
// Registers the 91 virtual-memory tag names as types 1 to 91.
void register_vm_tag_names(object_type_store* store);
// The type of |name| ("(no class)" for none), made on first use. Classes
// are keyed by their name text's address, other names by their hash.
uint32_t object_type_for_name(object_type_store* store, const char* name, bool is_class);
// Empty when the number has no name.
std::string object_type_name(object_type_store* store, uint32_t type);
bool object_type_is_class(object_type_store* store, uint32_t type);
uint64_t object_type_name_hash(const char* name);
// The tag name of a virtual-memory tag 1..91, "" otherwise.
const char* vm_tag_name(uint32_t tag);

}  // namespace memstat

#endif  // VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_OBJECTEVENT_OBJECT_EVENT_HANDLER_H_
