// The walker over hand-made stacks: frames whose code and call-frame
// information are written out below, so that a walk can start on any
// instruction of them; the walk keeps to the stack it is given, and the
// table it shares never pairs a pc with another pc's rule.

#include "thread_stack/stack_unwinder.h"

#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"

#if defined(__x86_64__)

// outer() calls inner(); both keep a frame pointer. The labels mark the
// instructions a walk starts on.
extern "C" char thread_stack_test_inner_body[];
extern "C" char thread_stack_test_inner_ret[];
extern "C" char thread_stack_test_outer_return[];
asm(R"(
  .text
  .type thread_stack_test_inner, @function
thread_stack_test_inner:
  .cfi_startproc
  push %rbp
  .cfi_def_cfa_offset 16
  .cfi_offset %rbp, -16
  mov %rsp, %rbp
  .cfi_def_cfa_register %rbp
  .globl thread_stack_test_inner_body
thread_stack_test_inner_body:
  nop
  pop %rbp
  .cfi_def_cfa %rsp, 8
  .globl thread_stack_test_inner_ret
thread_stack_test_inner_ret:
  ret
  .cfi_endproc
  .size thread_stack_test_inner, .-thread_stack_test_inner

  .globl thread_stack_test_outer
  .type thread_stack_test_outer, @function
thread_stack_test_outer:
  .cfi_startproc
  push %rbp
  .cfi_def_cfa_offset 16
  .cfi_offset %rbp, -16
  mov %rsp, %rbp
  .cfi_def_cfa_register %rbp
  call thread_stack_test_inner
  .globl thread_stack_test_outer_return
thread_stack_test_outer_return:
  pop %rbp
  .cfi_def_cfa %rsp, 8
  ret
  .cfi_endproc
  .size thread_stack_test_outer, .-thread_stack_test_outer
)");

namespace {

uint64_t Address(const void* p) {
  return reinterpret_cast<uint64_t>(p);
}

// The stack as outer() -> inner() leave it, highest address last:
//   [outer's frame: its caller's rbp (0), a return address of 0: the end]
//   [inner's frame: the return address into outer, inner's saved rbp]
// |popped| is the state after inner's "pop %rbp": the stack pointer is on
// the return address, and rbp is outer's again.
struct HandMadeStack {
  uint64_t words[8] = {};
  uint64_t* outer_rbp = &words[4];

  HandMadeStack() {
    words[2] = Address(outer_rbp);  // inner's saved rbp: outer's frame
    words[3] = Address(thread_stack_test_outer_return);
    words[4] = 0;  // outer's caller's rbp
    words[5] = 0;  // outer's return address: the stack ends
  }
  uint64_t high() const { return Address(&words[8]); }
};

struct StartCase {
  const char* where;
  const void* pc;
  int sp_word;       // the stack pointer at the interrupted instruction
  bool rbp_is_inner;  // rbp holds inner's frame (else outer's)
};

// Wherever inner() is interrupted, the walk names inner, then outer, and
// ends at outer's null return address.
TEST(StackUnwinderTest, AWalkFromAnyInstructionOfAFunctionReachesItsCaller) {
  const StartCase cases[] = {
      {"in its body", thread_stack_test_inner_body, 2, true},
      // Its frame pointer is popped already: its saved slot lies below
      // the stack pointer.
      {"on its last instruction", thread_stack_test_inner_ret, 3, false},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.where);
    HandMadeStack stack;
    thread_stack::FrameStart start;
    start.pc = Address(c.pc);
    start.sp = Address(&stack.words[c.sp_word]);
    start.fp = c.rbp_is_inner ? Address(&stack.words[2]) : Address(stack.outer_rbp);
    start.pc_is_exact = true;
    uint64_t frames[8] = {};
    const int count = thread_stack::UnwindWithTable(start, start.sp, stack.high(), frames, 8);
    ASSERT_EQ(2, count);
    EXPECT_EQ(Address(c.pc), frames[0]);
    EXPECT_EQ(Address(thread_stack_test_outer_return), frames[1]);
  }
}

// A frame pointer that leads out of the stack ends the walk there, and
// nothing beyond the stack is read: the stack is a page between two pages
// no access is allowed to, so a read outside it would crash the test.
struct OutsideCase {
  const char* where;
  bool at_start;  // the start's frame pointer (else inner's saved one)
  bool above;     // above the stack (else below it)
  int expected;   // frames: the start only, or inner and outer
};

