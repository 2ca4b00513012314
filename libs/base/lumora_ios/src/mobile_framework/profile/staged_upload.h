// lumora::StagedUpload: global-setting changes on their way to the server,
// for a settings store that keeps the items (CPlx_Jvk::GlobalItem) under
// the decimal text of their cmd.
//
// A change is written to the store at once and staged here, with the text
// its key held before. One request is in flight at a time and carries the
// staged items, the latest of each command. While it flies, changes and
// calls to send wait for a follow-up request, which goes out once the one
// in flight succeeds; a caller that asked meanwhile hears the follow-up's
// result, or the flight's when nothing was staged. When the server refuses
// a request, every key that it or the changes staged meanwhile touched gets
// back its text from before them; what the server acknowledged earlier
// stays.
//
//   upload_.StageBackup(key.name(), storage->GetValue(key));
//   storage->SetValue(key, text);
//   upload_.StageItem(item);
//   if (upload_.Start(done))
//     Send(upload_.RequestItems());
//   // The server answered:
//   StagedUpload::Finished finished = upload_.Finish(success);
//   if (finished.follow_up)
//     Send(upload_.RequestItems());
//   for (const auto& done : finished.answered)
//     done.Run(success);
//
// Threading: the settings store's thread.

#ifndef PROFILE_STAGED_UPLOAD_H_
#define PROFILE_STAGED_UPLOAD_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/callback.h"
#include "protocol/protobuf_src/common.pb.h"

class TypedKeyValueStorage;

namespace lumora {

class StagedUpload {
 public:
  using DoneCallback = base::Callback<void(bool success)>;

  struct Finished {
    // Who hears the finished request's result.
    std::vector<DoneCallback> answered;
    // A follow-up request is in flight now: send RequestItems().
    bool follow_up = false;
  };

  // |storage| outlives this object; refused changes are undone in it.
  explicit StagedUpload(TypedKeyValueStorage* storage);
  StagedUpload(const StagedUpload&) = delete;
  StagedUpload& operator=(const StagedUpload&) = delete;
  ~StagedUpload();

  bool in_flight() const { return in_flight_; }
  // Backups of the changes that are staged or in flight.
  size_t backup_count() const { return backups_.size() + flight_backups_.size(); }

  // The stored text of |key| before a change that is about to be staged.
  void StageBackup(const std::string& key, const std::string& text);
  // The changed item, for the next request.
  void StageItem(const CPlx_Jvk::GlobalItem& item);

  // True when a request should go out now (it is in flight from here on);
  // false while one is in flight, and |done| then waits for the follow-up.
  // |done| may be null.
  bool Start(const DoneCallback& done);
  // What the request in flight carries: the latest item of each command,
  // newest first.
  std::vector<CPlx_Jvk::GlobalItem> RequestItems() const;
  // The request in flight ended. A failure puts back the backups and
  // writes the store before returning.
  Finished Finish(bool success);

 private:
  struct Backup {
    std::string key;
    std::string text;
  };

  void RestoreBackups();

  TypedKeyValueStorage* const storage_;
  // Staged for the next request, and what the one in flight carries.
  std::vector<CPlx_Jvk::GlobalItem> pending_;
  // Of the changes that are pending or in flight.
  std::vector<Backup> backups_;
  bool in_flight_ = false;
  // Staged while a request is in flight, with their backups: they go out
  // in the follow-up request.
  std::vector<CPlx_Jvk::GlobalItem> staged_during_flight_;
  std::vector<Backup> flight_backups_;
  // Who hears the request in flight, and who hears its follow-up.
  std::vector<DoneCallback> flight_dones_;
  std::vector<DoneCallback> waiting_dones_;
};

}  // namespace lumora

#endif  // PROFILE_STAGED_UPLOAD_H_
