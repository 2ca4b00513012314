// A private key file of the program's own: the random key that seals what
// a store keeps beside it. Every store of such a key reads and replaces it
// by one rule, so that none logs the user out where another would not.
//
//   std::string key;
//   std::string why;
//   switch (base::ReadOwnKeyFile(folder_fd, "store.key", 32, &key, &why)) {
//     case base::OwnKeyFileRead::kKey:     ...  // seal and open with |key|
//     case base::OwnKeyFileRead::kKept:    ...  // nothing sealed now; read again later
//     case base::OwnKeyFileRead::kReplace:      // log |why|, then
//       if (!base::SetOwnFileAsideKeepingCopies(folder_fd, "store.key", "store.bad"))
//         ...  // it stays: no key
//       base::WriteOwnKeyFile(folder_fd, "store.key", new_key);
//   }
//
// The rule: the user's own key file is narrowed to 0600 and kept, whatever
// its mode (a key its owner may not read, 0000 or 0200, is narrowed before
// it is read, or it would not read at all). A private key is read whoever
// owns it: the user's own read by a run as root that keeps the user's
// folders (sudo -E), or a share that reports one owner for every user's
// files; it is never given to that owner. A symbolic link to a regular file
// is followed and kept, its target's mode left as it is. Replaced are only
// what can never serve as the user's private key: another user's key open
// to others (the user can neither narrow it nor trust it to stay private),
// a link to such a file, one the user may not read even once narrowed, one
// that is no regular file, and one of any other length than a key. Where
// the program cannot tell (any error that may pass: a network folder that
// reconnects, no descriptor left, an I/O error), the key is kept, as
// own_file.h says.
//
// Nothing here logs. Every function blocks on disk I/O.

#ifndef BASE_FILES_OWN_KEY_FILE_H_
#define BASE_FILES_OWN_KEY_FILE_H_

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace base {

enum class OwnKeyFileRead {
  kKey,      // the key was read
  kKept,     // it cannot be read now: the file stays as it is
  kReplace,  // none, or of no use: a new key takes the name's place
};

// Reads the key file |name| under the open folder |folder| (a descriptor
// that may only name it, O_PATH), of exactly |length| bytes, into |key|.
// |why| (when not null) gets a few words for the caller's log line on
// kKept and kReplace ("belongs to another user and is open to others"),
// and is empty where nothing stood there (a first use, nothing to log).
OwnKeyFileRead ReadOwnKeyFile(int folder,
                              const std::string& name,
                              size_t length,
                              std::string* key,
                              std::string* why = nullptr);

// Writes |key| as |name| under |folder|: a new file of mode 0600 before any
// byte of it is written, synced, then renamed into the name's place. False
// (errno saying why) when it could not; nothing is left beside it then.
bool WriteOwnKeyFile(int folder, const std::string& name, const std::string& key);

// Narrows |name| under the open folder |parent| to |mode| where it is a
// file or folder of its own (a link is left as it is: its target keeps
// the user's mode), without /proc: through a descriptor opened without
// following a link, and where its owner may not open it (mode 0000, a
// folder 0300) by its name under |parent|, once a look that follows no
// link found it there. True when nothing stands there. False (errno says
// why) when it cannot be narrowed.
bool NarrowOwnEntry(int parent, const char* name, mode_t mode);

}  // namespace base

#endif  // BASE_FILES_OWN_KEY_FILE_H_
