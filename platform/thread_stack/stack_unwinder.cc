#include "thread_stack/stack_unwinder.h"

#include <string.h>

#include <atomic>

#if defined(__x86_64__)

extern "C" {
// libgcc's lookup of the frame description entry that covers |pc|.
struct dwarf_eh_bases {
  void* tbase;
  void* dbase;
  void* func;
};
const void* _Unwind_Find_FDE(void* pc, struct dwarf_eh_bases* bases);
}

namespace thread_stack {
namespace {

// DWARF register numbers of x86-64.
constexpr uint32_t kRbp = 6;
constexpr uint32_t kRsp = 7;
constexpr uint32_t kReturnAddress = 16;

// How to get from one frame to its caller, packed in 64 bits:
//   bits 0-31   CFA offset (signed)
//   bits 32-47  offset of the saved frame pointer from the CFA (signed)
//   bit 48      the CFA is relative to the frame pointer (else the stack pointer)
//   bit 49      the caller's frame pointer is saved (else unchanged)
//   bit 50      outermost frame: no caller
//   bit 51      no description: the stack ends here
//   bit 52      the description cannot be followed: the caller falls back
//   bit 63      set on every entry (0 is an empty slot)
constexpr uint64_t kCfaFromRbp = 1ull << 48;
constexpr uint64_t kRbpSaved = 1ull << 49;
constexpr uint64_t kOutermost = 1ull << 50;
constexpr uint64_t kNoDescription = 1ull << 51;
constexpr uint64_t kUnsupported = 1ull << 52;
constexpr uint64_t kPresent = 1ull << 63;

uint64_t Pack(bool cfa_from_rbp, int64_t cfa_offset, bool rbp_saved, int64_t rbp_offset) {
  if (cfa_offset < INT32_MIN || cfa_offset > INT32_MAX || rbp_offset < INT16_MIN || rbp_offset > INT16_MAX)
    return kPresent | kUnsupported;
  return kPresent | static_cast<uint32_t>(static_cast<int32_t>(cfa_offset)) |
         (static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(rbp_offset))) << 32) |
         (cfa_from_rbp ? kCfaFromRbp : 0) | (rbp_saved ? kRbpSaved : 0);
}

int64_t CfaOffset(uint64_t rule) {
  return static_cast<int32_t>(static_cast<uint32_t>(rule));
}

int64_t RbpOffset(uint64_t rule) {
  return static_cast<int16_t>(static_cast<uint16_t>(rule >> 32));
}

// --- reading call-frame information ----------------------------------------------

class Reader {
 public:
  Reader(const uint8_t* at, const uint8_t* end) : at_(at), end_(end) {}
  bool ok() const { return ok_; }
  bool done() const { return at_ >= end_; }
  const uint8_t* at() const { return at_; }

  uint8_t U8() {
    if (at_ + 1 > end_)
      return Fail<uint8_t>();
    return *at_++;
  }
  uint64_t Fixed(int bytes) {
    if (at_ + bytes > end_)
      return Fail<uint64_t>();
    uint64_t value = 0;
    memcpy(&value, at_, static_cast<size_t>(bytes));
    at_ += bytes;
    return value;
  }
  uint64_t Uleb() {
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t byte = U8();
      if (!ok_)
        return 0;
      value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80))
        return value;
    }
    return Fail<uint64_t>();
  }
  int64_t Sleb() {
    uint64_t value = 0;
    int shift = 0;
    uint8_t byte = 0;
    do {
      byte = U8();
      if (!ok_ || shift >= 64)
        return Fail<int64_t>();
      value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      shift += 7;
    } while (byte & 0x80);
    if (shift < 64 && (byte & 0x40))
      value |= ~0ull << shift;
    return static_cast<int64_t>(value);
  }
  void Skip(uint64_t bytes) {
    if (bytes > static_cast<uint64_t>(end_ - at_)) {
      ok_ = false;
      at_ = end_;
      return;
    }
    at_ += bytes;
  }
  // Skips a pointer of |encoding|; false for encodings of no fixed form.
  bool SkipEncoded(uint8_t encoding) {
    switch (encoding & 0x0F) {
      case 0x00:
      case 0x04:
      case 0x0C:
        Skip(8);
        return ok_;
      case 0x02:
      case 0x0A:
        Skip(2);
        return ok_;
      case 0x03:
      case 0x0B:
        Skip(4);
        return ok_;
      case 0x01:
        Uleb();
        return ok_;
      case 0x09:
        Sleb();
        return ok_;
      default:
        return false;
    }
  }

 private:
  template <typename T>
  T Fail() {
    ok_ = false;
    at_ = end_;
    return T();
  }

  const uint8_t* at_;
  const uint8_t* end_;
  bool ok_ = true;
};