TEST(StackUnwinderTest, AFramePointerOutsideTheStackEndsTheWalkUnread) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  char* pages = static_cast<char*>(mmap(nullptr, 3 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(MAP_FAILED, static_cast<void*>(pages));
  ASSERT_EQ(0, mprotect(pages + page, page, PROT_READ | PROT_WRITE));
  const uint64_t low = Address(pages + page);
  const uint64_t high = low + page;
  const OutsideCase cases[] = {
      {"at the start, above the stack", true, true, 1},
      {"at the start, below the stack", true, false, 1},
      {"saved by inner, above the stack", false, true, 2},
      {"saved by inner, below the stack", false, false, 2},
  };
  for (const OutsideCase& c : cases) {
    SCOPED_TRACE(c.where);
    const uint64_t outside = c.above ? high + 64 : low - 64;
    // inner's frame at the top of the stack: its saved rbp, then the
    // return address into outer.
    uint64_t* frame = reinterpret_cast<uint64_t*>(high) - 4;
    frame[0] = c.at_start ? 0 : outside;
    frame[1] = Address(thread_stack_test_outer_return);
    thread_stack::FrameStart start;
    start.pc = Address(thread_stack_test_inner_body);
    start.sp = Address(frame);
    start.fp = c.at_start ? outside : Address(frame);
    start.pc_is_exact = true;
    uint64_t frames[8] = {};
    const int count = thread_stack::UnwindWithTable(start, low, high, frames, 8);
    ASSERT_EQ(c.expected, count);
    EXPECT_EQ(Address(thread_stack_test_inner_body), frames[0]);
    if (c.expected == 2) {
      EXPECT_EQ(Address(thread_stack_test_outer_return), frames[1]);
    }
  }
  munmap(pages, 3 * page);
}

// A walk that stores a rule is held in its slot at one step (the pc
// stored, or the pc and its rule) until the test lets it go on.
struct HeldStore {
  std::atomic<uint64_t> pc{0};  // the pc whose store is held, once; 0: none
  std::atomic<thread_stack::RuleStoreStep> step{thread_stack::RuleStoreStep::kRuleStored};
  std::atomic<bool> held{false};
  std::atomic<bool> released{false};
};
HeldStore g_held;

void HoldTheStore(uint64_t pc, thread_stack::RuleStoreStep step) {
  uint64_t expected = pc;
  if (step != g_held.step.load() || !g_held.pc.compare_exchange_strong(expected, 0))
    return;
  g_held.held.store(true);
  const auto deadline = base::test::DeadlineFromNow();
  while (!g_held.released.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
}

// Holds the next store of |pc| at |step| from now on.
void HoldNextStore(uint64_t pc, thread_stack::RuleStoreStep step) {
  g_held.step.store(step);
  g_held.held.store(false);
  g_held.released.store(false);
  g_held.pc.store(pc);
  thread_stack::SetRuleStoreHookForTesting(&HoldTheStore);
}

bool WaitUntilHeld() {
  const auto deadline = base::test::DeadlineFromNow();
  while (!g_held.held.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  return g_held.held.load();
}

void ReleaseTheStore() {
  g_held.released.store(true);
}

// Started on an instruction, inner's body is looked up one byte on.
uint64_t InnerKey() {
  return Address(thread_stack_test_inner_body) + 1;
}

// A pc with no description (a walk from it ends at once) that shares
// inner's slot.
uint64_t StrangerInInnersSlot() {
  uint64_t stranger = 1;
  while (thread_stack::RuleSlotForTesting(stranger) != thread_stack::RuleSlotForTesting(InnerKey()))
    ++stranger;
  return stranger;
}

int WalkInner() {
  HandMadeStack stack;
  thread_stack::FrameStart start;
  start.pc = Address(thread_stack_test_inner_body);
  start.sp = Address(&stack.words[2]);
  start.fp = Address(&stack.words[2]);
  start.pc_is_exact = true;
  uint64_t frames[8] = {};
  return thread_stack::UnwindWithTable(start, start.sp, stack.high(), frames, 8);
}

int WalkFrom(uint64_t pc) {
  HandMadeStack stack;
  thread_stack::FrameStart start;
  start.pc = pc;
  start.sp = Address(&stack.words[2]);
  uint64_t frames[8] = {};
  return thread_stack::UnwindWithTable(start, start.sp, stack.high(), frames, 8);
}

// Two walks fill one slot of the table at once: the first has stored its
// rule and is held there while the second fills the same slot for a pc
// with no description. Afterwards inner's pc still gives inner's rule.
TEST(StackUnwinderTest, TwoWalksFillingOneSlotKeepEachRuleWithItsPc) {
  const uint64_t stranger = StrangerInInnersSlot();
  thread_stack::ResetRuleTableForTesting();
  HoldNextStore(InnerKey(), thread_stack::RuleStoreStep::kRuleStored);
  int first = 0;
  std::thread first_walk([&] { first = WalkInner(); });
  const bool held = WaitUntilHeld();
  const int second = WalkFrom(stranger);
  ReleaseTheStore();
  first_walk.join();
  thread_stack::SetRuleStoreHookForTesting(nullptr);
  ASSERT_TRUE(held) << "the first walk stored no rule";
  EXPECT_EQ(2, first);
  EXPECT_EQ(1, second);
  EXPECT_EQ(2, WalkInner()) << "inner's pc was left with the stranger's rule";
}

// The reader's side: the slot holds the stranger's entry, and a walk from
// inner is held after it stored inner's pc and before its rule, so the
// slot pairs inner's pc with the stranger's rule (no description: a walk
// ending after one frame). A walk made meanwhile must not take that pair.
TEST(StackUnwinderTest, AWalkWhileAnotherStoresItsPcNeverTakesThePreviousRule) {
  const uint64_t stranger = StrangerInInnersSlot();
  thread_stack::ResetRuleTableForTesting();
  ASSERT_EQ(1, WalkFrom(stranger));
  HoldNextStore(InnerKey(), thread_stack::RuleStoreStep::kPcStored);
  int first = 0;
  std::thread first_walk([&] { first = WalkInner(); });
  const bool held = WaitUntilHeld();
  const int meanwhile = WalkInner();
  ReleaseTheStore();
  first_walk.join();
  thread_stack::SetRuleStoreHookForTesting(nullptr);
  ASSERT_TRUE(held) << "the first walk stored no pc";
  EXPECT_EQ(2, meanwhile) << "the walk took inner's pc with the stranger's rule";
  EXPECT_EQ(2, first);
  EXPECT_EQ(2, WalkInner());
  EXPECT_EQ(1, WalkFrom(stranger));
}

}  // namespace

#endif  // __x86_64__
