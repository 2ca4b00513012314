#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/stored_tree.h"

#include <initializer_list>

#include "Vigilo/CrzMemoryStat/MemoryLogger/logger_internal.h"

namespace memstat {

bool StoredTree::HeaderFits(size_t size) const {
  if (size <= kHeaderSize)
    return false;
  // A tree starts with one growth step and grows by one: any other
  // capacity is none of this tree's.
  const uint32_t capacity = Header(2);
  if (capacity == 0 || capacity % growth_step_ != 0)
    return false;
  // The file holds the nodes, and is no larger than the next growth makes
  // it (a run stopped in the middle of a growth leaves it so).
  const uint64_t nodes_end = kHeaderSize + static_cast<uint64_t>(capacity) * node_size_;
  const uint64_t grown_end = nodes_end + static_cast<uint64_t>(growth_step_) * node_size_;
  if (nodes_end > size || size > RoundUpToPage(static_cast<size_t>(grown_end)))
    return false;
  return Header(0) < capacity && Header(1) < capacity && Header(3) < capacity;
}

bool StoredTree::FreeListSound() const {
  // Each link lies in the array, and the list ends before it could have
  // visited every slot (a longer one loops). The nodes in use and the free
  // ones are numbered from 1 without gaps, all inside the array: a free
  // node numbered past them would be handed out again as a new one, and
  // more of them than the array holds would number a new node outside it.
  const uint32_t capacity = Header(2);
  uint64_t free_nodes = 0;
  uint32_t highest = 0;
  for (uint32_t n = Header(1); n != 0; n = U32(n, 0)) {
    if (n >= capacity || free_nodes >= capacity)
      return false;
    ++free_nodes;
    if (n > highest)
      highest = n;
  }
  const uint64_t numbered = Header(3) + free_nodes;
  return numbered < capacity && highest <= numbered;
}

bool StoredTree::OpenMapped(void* owner,
                            TreeReallocator reallocator,
                            TreeDeallocator deallocator,
                            void* mapping,
                            size_t size) {
  owner_ = owner;
  reallocator_ = reallocator;
  deallocator_ = deallocator;
  base_ = static_cast<uint8_t*>(mapping);
  size_ = size;
  used_existing_ = false;
  if (base_ && HeaderFits(size) && FreeListSound() && Validate()) {
    used_existing_ = true;
    return true;
  }
  return OpenFresh(owner, reallocator, deallocator);
}

bool StoredTree::OpenFresh(void* owner, TreeReallocator reallocator, TreeDeallocator deallocator) {
  if (!reallocator || !deallocator)
    return false;
  owner_ = owner;
  reallocator_ = reallocator;
  deallocator_ = deallocator;
  const size_t size = kHeaderSize + static_cast<size_t>(growth_step_) * node_size_;
  void* fresh = reallocator_(owner_, base_, size_, size);
  if (!fresh) {
    base_ = nullptr;
    size_ = 0;
    return false;
  }
  base_ = static_cast<uint8_t*>(fresh);
  size_ = size;
  memset(base_, 0, size);
  SetHeader(2, growth_step_);
  return true;
}

bool StoredTree::OpenInMemory() {
  in_memory_ = true;
  size_ = kHeaderSize + static_cast<size_t>(growth_step_) * node_size_;
  base_ = static_cast<uint8_t*>(logger_malloc(size_));
  if (!base_)
    return false;
  memset(base_, 0, size_);
  SetHeader(2, growth_step_);
  return true;
}

void StoredTree::Close() {
  if (!base_)
    return;
  if (in_memory_)
    logger_free(base_);
  else if (deallocator_)
    deallocator_(owner_, base_, size_);
  base_ = nullptr;
  size_ = 0;
}

bool StoredTree::Grow() {
  const uint64_t capacity = static_cast<uint64_t>(Header(2)) + growth_step_;
  if (capacity > UINT32_MAX)
    return false;
  const size_t nodes_end = kHeaderSize + static_cast<size_t>(Header(2)) * node_size_;
  const size_t new_size = kHeaderSize + static_cast<size_t>(capacity) * node_size_;
  // A file left by a growth that stopped halfway may already hold the new
  // nodes: it is never made smaller.
  if (new_size > size_) {
    void* grown = in_memory_ ? logger_realloc(base_, new_size)
                             : (reallocator_ ? reallocator_(owner_, base_, size_, new_size) : nullptr);
    if (!grown) {
      // A file's old mapping is gone with a failed reallocation.
      if (!in_memory_) {
        base_ = nullptr;
        size_ = 0;
      }
      return false;
    }
    base_ = static_cast<uint8_t*>(grown);
    size_ = new_size;
  }
  // The new nodes only: whatever lies past the old ones was never a node.
  memset(base_ + nodes_end, 0, new_size - nodes_end);
  SetHeader(2, static_cast<uint32_t>(capacity));
  return true;
}

uint32_t StoredTree::AllocateNode(bool* from_free_list) {
  if (!base_)
    return 0;
  const uint32_t free_node = Header(1);
  uint32_t n;
  if (free_node != 0) {
    n = free_node;
    // Opening checked the list; a link out of the array ends it here all
    // the same rather than naming a node outside the mapping.
    const uint32_t next = U32(n, 0);
    SetHeader(1, next < Header(2) ? next : 0);
    *from_free_list = true;
  } else {
    const uint64_t next_new = static_cast<uint64_t>(Header(3)) + 1;
    if (next_new >= Header(2) && !Grow())
      return 0;
    // Opening checked the count; a node past the array is never made.
    if (next_new >= Header(2))
      return 0;
    n = static_cast<uint32_t>(next_new);
    *from_free_list = false;
  }
  SetHeader(3, Header(3) + 1);
  memset(Node(n), 0, node_size_);
  return n;
}

void StoredTree::UndoAllocation(uint32_t n, bool from_free_list) {
  SetHeader(3, Header(3) - 1);
  if (from_free_list) {
    SetU32(n, 0, Header(1));
    SetHeader(1, n);
  }
}

void StoredTree::ReleaseNode(uint32_t n) {
  memset(Node(n), 0, node_size_);
  SetU32(n, 0, Header(1));
  SetHeader(1, n);
  SetHeader(3, Header(3) - 1);
}

bool StoredTree::WalkChecked(size_t left_offset,
                             size_t right_offset,
                             bool (*visit)(const StoredTree*, uint32_t)) const {
  const uint32_t capacity = Header(2);
  const uint32_t in_use = Header(3);
  if (Header(0) == 0)
    return true;
  // Nodes are numbered from 1 without gaps: those in use and those freed
  // are every number up to their sum. A node of the tree numbered past it
  // or on the free list would be handed out again, and the next insertion
  // would zero it. One mark per slot: free, or reached.
  const size_t mark_bytes = static_cast<size_t>(capacity) / 8 + 1;
  uint8_t* marks = static_cast<uint8_t*>(logger_malloc(mark_bytes));
  if (!marks)
    return false;
  memset(marks, 0, mark_bytes);
  auto marked = [marks](uint32_t n) { return (marks[n / 8] >> (n % 8)) & 1; };
  auto mark = [marks](uint32_t n) { marks[n / 8] |= static_cast<uint8_t>(1 << (n % 8)); };
  bool sound = true;
  uint64_t numbered = in_use;
  for (uint32_t n = Header(1); n != 0; n = U32(n, 0)) {
    if (n >= capacity || marked(n)) {
      sound = false;
      break;
    }
    mark(n);
    ++numbered;
  }
  // A pending stack of node numbers; a sound tree has at most in_use
  // nodes, so anything beyond is a loop or damage.
  uint32_t* pending =
      sound ? static_cast<uint32_t*>(logger_malloc((static_cast<size_t>(in_use) + 2) * 4)) : nullptr;
  if (!pending) {
    logger_free(marks);
    return false;
  }
  size_t depth = 0;
  uint32_t visited = 0;
  pending[depth++] = Header(0);
  while (depth > 0 && sound) {
    const uint32_t n = pending[--depth];
    if (n == 0 || n >= capacity || n > numbered || marked(n) || ++visited > in_use) {
      sound = false;
      break;
    }
    mark(n);
    if (visit && !visit(this, n)) {
      sound = false;
      break;
    }
    for (size_t offset : {left_offset, right_offset}) {
      const uint32_t child = U32(n, offset);
      if (child == 0)
        continue;
      if (depth >= static_cast<size_t>(in_use) + 1) {
        sound = false;
        break;
      }
      pending[depth++] = child;
    }
  }
  logger_free(pending);
  logger_free(marks);
  return sound;
}

}  // namespace memstat