struct RowState {
  uint32_t cfa_register = kRsp;
  int64_t cfa_offset = 8;
  // 0 unchanged, 1 saved at CFA + rbp_offset
  int rbp_rule = 0;
  int64_t rbp_offset = 0;
  bool return_address_undefined = false;
};

struct Cie {
  uint64_t code_align = 1;
  int64_t data_align = -8;
  uint8_t fde_encoding = 0;
  bool has_augmentation_data = false;
  const uint8_t* instructions = nullptr;
  const uint8_t* end = nullptr;
};

// Length-prefixed record at |at|: its body [*body, *end).
bool RecordBounds(const uint8_t* at, const uint8_t** body, const uint8_t** end) {
  uint32_t length = 0;
  memcpy(&length, at, 4);
  if (length == 0 || length == 0xFFFFFFFFu)  // the 64-bit form is not used by our toolchains
    return false;
  *body = at + 4;
  *end = *body + length;
  return true;
}

bool ParseCie(const uint8_t* at, Cie* cie) {
  const uint8_t* body = nullptr;
  const uint8_t* end = nullptr;
  if (!RecordBounds(at, &body, &end))
    return false;
  Reader reader(body, end);
  if (reader.Fixed(4) != 0)  // CIE id
    return false;
  const uint8_t version = reader.U8();
  if (version != 1 && version != 3 && version != 4)
    return false;
  const char* augmentation = reinterpret_cast<const char*>(reader.at());
  const size_t augmentation_length = strnlen(augmentation, static_cast<size_t>(end - reader.at()));
  reader.Skip(augmentation_length + 1);
  if (version == 4) {
    if (reader.U8() != 8 || reader.U8() != 0)  // address and segment size
      return false;
  }
  cie->code_align = reader.Uleb();
  cie->data_align = reader.Sleb();
  const uint64_t return_register = version == 1 ? reader.U8() : reader.Uleb();
  if (!reader.ok() || return_register != kReturnAddress)
    return false;
  if (augmentation[0] == 'z') {
    cie->has_augmentation_data = true;
    const uint64_t data_length = reader.Uleb();
    Reader data(reader.at(), reader.at() + data_length);
    reader.Skip(data_length);
    for (size_t i = 1; i < augmentation_length; ++i) {
      switch (augmentation[i]) {
        case 'R':
          cie->fde_encoding = data.U8();
          break;
        case 'L':
          data.U8();
          break;
        case 'P': {
          const uint8_t encoding = data.U8();
          if (!data.SkipEncoded(encoding))
            return false;
          break;
        }
        default:
          // 'S' (a signal frame) and anything unknown.
          return false;
      }
    }
    if (!data.ok())
      return false;
  } else if (augmentation_length != 0) {
    return false;
  }
  if (!reader.ok())
    return false;
  cie->instructions = reader.at();
  cie->end = end;
  return true;
}

