// libFuzzer target: a log file found at the open, as a kill, a full disk or
// another program may have left it. The first input byte's lowest bit
// chooses plain text or records; the rest is the file. The open must keep
// every byte before the whole records' end, change the file only at its
// end (a record cut short closed with a newline, a header cut short taken
// back, a plain last line ended) and leave it so that a record written
// after it reads whole at the walk's end, walked from the whole records'.

#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/logging/log_file_open.h"
#include "common/logging/log_record.h"

namespace {

// Says which property failed, then ends as a crash.
[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "log_file_open_fuzzer: %s\n", what);
  abort();
}

// A folder of this process's own for the file, removed at exit.
const std::string& FilePath() {
  static const std::string* path = [] {
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/log_file_open_fuzzer.XXXXXX";
    if (!mkdtemp(&folder[0]))
      Fail("no temporary folder");
    static std::string kept_folder = folder;
    atexit([] {
      unlink((kept_folder + "/20240305.log").c_str());
      rmdir(kept_folder.c_str());
    });
    return new std::string(folder + "/20240305.log");
  }();
  return *path;
}

std::string ReadFile(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0)
    Fail("cannot stat the file");
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  if (!bytes.empty() && pread(fd, &bytes[0], bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    Fail("cannot read the file");
  return bytes;
}

// Where the walk from |from| (a record boundary) ends, and its last run.
uint64_t WalkEnd(int fd, uint64_t from, uint64_t size, logging::LogRecordRun* last) {
  logging::LogRecordWalk walk(fd, from, size, true);
  logging::LogRecordRun run;
  *last = logging::LogRecordRun();
  logging::LogRecordWalk::Step step;
  while ((step = walk.Next(&run)) == logging::LogRecordWalk::Step::kRun)
    *last = run;
  if (step == logging::LogRecordWalk::Step::kReadError)
    Fail("the walk cannot read the file");
  return walk.at();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const bool scrambled = (data[0] & 1) == 0;
  const std::string before(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string& path = FilePath();
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, before.data(), before.size()) != static_cast<ssize_t>(before.size()))
      Fail("cannot write the file");
    close(fd);
  }
  uint64_t whole_end = before.size();
  if (scrambled) {
    // The part the open reads covers a file of this size whole.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !logging::internal::FindWholeRecordsEnd(fd, before.size(), 1 << 20, &whole_end))
      Fail("the whole records' end is not found");
    close(fd);
  }

  logging::internal::OpenedLogFile opened;
  if (logging::internal::OpenLogFileAlone(path, scrambled, true, &opened) !=
      logging::internal::LogFileOpenStatus::kOpened)
    Fail("the file does not open");
  const std::string after = ReadFile(opened.fd);
  if (static_cast<int64_t>(after.size()) != opened.size)
    Fail("the size the open gives is not the file's");
  // Nothing before the whole records' end changes.
  if (after.size() < whole_end || after.compare(0, whole_end, before, 0, whole_end) != 0)
    Fail("a byte before the whole records' end changed");
  const bool told = !opened.end_notice.empty();
  const bool foreign = opened.end_notice.find(" do not read as records") != std::string::npos;
  if (!scrambled) {
    const bool ended = !before.empty() && before.back() != '\n';
    if (told != ended || after != before + (ended ? "\n" : ""))
      Fail("a plain file's end is not what it should be");
    close(opened.fd);
    return 0;
  }
  if (told != (whole_end < before.size()))
    Fail("the line about the end is not told, or told for nothing");
  if (foreign) {
    // Bytes of another kind are kept as they are.
    if (after != before)
      Fail("bytes of another kind changed");
    close(opened.fd);
    return 0;
  }
  // What the open did leaves the file ending after a whole record, and a
  // record written after it is the walk's last whole one. (Walked from the
  // whole records' end: before it, a torn part may hold a spurious header
  // that any later line completes, which the open does not look at.)
  logging::LogRecordRun last;
  if (WalkEnd(opened.fd, whole_end, after.size(), &last) != after.size())
    Fail("the file does not end after a whole record");
  std::string record;
  logging::AppendScrambledRecord("[1:0305/10:00:00.000:W:x.cc(1)] the next line\n", &record);
  if (write(opened.fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()))
    Fail("cannot write the next line");
  const uint64_t total = after.size() + record.size();
  if (WalkEnd(opened.fd, whole_end, total, &last) != total || !last.whole ||
      last.begin != after.size())
    Fail("the next line is not the last whole record");
  close(opened.fd);
  return 0;
}
