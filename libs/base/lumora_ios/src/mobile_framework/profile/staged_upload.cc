#include "profile/staged_upload.h"

#include <set>
#include <utility>

#include "network/typed_key_value_storage.h"

namespace lumora {

StagedUpload::StagedUpload(TypedKeyValueStorage* storage) : storage_(storage) {}

StagedUpload::~StagedUpload() = default;

void StagedUpload::StageBackup(const std::string& key, const std::string& text) {
  // A change staged during a flight rides the follow-up request, and so
  // does its backup.
  (in_flight_ ? flight_backups_ : backups_).push_back(Backup{key, text});
}

void StagedUpload::StageItem(const CPlx_Jvk::GlobalItem& item) {
  (in_flight_ ? staged_during_flight_ : pending_).push_back(item);
}

bool StagedUpload::Start(const DoneCallback& done) {
  if (in_flight_) {
    if (!done.is_null())
      waiting_dones_.push_back(done);
    return false;
  }
  if (!done.is_null())
    flight_dones_.push_back(done);
  in_flight_ = true;
  return true;
}

std::vector<CPlx_Jvk::GlobalItem> StagedUpload::RequestItems() const {
  std::vector<CPlx_Jvk::GlobalItem> items;
  std::set<uint32_t> taken;
  for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
    if (taken.insert(it->cmd()).second)
      items.push_back(*it);
  }
  return items;
}

StagedUpload::Finished StagedUpload::Finish(bool success) {
  Finished finished;
  finished.answered = std::move(flight_dones_);
  flight_dones_.clear();
  in_flight_ = false;
  pending_.clear();
  if (!success) {
    // What was staged meanwhile never goes out either: undo it with the rest.
    staged_during_flight_.clear();
    RestoreBackups();
    finished.answered.insert(finished.answered.end(), waiting_dones_.begin(), waiting_dones_.end());
    waiting_dones_.clear();
    return finished;
  }
  // The server holds what this request carried: only the changes staged
  // since can still be refused.
  backups_ = std::move(flight_backups_);
  flight_backups_.clear();
  if (staged_during_flight_.empty()) {
    finished.answered.insert(finished.answered.end(), waiting_dones_.begin(), waiting_dones_.end());
    waiting_dones_.clear();
    return finished;
  }
  pending_ = std::move(staged_during_flight_);
  staged_during_flight_.clear();
  flight_dones_ = std::move(waiting_dones_);
  waiting_dones_.clear();
  in_flight_ = true;
  finished.follow_up = true;
  return finished;
}

void StagedUpload::RestoreBackups() {
  // Newest first, so each key ends with the text from before its first
  // change.
  for (auto it = flight_backups_.rbegin(); it != flight_backups_.rend(); ++it)
    storage_->SetValue(TypedStorageKey<std::string>(it->key), it->text);
  for (auto it = backups_.rbegin(); it != backups_.rend(); ++it)
    storage_->SetValue(TypedStorageKey<std::string>(it->key), it->text);
  storage_->CommitPendingWrite();
  flight_backups_.clear();
  backups_.clear();
}

}  // namespace lumora
