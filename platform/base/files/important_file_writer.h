// Writes files that must never be seen half written: settings, counters.
//
// Every write goes to a new temporary file in the target's directory, is
// flushed to disk (fsync) and then renamed over the target. A reader, or the
// next start after a crash, finds either the complete old file or the
// complete new one. When any step fails the old target stays as it was and
// the temporary file is removed.
//
//   // One-off:
//   base::ImportantFileWriter::WriteFileAtomically(path, data);
//
//   // An owner that changes often and writes in batches:
//   class Counters : public base::ImportantFileWriter::DataSerializer {
//     bool SerializeData(std::string* data) override { ... }
//     void Add() { ...; writer_.ScheduleWrite(this); }
//     base::ImportantFileWriter writer_{path};
//   };
//
// Batching: ScheduleWrite() records that the serializer's data must be
// written and, on a thread with a message loop, starts the commit-interval
// timer (10 s by default) that calls DoScheduledWrite(); an owner may also
// commit at once with DoScheduledWrite(). The data is serialized on the
// owner's thread; the file write runs on the writer's task runner when it
// has one (a client thread that may block), else on the owner's thread. A
// task runner that no longer takes tasks gets the write done on the owner's
// thread instead, so a commit is never lost. The writer never calls the
// serializer from its destructor, because the serializer is usually the
// object being destroyed: owners commit before they go away.
//
// Outcome: set_write_callback() gives a callback that hears, on the owner's
// thread, whether each write replaced the file (false too when a scheduled
// write's serializer had nothing to give); DoScheduledWrite() and
// WriteNow() may be given one more for that write alone. Both run even when
// the writer is gone by then: an owner that may go first binds its
// callback to a WeakPtr. With a task runner the outcome comes back through
// the owner thread's message loop; an owner thread without one that wants
// the outcome gets the write done on itself.
//
// Threading: one writer belongs to one thread. The temporary file is created
// with mode 0600, so the written file is readable by its owner only.

#ifndef BASE_FILES_IMPORTANT_FILE_WRITER_H_
#define BASE_FILES_IMPORTANT_FILE_WRITER_H_

#include <memory>
#include <string>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "base/sequenced_task_runner.h"
#include "base/strings/string_piece.h"
#include "base/time/time.h"
#include "base/timer/timer.h"

namespace base {

class ImportantFileWriter final {
 public:
  // Produces the bytes of the file at the time of the write.
  class DataSerializer {
   public:
    // False when there is nothing sound to write; the file is then left as
    // it is.
    virtual bool SerializeData(std::string* data) = 0;

   protected:
    virtual ~DataSerializer() = default;
  };

  // Replaces |path| with |data| as described above. Failures are logged.
  static bool WriteFileAtomically(const FilePath& path, StringPiece data);

  // Writes on the owner's thread.
  explicit ImportantFileWriter(const FilePath& path);
  // Writes on |task_runner|, batching scheduled writes for |interval|.
  ImportantFileWriter(const FilePath& path,
                      scoped_refptr<SequencedTaskRunner> task_runner,
                      TimeDelta interval = TimeDelta::FromSeconds(10));
  ImportantFileWriter(const ImportantFileWriter&) = delete;
  ImportantFileWriter& operator=(const ImportantFileWriter&) = delete;
  ~ImportantFileWriter();

  const FilePath& path() const { return path_; }

  // Whether a scheduled write has not happened yet.
  bool HasPendingWrite() const { return serializer_ != nullptr; }

  const scoped_refptr<SequencedTaskRunner>& task_runner() const {
    return task_runner_;
  }
  TimeDelta commit_interval() const { return commit_interval_; }

  // Hears whether a write replaced the file.
  using WriteCallback = Callback<void(bool replaced)>;

  // Every write's outcome goes to |on_written| from now on.
  void set_write_callback(const WriteCallback& on_written) { write_callback_ = on_written; }

  // Writes |data| now and drops any scheduled write, which |data| supersedes.
  // Returns whether the file was replaced, or, with a task runner, whether
  // the write was handed to it (it logs its own failure). |on_written|, if
  // any, hears this write's outcome after the write callback.
  bool WriteNow(std::unique_ptr<std::string> data,
                const WriteCallback& on_written = WriteCallback());

  // Records that |serializer|'s data is to be written. Scheduling again
  // before the write happens still gives one write, of the newest data.
  void ScheduleWrite(DataSerializer* serializer);

  // Performs the scheduled write, if any, now. Returns false when a write
  // was due and failed (or the serializer had nothing to give). |on_written|
  // hears the outcome of the write, when one was due.
  bool DoScheduledWrite(const WriteCallback& on_written = WriteCallback());

 private:
  const FilePath path_;
  const scoped_refptr<SequencedTaskRunner> task_runner_;
  const TimeDelta commit_interval_;
  WriteCallback write_callback_;
  DataSerializer* serializer_ = nullptr;
  OneShotTimer timer_;
};

}  // namespace base

#endif  // BASE_FILES_IMPORTANT_FILE_WRITER_H_
