#include "main/crash_upload_tries.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Vigilo/Vigilo/Util/vigilo_base_model.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/values.h"

// What the process heard while a file could not be read (now, or the file
// of no use could not be set aside): added to the file's counts once it
// reads again, so no refusal is lost to a passing failure.
struct UnsavedUploadTries {
  std::map<std::string, int> refusals;
  std::set<std::string> forgotten;
  bool told = false;  // the log said the file stays
};

namespace {

// A few dozen ids at most; anything larger is not ours.
constexpr size_t kMaxFileSize = 64 * 1024;

std::mutex& UnsavedLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

// By file path. Guarded by UnsavedLock().
std::map<std::string, UnsavedUploadTries>& Unsaved() {
  static auto* unsaved = new std::map<std::string, UnsavedUploadTries>();
  return *unsaved;
}

int AddRefusals(int count, int more) {
  return count > std::numeric_limits<int>::max() - more ? std::numeric_limits<int>::max()
                                                       : count + more;
}

// |counts| with what |unsaved| holds taken in.
void TakeIn(const UnsavedUploadTries& unsaved, std::map<std::string, int>* counts) {
  for (const std::string& id : unsaved.forgotten)
    counts->erase(id);
  for (const auto& entry : unsaved.refusals)
    (*counts)[entry.first] = AddRefusals((*counts)[entry.first], entry.second);
}

}  // namespace

constexpr int CrashUploadTries::kMaxRefusals;

CrashUploadTries::CrashUploadTries(const std::string& path) : path_(path) {}

int CrashUploadTries::Refusals(const std::string& report_id) const {
  std::map<std::string, int> counts = Read();
  {
    std::lock_guard<std::mutex> hold(UnsavedLock());
    const auto unsaved = Unsaved().find(path_);
    if (unsaved != Unsaved().end())
      TakeIn(unsaved->second, &counts);
  }
  const auto found = counts.find(report_id);
  return found == counts.end() ? 0 : found->second;
}

void CrashUploadTries::RecordRefusal(const std::string& report_id,
                                     const std::vector<std::string>& pending_ids) {
  Change(pending_ids, [&report_id](std::map<std::string, int>* counts) {
    // A count at the top of the range stays there: it only has to stay at
    // or above kMaxRefusals.
    (*counts)[report_id] = AddRefusals((*counts)[report_id], 1);
  }, [&report_id](UnsavedUploadTries* unsaved) {
    unsaved->refusals[report_id] = AddRefusals(unsaved->refusals[report_id], 1);
  });
}

void CrashUploadTries::Forget(const std::string& report_id,
                              const std::vector<std::string>& pending_ids) {
  Change(pending_ids, [&report_id](std::map<std::string, int>* counts) {
    counts->erase(report_id);
  }, [&report_id](UnsavedUploadTries* unsaved) {
    unsaved->refusals.erase(report_id);
    unsaved->forgotten.insert(report_id);
  });
}

void CrashUploadTries::Change(const std::vector<std::string>& pending_ids,
                              const std::function<void(std::map<std::string, int>*)>& change,
                              const std::function<void(UnsavedUploadTries*)>& remember) const {
  bool file_stays = false;
  std::map<std::string, int> counts = Read(&file_stays);
  std::lock_guard<std::mutex> hold(UnsavedLock());
  UnsavedUploadTries& unsaved = Unsaved()[path_];
  if (file_stays) {
    // Not written over: kept in memory for the file's next read.
    remember(&unsaved);
    LOG_IF(WARNING, !unsaved.told) << "[Vigilo][Crash] upload tries " << path_
                                   << " kept as they are; counted in memory meanwhile";
    unsaved.told = true;
    return;
  }
  TakeIn(unsaved, &counts);
  Unsaved().erase(path_);
  change(&counts);
  Write(std::move(counts), pending_ids);
}

std::map<std::string, int> CrashUploadTries::Read(bool* file_stays) const {
  std::map<std::string, int> counts;
  std::string text;
  const base::OwnFileStatus status = base::ReadOwnFile(base::FilePath(path_), kMaxFileSize, &text);
  if (file_stays)
    *file_stays = false;
  switch (base::OwnFileActionFor(status)) {
    case base::OwnFileAction::kUse:
      break;
    case base::OwnFileAction::kStartAfresh:
      return counts;
    case base::OwnFileAction::kKeepForLater:
      if (file_stays)
        *file_stays = true;
      return counts;
    case base::OwnFileAction::kSetAside:
      LOG(WARNING) << "[Vigilo][Crash] upload tries " << base::OwnFileStatusText(status)
                   << ", counted afresh: " << path_;
      // Renamed out of the way of the next write, which renames a new file
      // into place; where it cannot go, it is never written over.
      if (!base::ReplaceOwnFileAside(base::FilePath(path_), base::FilePath(path_ + ".bad")) &&
          file_stays)
        *file_stays = true;
      return counts;
  }
  std::unique_ptr<base::DictionaryValue> stored =
      base::DictionaryValue::From(base::JSONReader::Read(text));
  if (!stored) {
    LOG(WARNING) << "[Vigilo][Crash] upload tries unreadable, counted afresh: " << path_;
    return counts;
  }
  for (base::DictionaryValue::Iterator it(*stored); !it.IsAtEnd(); it.Advance()) {
    int refusals = 0;
    if (it.value().GetAsInteger(&refusals) && refusals > 0)
      counts[it.key()] = refusals;
  }
  return counts;
}
void CrashUploadTries::Write(std::map<std::string, int> counts,
                             const std::vector<std::string>& pending_ids) const {
  base::DictionaryValue stored;
  for (const auto& entry : counts) {
    if (std::find(pending_ids.begin(), pending_ids.end(), entry.first) != pending_ids.end())
      stored.SetWithoutPathExpansion(entry.first, std::make_unique<base::Value>(entry.second));
  }
  std::string text;
  if (!base::JSONWriter::Write(stored, &text) || !VigiloWriteFileAtomically(path_, text))
    LOG(ERROR) << "[Vigilo][Crash] cannot write the upload tries " << path_;
}
