// Opening a log file as its one writer.
//
// A log file has one writer at a time: the process that opened it holds an
// exclusive lock on it, taken without waiting, for as long as it has it
// open. A process that finds it held (a second instance of the program, one
// stopped in a debugger, an outside `flock`) writes a file of its own
// beside it instead, its instance number before the extension:
//
//   20240305.log  20240305.2.log  20240305.3.log ...
//
// and the clean-up and the merge list those with the day's file
// (log_files.h). So no write, cut or set-up waits on another process, and
// each file has one writer to cut it (log_file_cut.h); which kind of cut a
// file gets is its file system's answer, which a full disk never turns.
//
// The writer also makes its records readable after a file that ends
// inside a record (a kill inside a write, a power cut): a record cut short
// is closed where it ends, with what it holds, before the first new line.
//
// Log lock held by the callers (logging.cc).

#ifndef COMMON_LOGGING_LOG_FILE_OPEN_H_
#define COMMON_LOGGING_LOG_FILE_OPEN_H_

#include <stdint.h>

#include <string>

namespace logging {

// The most files of one log path at once: the path itself and instances 2
// to this.
constexpr int kMaxLogFileInstances = 16;

// The file of the |instance|th process that logs to |path| at once: |path|
// for 1, else |path| with "." and the number before its extension
// ("20240305.log" gives "20240305.2.log"; a name without an extension gets
// it at its end).
std::string LogFileInstancePath(const std::string& path, int instance);

// The file name (no folder) that |file_name| is an instance of, by the rule
// above ("20240305.log" for "20240305.2.log"); |file_name| itself where it
// is none (instances 2 to kMaxLogFileInstances, no leading zero).
std::string LogFileNameOfInstance(const std::string& file_name);

namespace internal {

// How a file's head is cut away (log_file_cut.h).
enum class LogCutKind {
  kInPlace,
  kByRename,
  // Not known yet: the trial could not be made (no room on the disk, no
  // descriptor left). Asked again at the cut.
  kUndecided,
};

// A log file open for appending, and held: no other process of the program
// writes it while it is open.
struct OpenedLogFile {
  int fd = -1;
  // The file written: the path asked for, or one of its instances.
  std::string path;
  int64_t size = 0;
  // A cut in place takes whole blocks.
  int64_t block_bytes = 4096;
  LogCutKind cut_kind = LogCutKind::kUndecided;
  // What the open did to the file's end, as the message of a line that
  // goes first into it; empty when nothing.
  std::string end_notice;
};

enum class LogFileOpenStatus {
  kOpened,
  // No file: the folder or the name refuses it (a FIFO, a device, no
  // room, no right).
  kFailed,
  // The file and each of its instances is held by another process.
  kAllHeld,
};

// Opens |path|, or the first of its instances that no other process holds,
// created 0600 where missing (a wider one of the user's narrowed), a
// regular file only, and makes its end readable (above). Never waits for
// another process. |cut_in_place_allowed| false makes every cut one by a
// rename.
LogFileOpenStatus OpenLogFileAlone(const std::string& path,
                                   bool scrambled,
                                   bool cut_in_place_allowed,
                                   OpenedLogFile* file);

// How the file system of the file open as |fd| at |path| cuts it, in
// blocks of |block| bytes. First a collapse of one byte beyond the file's
// end, which changes nothing: a file system that collapses refuses it as
// invalid, any other as not supported (kByRename). Then a collapse of one
// block of an unnamed file of two beside it, which a file system that
// collapses only larger pieces (clusters) refuses too. An answer of either
// is for good; a trial that finds no room (a full disk, a size limit) or no
// descriptor decides nothing (kUndecided).
LogCutKind AskCutKind(int fd, const std::string& path, int64_t block);

// The block a cut in place keeps to, in place of the file system's own for
// files opened from then on (0: the file system's): what a file system of
// larger clusters asks, for tests.
void SetBlockBytesForTesting(int64_t bytes);

// A descriptor of its own (not appending, for writes at an offset) of the
// file open as |fd|, reached by |path|; -1 when the name leads elsewhere. A
// link at the name (the user's own, to the file open as |fd|) is followed:
// the check of the file's identity is what keeps it to that file.
int OpenSameFile(const std::string& path, int fd);

// Whether |path| still names the file open as |fd|.
bool PathNamesFile(const std::string& path, int fd);

// The end of the whole records of the first |size| bytes of the scrambled
// log file |fd| (LogRecordWalk): read from its last |window| bytes where a
// whole record begins in them, else from its start. False when the file
// cannot be read.
bool FindWholeRecordsEnd(int fd, uint64_t size, uint64_t window, uint64_t* end);

// Makes the records written after the first |*size| bytes of |fd| readable
// (|fd| appends; the file is this process's alone): a record cut short
// there is closed with what it holds and a newline, a header cut short is
// taken back; bytes after the whole records that are no record at all are
// left as they are. A plain log's last line is ended. Returns the message
// of the line that tells it, empty when the file ended after a whole
// record; |*size| is the file's size after it.
std::string CloseTornEnd(int fd, const std::string& path, bool scrambled, int64_t* size);

}  // namespace internal
}  // namespace logging

#endif  // COMMON_LOGGING_LOG_FILE_OPEN_H_
