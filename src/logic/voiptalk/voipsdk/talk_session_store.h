// Where the talk service keeps the signalling session record: the service's
// typed storage in the profile folder, under "TalkService:kTalkSessionInfoStorage".
// The record holds the session key, r_key, activation code and certificate,
// so it is stored sealed (AES-256-GCM) under a random key of its own, kept in
// "talk_keys/session_record.key" of the profile folder (folder 0700, file
// 0600, narrowed through descriptors, so without /proc too), read and
// replaced by the rule of base/files/own_key_file.h: one that cannot be
// read now is kept; one of no use (another user's open to others, one that
// can never be read, one that is no key) is renamed aside
// ("session_record.bad", or "session_record-2.bad" ... where older ones
// stand, which may still open the record) and a new private key made. A
// key folder of another user (root's, after a run under sudo that made
// it, whatever its mode), or a link another user may have put there, is
// renamed aside ("talk_keys.bad"), or where it cannot be, the key lives in
// a folder of the user's own beside it ("talk_keys-<uid>"), used from
// then on while "talk_keys" is not the user's, also once it is gone: the
// user is logged out once, not at every start. A
// value written before sealing (plain Base64) is still read.
//
//   TalkSessionStore store(profile_dir);
//   std::string bytes = store.Load();        // serialized record, or empty
//   store.Save(info.SerializeAsString());
//   LOG(WARNING) << RedactedSessionText(info);
//
// Threading: the owner's thread (client thread 0); the storage writes on 7.

#ifndef LOGIC_VOIPTALK_VOIPSDK_TALK_SESSION_STORE_H_
#define LOGIC_VOIPTALK_VOIPSDK_TALK_SESSION_STORE_H_

#include <sys/types.h>

#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "meeting_voipsdk_model.pb.h"

class TypedKeyValueStorage;

namespace talk {

class TalkSessionStore final {
 public:
  static constexpr char kStorageKey[] = "TalkService:kTalkSessionInfoStorage";
  static constexpr char kStorageFile[] = "talk_service.storage";
  static constexpr char kKeyFolder[] = "talk_keys";
  static constexpr char kKeyFile[] = "session_record.key";
  // Sealed values start with this; anything else is legacy plain Base64.
  static constexpr char kSealedPrefix[] = "sealed1:";

  explicit TalkSessionStore(const base::FilePath& profile_dir);
  TalkSessionStore(const TalkSessionStore&) = delete;
  TalkSessionStore& operator=(const TalkSessionStore&) = delete;
  ~TalkSessionStore();

  // The stored serialized record; empty when nothing usable is stored.
  std::string Load();
  // Seals and stores; false (logged, nothing stored) when no key can be had.
  bool Save(const std::string& serialized);

  // A plain text value of the service's storage (no secret), e.g. the
  // message sync key under "TalkService:SyncRequestPackage".
  std::string GetPlainValue(const std::string& name) const;
  void SetPlainValue(const std::string& name, const std::string& text);

  // The sealing, exposed for tests: |sealed| is kSealedPrefix + Base64 of
  // nonce, ciphertext and tag.
  static bool Seal(const std::string& key, const std::string& plain, std::string* sealed);
  static bool Open(const std::string& key, const std::string& sealed, std::string* plain);

  // Tests: what makes the key folders in place of mkdirat(2), e.g. one
  // that puts something at the name first, as another user may between
  // the store's look and its mkdirat; null is mkdirat again.
  using FolderMaker = int (*)(int dir, const char* name, mode_t mode);
  static void SetFolderMakerForTesting(FolderMaker maker);

 private:
  // Reads the key, making it (and its folder) on first use.
  bool GetKey(std::string* key);
  // Opens the key folder under the open profile folder |profile| as
  // |*folder| (the caller's to close), making it on first use: a folder of
  // the user's own at 0700, never one a link another user may have put
  // there leads to.
  bool OpenKeyFolder(int profile, int* folder);
  // The |copy|th name of a key folder of the user's own beside
  // "talk_keys": "talk_keys-<uid>", "talk_keys-<uid>-2", ...
  static std::string OwnFolderName(int copy);
  // The names tried, where another user's link or folder took one.
  static constexpr int kOwnFolderNames = 4;

  base::FilePath profile_dir_;
  std::unique_ptr<TypedKeyValueStorage> storage_;
  // The log said once that a key file of no use could not be set aside.
  bool told_key_stays_ = false;
  // The log said once that the key folder is kept elsewhere.
  bool told_folder_elsewhere_ = false;
  // The log said once that an own folder's name was taken.
  bool told_own_name_taken_ = false;
};

// The record in text form with session_key, r_key, active_code, cert_n and
// cert_e replaced by "<redacted>" where present.
std::string RedactedSessionText(const meeting::voipsdk::pb::TalkSessionInfo& info);

}  // namespace talk

#endif  // LOGIC_VOIPTALK_VOIPSDK_TALK_SESSION_STORE_H_
