// Opening a file the program wrote itself, to read it back.
//
// What the program finds at the path of one of its own files is outside
// input: a kill mid-write, a full disk, another version or another program
// may have left anything there. A FIFO's open waits for a writer that never
// comes, a link to /dev/zero reads without end, a directory fails every
// read, and a file far larger than any the program writes would be held
// whole in memory. OpenOwnFile hands back only a regular file, judged by
// what the path names at the moment it is named, never opening a device
// or FIFO; a file a save renames into place meanwhile is read as the file
// it is. ReadOwnFile reads one whole up to a bound.
//
// Every reader does with what it finds what OwnFileActionFor says, so that
// none is stuck and none loses what it had:
//
//   std::string text;
//   const base::OwnFileStatus status = base::ReadOwnFile(path, kMaxSize, &text);
//   switch (base::OwnFileActionFor(status)) {
//     case base::OwnFileAction::kUse:          ...  // parse |text|
//     case base::OwnFileAction::kStartAfresh:  ...  // never written
//     case base::OwnFileAction::kKeepForLater: ...  // leave it, read it again later
//     case base::OwnFileAction::kSetAside:
//       if (!base::SetOwnFileAside(path, path.ReplaceExtension("bad")))
//         ...  // it stays: go on without it, never writing over it
//       ...  // start afresh
//   }
//
// Nothing here logs. Every function blocks on disk I/O.

#ifndef BASE_FILES_OWN_FILE_H_
#define BASE_FILES_OWN_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

#include "base/files/file_path.h"
#include "base/time/time.h"

namespace base {

enum class OwnFileStatus {
  kOk,
  kMissing,     // nothing at the path (or a link that leads nowhere)
  kNotRegular,  // a FIFO, a device, a socket, a directory, or (when refused)
                // a symbolic link
  kTooLarge,    // more bytes than the reader's bound
  // The open, a look or a read failed for a reason not known to last: no
  // descriptor or memory left, an interrupted call, a device's error, a
  // network folder that reconnects (ENOTCONN, ECONNRESET, EHOSTDOWN, ...),
  // and every error not named below.
  kUnreadableNow,
  // Its permissions or a folder's on its path deny it (EACCES, EPERM: a
  // file left by another user, as after a run under sudo, or a mode that
  // denies its owner, where the reader could not narrow it).
  kNeverReadable,
};

// A few words for a log line: "is not a regular file", ...
const char* OwnFileStatusText(OwnFileStatus status);

// What a call on one of the program's own files that failed with |error|
// (an errno) says of the file: the opener's own judgement, for a reader's
// calls of its own (a narrowing of its mode, a look at it).
OwnFileStatus OwnFileStatusOfError(int error);

// What a reader does with what it found, the one rule for every reader of
// the program's own files.
//
// A refusal counts as lasting only where its cause cannot pass by itself:
// the permissions deny it (EACCES, EPERM, once the reader has narrowed
// what it owns), what stands there is not a regular file (or is a link
// where none may be), it is larger than any the program writes, or (the
// reader's own judgement) its content is damaged. Every other error,
// named here or not, passes. The two mistakes do not cost the same:
// taking a passing refusal for a lasting one destroys what the user had,
// while taking a lasting one for a passing one only waits, and the file is
// still there to be judged again. So where it cannot tell, the rule keeps.
enum class OwnFileAction {
  kUse,          // kOk: it read
  kStartAfresh,  // kMissing: as never written
  // kUnreadableNow: the file stays as it is and is never written over, nor
  // replaced by what the reader makes meanwhile; the reader reads it again
  // at its next chance and keeps (in memory, or in the file once it reads)
  // what it would have added.
  kKeepForLater,
  // kNotRegular, kTooLarge, kNeverReadable: the file is of no use as it
  // stands. The reader sets it aside (renamed beside it under the name it
  // gives its damaged copies, never deleted or written over:
  // ReplaceOwnFileAside, or SetOwnFileAside or SetOwnFileAsideKeepingCopies
  // for a reader that keeps several copies) and starts afresh; where even that fails, it goes on without the file, as
  // with none, never writing over it or elsewhere, and says so once in its
  // log.
  kSetAside,
};
OwnFileAction OwnFileActionFor(OwnFileStatus status);

// When a reader that kept a file it could not read now tries it again: at
// its next use within the run, but not sooner than kInterval
// after its last try (a share that is down would otherwise be asked at
// every change), and at the next start. Time is passed in, as the
// reader's clock tells it.
//
//   if (unread_ && pacer_.MayTryNow(TimeTicks::Now()))
//     ...read the file again
class OwnFileRetryPacer final {
 public:
  static constexpr TimeDelta kInterval = TimeDelta::FromSeconds(5);

  OwnFileRetryPacer() = default;
  OwnFileRetryPacer(const OwnFileRetryPacer&) = delete;
  OwnFileRetryPacer& operator=(const OwnFileRetryPacer&) = delete;

  // The reader tried the file at |now| (the read at its start, say).
  void Tried(TimeTicks now) { last_try_ = now; }
  // Whether the reader may try again at |now|: true, and counted as a try,
  // where none was made yet or the last one is kInterval
  // old; a clock that went back allows a try too.
  bool MayTryNow(TimeTicks now);
  // When the next try may be made (null: at once).
  TimeTicks NextTry() const;

