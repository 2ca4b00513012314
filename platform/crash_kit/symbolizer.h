// Resolves the frame addresses of a crashed process, after the fact, from
// the memory map it wrote: each address is placed in its ELF file (the
// mapping that holds it), turned into that file's own address (executables
// built as ET_EXEC are used as they are, position-independent ones and
// shared libraries relative to where their first mapping began), and
// resolved by addr2line in one run per file (one file however the map
// spells its path: files are told apart by device and inode). Return
// addresses (all frames but the first) are looked up one byte back, inside
// the call.
//
//   std::vector<ResolvedFrame> frames = ResolveFrames(addresses, maps_text);
//
// A frame whose file is gone, is no regular file (a FIFO, a device) or
// that addr2line cannot place keeps its object and address with an empty
// symbol. addr2line is looked for as
// /usr/bin/addr2line. The runs for one report share a budget of 60 s, and
// each run is stopped after 30 s or when the budget is spent, whichever
// comes first: a report's frames take no longer than its budget, and the
// files left when it is spent keep their frames unresolved.

#ifndef CRASH_KIT_SYMBOLIZER_H_
#define CRASH_KIT_SYMBOLIZER_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace crash_kit {

struct MemoryMapping {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t offset = 0;
  bool executable = false;
  std::string path;
};

// The file-backed lines of /proc/<pid>/maps text.
std::vector<MemoryMapping> ParseMemoryMaps(const std::string& text);

struct ResolvedFrame {
  uint64_t address = 0;
  std::string object_name;  // the file's path, empty when unmapped
  uint64_t object_address = 0;  // the address inside the file
  std::string symbol_name;  // demangled; empty when unknown
  std::string file;
  int line = 0;
};

// The time every addr2line run for one report shares, and the most one
// run may take of it.
class SymbolizeBudget final {
 public:
  static constexpr std::chrono::seconds kPerReport{60};
  static constexpr std::chrono::seconds kPerRun{30};

  explicit SymbolizeBudget(std::chrono::milliseconds total = kPerReport,
                           std::chrono::milliseconds per_run = kPerRun);

  // Milliseconds left, never below 0.
  int64_t LeftMs() const;
  // Milliseconds the next run may take: its own bound, or what is left
  // when that is less.
  int64_t NextRunMs() const;
  // Once per budget: says that it is spent and what was left undone.
  void NoteSpent(size_t files_left);

 private:
  std::chrono::steady_clock::time_point deadline_;
  int64_t per_run_ms_;
  bool noted_ = false;
};

// |first_is_exact|: the first address is where the fault happened rather
// than a return address. Without a |budget|, the call has one of its own.
std::vector<ResolvedFrame> ResolveFrames(const std::vector<uint64_t>& addresses,
                                         const std::string& maps_text,
                                         bool first_is_exact,
                                         SymbolizeBudget* budget = nullptr);

// Tests run a stand-in of addr2line instead; empty: the real one again.
void SetAddr2lineForTesting(const std::string& path);

}  // namespace crash_kit

#endif  // CRASH_KIT_SYMBOLIZER_H_
