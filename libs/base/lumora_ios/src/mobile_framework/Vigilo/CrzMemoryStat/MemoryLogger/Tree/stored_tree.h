// A stored tree: binary tree nodes of one fixed size in one array, either a
// whole memory-mapped file (so the tree outlives the process) or a block in
// memory. Layout, little-endian:
//
//   offset 0   root node number (0: empty tree)
//   offset 4   first free node number (a free node's first field holds the
//              next one; 0: none)
//   offset 8   capacity: node slots, slot 0 included
//   offset 12  nodes in use; also the number of the next new node when
//              none is free
//   offset 16  capacity x node size bytes of nodes; node n at 16 + n x size
//
// Node 0 is the empty link and never a real node. A tree grows by its
// growth step through its reallocator (a file-backed tree: resize the file
// and map it again) before the node that needs the room is made, so it
// never uses the slot numbered by its capacity.
//
// A file is used as it stands only when it passes the checks of Open():
// its capacity is a whole number of growth steps whose nodes fit the file,
// and the file is no larger than the next growth would make it; the root,
// the free list's head and the nodes in use lie below the capacity; every
// link of the free list and every link reachable from the root lies inside
// the array, the free list ends, the nodes in use and free together stay
// below the capacity, no more nodes are reached than are in use, no node
// of the tree is free and none of the tree or the free list is numbered
// past the nodes in use and free together (and, for a size-balanced tree,
// every size adds up). Anything else is a damaged store (a crash in the
// middle of a write, a foreign file): it is replaced by a fresh tree.
// Growing never makes the file smaller (one left by a growth that stopped
// halfway keeps its size) and zeroes only the new nodes.
//
// Threading: one user at a time; nothing is locked.

#ifndef VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_TREE_STORED_TREE_H_
#define VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_TREE_STORED_TREE_H_

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace memstat {

// Gives a mapping of |new_size| bytes holding the old contents (and
// releases |old|), or null; for a file: resize it and map it again.
using TreeReallocator = void* (*)(void* owner, void* old, size_t old_size, size_t new_size);
using TreeDeallocator = void (*)(void* owner, void* mapping, size_t size);

class StoredTree {
 public:
  static constexpr size_t kHeaderSize = 16;

  StoredTree(size_t node_size, uint32_t growth_step)
      : node_size_(node_size), growth_step_(growth_step ? growth_step : 1024) {}
  virtual ~StoredTree() = default;
  StoredTree(const StoredTree&) = delete;
  StoredTree& operator=(const StoredTree&) = delete;

  // Over the mapping of a file of |size| bytes: used when it passes the
  // checks, else a fresh tree is made through |reallocator|. False when no
  // tree could be made.
  bool OpenMapped(void* owner,
                  TreeReallocator reallocator,
                  TreeDeallocator deallocator,
                  void* mapping,
                  size_t size);
  // A fresh tree through |reallocator| (the file is empty).
  bool OpenFresh(void* owner, TreeReallocator reallocator, TreeDeallocator deallocator);
  // A fresh tree in memory.
  bool OpenInMemory();
  void Close();
  bool is_open() const { return base_ != nullptr; }
  // Whether the last OpenMapped() used the file as it stood.
  bool used_existing() const { return used_existing_; }

  uint32_t root() const { return Header(0); }
  uint32_t free_head() const { return Header(1); }
  uint32_t capacity() const { return Header(2); }
  uint32_t in_use() const { return Header(3); }
  size_t node_size() const { return node_size_; }
  size_t mapped_size() const { return size_; }

  uint8_t* Node(uint32_t n) const { return base_ + kHeaderSize + static_cast<size_t>(n) * node_size_; }
  uint32_t U32(uint32_t n, size_t offset) const {
    uint32_t value;
    memcpy(&value, Node(n) + offset, 4);
    return value;
  }
  void SetU32(uint32_t n, size_t offset, uint32_t value) { memcpy(Node(n) + offset, &value, 4); }
  uint64_t U64(uint32_t n, size_t offset) const {
    uint64_t value;
    memcpy(&value, Node(n) + offset, 8);
    return value;
  }

  // Whether the stored structure is sound (see the file comment).
  virtual bool Validate() const = 0;

 protected:
  uint32_t Header(int index) const {
    uint32_t value;
    memcpy(&value, base_ + index * 4, 4);
    return value;
  }
  void SetHeader(int index, uint32_t value) { memcpy(base_ + index * 4, &value, 4); }
  void set_root(uint32_t n) { SetHeader(0, n); }

  // A new zeroed node (from the free list first); 0 when the tree cannot
  // grow. |from_free_list| says where it came from.
  uint32_t AllocateNode(bool* from_free_list);
  // Gives back a node just made by AllocateNode().
  void UndoAllocation(uint32_t n, bool from_free_list);
  // Puts a node that left the tree on the free list.
  void ReleaseNode(uint32_t n);
  // The links of the nodes reachable from the root lie in the array, no
  // node is reached twice, none is numbered past the nodes in use and
  // freed together, and none is on the free list; |visit| is called per
  // node. False otherwise.
  bool WalkChecked(size_t left_offset, size_t right_offset, bool (*visit)(const StoredTree*, uint32_t)) const;

 private:
  bool Grow();
  bool HeaderFits(size_t size) const;
  // Every free node's link lies in the array, the list ends, and the
  // nodes in use and free are numbered inside the array.
  bool FreeListSound() const;

  const size_t node_size_;
  const uint32_t growth_step_;
  uint8_t* base_ = nullptr;
  size_t size_ = 0;
  void* owner_ = nullptr;
  TreeReallocator reallocator_ = nullptr;
  TreeDeallocator deallocator_ = nullptr;
  bool in_memory_ = false;
  bool used_existing_ = false;
};

}  // namespace memstat

#endif  // VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_TREE_STORED_TREE_H_
