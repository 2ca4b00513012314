// Resolves the frame addresses of a crashed process, after the fact, from
// the memory map it wrote: each address is placed in its ELF file (the
// mapping that holds it), turned into that file's own address (executables
// built as ET_EXEC are used as they are, position-independent ones and
// shared libraries relative to where their first mapping began), and
// resolved by addr2line in one run per file. Return addresses (all frames
// but the first) are looked up one byte back, inside the call.
//
//   std::vector<ResolvedFrame> frames = ResolveFrames(addresses, maps_text);
//
// A frame whose file is gone, is no regular file (a FIFO, a device) or
// that addr2line cannot place keeps its object and address with an empty
// symbol. addr2line is looked for as
// /usr/bin/addr2line; a run that does not finish in 30 s is stopped.

#ifndef CRASH_KIT_SYMBOLIZER_H_
#define CRASH_KIT_SYMBOLIZER_H_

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

// |first_is_exact|: the first address is where the fault happened rather
// than a return address.
std::vector<ResolvedFrame> ResolveFrames(const std::vector<uint64_t>& addresses,
                                         const std::string& maps_text,
                                         bool first_is_exact);

}  // namespace crash_kit

#endif  // CRASH_KIT_SYMBOLIZER_H_
