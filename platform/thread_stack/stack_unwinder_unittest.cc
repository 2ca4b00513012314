// The walker over hand-made stacks: frames whose code and call-frame
// information are written out below, so that a walk can start on any
// instruction of them.

#include "thread_stack/stack_unwinder.h"

#include <stdint.h>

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

}  // namespace

#endif  // __x86_64__