 private:
  TimeTicks last_try_;  // null: none yet
};

// Sets aside what stands at |path|, of no use to its reader: renamed to
// |aside| but never over anything there (false, errno EEXIST), or, where
// |aside| is empty, removed (a link itself, never its target; a directory
// with what it holds). True when |path| is free for a new file (nothing
// stood there is true too); false when it stays, errno saying why.
bool SetOwnFileAside(const FilePath& path, const FilePath& aside = FilePath());
// The same, for a reader that keeps one aside a file: renamed to |aside|
// beside it (a link itself, never its target), replacing an older aside of
// that name (one of another kind, or a folder that holds files, too: it is
// removed first), so that the name holds the newest copy set aside. Never
// removes what stands at |path|. False (errno saying why) when it stays.
bool ReplaceOwnFileAside(const FilePath& path, const FilePath& aside);

// The copies a reader that keeps several aside keeps, as the settings
// store keeps its damaged files.
constexpr int kOwnFileAsideCopies = 8;

// The same, for a reader that keeps several copies aside (a key that may
// still open what it sealed): |name| under the open folder |folder| (a
// descriptor that may only name it) is renamed, a link itself, to the
// first free of |aside| and |aside| with "-2" ... "-<copies>" before its
// extension ("key.bad", "key-2.bad"), never over one there: each may be
// the only copy of what the user still needs. Where every name is taken,
// it replaces the last one, of its own kind. With nothing at |name|, true
// and no aside is touched. False (errno saying why) when it stays.
bool SetOwnFileAsideKeepingCopies(int folder,
                                  const std::string& name,
                                  const std::string& aside,
                                  int copies = kOwnFileAsideCopies);
// The |copy|th name SetOwnFileAsideKeepingCopies gives (1: |aside|).
std::string OwnFileAsideCopyName(const std::string& aside, int copy);

// Flags beside O_RDONLY for OpenOwnFile.
enum OwnFileFlags : int {
  kOwnFileDefault = 0,
  // A symbolic link at the path is refused (kNotRegular) instead of
  // followed.
  kOwnFileNoFollow = 1 << 0,
  // Reading does not update the access time where the file's owner reads
  // it (O_NOATIME); anyone else reads it all the same.
  kOwnFileKeepAccessTime = 1 << 1,
};

// Opens |path| for reading (close-on-exec). On kOk, |*fd| is the open
// descriptor, the caller's to close, and |*size| (when not null) the file's
// size at the open; otherwise |*fd| is -1. A file of more than |max_size|
// bytes is kTooLarge (a negative |max_size|: no bound). The path is named
// with O_PATH (no FIFO or device is opened), judged by fstat, and only a
// regular file is opened through /proc/self/fd. Where /proc is not mounted
// the path is opened again without waiting and judged again: only there
// could a device put at the path in that instant be opened.
OwnFileStatus OpenOwnFile(const FilePath& path,
                          int64_t max_size,
                          int flags,
                          int* fd,
                          int64_t* size = nullptr);
// The same for |name| under the open folder |folder| (AT_FDCWD: the
// working folder), which may be a descriptor that only names the folder
// (O_PATH): a folder its owner may not read still lets its files open.
OwnFileStatus OpenOwnFileAt(int folder,
                            const std::string& name,
                            int64_t max_size,
                            int flags,
                            int* fd,
                            int64_t* size = nullptr);

// Reads the whole of |path|, at most |max_size| bytes, also when the file
// grows while it is read. |contents| holds the file on kOk and is empty
// otherwise.
OwnFileStatus ReadOwnFile(const FilePath& path,
                          size_t max_size,
                          std::string* contents,
                          int flags = kOwnFileDefault);

// Reads the rest of the open |fd| into |contents|: kTooLarge when more
// than |max_size| bytes are there (|contents| then holds the first
// |max_size|), kUnreadableNow or kNeverReadable on a read error, as its
// errno says (|contents| is empty).
OwnFileStatus ReadOwnFileDescriptor(int fd, size_t max_size, std::string* contents);

// One read of the open |fd|, as ReadOwnFileDescriptor makes them, for a
// reader that takes the file in chunks it does not keep: what read()
// returns (retried on EINTR), errno saying why on -1.
ssize_t ReadOwnFileChunk(int fd, char* buffer, size_t size);

// The calls the opener and reader make on a file, for tests that fail
// one of them.
enum class OwnFileCall {
  kOpen,    // the path named (O_PATH), or opened again without /proc
  kReopen,  // the named file opened for reading (through /proc/self/fd)
  kFstat,   // the named file looked at
  kRead,    // a read of the open file
};

// For tests of a reader whose file a network folder refuses once: the
// next |call| made on a path that holds |only| fails with |error|, once;
// every other call goes on as ever. A new call replaces one not yet met.
// Any thread sees it. OwnFileCallFailureMetForTesting says whether the
// armed failure was met since.
void FailOwnFileCallOnceForTesting(OwnFileCall call, const std::string& only, int error);
bool OwnFileCallFailureMetForTesting();

// For tests of what a reader does with a file it cannot read now: while
// set, the opening of every regular file (or only of those whose path
// holds |only|, when not empty) fails as when no descriptor is left for it
// (kUnreadableNow); what is missing or damaged reads as before.
// Any thread sees it: set it in a child process of the test.
void SetOwnFileOpensFailForTesting(bool fail, const std::string& only = std::string());

}  // namespace base

#endif  // BASE_FILES_OWN_FILE_H_
