// The project's stack walker: return addresses from a starting frame,
// innermost first, as backtrace(3) gives them, at a fraction of its cost.
// backtrace() interprets an image's call-frame information afresh for
// every frame of every walk; here the outcome for a return address (where
// its frame's canonical frame address is, relative to the stack pointer or
// the frame pointer, and where the caller's frame pointer was saved) is
// worked out once and kept in a fixed table shared by every walk, so a walk
// is a few loads per frame and, once the table knows the frames, takes no
// lock (a signal handler can walk its interrupted thread).
//
//   thread_stack::FrameStart start = {pc, sp, fp, /*pc_is_exact=*/true};
//   int count = thread_stack::UnwindWithTable(start, sp, stack_top, frames, 64);
//   if (count == thread_stack::kUnwindUnsupported) { ... backtrace() ... }
//
// A frame whose information the table cannot describe (an expression rule,
// a signal frame, a frame pointer kept in another register) makes the walk
// unsupported: the caller falls back to backtrace(). Every read lies inside
// [stack_low, stack_high), and frames move only outwards; anything else
// ends the walk.
//
// x86-64 only (elsewhere every walk is unsupported). It allocates nothing;
// a frame the table has not seen yet is looked up through the unwinder's
// index of loaded images (libgcc's _Unwind_Find_FDE).
//
// Threading: any thread, also inside a signal handler; the table is
// written without a lock: each slot carries a sequence number that a writer
// makes odd while it fills the slot, a reader that sees it odd or changed
// works the rule out again, and a second writer leaves the slot alone.

#ifndef THREAD_STACK_STACK_UNWINDER_H_
#define THREAD_STACK_STACK_UNWINDER_H_

#include <stddef.h>
#include <stdint.h>

namespace thread_stack {

struct FrameStart {
  uint64_t pc = 0;
  uint64_t sp = 0;
  uint64_t fp = 0;
  // True for an interrupted instruction (a signal's context), false for a
  // return address.
  bool pc_is_exact = false;
};

constexpr int kUnwindUnsupported = -1;

// Fills |frames| with at most |max| addresses, frames[0] = start.pc.
// Returns the count, or kUnwindUnsupported.
int UnwindWithTable(const FrameStart& start,
                    uint64_t stack_low,
                    uint64_t stack_high,
                    uint64_t* frames,
                    int max);

// Copies backtrace()'s list |trace| into |frames| from the first entry
// equal to |first| on (the walker's own frames, a signal trampoline or a
// sanitizer's interceptor come before it), or from |otherwise| when no
// entry is. Returns the count.
int FramesFrom(void* const* trace, int count, uint64_t first, int otherwise, uint64_t* frames, int max);

// Tests: empties the table; not while other threads walk.
void ResetRuleTableForTesting();
// Tests: |hook| runs in a walk that stores the rule for |pc| in its slot,
// while the entry is incomplete: once the pc is stored and before its rule
// is, and once both are (nullptr: none).
enum class RuleStoreStep { kPcStored, kRuleStored };
void SetRuleStoreHookForTesting(void (*hook)(uint64_t pc, RuleStoreStep step));
// Tests: the slot of |pc| in the table.
size_t RuleSlotForTesting(uint64_t pc);

}  // namespace thread_stack

#endif  // THREAD_STACK_STACK_UNWINDER_H_
