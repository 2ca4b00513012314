// A stored splay tree (stored_tree.h): each node starts with its left and
// right child numbers (unsigned 32-bit each), then its record, whose key
// (unsigned, 4 or 8 bytes) sits at a fixed offset of the node. Top-down
// splaying keeps recently used keys near the root.
//
//   SplayTree table(32, /*key_offset=*/8, /*key_width=*/8, 102400);
//   table.OpenMapped(owner, &Grow, &Release, mapping, size);
//   table.Insert(record);              // the node's bytes after the links
//   if (table.Find(address)) use(table.RootRecord());
//
// Threading: one user at a time.

#ifndef VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_TREE_SPLAY_TREE_H_
#define VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_TREE_SPLAY_TREE_H_

#include <functional>

#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/stored_tree.h"

namespace memstat {

class SplayTree final : public StoredTree {
 public:
  static constexpr size_t kLinksSize = 8;

  SplayTree(size_t node_size, size_t key_offset, size_t key_width, uint32_t growth_step)
      : StoredTree(node_size, growth_step), key_offset_(key_offset), key_width_(key_width) {}

  // Inserts |record| (node size - 8 bytes); a record with a key already
  // present overwrites that node's record. False when the tree cannot grow.
  bool Insert(const void* record);
  void Remove(uint64_t key);
  // True when |key| is present; its node is then the root.
  bool Find(uint64_t key);
  // The record of the root (after a successful Find()).
  uint8_t* RootRecord() const { return Node(root()) + kLinksSize; }
  // Calls |callback| with each record in ascending key order; stops after
  // in_use() nodes, so a damaged tree cannot make it loop.
  void Enumerate(const std::function<void(const uint8_t* record)>& callback) const;

  uint64_t KeyOf(uint32_t n) const { return key_width_ == 8 ? U64(n, key_offset_) : U32(n, key_offset_); }
  uint32_t Left(uint32_t n) const { return U32(n, 0); }
  uint32_t Right(uint32_t n) const { return U32(n, 4); }

  bool Validate() const override;

 private:
  uint32_t Splay(uint64_t key, uint32_t t);
  void SetLeft(uint32_t n, uint32_t v) { SetU32(n, 0, v); }
  void SetRight(uint32_t n, uint32_t v) { SetU32(n, 4, v); }

  const size_t key_offset_;
  const size_t key_width_;
};

}  // namespace memstat

#endif  // VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_TREE_SPLAY_TREE_H_
