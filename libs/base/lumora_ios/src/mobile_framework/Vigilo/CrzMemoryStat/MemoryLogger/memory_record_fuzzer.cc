// libFuzzer target: one record directory's files of any content, read back
// as the next start reads a killed run's record: the queue replay
// (flush_last_data), the report and the per-thread usage.
//
// The files are large and mostly zero (the queue alone is 4 MiB), so an
// input describes them as operations on initially absent files:
//
//   [0x80 | file][size, 4 bytes little-endian]         the file at that size
//   [file][offset, 4 bytes][length, 2 bytes][bytes]    bytes written there
//
// with |file| (the low 3 bits, modulo 6) one of kFiles. Sizes and the ends
// of writes are cut to kMaxFileBytes; a write past the end extends the
// file. The seed corpus is a record the logger wrote in a child that was
// then killed, with waiting entries added to its queue file.

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_logging.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_report.h"
#include "base/logging.h"

namespace {

const char* const kFiles[] = {
    "file_index.dat",        "allocation_events.dat", "stack_frames.db",
    "stack_frames.db.index", "object_types.dat",      "image_infos.dat",
};
constexpr size_t kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);
// Room for the queue and for the stack table's header page and two bands.
constexpr uint64_t kMaxFileBytes = 4096 + 2 * 8388608;

std::string g_directory;

void RemoveFiles() {
  for (const char* name : kFiles)
    unlink((g_directory + "/" + name).c_str());
}

void RemoveDirectory() {
  RemoveFiles();
  rmdir(g_directory.c_str());
}

uint32_t Little(const uint8_t* bytes, size_t width) {
  uint32_t value = 0;
  for (size_t i = width; i-- > 0;)
    value = (value << 8) | bytes[i];
  return value;
}

void ApplyOperations(const uint8_t* data, size_t size) {
  int fds[kFileCount];
  std::fill(fds, fds + kFileCount, -1);
  auto fd_of = [&fds](uint8_t op) {
    const size_t file = (op & 7) % kFileCount;
    if (fds[file] < 0)
      fds[file] = open((g_directory + "/" + kFiles[file]).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0700);
    return fds[file];
  };
  size_t at = 0;
  while (at < size) {
    const uint8_t op = data[at++];
    if (op & 0x80) {
      if (size - at < 4)
        break;
      const uint64_t length = std::min<uint64_t>(Little(data + at, 4), kMaxFileBytes);
      at += 4;
      const int fd = fd_of(op);
      if (fd >= 0)
        (void)!ftruncate(fd, static_cast<off_t>(length));
      continue;
    }
    if (size - at < 6)
      break;
    const uint64_t offset = Little(data + at, 4);
    size_t length = std::min<size_t>(Little(data + at + 4, 2), size - at - 6);
    at += 6;
    const uint8_t* bytes = data + at;
    at += length;
    if (offset >= kMaxFileBytes)
      continue;
    length = static_cast<size_t>(std::min<uint64_t>(length, kMaxFileBytes - offset));
    const int fd = fd_of(op);
    if (fd >= 0)
      (void)!pwrite(fd, bytes, length, static_cast<off_t>(offset));
  }
  for (int fd : fds) {
    if (fd >= 0)
      close(fd);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    const char* temp = getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/memory_record_fuzzer.XXXXXX";
    if (!mkdtemp(&pattern[0]))
      return false;
    g_directory = pattern;
    atexit(&RemoveDirectory);
    return true;
  }();
  if (!ready)
    return 0;
  ApplyOperations(data, size);
  const char* directory = g_directory.c_str();
  memstat::flush_last_data(directory);
  memstat::build_memory_report(g_directory, "x86_64", "Linux", 1000, 2000, "", "meeting", {{"key", "value"}});
  memstat::thread_memory_usage(g_directory);
  RemoveFiles();
  return 0;
}
