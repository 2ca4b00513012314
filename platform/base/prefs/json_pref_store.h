// JsonPrefStore keeps preferences in one JSON file holding one object.
//
//   auto store = base::MakeRefCounted<base::JsonPrefStore>(
//       dir.Append("setting.json"), file_task_runner);
//   store->ReadPrefs();                        // once, before first use
//   store->SetValue("login.vid", std::make_unique<base::Value>("42"),
//                   base::WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
//   store->CommitPendingWrite();
//
// Reading (ReadPrefs):
// - a missing file gives an empty store, which creates the file on its
//   first write;
// - a file that is not JSON, whose top level is not an object, that holds
//   more than the bound of 16 MiB, or that can never be read as it stands
//   (another user's, as after a run under sudo, or a mode that denies its
//   owner), is moved aside to the same name with the extension "bad"
//   ("setting.json" -> "setting.bad") and the store starts empty. An
//   earlier copy there is kept: the next goes to "setting-2.bad", and so
//   on up to "setting-8.bad"; with all eight there, the newest takes the
//   last one's place. Where the file cannot be moved at all, it stays and
//   the store never writes, as below;
// - a file that cannot be read now (any error not known to last: a network
//   folder that reconnects, no descriptor left, an I/O error) is kept as
//   it is and gives an empty store that does not write, so it cannot
//   overwrite settings it failed to read. The changes of the run are kept
//   in memory, and the file is read again before the next write (a change
//   reads it from a task, a commit and the store's end at once), not more
//   often than OwnFileRetryPacer allows (the store's end reads it however
//   recent the last try). Once it reads, the run's changes are put on top
//   of its values (a value set replaces the file's, one removed goes from
//   it), observers hear of every value that differs from what they saw,
//   and the store writes as ever. Still unreadable at the end, the file is
//   kept and the next start reads it again;
// - a directory in the file's place gives an empty store that never
//   writes.
// Every outcome is reported by GetReadError() and logged when it is an
// error; observers then hear OnInitializationCompleted(true).
//
// Writing: changes apply in memory at once and are written through an
// ImportantFileWriter, so the file is always either the old or the new
// complete object. Writes are batched: a change schedules one, and
// CommitPendingWrite() or the destruction of the store performs it. The
// file is compact JSON with keys in order. A value JSON cannot hold (a NaN
// or an infinity) is dropped at the write with a WARNING naming its key,
// so it never stops the others being saved.
//
// The file never grows past the bound its reader keeps: a set that would
// take it there is refused with a WARNING naming its key, and the store
// keeps the old value (or none), as its file does. Each change is judged
// by what it adds: the store keeps a running measure of the file's size,
// moved by each set and removal by the bytes it adds or takes (the value,
// its names, the objects made or emptied on the way), and corrected from
// the real size at each write, so a change costs the same on a file near
// the bound as on a small one. A value changed in place (GetMutableValue)
// is measured with the whole store when it is reported; past the bound it
// stays in memory unsaved, named in a WARNING, and the file keeps its last
// contents until the store fits again.
//
// A write that fails (a full disk, a folder gone) is logged, reported to
// CommitPendingWriteAndReply() callers, and tried again after 2, 4, 8, 16
// and 32 s; then the store waits for the next change, commit or its end to
// try again. The values stay pending meanwhile.
//
// Threading: the store lives on one thread. The file writes happen on the
// task runner given at construction (without one, or when the store's
// thread has no message loop to hear how a write went, on the store's
// thread); the last reference commits pending changes when it goes.

#ifndef BASE_PREFS_JSON_PREF_STORE_H_
#define BASE_PREFS_JSON_PREF_STORE_H_

#include <cstddef>
#include <memory>
#include <set>
#include <string>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "base/files/important_file_writer.h"
#include "base/files/own_file.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/observer_list.h"
#include "base/prefs/persistent_pref_store.h"
#include "base/sequenced_task_runner.h"
#include "base/timer/timer.h"

