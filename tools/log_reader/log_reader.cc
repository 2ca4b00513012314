// log_reader: prints the program's scrambled log files as plain text.
//
//   log_reader ~/.local/share/Lumora/Log/MobileFramework/20240305.log
//   log_reader a.log b.log | grep ':E:'
//
// Each record's text goes to standard output in file order. A file that is
// not a log file, or ends inside a record, is reported on standard error
// with the byte offset where reading stopped; what was read before is
// printed. Exit status: 0 when every file was read to its end, 1 otherwise,
// 2 for a usage error.

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "common/logging/log_record.h"

namespace {

bool PrintLogFile(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    fprintf(stderr, "log_reader: %s: %s\n", path, strerror(errno));
    return false;
  }
  logging::LogRecordReader reader(file);
  std::string text;
  logging::LogRecordReader::Status status;
  while ((status = reader.Next(&text)) == logging::LogRecordReader::Status::kRecord)
    fwrite(text.data(), 1, text.size(), stdout);
  fclose(file);
  if (status == logging::LogRecordReader::Status::kEnd)
    return true;
  fprintf(stderr, "log_reader: %s: %s at byte %llu\n", path,
          logging::LogRecordStatusText(status),
          static_cast<unsigned long long>(reader.record_offset()));
  return false;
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
