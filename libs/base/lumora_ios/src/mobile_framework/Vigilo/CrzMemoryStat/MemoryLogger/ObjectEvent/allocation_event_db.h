// The allocation event table: the allocations live in the process, one
// node per address, in a stored splay tree (Tree/splay_tree.h) in the file
// "allocation_events.dat" of a record directory, grown 102,400 nodes at a
// time. Node, 32 bytes: left, right (unsigned 32-bit each), then the
// allocation_event below.
//
// Threading: one user at a time (the writing thread during a run, the
// report for a finished run's directory).

#ifndef VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_OBJECTEVENT_ALLOCATION_EVENT_DB_H_
#define VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_OBJECTEVENT_ALLOCATION_EVENT_DB_H_

#include <stdint.h>

#include <functional>

namespace memstat {

#pragma pack(push, 1)
struct allocation_event {
  uint64_t address;      // the key; 0 for a failed allocation
  uint16_t event_bits;   // low byte masked with 0xB7
  uint16_t object_type;  // a region's tag, a type event's type, 0 for heap blocks
  uint32_t stack_number;
  uint32_t size;
  uint32_t thread;
};
#pragma pack(pop)
static_assert(sizeof(allocation_event) == 24, "the stored record is 24 bytes");

struct allocation_event_db;

// Opens or creates the directory's table; a damaged file is replaced by an
// empty table. Null on failure (last error 40, 41 or 42).
allocation_event_db* open_or_create_allocation_event_db(const char* directory);
void close_allocation_event_db(allocation_event_db* db);
// Insert or replace; false when the table cannot grow.
bool add_allocation_event(allocation_event_db* db,
                          uint64_t address,
                          uint32_t event_bits,
                          uint32_t type,
                          uint32_t size,
                          uint32_t stack_number,
                          uint32_t thread);
void del_allocation_event(allocation_event_db* db, uint64_t address);
void update_allocation_event_object_type(allocation_event_db* db, uint64_t address, uint32_t type);
// Each event in ascending address order.
void enumerate_allocation_event(allocation_event_db* db,
                                const std::function<void(const allocation_event&)>& callback);
uint32_t allocation_event_count(allocation_event_db* db);

}  // namespace memstat

#endif  // VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_OBJECTEVENT_ALLOCATION_EVENT_DB_H_
