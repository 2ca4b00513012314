// The main thread's stack as the stall detector sees it:
//
// - CrzGetMainThreadUtil captures the main thread's stack from another
//   thread (platform/thread_stack), top first.
// - CrzMainThreadHandler keeps the last N sampled stacks in a ring and, for
//   each, how many samples in a row before it had the same top address; the
//   most repeated sample is the stack a dump shows (getPointStackCursor).
//
//   CrzMainThreadHandler store(10);
//   store.addThreadStack(std::move(buffer), count);   // monitor thread
//   std::vector<uintptr_t> cursor = store.getPointStackCursor();
//
// A stack cursor is the address list the crash kit's dump writer walks: a
// copy of the sample's addresses that ends at the end of the list or at the
// first address of 0 or 1.
//
// Threading: adding and cursor building hold the store's lock. The last
// stack getters do not: only the thread that adds may call them.

#ifndef VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_MAIN_THREAD_HANDLER_H_
#define VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_MAIN_THREAD_HANDLER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using CrzStackCursor = std::vector<uintptr_t>;

class CrzGetMainThreadUtil final {
 public:
  CrzGetMainThreadUtil() = delete;

  using FrameCallback = std::function<void(uintptr_t address)>;
  // At most 300 addresses.
  static int getCurrentMainThreadStack(const FrameCallback& callback);
  static int getCurrentMainThreadStack(const FrameCallback& callback, int max_entries);
  // Also stores the process's thread count in |thread_count| when the
  // capture succeeds. Nothing is delivered (0) on the main thread itself
  // or when the main thread does not answer.
  static int getCurrentMainThreadStack(const FrameCallback& callback,
                                       int max_entries,
                                       uint64_t* thread_count);
};

class CrzMainThreadHandler final {
 public:
  // The room of every stack buffer, in addresses.
  static constexpr uint64_t kStackMaxCount = 100;

  // |count| slots; at least 1.
  explicit CrzMainThreadHandler(int count = 10);
  CrzMainThreadHandler(const CrzMainThreadHandler&) = delete;
  CrzMainThreadHandler& operator=(const CrzMainThreadHandler&) = delete;
  ~CrzMainThreadHandler();

  static uint64_t getStackMaxCount() { return kStackMaxCount; }

  // Takes the buffer (kStackMaxCount entries, the first |count| used); a
  // null buffer is ignored.
  void addThreadStack(std::unique_ptr<uint64_t[]> stack, uint64_t count);
  // The newest sample; null and 0 before the first.
  const uint64_t* getLastMainThreadStack() const;
  uint64_t getLastMainThreadStackCount() const;

  CrzStackCursor getPointStackCursor();
  std::vector<CrzStackCursor> getStackCursorWithLimit(int limit);
  std::vector<CrzStackCursor> getAllStackCursor();

  // How often |address| appears in the held stacks.
  uint32_t p_findRepeatCountInArrayWithAddr(uint64_t address);
  static uint32_t p_findRepeatCountInStack(const uint64_t* stack, uint64_t address);

  uint64_t repeatCountForTesting(int slot) const { return repeat_counts_[slot]; }

 private:
  CrzStackCursor CursorOfSlot(size_t slot) const;

  mutable std::mutex m_threadLock;
  const int m_cycleArrayCount;
  std::vector<std::unique_ptr<uint64_t[]>> stacks_;
  std::vector<uint64_t> frame_counts_;
  std::vector<uint64_t> repeat_counts_;
  uint64_t next_index_ = 0;
};

#endif  // VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_MAIN_THREAD_HANDLER_H_