// Runs the instructions of [at, end) up to |target| (an offset into the
// function). False for anything this capture cannot follow.
bool Execute(const uint8_t* at,
             const uint8_t* end,
             const Cie& cie,
             uint64_t target,
             const RowState& initial,
             RowState* row) {
  constexpr int kMaxRemembered = 8;
  RowState remembered[kMaxRemembered];
  int depth = 0;
  uint64_t location = 0;
  Reader reader(at, end);
  auto rule_for = [&](uint64_t reg, bool saved, int64_t offset) -> bool {
    if (reg == kRbp) {
      row->rbp_rule = saved ? 1 : 0;
      row->rbp_offset = offset;
    } else if (reg == kReturnAddress) {
      // The return address always sits just below the CFA.
      if (!saved || offset != -8)
        return false;
    }
    return true;
  };
  while (!reader.done()) {
    const uint8_t op = reader.U8();
    const uint8_t high = op & 0xC0;
    const uint8_t low = op & 0x3F;
    uint64_t advance = 0;
    if (high == 0x40) {
      advance = low * cie.code_align;
    } else if (high == 0x80) {
      const int64_t offset = static_cast<int64_t>(reader.Uleb()) * cie.data_align;
      if (!rule_for(low, true, offset))
        return false;
    } else if (high == 0xC0) {
      if (low == kRbp) {
        row->rbp_rule = initial.rbp_rule;
        row->rbp_offset = initial.rbp_offset;
      }
    } else {
      switch (op) {
        case 0x00:  // nop
          break;
        case 0x02:
          advance = reader.U8() * cie.code_align;
          break;
        case 0x03:
          advance = reader.Fixed(2) * cie.code_align;
          break;
        case 0x04:
          advance = reader.Fixed(4) * cie.code_align;
          break;
        case 0x05: {  // offset_extended
          const uint64_t reg = reader.Uleb();
          if (!rule_for(reg, true, static_cast<int64_t>(reader.Uleb()) * cie.data_align))
            return false;
          break;
        }
        case 0x06: {  // restore_extended
          if (reader.Uleb() == kRbp) {
            row->rbp_rule = initial.rbp_rule;
            row->rbp_offset = initial.rbp_offset;
          }
          break;
        }
        case 0x07: {  // undefined
          const uint64_t reg = reader.Uleb();
          if (reg == kReturnAddress)
            row->return_address_undefined = true;
          else if (reg == kRbp)
            row->rbp_rule = 0;
          break;
        }
        case 0x08: {  // same_value
          const uint64_t reg = reader.Uleb();
          if (reg == kRbp)
            row->rbp_rule = 0;
          else if (reg == kReturnAddress)
            return false;
          break;
        }
        case 0x09: {  // register
          const uint64_t reg = reader.Uleb();
          reader.Uleb();
          if (reg == kRbp || reg == kReturnAddress)
            return false;
          break;
        }
        case 0x0A:  // remember_state
          if (depth == kMaxRemembered)
            return false;
          remembered[depth++] = *row;
          break;
        case 0x0B:  // restore_state
          if (depth == 0)
            return false;
          *row = remembered[--depth];
          break;
        case 0x0C:  // def_cfa
          row->cfa_register = static_cast<uint32_t>(reader.Uleb());
          row->cfa_offset = static_cast<int64_t>(reader.Uleb());
          break;
        case 0x0D:  // def_cfa_register
          row->cfa_register = static_cast<uint32_t>(reader.Uleb());
          break;
        case 0x0E:  // def_cfa_offset
          row->cfa_offset = static_cast<int64_t>(reader.Uleb());
          break;
        case 0x10: {  // expression
          const uint64_t reg = reader.Uleb();
          reader.Skip(reader.Uleb());
          if (reg == kRbp || reg == kReturnAddress)
            return false;
          break;
        }
        case 0x11: {  // offset_extended_sf
          const uint64_t reg = reader.Uleb();
          if (!rule_for(reg, true, reader.Sleb() * cie.data_align))
            return false;
          break;
        }
        case 0x12:  // def_cfa_sf
          row->cfa_register = static_cast<uint32_t>(reader.Uleb());
          row->cfa_offset = reader.Sleb() * cie.data_align;
          break;
        case 0x13:  // def_cfa_offset_sf
          row->cfa_offset = reader.Sleb() * cie.data_align;
          break;
        case 0x14:    // val_offset
        case 0x15: {  // val_offset_sf
          const uint64_t reg = reader.Uleb();
          if (op == 0x14)
            reader.Uleb();
          else
            reader.Sleb();
          if (reg == kRbp || reg == kReturnAddress)
            return false;
          break;
        }
        case 0x16: {  // val_expression
          const uint64_t reg = reader.Uleb();
          reader.Skip(reader.Uleb());
          if (reg == kRbp || reg == kReturnAddress)
            return false;
          break;
        }
        case 0x2E:  // GNU_args_size
          reader.Uleb();
          break;
        case 0x2F: {  // GNU_negative_offset_extended
          const uint64_t reg = reader.Uleb();
          if (!rule_for(reg, true, -static_cast<int64_t>(reader.Uleb()) * cie.data_align))
            return false;
          break;
        }
        default:
          // set_loc, def_cfa_expression and anything unknown.
          return false;
      }
    }
    if (!reader.ok())
      return false;
    if (advance != 0) {
      location += advance;
      if (location > target)
        return true;
    }
  }
  return reader.ok();
}

