/*
 * Turns instruction addresses into object names, function names and source lines. ResolveFrames
 * parses the maps text, places each address in a mapping, groups the addresses by the file on disk
 * and runs addr2line at most once per group. SymbolizeBudget bounds the time, giving a run the
 * smaller of its own limit and what is left of the total. A lookup that fails leaves its frames
 * with the facts already found, so the result has one entry per address, in input order.
 */
#include "crash_kit/symbolizer.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>

#include "base/logging.h"

extern char** environ;

namespace crash_kit {

namespace {

constexpr char kAddr2line[] = "/usr/bin/addr2line";
constexpr size_t kMaxOutput = 4 << 20;

// The string is allocated once and not freed, so no destructor runs at exit. While it is empty,
// Addr2line falls back to the built-in path.
std::string& Addr2lineForTesting() {
  static std::string* path = new std::string;
  return *path;
}

const char* Addr2line() {
  return Addr2lineForTesting().empty() ? kAddr2line : Addr2lineForTesting().c_str();
}

// Which file a path names: a report may spell one file many ways
// ("//tmp/x", "/tmp/./x", a link to it).
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  // Inode numbers are unique only within a device, so both take part in the order that std::map
  // uses to tell files apart.
  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

// The file |path| names when it is a regular file: a report may name
// anything, and a FIFO or a device there must not block its reader.
bool IdentifyRegularFile(const std::string& path, FileIdentity* identity) {
  struct stat info;
  // stat follows links, so a link and its target yield the same identity.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  identity->device = info.st_dev;
  identity->inode = info.st_ino;
  return true;
}

// ET_EXEC addresses are the file's own; anything else is relocated.
bool IsFixedAddressElf(const std::string& path) {
  // Opened without waiting (a FIFO's open waits for a writer), and read
  // only when it is a regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return false;
  struct stat info;
  // Checking the open descriptor, not the path again, makes sure the test applies to the very file
  // that is read next.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  unsigned char header[EI_NIDENT + 2] = {};
  const ssize_t got = read(fd, header, sizeof(header));
  close(fd);
  if (got != static_cast<ssize_t>(sizeof(header)) || memcmp(header, ELFMAG, SELFMAG) != 0)
    return false;
  // The two bytes after the identification are the ELF type, stored in the file's own byte order.
  // In a little-endian file 02 00 reads as 2, which is ET_EXEC.
  const uint16_t type = header[EI_DATA] == ELFDATA2MSB
                            ? static_cast<uint16_t>(header[EI_NIDENT] << 8 | header[EI_NIDENT + 1])
                            : static_cast<uint16_t>(header[EI_NIDENT + 1] << 8 | header[EI_NIDENT]);
  return type == ET_EXEC;
}

// The monotonic clock ignores changes to the system time, so they neither stretch nor shorten a
// deadline.
int64_t MonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// addr2line -f -C -e |path| for |addresses|: two lines per address. The
// run is stopped after |limit_ms|.
bool RunAddr2line(const std::string& path,
                  const std::vector<uint64_t>& addresses,
                  int64_t limit_ms,
                  std::vector<std::string>* lines) {
  const char* program = Addr2line();
  std::vector<std::string> args = {program, "-f", "-C", "-e", path};
  for (uint64_t address : addresses) {
    char text[24];
    snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(address));
    args.push_back(text);
  }
  // Pointers are taken only once |args| is complete, because growing that vector could move its
  // strings. It must also outlive the spawn call.
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(&arg[0]);
  argv.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps both pipe ends out of the new program; the duplicate made onto its
  // standard output does not carry the flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or the read below would not see the end of the output when
  // the child exits.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    LOG(ERROR) << "crash kit: cannot run " << program << ": " << strerror(spawned);
    return false;
  }

  std::string output;
  const int64_t deadline = MonotonicMs() + limit_ms;
  bool timed_out = false;
  for (;;) {
    // The time left is worked out afresh on each turn, so signals or a slow trickle of output do
    // not extend the limit.
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd watch = {out[0], POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0) {
      timed_out = ready == 0;
      break;
    }
    char chunk[4096];
    const ssize_t got = read(out[0], chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    // Past the cap, output is still read but thrown away, so the child does not block on a full
    // pipe. The test comes before the append, so the text may exceed the cap by less than one
    // chunk.
    if (output.size() < kMaxOutput)
      output.append(chunk, static_cast<size_t>(got));
  }
  close(out[0]);
  if (timed_out)
    kill(pid, SIGKILL);
  int status = 0;
  // The child is reaped after a timeout as well, so no zombie is left behind.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    LOG(ERROR) << "crash kit: addr2line did not finish in " << limit_ms << " ms";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  lines->clear();
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos)
      end = output.size();
    lines->push_back(output.substr(start, end - start));
    start = end + 1;
  }
  // Callers index the lines in pairs, so any other count is refused: three addresses need exactly
  // six lines.
  return lines->size() == addresses.size() * 2;
}

}  // namespace

SymbolizeBudget::SymbolizeBudget(std::chrono::milliseconds total,
                                 std::chrono::milliseconds per_run)
    : deadline_(std::chrono::steady_clock::now() + total), per_run_ms_(per_run.count()) {}

int64_t SymbolizeBudget::LeftMs() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - std::chrono::steady_clock::now());
  return left.count() > 0 ? left.count() : 0;
}

// With 3000 ms left and 5000 ms allowed per run this gives 3000. Zero means no further run may
// start.
int64_t SymbolizeBudget::NextRunMs() const {
  return std::min(per_run_ms_, LeftMs());
}

// Logs once per budget, even when several ResolveFrames calls share it.
void SymbolizeBudget::NoteSpent(size_t files_left) {
  if (noted_)
    return;
  noted_ = true;
  LOG(ERROR) << "crash kit: the report's time to resolve frames is spent; " << files_left
             << " file(s) left unresolved";
}

