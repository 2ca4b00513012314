// The stack frame store of a record directory: every distinct call stack
// once, as a chain of frame nodes from the innermost frame outwards, in a
// banded hash table ("stack_frames.db"), with an index from a stack's
// 32-bit key to its number ("stack_frames.db.index", a stored splay tree).
//
// "stack_frames.db": a header page, then bands of 8 MiB (1,048,576 slots of
// 8 bytes; slot 0 unused). A slot holds 0 or a frame node: bits 0-35 the
// frame address (capped at 0xFFFFFFFFF), bits 36-63 the node number of the
// caller's frame (0 for the outermost). Node n >= 1 is slot
// n - b x 1,048,575 of band b = (n - 1) / 1,048,575. A stack's number is
// the node number of its innermost frame; numbers fit in 28 bits.
//
// Header (first 88 bytes of the header page, unsigned 64-bit fields but
// the first): descriptor (32-bit), unused, file size, nodes per band
// (1,048,575), probe factor (22,310), bands, nodes stored, frames stored,
// header length, then three fields valid only in the running process.
// After it: the address windows (a count and up to 14 upper halves), so
// that a node's 36 address bits hold a 47-bit Linux address: a window
// index in the top 4 bits and the low 32 bits (stack_frames_db.cc).
//
// A file whose size is not the header page plus whole bands, or whose
// header disagrees with its size, is rebuilt empty with a log line, and
// the index with it (it names the table's nodes).
//
// Threading: one user at a time.

#ifndef VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_STACKFRAMES_STACK_FRAMES_DB_H_
#define VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_STACKFRAMES_STACK_FRAMES_DB_H_

#include <stddef.h>
#include <stdint.h>

namespace memstat {

struct stack_frames_db;

constexpr uint64_t kNodesPerBand = 1048575;
constexpr uint64_t kBandBytes = 8388608;
constexpr uint64_t kMaxNodeNumber = (1ull << 28) - 1;

// Null on failure (last error 50 to 56).
stack_frames_db* open_or_create_stack_frames_db(const char* directory);
void close_stack_frames_db(stack_frames_db* db);
// The stack's number (>= 1), or 0 when it cannot be stored (the table
// cannot grow, or its numbering would pass 28 bits).
uint32_t insert_stack_frames(stack_frames_db* db, const uint64_t* frames, uint32_t count);
// Writes at most |max| frames of stack |number|, innermost first.
uint32_t unwind_stack_from_table_index(stack_frames_db* db, uint32_t number, uint64_t* frames, uint32_t max);
// The index key of a stack.
uint32_t stack_frames_key(const uint64_t* frames, uint32_t count);
uint64_t stack_frames_band_count(stack_frames_db* db);

}  // namespace memstat

#endif  // VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_STACKFRAMES_STACK_FRAMES_DB_H_
