/*
 * Inserts and looks up keys in a binary search tree whose links are node numbers in the stored
 * array. Insert() takes a node from the base class, descends through InsertAt() and stores the
 * returned number as the root, since a rotation may change which node tops a subtree. The subtree
 * sizes steer the rotations, and Validate() cross-checks them.
 */
#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/sb_tree.h"

#include "Vigilo/CrzMemoryStat/MemoryLogger/logger_internal.h"

namespace memstat {

uint32_t SbTree::RotateRight(uint32_t t) {
  const uint32_t k = Left(t);
  SetLeft(t, Right(k));
  SetRight(k, t);
  // k now covers exactly the nodes t did, so it takes t's size before t is recounted from its new
  // children.
  SetSize(k, SizeOf(t));
  SetSize(t, SizeOf(Left(t)) + SizeOf(Right(t)) + 1);
  return k;
}

uint32_t SbTree::RotateLeft(uint32_t t) {
  const uint32_t k = Right(t);
  SetRight(t, Left(k));
  SetLeft(k, t);
  SetSize(k, SizeOf(t));
  SetSize(t, SizeOf(Left(t)) + SizeOf(Right(t)) + 1);
  return k;
}

uint32_t SbTree::InsertAt(uint32_t t, uint32_t node, uint64_t key, int depth) {
  if (t == 0)
    return node;
  // A sound tree of 2^32 nodes is far less deep; deeper is damage.
  if (depth > 256)
    return t;
  SetSize(t, SizeOf(t) + 1);
  if (key < KeyOf(t)) {
    SetLeft(t, InsertAt(Left(t), node, key, depth + 1));
    const uint32_t left = Left(t);
    // Inserting 3, 2, 1: at 3 the outer grandchild has size 1 against 0 on the right, so 2 moves
    // up with size 3 and 3 drops to size 1.
    if (SizeOf(Left(left)) > SizeOf(Right(t))) {
      t = RotateRight(t);
    } else if (SizeOf(Right(left)) > SizeOf(Right(t))) {
      // An inner grandchild is first turned outward; one rotation alone would just carry it across
      // to the other side.
      SetLeft(t, RotateLeft(left));
      t = RotateRight(t);
    }
  } else {
    SetRight(t, InsertAt(Right(t), node, key, depth + 1));
    const uint32_t right = Right(t);
    if (SizeOf(Right(right)) > SizeOf(Left(t))) {
      t = RotateLeft(t);
    } else if (SizeOf(Left(right)) > SizeOf(Left(t))) {
      SetRight(t, RotateRight(right));
      t = RotateLeft(t);
    }
  }
  return t;
}

uint32_t SbTree::Insert(uint64_t key, const void* record, size_t record_size) {
  bool from_free_list = false;
  // Growing may move the array, so pointers from Node() do not survive an insertion.
  const uint32_t n = AllocateNode(&from_free_list);
  if (n == 0)
    return 0;
  memcpy(Node(n), &key, key_width_);
  if (record && record_size)
    memcpy(Node(n) + key_width_, record, record_size);
  SetSize(n, 1);
  set_root(InsertAt(root(), n, key, 0));
  return n;
}

uint32_t SbTree::Find(uint64_t key) const {
  if (!is_open())
    return 0;
  uint32_t t = root();
  const uint32_t slots = capacity();
  // The step bound ends the search even if damaged links form a loop.
  for (uint32_t steps = 0; t != 0 && t < slots && steps <= slots; ++steps) {
    const uint64_t here = KeyOf(t);
    if (key == here)
      return t;
    t = key < here ? Left(t) : Right(t);
  }
  return 0;
}

bool SbTree::Validate() const {
  // Links first (a bounded walk proves each reachable link lies in the
  // array and no node is reached twice), then each size against its
  // children's.
  if (!WalkChecked(left_offset_, right_offset_, nullptr))
    return false;
  const uint32_t limit = in_use();
  uint32_t* pending = static_cast<uint32_t*>(logger_malloc((static_cast<size_t>(limit) + 2) * 4));
  if (!pending)
    return false;
  bool sound = true;
  size_t depth = 0;
  if (root() != 0)
    pending[depth++] = root();
  while (depth > 0) {
    const uint32_t n = pending[--depth];
    // Summed in 64 bits: a child size of 0xFFFFFFFF would otherwise wrap and match a stored 0.
    if (SizeOf(n) != static_cast<uint64_t>(SizeOf(Left(n))) + SizeOf(Right(n)) + 1) {
      sound = false;
      break;
    }
    if (Left(n) != 0 && depth <= limit)
      pending[depth++] = Left(n);
    if (Right(n) != 0 && depth <= limit)
      pending[depth++] = Right(n);
  }
  logger_free(pending);
  return sound;
}

}  // namespace memstat
