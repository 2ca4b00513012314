/*
 * Keeps allocation events, keyed by address, in a splay tree that is opened on a file in a given
 * directory. Opening yields a handle that the other calls take, and closing frees it. Records go
 * in and out as byte copies of a local event, so callers don't hold pointers into the tree. A null
 * handle is tolerated throughout.
 */
#include "Vigilo/CrzMemoryStat/MemoryLogger/ObjectEvent/allocation_event_db.h"

#include <string.h>

#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/mapped_tree_file.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/splay_tree.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/logger_internal.h"

namespace memstat {

struct allocation_event_db {
  allocation_event_db()
      : tree(32, /*key_offset=*/8, /*key_width=*/8, 102400),
        file("allocation_events.dat", "allocation event new file size: ") {}
  // Declared before the file, which is given its address on open, so it is destroyed after it.
  SplayTree tree;
  MappedTreeFile file;
};

allocation_event_db* open_or_create_allocation_event_db(const char* directory) {
  allocation_event_db* db = logger_new<allocation_event_db>();
  if (!db)
    return nullptr;
  if (!db->file.Open(directory, &db->tree, {40, 41, 42})) {
    logger_delete(db);
    return nullptr;
  }
  return db;
}

void close_allocation_event_db(allocation_event_db* db) {
  if (!db)
    return;
  db->file.Close();
  logger_delete(db);
}

bool add_allocation_event(allocation_event_db* db,
                          uint64_t address,
                          uint32_t event_bits,
                          uint32_t type,
                          uint32_t size,
                          uint32_t stack_number,
                          uint32_t thread) {
  if (!db || !db->tree.is_open())
    return false;
  allocation_event event;
  event.address = address;
  // The mask clears bits 3 and 6, and the cast keeps the low 16 bits: 0x1004F is stored as 0x0007.
  event.event_bits = static_cast<uint16_t>(event_bits & 0xFFB7u);
  event.object_type = static_cast<uint16_t>(type);
  event.stack_number = stack_number;
  event.size = size;
  event.thread = thread;
  return db->tree.Insert(&event);
}

void del_allocation_event(allocation_event_db* db, uint64_t address) {
  if (db)
    db->tree.Remove(address);
}

void update_allocation_event_object_type(allocation_event_db* db, uint64_t address, uint32_t type) {
  // A successful find splays the match to the root, so no other tree call may come before the
  // RootRecord uses below.
  if (!db || !db->tree.Find(address))
    return;
  allocation_event event;
  memcpy(&event, db->tree.RootRecord(), sizeof(event));
  event.object_type = static_cast<uint16_t>(type);
  memcpy(db->tree.RootRecord(), &event, sizeof(event));
}

void enumerate_allocation_event(allocation_event_db* db,
                                const std::function<void(const allocation_event&)>& callback) {
  if (!db)
    return;
  db->tree.Enumerate([&callback](const uint8_t* record) {
    allocation_event event;
    memcpy(&event, record, sizeof(event));
    // The callback sees a temporary copy, valid only during the call.
    callback(event);
  });
}

uint32_t allocation_event_count(allocation_event_db* db) {
  return db && db->tree.is_open() ? db->tree.in_use() : 0;
}

}  // namespace memstat