namespace base {

class JsonPrefStore final : public PersistentPrefStore,
                            public ImportantFileWriter::DataSerializer {
 public:
  explicit JsonPrefStore(const FilePath& pref_filename);
  JsonPrefStore(const FilePath& pref_filename,
                scoped_refptr<SequencedTaskRunner> file_task_runner);

  const FilePath& path() const { return path_; }

  // The bytes the file may hold, for the read and every write alike.
  // Preferences take kilobytes (a profile's settings with their Base64
  // records, some tens at most), so no file of ours comes near it in normal
  // use.
  static constexpr size_t kMaxFileSize = 16 << 20;
  // Tests use small files: a bound of their own, before ReadPrefs().
  void SetMaxFileSizeForTesting(size_t bytes) { max_file_size_ = bytes; }

  // PrefStore:
  void AddObserver(PrefStore::Observer* observer) override;
  void RemoveObserver(PrefStore::Observer* observer) override;
  bool HasObservers() const override;
  bool IsInitializationComplete() const override;
  bool GetValue(const std::string& key, const Value** result) const override;
  std::unique_ptr<DictionaryValue> GetValues() const override;

  // WriteablePrefStore:
  void SetValue(const std::string& key, std::unique_ptr<Value> value,
                uint32_t flags) override;
  void RemoveValue(const std::string& key, uint32_t flags) override;
  bool GetMutableValue(const std::string& key, Value** result) override;
  void ReportValueChanged(const std::string& key, uint32_t flags) override;
  void SetValueSilently(const std::string& key, std::unique_ptr<Value> value,
                        uint32_t flags) override;

  // PersistentPrefStore:
  bool ReadOnly() const override;
  PrefReadError GetReadError() const override;
  PrefReadError ReadPrefs() override;
  void CommitPendingWrite(const Closure& done_callback = Closure()) override;
  void CommitPendingWriteAndReply(const Callback<void(bool written)>& reply) override;

  // ImportantFileWriter::DataSerializer:
  bool SerializeData(std::string* output) override;

 private:
  ~JsonPrefStore() override;

  // Reads the file into |prefs_|; returns the outcome.
  PrefReadError ReadFile();
  // Moves the unusable file to the first free "bad" name (the last one's
  // place when all are taken). False when it could not (it stays in
  // place).
  bool MoveAsideBadFile(bool* earlier_copies);
  // Stores |value| at |key| unless an equal value is there or the file
  // would outgrow its bound; true when it stored.
  bool StoreIfChanged(const std::string& key, std::unique_ptr<Value> value);
  // Whether the file stays within its bound with |key| set to |value|,
  // judged by what the set adds; when it does, the measure takes it in.
  bool FitsTheFile(const std::string& key, const Value& value);
  void ScheduleWrite();
  // Starts the pending write now, if there is one (a change, or a write
  // that failed); false when there is none.
  bool WritePending(const ImportantFileWriter::WriteCallback& on_written);
  // Hears from the writer how each write went.
  void OnWritten(bool written);
  void RetryWrite();
  void NotifyValueChanged(const std::string& key);
  // Notes |key| as changed in this run while the file is not read.
  void NoteChange(const std::string& key);
  // Reads the file not read at the start again (|paced|: only as often as
  // the pacer allows) and puts this run's changes on top of its values;
  // true when the store may write now.
  bool ReadAgain(bool paced);

  const FilePath path_;
  // Where the writes go (null: on the store's thread).
  const scoped_refptr<SequencedTaskRunner> file_task_runner_;
  ImportantFileWriter writer_;
  std::unique_ptr<DictionaryValue> prefs_;
  bool read_only_ = false;
  bool initialized_ = false;
  PrefReadError read_error_ = PREF_READ_ERROR_NONE;
  // The last write failed: the file does not hold the values.
  bool unsaved_ = false;
  // Retries since the failure began.
  int retries_ = 0;
  size_t max_file_size_ = kMaxFileSize;
  // The size of |prefs_| as the file holds it: measured at the read, each
  // in-place report and each write, and moved by each change between.
  size_t measured_size_ = 2;
  // The last write was refused as past the bound: retrying cannot help.
  bool over_bound_ = false;
  OneShotTimer retry_timer_;
  // The file could not be read now: |prefs_| holds only this run's
  // changes, |changed_keys_| their paths, and the file is read again before
  // the next write.
  bool unread_ = false;
  std::set<std::string> changed_keys_;
  OwnFileRetryPacer reread_pacer_;
  OneShotTimer reread_timer_;
  // Observers added during a notice hear the next one.
  ObserverList<PrefStore::Observer> observers_{
      ObserverList<PrefStore::Observer>::NOTIFY_EXISTING_ONLY};
  // The writer's outcomes may come back after the store is gone.
  WeakPtrFactory<JsonPrefStore> weak_factory_{this};
};

}  // namespace base

#endif  // BASE_PREFS_JSON_PREF_STORE_H_
