// A stored tree kept in one file of a record directory: opens or creates
// the file, maps it shared and lets the tree use it (stored_tree.h); the
// tree grows through this file's reallocator, which resizes the file to
// whole pages and maps it again.
//
//   MappedTreeFile file("allocation_events.dat", "allocation event new file size: ");
//   file.Open(directory, &tree, {40, 41, 42});   // error codes per step
//
// A file that cannot be extended disables the memory logger (a store that
// can no longer take events must not pretend to); one that cannot be mapped
// again only fails that growth.

#ifndef VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_TREE_MAPPED_TREE_FILE_H_
#define VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_TREE_MAPPED_TREE_FILE_H_

#include <stddef.h>

#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/stored_tree.h"

namespace memstat {

struct TreeFileErrors {
  int open_failed;
  int status_failed;
  int map_failed;
};

class MappedTreeFile final {
 public:
  // |growth_line|: the log line of a growth, before the new size.
  MappedTreeFile(const char* name, const char* growth_line) : name_(name), growth_line_(growth_line) {}
  ~MappedTreeFile() { Close(); }
  MappedTreeFile(const MappedTreeFile&) = delete;
  MappedTreeFile& operator=(const MappedTreeFile&) = delete;

  // Opens |tree| over the file; on failure sets the logger's last error
  // code and returns false. With |drop_contents| the tree starts empty
  // whatever the file holds.
  bool Open(const char* directory, StoredTree* tree, const TreeFileErrors& errors, bool drop_contents = false);
  void Close();

  static void* Reallocate(void* owner, void* old, size_t old_size, size_t new_size);
  static void Deallocate(void* owner, void* mapping, size_t size);

 private:
  const char* name_;
  const char* growth_line_;
  int fd_ = -1;
  StoredTree* tree_ = nullptr;
};

}  // namespace memstat

#endif  // VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_TREE_MAPPED_TREE_FILE_H_
