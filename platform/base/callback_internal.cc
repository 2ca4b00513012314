#include "base/callback_internal.h"

#include <new>

#include "base/synchronization/lock.h"

namespace base {
namespace internal {

namespace {

// Bound states are small, and a posted task's is made on one thread and
// dropped on another. The heap serves that pattern poorly (the freeing
// thread returns each block to the allocating thread's arena under its
// lock), so blocks of up to kLargestPooled bytes are recycled: each thread
// keeps a few free blocks per size, and hands them to and takes them from
// a shared depot a batch at a time.
//
// The address sanitizer build leaves every block to the heap, so that a
// use after free stays visible.
#if defined(LUMORA_ASAN)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif

constexpr size_t kGranule = 16;
constexpr size_t kSizeClasses = 8;
constexpr size_t kLargestPooled = kGranule * kSizeClasses;
// Blocks moved between a thread and the depot at once.
constexpr size_t kBatch = 32;
// Batches the depot keeps per size; more go back to the heap.
constexpr size_t kDepotBatches = 64;

struct FreeBlock {
  FreeBlock* next;
};

size_t SizeClass(size_t size) {
  return (size - 1) / kGranule;
}

size_t BlockSize(size_t size_class) {
  return (size_class + 1) * kGranule;
}

void FreeChain(FreeBlock* head) {
  while (head) {
    FreeBlock* next = head->next;
    ::operator delete(head);
    head = next;
  }
}

// Full batches of free blocks, shared by all threads. Made once and never
// destroyed: threads may drop bound states until the process ends.
class Depot final {
 public:
  static Depot* Get() {
    static Depot* const depot = new Depot;
    return depot;
  }

  // A chain of kBatch blocks, or null.
  FreeBlock* Take(size_t size_class) {
    AutoLock hold(lock_);
    Shelf& shelf = shelves_[size_class];
    return shelf.count > 0 ? shelf.batches[--shelf.count] : nullptr;
  }

  void Give(size_t size_class, FreeBlock* batch) {
    {
      AutoLock hold(lock_);
      Shelf& shelf = shelves_[size_class];
      if (shelf.count < kDepotBatches) {
        shelf.batches[shelf.count++] = batch;
        return;
      }
    }
    FreeChain(batch);
  }

 private:
  struct Shelf {
    FreeBlock* batches[kDepotBatches];
    size_t count = 0;
  };

  Lock lock_;
  Shelf shelves_[kSizeClasses];
};

// One thread's free blocks.
class ThreadBlockCache final {
 public:
  ThreadBlockCache() = default;
  ~ThreadBlockCache();
  ThreadBlockCache(const ThreadBlockCache&) = delete;
  ThreadBlockCache& operator=(const ThreadBlockCache&) = delete;

  void* Take(size_t size_class) {
    List& list = lists_[size_class];
    if (!list.head) {
      list.head = Depot::Get()->Take(size_class);
      if (!list.head)
        return ::operator new(BlockSize(size_class));
      list.count = kBatch;
    }
    FreeBlock* block = list.head;
    list.head = block->next;
    --list.count;
    return block;
  }

  void Give(size_t size_class, void* memory) {
    List& list = lists_[size_class];
    auto* block = static_cast<FreeBlock*>(memory);
    block->next = list.head;
    list.head = block;
    if (++list.count < 2 * kBatch)
      return;
    // Keep one batch here, pass the other on.
    FreeBlock* last = list.head;
    for (size_t i = 1; i < kBatch; ++i)
      last = last->next;
    FreeBlock* batch = list.head;
    list.head = last->next;
    last->next = nullptr;
    list.count -= kBatch;
    Depot::Get()->Give(size_class, batch);
  }

 private:
  struct List {
    FreeBlock* head = nullptr;
    size_t count = 0;
  };

  List lists_[kSizeClasses];
};

// Plain, so that it can be read while the thread's objects are destroyed.
thread_local bool t_cache_gone = false;
thread_local ThreadBlockCache t_cache;

ThreadBlockCache::~ThreadBlockCache() {
  t_cache_gone = true;
  for (List& list : lists_)
    FreeChain(list.head);
}

}  // namespace

// static
void* BindStateBase::operator new(size_t size) {
  if (!kRecycle || size > kLargestPooled)
    return ::operator new(size);
  // Whole blocks even from the heap: any block may end up in the pool.
  const size_t size_class = SizeClass(size);
  if (t_cache_gone)
    return ::operator new(BlockSize(size_class));
  return t_cache.Take(size_class);
}

// static
void BindStateBase::operator delete(void* memory, size_t size) {
  if (!kRecycle || size > kLargestPooled || t_cache_gone) {
    ::operator delete(memory);
    return;
  }
  t_cache.Give(SizeClass(size), memory);
}

void CallbackBase::Reset() {
  // Move out first: destroying bound arguments may re-enter this object.
  scoped_refptr<BindStateBase> old = std::move(bind_state_);
}

bool CallbackBase::IsCancelled() const {
  return !bind_state_ || bind_state_->IsCancelled();
}

}  // namespace internal
}  // namespace base
