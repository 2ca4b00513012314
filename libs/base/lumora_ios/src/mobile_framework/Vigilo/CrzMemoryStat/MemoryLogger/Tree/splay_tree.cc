/*
 * Keeps records in a search tree that is reshaped by each lookup, insertion and removal. All three
 * run Splay(), which brings the key, or a neighbour of it when absent, to the top, and they must
 * store the resulting root because the old one may now lie deeper. Enumerate() and Validate()
 * leave the shape alone.
 */
#include "Vigilo/CrzMemoryStat/MemoryLogger/Tree/splay_tree.h"

#include "Vigilo/CrzMemoryStat/MemoryLogger/logger_internal.h"

namespace memstat {

uint32_t SplayTree::Splay(uint64_t key, uint32_t t) {
  // Node 0 is the scratch header that collects the left and right trees.
  SetLeft(0, 0);
  SetRight(0, 0);
  uint32_t l = 0;
  uint32_t r = 0;
  for (uint32_t steps = 0; steps <= capacity(); ++steps) {
    if (key < KeyOf(t)) {
      if (Left(t) == 0)
        break;
      // Two steps in the same direction rotate first, which shortens long paths as they are
      // walked.
      if (key < KeyOf(Left(t))) {
        const uint32_t y = Left(t);
        SetLeft(t, Right(y));
        SetRight(y, t);
        t = y;
        if (Left(t) == 0)
          break;
      }
      // t and its right subtree lie above the key, so they become the new lowest part of the right
      // tree.
      SetLeft(r, t);
      r = t;
      t = Left(t);
    } else if (key > KeyOf(t)) {
      if (Right(t) == 0)
        break;
      if (key > KeyOf(Right(t))) {
        const uint32_t y = Right(t);
        SetRight(t, Left(y));
        SetLeft(y, t);
        t = y;
        if (Right(t) == 0)
          break;
      }
      SetRight(l, t);
      l = t;
      t = Right(t);
    } else {
      break;
    }
  }
  // While l or r is still 0 these writes land in the header, so they must precede reading its
  // links back.
  SetRight(l, Left(t));
  SetLeft(r, Right(t));
  SetLeft(t, Right(0));
  SetRight(t, Left(0));
  SetLeft(0, 0);
  SetRight(0, 0);
  return t;
}

bool SplayTree::Insert(const void* record) {
  bool from_free_list = false;
  const uint32_t n = AllocateNode(&from_free_list);
  if (n == 0)
    return false;
  memcpy(Node(n) + kLinksSize, record, node_size() - kLinksSize);
  const uint64_t key = KeyOf(n);
  if (root() == 0) {
    set_root(n);
    return true;
  }
  const uint32_t t = Splay(key, root());
  // Inserting 20 into 10 and 30 with 30 on top: the splay raises 10, then 20 takes 30 on its right
  // and 10 on its left.
  if (key < KeyOf(t)) {
    SetLeft(n, Left(t));
    SetRight(n, t);
    SetLeft(t, 0);
    set_root(n);
  } else if (key > KeyOf(t)) {
    SetRight(n, Right(t));
    SetLeft(n, t);
    SetRight(t, 0);
    set_root(n);
  } else {
    memcpy(Node(t) + kLinksSize, Node(n) + kLinksSize, node_size() - kLinksSize);
    // Zeroed before the undo, which may write the free-list link into this node.
    memset(Node(n), 0, node_size());
    UndoAllocation(n, from_free_list);
    set_root(t);
  }
  return true;
}

void SplayTree::Remove(uint64_t key) {
  if (!is_open() || root() == 0)
    return;
  const uint32_t t = Splay(key, root());
  if (KeyOf(t) != key) {
    // Even a miss has rearranged the tree.
    set_root(t);
    return;
  }
  uint32_t x;
  if (Left(t) == 0) {
    x = Right(t);
  } else {
    // Every key here is below the removed one, so the largest comes up with an empty right link,
    // free to take the right subtree.
    x = Splay(key, Left(t));
    SetRight(x, Right(t));
  }
  ReleaseNode(t);
  set_root(x);
}

bool SplayTree::Find(uint64_t key) {
  if (!is_open() || root() == 0)
    return false;
  set_root(Splay(key, root()));
  return KeyOf(root()) == key;
}

void SplayTree::Enumerate(const std::function<void(const uint8_t* record)>& callback) const {
  if (!is_open() || root() == 0)
    return;
  const uint32_t limit = in_use();
  uint32_t* pending = static_cast<uint32_t*>(logger_malloc((static_cast<size_t>(limit) + 2) * 4));
  if (!pending)
    return;
  size_t depth = 0;
  uint32_t visited = 0;
  uint32_t n = root();
  const uint32_t slots = capacity();
  while ((n != 0 || depth > 0) && visited < limit) {
    while (n != 0 && n < slots && depth <= limit) {
      pending[depth++] = n;
      n = Left(n);
    }
    if (depth == 0 || n >= slots)
      break;
    n = pending[--depth];
    // The callback gets a pointer into the array and must not change the tree during the walk.
    callback(Node(n) + kLinksSize);
    ++visited;
    n = Right(n);
  }
  logger_free(pending);
}

namespace {

bool AlwaysSound(const StoredTree*, uint32_t) {
  return true;
}

}  // namespace

bool SplayTree::Validate() const {
  return WalkChecked(0, 4, &AlwaysSound);
}

}  // namespace memstat
