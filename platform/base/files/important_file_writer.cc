/*
 * Replaces a file as a whole by filling a temporary file beside it and renaming that over the
 * target, either directly or through a writer object that batches changes. ScheduleWrite() only
 * remembers a serializer and starts the timer; DoScheduledWrite() turns it into bytes and hands
 * them to WriteNow(), which writes here or posts to the task runner. serializer_ and timer_ are
 * the shared state, and both are reset before an outcome callback runs.
 */
#include "base/files/important_file_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <utility>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"

namespace base {

namespace {

// One name pattern for every writer: a name derived from the target could
// exceed the file system's name limit for long target names.
constexpr char kTempFileName[] = ".important_file.XXXXXX";

void LogFailure(const FilePath& path, const char* step, int error) {
  LOG(WARNING) << "ImportantFileWriter: failed to " << step << " for " << path.value()
               << ": " << std::strerror(error);
}

// Writes all of |data| to |fd| and flushes it to disk; on failure names
// the step that failed, with errno set.
bool WriteAndSync(int fd, StringPiece data, const char** failed_step) {
  if (!WriteFileDescriptor(fd, data)) {
    *failed_step = "write the temporary file";
    return false;
  }
  // Must come before the rename: otherwise a crash could leave the target's name on a file whose
  // bytes never reached the disk.
  if (::fsync(fd) != 0) {
    *failed_step = "flush the temporary file";
    return false;
  }
  return true;
}

// Uses no writer state, because the first callback may destroy the writer before the second runs.
void Report(const ImportantFileWriter::WriteCallback& first,
            const ImportantFileWriter::WriteCallback& second, bool replaced) {
  if (!first.is_null())
    first.Run(replaced);
  if (!second.is_null())
    second.Run(replaced);
}

}  // namespace

// static
bool ImportantFileWriter::WriteFileAtomically(const FilePath& path, StringPiece data) {
  if (path.empty() || path.BaseName().value() == FilePath::kSeparators) {
    LOG(WARNING) << "ImportantFileWriter: no file to write in '" << path.value() << "'";
    return false;
  }
  // Same directory as the target, since rename() cannot cross file systems.
  std::string temp_name = path.DirName().Append(kTempFileName).value();
  // mkostemp() overwrites the X's in place, so on success temp_name holds the real name.
  int fd = ::mkostemp(&temp_name[0], O_CLOEXEC);
  if (fd < 0) {
    LogFailure(path, "create a temporary file", errno);
    return false;
  }

  const char* failed_step = nullptr;
  bool ok = WriteAndSync(fd, data, &failed_step);
  // Saved at once, as close() may change errno; it means something only when ok is false.
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
    failed_step = "close the temporary file";
  }
  if (ok && ::rename(temp_name.c_str(), path.value().c_str()) != 0) {
    ok = false;
    error = errno;
    failed_step = "rename the temporary file";
  }
  if (!ok) {
    LogFailure(path, failed_step, error);
    ::unlink(temp_name.c_str());
    return false;
  }
  return true;
}

ImportantFileWriter::ImportantFileWriter(const FilePath& path)
    : ImportantFileWriter(path, nullptr, TimeDelta::FromSeconds(10)) {}

ImportantFileWriter::ImportantFileWriter(
    const FilePath& path,
    scoped_refptr<SequencedTaskRunner> task_runner,
    TimeDelta interval)
    : path_(path),
      task_runner_(std::move(task_runner)),
      commit_interval_(interval) {}

ImportantFileWriter::~ImportantFileWriter() {
  LOG_IF(WARNING, HasPendingWrite())
      << "ImportantFileWriter: a scheduled write of " << path_.value()
      << " was never performed";
}

bool ImportantFileWriter::WriteNow(std::unique_ptr<std::string> data,
                                   const WriteCallback& on_written) {
  // Cleared before any callback, so a ScheduleWrite() made from a callback is not wiped out.
  serializer_ = nullptr;
  timer_.Stop();
  // Copies: an outcome callback may end the owner, and this writer with it.
  const WriteCallback first = write_callback_;
  const WriteCallback second = on_written;
  if (!data) {
    Report(first, second, false);
    return false;
  }
  const bool wants_outcome = !first.is_null() || !second.is_null();
  // Written here with no runner, when already on the runner's thread, or when an outcome is wanted
  // but this thread has no loop to bring a reply back.
  if (!task_runner_ || task_runner_->RunsTasksOnCurrentThread() ||
      (wants_outcome && !ThreadTaskRunnerHandle::IsSet())) {
    const bool replaced = WriteFileAtomically(path_, *data);
    Report(first, second, replaced);
    return replaced;
  }

  // The task owns the data until it has run (or is dropped).
  std::shared_ptr<std::string> shared(std::move(data));
  const FilePath path = path_;
  // Set by the write and read by the reply, which runs only after it; shared ownership keeps it
  // alive between the two.
  auto replaced = std::make_shared<bool>(false);
  const Closure write = Bind(
      [](const FilePath& target, std::shared_ptr<std::string> bytes,
         std::shared_ptr<bool> result) { *result = WriteFileAtomically(target, *bytes); },
      path, shared, replaced);
  const bool posted =
      wants_outcome
          ? task_runner_->PostTaskAndReply(
                FROM_HERE, write,
                Bind([](const WriteCallback& outcome, const WriteCallback& extra,
                        std::shared_ptr<bool> result) { Report(outcome, extra, *result); },
                     first, second, replaced))
          : task_runner_->PostTask(FROM_HERE, write);
  if (posted)
    return true;
  LOG(WARNING) << "ImportantFileWriter: task runner refused the write of "
               << path_.value() << ", writing on this thread";
  // The bytes are still there, because the task was bound to a copy of the shared pointer.
  const bool written_here = WriteFileAtomically(path_, *shared);
  Report(first, second, written_here);
  return written_here;
}

void ImportantFileWriter::ScheduleWrite(DataSerializer* serializer) {
  DCHECK(serializer);
  // Kept as a raw pointer: the serializer must stay alive while the write is pending.
  serializer_ = serializer;
  // Without a message loop on this thread there is nothing to time the
  // batch with: the owner commits with DoScheduledWrite().
  if (!timer_.IsRunning() && ThreadTaskRunnerHandle::IsSet()) {
    // A running timer is not restarted: calls at 0 s and 4 s with a 10 s interval give one commit
    // at 10 s.
    timer_.Start(FROM_HERE, commit_interval_,
                 Bind(IgnoreResult(&ImportantFileWriter::DoScheduledWrite),
                      Unretained(this), WriteCallback()));
  }
}

bool ImportantFileWriter::DoScheduledWrite(const WriteCallback& on_written) {
  timer_.Stop();
  if (!serializer_)
    return true;
  auto data = std::make_unique<std::string>();
  DataSerializer* serializer = serializer_;
  serializer_ = nullptr;
  if (!serializer->SerializeData(data.get())) {
    LOG(WARNING) << "ImportantFileWriter: no data to write to " << path_.value();
    // Null data makes WriteNow() report failure without touching the file, so partial bytes are
    // dropped.
    data.reset();
  }
  return WriteNow(std::move(data), on_written);
}

}  // namespace base