// Works out the rule for the frame whose code is at |pc| (a return
// address: the call is the instruction before it).
uint64_t ComputeRule(uint64_t pc) {
  struct dwarf_eh_bases bases;
  const uint8_t* fde = static_cast<const uint8_t*>(_Unwind_Find_FDE(reinterpret_cast<void*>(pc - 1), &bases));
  if (!fde)
    return kPresent | kNoDescription;
  const uint8_t* body = nullptr;
  const uint8_t* end = nullptr;
  if (!RecordBounds(fde, &body, &end))
    return kPresent | kUnsupported;
  uint32_t cie_pointer = 0;
  memcpy(&cie_pointer, body, 4);
  Cie cie;
  if (!ParseCie(body - cie_pointer, &cie))
    return kPresent | kUnsupported;
  Reader reader(body + 4, end);
  if (!reader.SkipEncoded(cie.fde_encoding) || !reader.SkipEncoded(cie.fde_encoding & 0x0F))
    return kPresent | kUnsupported;
  if (cie.has_augmentation_data)
    reader.Skip(reader.Uleb());
  if (!reader.ok())
    return kPresent | kUnsupported;
  const uint64_t function = reinterpret_cast<uint64_t>(bases.func);
  if (pc - 1 < function)
    return kPresent | kUnsupported;
  const uint64_t target = pc - 1 - function;
  const RowState defaults;
  RowState initial;
  if (!Execute(cie.instructions, cie.end, cie, UINT64_MAX, defaults, &initial))
    return kPresent | kUnsupported;
  RowState row = initial;
  if (!Execute(reader.at(), end, cie, target, initial, &row))
    return kPresent | kUnsupported;
  if (row.return_address_undefined)
    return kPresent | kOutermost;
  if (row.cfa_register != kRsp && row.cfa_register != kRbp)
    return kPresent | kUnsupported;
  return Pack(row.cfa_register == kRbp, row.cfa_offset, row.rbp_rule == 1, row.rbp_offset);
}

// --- the table of worked-out rules ----------------------------------------------

// A slot is written under its own sequence number: odd while a writer
// fills it. A writer that finds it odd leaves the slot to the other one
// (it never waits: it may interrupt that writer in a signal handler), and
// a reader takes an entry only when the number was even and unchanged
// across its reads, so a pc is never paired with another pc's rule.
constexpr size_t kSlots = 16384;
struct Slot {
  std::atomic<uint64_t> sequence;
  std::atomic<uint64_t> pc;
  std::atomic<uint64_t> rule;
};
Slot g_slots[kSlots];
std::atomic<void (*)(uint64_t, RuleStoreStep)> g_rule_store_hook_for_testing{nullptr};

size_t SlotOf(uint64_t pc) {
  return static_cast<size_t>((pc * 0x9E3779B97F4A7C15ull) >> 50);
}

uint64_t RuleFor(uint64_t pc) {
  Slot& slot = g_slots[SlotOf(pc)];
  const uint64_t before = slot.sequence.load(std::memory_order_acquire);
  if (!(before & 1) && slot.pc.load(std::memory_order_acquire) == pc) {
    const uint64_t rule = slot.rule.load(std::memory_order_acquire);
    if (rule != 0 && slot.sequence.load(std::memory_order_acquire) == before)
      return rule;
  }
  const uint64_t rule = ComputeRule(pc);
  uint64_t sequence = slot.sequence.load(std::memory_order_relaxed);
  if ((sequence & 1) ||
      !slot.sequence.compare_exchange_strong(sequence, sequence + 1, std::memory_order_acq_rel))
    return rule;
  void (*const hook)(uint64_t, RuleStoreStep) = g_rule_store_hook_for_testing.load(std::memory_order_relaxed);
  slot.pc.store(pc, std::memory_order_release);
  if (hook)
    hook(pc, RuleStoreStep::kPcStored);
  slot.rule.store(rule, std::memory_order_release);
  if (hook)
    hook(pc, RuleStoreStep::kRuleStored);
  slot.sequence.store(sequence + 2, std::memory_order_release);
  return rule;
}

}  // namespace

