/*
 * Copies the main thread's stack out through a callback, and separately keeps the newest samples
 * in a fixed ring that overwrites its oldest slot. Each slot holds a buffer, its used length and
 * the length of the run of equal top addresses that ends there. Adding a sample extends or
 * restarts that run from the slot before it; the cursor builders then walk back from the newest
 * slot and copy addresses out under the lock, so a cursor stays valid after its slot is
 * overwritten.
 */
#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_main_thread_handler.h"

#include <algorithm>

#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "thread_stack/thread_stack.h"

int CrzGetMainThreadUtil::getCurrentMainThreadStack(const FrameCallback& callback) {
  return getCurrentMainThreadStack(callback, 300);
}

int CrzGetMainThreadUtil::getCurrentMainThreadStack(const FrameCallback& callback, int max_entries) {
  uint64_t ignored = 0;
  return getCurrentMainThreadStack(callback, max_entries, &ignored);
}

// The callback runs on the calling thread, once the capture has returned, so it sees a complete
// list in capture order. On a return of 0 |thread_count| is left untouched; the caller must give
// it a value first.
int CrzGetMainThreadUtil::getCurrentMainThreadStack(const FrameCallback& callback,
                                                    int max_entries,
                                                    uint64_t* thread_count) {
  if (max_entries <= 0)
    return 0;
  std::vector<uintptr_t> frames(static_cast<size_t>(max_entries));
  const int count =
      thread_stack::CaptureThreadStack(thread_stack::MainThreadId(), frames.data(), max_entries);
  if (count <= 0)
    return 0;
  if (thread_count)
    *thread_count = thread_stack::ThreadCount();
  for (int i = 0; i < count; ++i)
    callback(frames[static_cast<size_t>(i)]);
  return count;
}

// The slot count is declared before the vectors sized from it, and that order must stay. At least
// 1 keeps every "% n" below defined.
CrzMainThreadHandler::CrzMainThreadHandler(int count)
    : m_cycleArrayCount(std::max(count, 1)),
      stacks_(static_cast<size_t>(m_cycleArrayCount)),
      frame_counts_(static_cast<size_t>(m_cycleArrayCount), 0),
      repeat_counts_(static_cast<size_t>(m_cycleArrayCount), 0) {}

CrzMainThreadHandler::~CrzMainThreadHandler() = default;

void CrzMainThreadHandler::addThreadStack(std::unique_ptr<uint64_t[]> stack, uint64_t count) {
  if (!stack)
    return;
  std::lock_guard<std::mutex> hold(m_threadLock);
  const uint64_t n = static_cast<uint64_t>(m_cycleArrayCount);
  const size_t i = static_cast<size_t>(next_index_);
  const uint64_t new_top = stack[0];
  stacks_[i] = std::move(stack);
  frame_counts_[i] = std::min(count, kStackMaxCount);
  // The slot before this one, wrapping from 0 to the last. Tops A A A B give runs 0 1 2 0; a run
  // goes on counting past the ring's size, since each count builds on its neighbour's.
  const size_t p = static_cast<size_t>((next_index_ + n - 1) % n);
  const uint64_t previous_top = stacks_[p] ? stacks_[p][0] : 0;
  // A ring of one compares the sample with itself: a run of one top.
  repeat_counts_[i] = (p != i && previous_top == new_top) ? repeat_counts_[p] + 1 : 0;
  next_index_ = (next_index_ + 1) % n;
}

// The ring keeps ownership: the pointer dies when its slot is overwritten, n adds later, or at the
// next add in a ring of one.
const uint64_t* CrzMainThreadHandler::getLastMainThreadStack() const {
  const uint64_t n = static_cast<uint64_t>(m_cycleArrayCount);
  return stacks_[static_cast<size_t>((next_index_ + n - 1) % n)].get();
}

uint64_t CrzMainThreadHandler::getLastMainThreadStackCount() const {
  const uint64_t n = static_cast<uint64_t>(m_cycleArrayCount);
  return frame_counts_[static_cast<size_t>((next_index_ + n - 1) % n)];
}

// The caller holds the lock. A slot not filled yet gives an empty cursor.
CrzStackCursor CrzMainThreadHandler::CursorOfSlot(size_t slot) const {
  CrzStackCursor cursor;
  const uint64_t* stack = stacks_[slot].get();
  if (!stack)
    return cursor;
  for (uint64_t i = 0; i < frame_counts_[slot]; ++i) {
    if (stack[i] == 0 || stack[i] == 1)
      break;
    cursor.push_back(static_cast<uintptr_t>(stack[i]));
  }
  return cursor;
}

CrzStackCursor CrzMainThreadHandler::getPointStackCursor() {
  std::lock_guard<std::mutex> hold(m_threadLock);
  const uint64_t n = static_cast<uint64_t>(m_cycleArrayCount);
  const uint64_t largest = *std::max_element(repeat_counts_.begin(), repeat_counts_.end());
  size_t chosen = static_cast<size_t>((next_index_ + n - 1) % n);
  // Newest first, so a tie goes to the later sample. Tops A A A B B have runs 0 1 2 0 1: the third
  // sample is chosen, though B is newer.
  for (uint64_t back = 0; back < n; ++back) {
    const size_t slot = static_cast<size_t>((next_index_ + n - 1 - back) % n);
    if (repeat_counts_[slot] == largest) {
      chosen = slot;
      break;
    }
  }
  return CursorOfSlot(chosen);
}

std::vector<CrzStackCursor> CrzMainThreadHandler::getStackCursorWithLimit(int limit) {
  std::lock_guard<std::mutex> hold(m_threadLock);
  std::vector<CrzStackCursor> cursors;
  const uint64_t n = static_cast<uint64_t>(m_cycleArrayCount);
  for (int i = 0; i < limit; ++i) {
    // Whole rings are added before subtracting so that the unsigned sum can't drop below zero.
    // With n = 10, next_index_ = 0 and i = 12: 0 + 20 - 1 - 12 = 7, the slot i = 2 also gives. A
    // limit above n thus repeats samples.
    const size_t slot = static_cast<size_t>((next_index_ + n * (static_cast<uint64_t>(i) / n + 1) - 1 -
                                             static_cast<uint64_t>(i)) % n);
    if (!stacks_[slot]) {
      VIGILO_LOG(kVigiloLogDebug) << "g_mainThreadStackCycleArray == NULL";
      break;
    }
    cursors.push_back(CursorOfSlot(slot));
  }
  return cursors;
}

std::vector<CrzStackCursor> CrzMainThreadHandler::getAllStackCursor() {
  return getStackCursorWithLimit(m_cycleArrayCount);
}

uint32_t CrzMainThreadHandler::p_findRepeatCountInArrayWithAddr(uint64_t address) {
  std::lock_guard<std::mutex> hold(m_threadLock);
  uint32_t total = 0;
  for (const auto& stack : stacks_)
    total += p_findRepeatCountInStack(stack.get(), address);
  return total;
}

uint32_t CrzMainThreadHandler::p_findRepeatCountInStack(const uint64_t* stack, uint64_t address) {
  if (!stack)
    return 0;
  uint32_t count = 0;
  // Reads the whole room, not the used length, so every buffer must really hold kStackMaxCount
  // entries.
  for (uint64_t i = 0; i < kStackMaxCount; ++i) {
    if (stack[i] == address)
      ++count;
  }
  return count;
}
