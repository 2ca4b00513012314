// log_reader: prints the program's scrambled log files as plain text.
//
//   log_reader ~/.local/share/Lumora/Log/MobileFramework/20240305.log
//   log_reader a.log b.log | grep ':E:'
//
// Each whole record's text goes to standard output in file order. A torn
// part (a crash inside a write, another program's bytes) is stepped over
// to the next whole record, and the end of a file that does not end after
// a record is left; each is told on standard error with its byte offset and
// size, and what was read around it is printed. Exit status: 0 when every
// file was read, torn parts and all; 1 when a file could not be opened or
// read, or held bytes but no whole record (it is no log file); 2 for a
// usage error.

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "common/logging/log_record.h"

namespace {

void TellTornPart(const char* path, const logging::LogRecordReader& reader,
                  logging::LogRecordReader::Status status) {
  const logging::LogRecordRun& part = reader.torn_part();
  fprintf(stderr, "log_reader: %s: %s at byte %llu: %llu bytes stepped over\n", path,
          logging::LogRecordStatusText(status), static_cast<unsigned long long>(part.begin),
          static_cast<unsigned long long>(part.end - part.begin));
}

// False when nothing of the file could be read.
bool PrintLogFile(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    fprintf(stderr, "log_reader: %s: %s\n", path, strerror(errno));
    return false;
  }
  using Status = logging::LogRecordReader::Status;
  logging::LogRecordReader reader(file);
  std::string text;
  uint64_t records = 0;
  Status status;
  while ((status = reader.Next(&text)) == Status::kRecord || status == Status::kTorn) {
    if (status == Status::kTorn) {
      TellTornPart(path, reader, status);
      continue;
    }
    fwrite(text.data(), 1, text.size(), stdout);
    ++records;
  }
  fclose(file);
  if (status == Status::kReadError) {
    fprintf(stderr, "log_reader: %s: %s at byte %llu\n", path,
            logging::LogRecordStatusText(status),
            static_cast<unsigned long long>(reader.record_offset()));
    return false;
  }
  if (status != Status::kEnd)
    TellTornPart(path, reader, status);
  return records > 0 || reader.torn_bytes() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
    fprintf(stderr, "usage: log_reader LOG_FILE...\n"
                    "Prints the records of the program's log files as plain text.\n");
    return argc < 2 ? 2 : 0;
  }
  bool all_read = true;
  for (int i = 1; i < argc; ++i)
    all_read = PrintLogFile(argv[i]) && all_read;
  fflush(stdout);
  return all_read ? 0 : 1;
}