void SetAddr2lineForTesting(const std::string& path) {
  Addr2lineForTesting() = path;
}

std::vector<MemoryMapping> ParseMemoryMaps(const std::string& text) {
  std::vector<MemoryMapping> mappings;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    unsigned long long from = 0, to = 0, offset = 0;
    char perms[8] = {};
    int path_at = 0;
    // %n stores where the path begins and is not counted in the result, hence the test against 4.
    // In "1000-2000 r-xp 00000000 08:01 42 /a" it stores 33, the index of the slash. Anonymous
    // mappings and names such as "[stack]" fail the tests and are skipped.
    if (sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s %n", &from, &to, perms, &offset,
               &path_at) < 4 ||
        path_at <= 0 || static_cast<size_t>(path_at) >= line.size() || line[path_at] != '/') {
      continue;
    }
    MemoryMapping mapping;
    mapping.start = from;
    mapping.end = to;
    mapping.offset = offset;
    mapping.executable = strchr(perms, 'x') != nullptr;
    mapping.path = line.substr(static_cast<size_t>(path_at));
    mappings.push_back(mapping);
  }
  return mappings;
}

std::vector<ResolvedFrame> ResolveFrames(const std::vector<uint64_t>& addresses,
                                         const std::string& maps_text,
                                         bool first_is_exact,
                                         SymbolizeBudget* budget) {
  // A budget's clock starts when it is built, so this one covers just this call, while a caller's
  // budget may already be partly used.
  SymbolizeBudget own_budget;
  if (!budget)
    budget = &own_budget;
  const std::vector<MemoryMapping> mappings = ParseMemoryMaps(maps_text);
  // Where each file's first mapping (offset 0) began, by the path as the
  // map spells it: each spelling's addresses are placed by its own
  // mappings.
  std::map<std::string, uint64_t> load_base;
  for (const MemoryMapping& mapping : mappings) {
    if (mapping.offset == 0 && load_base.find(mapping.path) == load_base.end())
      load_base[mapping.path] = mapping.start;
  }

  // Each spelling is looked at once; its file, when a regular one.
  struct PathFacts {
    bool regular = false;
    FileIdentity identity;
    bool fixed = false;
  };
  std::map<std::string, PathFacts> facts;
  auto facts_of = [&facts](const std::string& path) -> const PathFacts& {
    auto found = facts.find(path);
    if (found != facts.end())
      return found->second;
    PathFacts looked;
    looked.regular = IdentifyRegularFile(path, &looked.identity);
    looked.fixed = looked.regular && IsFixedAddressElf(path);
    // References into a std::map stay valid as entries are added, so the caller can hold this one.
    return facts.emplace(path, looked).first->second;
  };

  std::vector<ResolvedFrame> frames(addresses.size());
  // The frames of each file, and the spelling to hand addr2line.
  struct FileFrames {
    std::string path;
    std::vector<size_t> frames;
  };
  std::map<FileIdentity, FileFrames> by_file;
  for (size_t i = 0; i < addresses.size(); ++i) {
    ResolvedFrame& frame = frames[i];
    frame.address = addresses[i];
    for (const MemoryMapping& mapping : mappings) {
      if (frame.address < mapping.start || frame.address >= mapping.end)
        continue;
      frame.object_name = mapping.path;
      const PathFacts& path_facts = facts_of(mapping.path);
      const auto base = load_base.find(mapping.path);
      // A fixed-address file keeps the address as it is. Otherwise, with a base of 0x5000, address
      // 0x6234 becomes 0x1234. Without a mapping at offset 0, the mapping's own offset serves:
      // start 0x8000, offset 0x2000 and address 0x8010 give 0x2010.
      if (path_facts.fixed)
        frame.object_address = frame.address;
      else if (base != load_base.end())
        frame.object_address = frame.address - base->second;
      else
        frame.object_address = frame.address - mapping.start + mapping.offset;
      // Frames in anything but a regular file keep their object name and address but get no
      // lookup. Spellings of one file share a group, and the first one met is passed to addr2line.
      if (path_facts.regular) {
        FileFrames& file = by_file[path_facts.identity];
        if (file.path.empty())
          file.path = mapping.path;
        file.frames.push_back(i);
      }
      break;
    }
  }

  size_t files_left = by_file.size();
  for (const auto& file : by_file) {
    const int64_t run_ms = budget->NextRunMs();
    if (run_ms <= 0) {
      budget->NoteSpent(files_left);
      break;
    }
    --files_left;
    std::vector<uint64_t> lookups;
    for (size_t index : file.second.frames) {
      const uint64_t address = frames[index].object_address;
      const bool exact = index == 0 && first_is_exact;
      // A return address points past its call and may already belong to the next line or function;
      // one byte less falls within the call. An exact first frame is looked up as it is, and zero
      // is left alone so that it does not wrap. Only the lookup is shifted, not object_address.
      lookups.push_back(exact || address == 0 ? address : address - 1);
    }
    std::vector<std::string> lines;
    if (!RunAddr2line(file.second.path, lookups, run_ms, &lines))
      continue;
    for (size_t k = 0; k < file.second.frames.size(); ++k) {
      ResolvedFrame& frame = frames[file.second.frames[k]];
      const std::string& function = lines[2 * k];
      const std::string& place = lines[2 * k + 1];
      if (function != "??")
        frame.symbol_name = function;
      const size_t colon = place.rfind(':');
      if (colon != std::string::npos && place.compare(0, 2, "??") != 0) {
        frame.file = place.substr(0, colon);
        frame.line = atoi(place.c_str() + colon + 1);
      }
    }
  }
  return frames;
}

}  // namespace crash_kit