// It reads the return-address and saved-frame-pointer slots of frames it
// does not own, which sanitizers would take for out-of-bounds reads.
__attribute__((no_sanitize("address", "thread"))) int UnwindWithTable(const FrameStart& start,
                                                                       uint64_t stack_low,
                                                                       uint64_t stack_high,
                                                                       uint64_t* frames,
                                                                       int max) {
  if (max <= 0)
    return 0;
  if (stack_high <= stack_low || start.sp < stack_low || start.sp >= stack_high)
    return kUnwindUnsupported;
  uint64_t pc = start.pc;
  uint64_t rsp = start.sp;
  uint64_t rbp = start.fp;
  // An interrupted instruction is looked up where it is; a return address
  // one byte back, inside its call. The table keys return addresses, and
  // pc + 1 as a return address is looked up at pc.
  bool exact = start.pc_is_exact;
  int count = 0;
  while (count < max) {
    frames[count++] = pc;
    const uint64_t rule = RuleFor(exact ? pc + 1 : pc);
    exact = false;
    if (rule & kUnsupported)
      return kUnwindUnsupported;
    if (rule & (kOutermost | kNoDescription))
      break;
    const uint64_t cfa = ((rule & kCfaFromRbp) ? rbp : rsp) + static_cast<uint64_t>(CfaOffset(rule));
    // Frames only move outwards, and every read stays on this stack.
    if (cfa <= rsp || cfa > stack_high || cfa - 8 < stack_low)
      break;
    const uint64_t next_pc = *reinterpret_cast<const uint64_t*>(cfa - 8);
    // Interrupted after its epilogue's "pop %rbp", a frame's saved slot
    // lies below the stack pointer: rbp holds the caller's value already.
    if (rule & kRbpSaved) {
      const uint64_t saved = cfa + static_cast<uint64_t>(RbpOffset(rule));
      if (saved + 8 > stack_high)
        break;
      if (saved >= rsp)
        rbp = *reinterpret_cast<const uint64_t*>(saved);
    }
    rsp = cfa;
    pc = next_pc;
    if (pc == 0)
      break;
  }
  return count;
}

void ResetRuleTableForTesting() {
  for (Slot& slot : g_slots) {
    const uint64_t sequence = slot.sequence.load();
    slot.pc.store(0);
    slot.rule.store(0);
    slot.sequence.store((sequence | 1) + 1);
  }
}

void SetRuleStoreHookForTesting(void (*hook)(uint64_t pc, RuleStoreStep step)) {
  g_rule_store_hook_for_testing.store(hook);
}

size_t RuleSlotForTesting(uint64_t pc) {
  return SlotOf(pc);
}

}  // namespace thread_stack

#else  // !__x86_64__

namespace thread_stack {

int UnwindWithTable(const FrameStart&, uint64_t, uint64_t, uint64_t*, int) {
  return kUnwindUnsupported;
}

void ResetRuleTableForTesting() {}
void SetRuleStoreHookForTesting(void (*)(uint64_t, RuleStoreStep)) {}
size_t RuleSlotForTesting(uint64_t) {
  return 0;
}

}  // namespace thread_stack

#endif  // __x86_64__

namespace thread_stack {

int FramesFrom(void* const* trace, int count, uint64_t first, int otherwise, uint64_t* frames, int max) {
  int start = otherwise;
  for (int i = 0; i < count; ++i) {
    if (reinterpret_cast<uint64_t>(trace[i]) == first) {
      start = i;
      break;
    }
  }
  int written = 0;
  for (int i = start; i < count && written < max; ++i)
    frames[written++] = reinterpret_cast<uint64_t>(trace[i]);
  return written;
}

}  // namespace thread_stack
