#include "main/crash_upload_tries.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "Vigilo/Vigilo/Util/vigilo_base_model.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/values.h"

namespace {

// A few dozen ids at most; anything larger is not ours.
constexpr size_t kMaxFileSize = 64 * 1024;

}  // namespace

constexpr int CrashUploadTries::kMaxRefusals;

CrashUploadTries::CrashUploadTries(const std::string& path) : path_(path) {}

int CrashUploadTries::Refusals(const std::string& report_id) const {
  const std::map<std::string, int> counts = Read();
  const auto found = counts.find(report_id);
  return found == counts.end() ? 0 : found->second;
}

void CrashUploadTries::RecordRefusal(const std::string& report_id,
                                     const std::vector<std::string>& pending_ids) {
  bool unreadable_now = false;
  std::map<std::string, int> counts = Read(&unreadable_now);
  if (unreadable_now)
    return;  // the refusal goes uncounted rather than every other count lost
  // A count the file holds at the top of the range stays there: it only
  // has to stay at or above kMaxRefusals.
  int& refusals = counts[report_id];
  if (refusals < std::numeric_limits<int>::max())
    ++refusals;
  Write(std::move(counts), pending_ids);
}

void CrashUploadTries::Forget(const std::string& report_id,
                              const std::vector<std::string>& pending_ids) {
  bool unreadable_now = false;
  std::map<std::string, int> counts = Read(&unreadable_now);
  if (unreadable_now)
    return;
  counts.erase(report_id);
  Write(std::move(counts), pending_ids);
}

std::map<std::string, int> CrashUploadTries::Read(bool* unreadable_now) const {
  std::map<std::string, int> counts;
  std::string text;
  const base::OwnFileStatus status = base::ReadOwnFile(base::FilePath(path_), kMaxFileSize, &text);
  if (unreadable_now)
    *unreadable_now = status == base::OwnFileStatus::kUnreadable;
  if (status != base::OwnFileStatus::kOk) {
    if (status != base::OwnFileStatus::kMissing) {
      LOG(WARNING) << "[Vigilo][Crash] upload tries " << base::OwnFileStatusText(status)
                   << ", counted afresh: " << path_;
    }
    // Out of the way of the next write, which renames a new file into place.
    if (status == base::OwnFileStatus::kNotRegular)
      base::DeleteFile(base::FilePath(path_), /*recursive=*/true);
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
