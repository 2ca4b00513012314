// A WriteablePrefStore kept in a file (or another backing store).
//
//   PersistentPrefStore::PrefReadError error = store->ReadPrefs();
//   ...
//   store->SetValue(...);
//   store->CommitPendingWrite();   // now rather than at the next batch

#ifndef BASE_PREFS_PERSISTENT_PREF_STORE_H_
#define BASE_PREFS_PERSISTENT_PREF_STORE_H_


#include "base/callback.h"
#include "base/prefs/writeable_pref_store.h"

namespace base {

class PersistentPrefStore : public WriteablePrefStore {
 public:
  // The outcome of reading the backing store. Only ERROR_NONE and
  // ERROR_NO_FILE mean that nothing was lost; after any error the store
  // starts empty.
  enum PrefReadError {
    PREF_READ_ERROR_NONE = 0,
    // The file was not JSON; it was moved aside.
    PREF_READ_ERROR_JSON_PARSE = 1,
    // The file was JSON but not an object; it was moved aside.
    PREF_READ_ERROR_JSON_TYPE = 2,
    // The file could not be read for lack of rights; it is left alone and
    // the store does not write over it.
    PREF_READ_ERROR_ACCESS_DENIED = 3,
    // Any other failure to read; handled like ACCESS_DENIED.
    PREF_READ_ERROR_FILE_OTHER = 4,
    // There was no file: a first start.
    PREF_READ_ERROR_NO_FILE = 6,
    // Like JSON_PARSE, and an earlier damaged file was already set aside;
    // the newer one replaces it.
    PREF_READ_ERROR_JSON_REPEAT = 7,
    // The store was given no file; it keeps its values in memory only.
    PREF_READ_ERROR_FILE_NOT_SPECIFIED = 9,
  };

  // Whether the store refuses to write to its backing store.
  virtual bool ReadOnly() const = 0;
  // The result of the last ReadPrefs().
  virtual PrefReadError GetReadError() const = 0;
  // Reads the backing store now, replacing every value in memory.
  virtual PrefReadError ReadPrefs() = 0;
  // Writes pending changes now, then runs |done_callback| (if any) on the
  // calling thread once the write has happened.
  virtual void CommitPendingWrite(const Closure& done_callback = Closure()) = 0;
  // Like CommitPendingWrite(); |reply| then hears on the calling thread
  // whether every value is in the backing store. False: the write failed
  // (the values stay pending and the store tries again), or the store does
  // not write (ReadOnly()).
  virtual void CommitPendingWriteAndReply(const Callback<void(bool written)>& reply) = 0;
};

}  // namespace base

#endif  // BASE_PREFS_PERSISTENT_PREF_STORE_H_
