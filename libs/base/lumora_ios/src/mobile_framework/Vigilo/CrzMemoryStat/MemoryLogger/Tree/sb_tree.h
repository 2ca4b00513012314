// A stored size-balanced tree (stored_tree.h): the key (unsigned, 4 or 8
// bytes) first in the node, the record after it, and the left link, right
// link and subtree size (unsigned 32-bit each) at fixed offsets. Equal keys
// go right. After an insertion only the node passed on the way is
// rebalanced, by one or two rotations, as the size-balanced rule says.
//
//   SbTree names(76, /*key_width=*/4, /*left=*/64, /*right=*/68, /*size=*/72, 1024);
//   names.OpenInMemory();
//   names.Insert(type_number, record);      // record: node bytes 4..63
//   uint32_t n = names.Find(type_number);   // node number or 0
//
// A file is used only when every subtree size equals its children's plus
// one (Validate()).
//
// Threading: one user at a time.

#ifndef VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_TREE_SB_TREE_H_
#define VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_TREE_SB_TREE_H_

#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/stored_tree.h"

namespace memstat {

class SbTree final : public StoredTree {
 public:
  SbTree(size_t node_size,
         size_t key_width,
         size_t left_offset,
         size_t right_offset,
         size_t size_offset,
         uint32_t growth_step)
      : StoredTree(node_size, growth_step),
        key_width_(key_width),
        left_offset_(left_offset),
        right_offset_(right_offset),
        size_offset_(size_offset) {}

  // |record| fills the bytes between the key and the links; the new
  // node's number, or 0 when the tree cannot grow.
  uint32_t Insert(uint64_t key, const void* record, size_t record_size);
  uint32_t Find(uint64_t key) const;

  uint64_t KeyOf(uint32_t n) const { return key_width_ == 8 ? U64(n, 0) : U32(n, 0); }
  uint32_t Left(uint32_t n) const { return U32(n, left_offset_); }
  uint32_t Right(uint32_t n) const { return U32(n, right_offset_); }
  uint32_t SizeOf(uint32_t n) const { return n == 0 ? 0 : U32(n, size_offset_); }

  bool Validate() const override;

 private:
  uint32_t InsertAt(uint32_t t, uint32_t node, uint64_t key, int depth);
  uint32_t RotateLeft(uint32_t t);
  uint32_t RotateRight(uint32_t t);
  void SetLeft(uint32_t n, uint32_t v) { SetU32(n, left_offset_, v); }
  void SetRight(uint32_t n, uint32_t v) { SetU32(n, right_offset_, v); }
  void SetSize(uint32_t n, uint32_t v) { SetU32(n, size_offset_, v); }

  const size_t key_width_;
  const size_t left_offset_;
  const size_t right_offset_;
  const size_t size_offset_;
};

}  // namespace memstat

#endif  // VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_TREE_SB_TREE_H_
