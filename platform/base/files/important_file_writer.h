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
// Batching: ScheduleWrite() only records that the serializer's data must be
// written; DoScheduledWrite() serializes and writes it. The commit-interval
// timer (10 s by default) that calls DoScheduledWrite() by itself, and the
// task runner the writes run on, arrive with the message loops; until then
// the owner commits with DoScheduledWrite(). The writer never calls the
// serializer from its destructor, because the serializer is usually the
// object being destroyed: owners commit before they go away.
//
// Threading: one writer belongs to one thread. The temporary file is created
// with mode 0600, so the written file is readable by its owner only.

#ifndef BASE_FILES_IMPORTANT_FILE_WRITER_H_
#define BASE_FILES_IMPORTANT_FILE_WRITER_H_

#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/strings/string_piece.h"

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

  explicit ImportantFileWriter(const FilePath& path);
  ImportantFileWriter(const ImportantFileWriter&) = delete;
  ImportantFileWriter& operator=(const ImportantFileWriter&) = delete;
  ~ImportantFileWriter();

  const FilePath& path() const { return path_; }

  // Whether a scheduled write has not happened yet.
  bool HasPendingWrite() const { return serializer_ != nullptr; }

  // Writes |data| now and drops any scheduled write, which |data| supersedes.
  // Returns whether the file was replaced.
  bool WriteNow(std::unique_ptr<std::string> data);

  // Records that |serializer|'s data is to be written. Scheduling again
  // before the write happens still gives one write, of the newest data.
  void ScheduleWrite(DataSerializer* serializer);

  // Performs the scheduled write, if any, now. Returns false when a write
  // was due and failed (or the serializer had nothing to give).
  bool DoScheduledWrite();

 private:
  const FilePath path_;
  DataSerializer* serializer_ = nullptr;
};

}  // namespace base

#endif  // BASE_FILES_IMPORTANT_FILE_WRITER_H_
