// CrashUploadTries: how often the log-upload service refused each pending
// crash report, kept across starts, so that a report it always refuses
// gives way to the newer ones after a few tries instead of blocking them.
//
//   CrashUploadTries tries(path);
//   if (tries.Refusals(id) < CrashUploadTries::kMaxRefusals) Upload(id);
//   tries.RecordRefusal(id, pending_ids);   // the service answered, not taken
//   tries.Forget(id, pending_ids);          // acknowledged
//
// File: a JSON object {"<report id>": <refusals>, ...}, 0600, written
// through a temporary file; a missing or malformed file counts no
// refusals, and one of no use (a FIFO, too large, another user's) is set
// aside and counted afresh. One that cannot be read now is never written
// over: what the process hears meanwhile is counted in memory and added to
// the file's counts when it reads again. Only the ids of |pending_ids| are
// written back, so the file holds no more entries than there are reports.
//
// Threading: the report queue only; each call reads and writes the file.

#ifndef MAIN_CRASH_UPLOAD_TRIES_H_
#define MAIN_CRASH_UPLOAD_TRIES_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

// What a process counted while the file could not be read.
struct UnsavedUploadTries;

class CrashUploadTries final {
 public:
  static constexpr int kMaxRefusals = 3;

  explicit CrashUploadTries(const std::string& path);
  CrashUploadTries(const CrashUploadTries&) = delete;
  CrashUploadTries& operator=(const CrashUploadTries&) = delete;

  int Refusals(const std::string& report_id) const;
  void RecordRefusal(const std::string& report_id, const std::vector<std::string>& pending_ids);
  void Forget(const std::string& report_id, const std::vector<std::string>& pending_ids);

 private:
  // |*file_stays| (when not null) says the file is there but cannot be
  // read now, or is of no use and cannot be set aside: the counts must not
  // be written over it.
  std::map<std::string, int> Read(bool* file_stays = nullptr) const;
  // Reads, takes in what was counted meanwhile, applies |change| and
  // writes; where the file stays, |remember| keeps the change in memory.
  void Change(const std::vector<std::string>& pending_ids,
              const std::function<void(std::map<std::string, int>*)>& change,
              const std::function<void(UnsavedUploadTries*)>& remember) const;
  void Write(std::map<std::string, int> counts, const std::vector<std::string>& pending_ids) const;

  const std::string path_;
};

#endif  // MAIN_CRASH_UPLOAD_TRIES_H_
