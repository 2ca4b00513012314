#include "logic/voiptalk/voipsdk/talk_session_store.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "base/base64.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/files/own_key_file.h"
#include "base/files/scoped_descriptor.h"
#include "base/logging.h"
#include "base/posix/eintr_wrapper.h"
#include "network/typed_key_value_storage.h"

namespace talk {

namespace {

constexpr size_t kKeyLength = 32;
constexpr size_t kNonceLength = 12;
constexpr size_t kTagLength = 16;
// A record is a few hundred bytes; a stored value far beyond is not ours.
constexpr size_t kMaxStoredLength = 1 << 20;

const TypedStorageKey<std::string>& StorageKey() {
  static const TypedStorageKey<std::string> key(TalkSessionStore::kStorageKey, "");
  return key;
}

// The set-aside name of a key file or folder of no use, beside it:
// "session_record.bad", "talk_keys.bad".
constexpr char kSetAsideExtension[] = "bad";

// Whether the key folder |name| under |profile| (a link to a folder
// followed) is another user's that the user may not work in: root's at
// 0700 or 0755, as a run under sudo that made it leaves it. No key in it
// can be read or replaced by the user. (A share that reports one owner for
// every user's files lets the user in: its folder is used as it is.)
bool IsAnotherUsersKeyFolder(int profile, const char* name) {
  struct stat info;
  if (fstatat(profile, name, &info, 0) != 0 || !S_ISDIR(info.st_mode) || info.st_uid == geteuid())
    return false;
  return faccessat(profile, name, W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES;
}

}  // namespace

constexpr char TalkSessionStore::kStorageKey[];
constexpr char TalkSessionStore::kStorageFile[];
constexpr char TalkSessionStore::kKeyFolder[];
constexpr char TalkSessionStore::kKeyFile[];
constexpr char TalkSessionStore::kSealedPrefix[];

TalkSessionStore::TalkSessionStore(const base::FilePath& profile_dir)
    : profile_dir_(profile_dir),
      storage_(new TypedKeyValueStorage(profile_dir.Append(kStorageFile))) {}

TalkSessionStore::~TalkSessionStore() = default;

bool TalkSessionStore::GetKey(std::string* key) {
  if (!base::DirectoryExists(profile_dir_) && !base::CreateDirectory(profile_dir_)) {
    LOG(ERROR) << "TalkSessionStore: cannot create the profile folder";
    return false;
  }
  // The folder narrowed to 0700 by a descriptor of the profile folder, and
  // opened (a link to a folder followed) as a descriptor that only names
  // it: the key file opens under it even where its owner may not list it.
  const base::ScopedDescriptor profile(
      HANDLE_EINTR(open(profile_dir_.value().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
  if (profile.get() < 0) {
    LOG(ERROR) << "TalkSessionStore: cannot open the profile folder: " << strerror(errno);
    return false;
  }
  const std::string folder_name = KeyFolderName(profile.get());
  const base::FilePath folder = profile_dir_.Append(folder_name);
  const base::FilePath file = folder.Append(kKeyFile);
  if (!base::DirectoryExists(folder)) {
    if (!base::CreateDirectory(folder)) {
      LOG(ERROR) << "TalkSessionStore: cannot create the key folder";
      return false;
    }
  }
  if (!base::NarrowOwnEntry(profile.get(), folder_name.c_str(), 0700)) {
    LOG(ERROR) << "TalkSessionStore: cannot restrict the key folder: " << strerror(errno);
    return false;
  }
  const base::ScopedDescriptor opened(
      HANDLE_EINTR(openat(profile.get(), folder_name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
  if (opened.get() < 0) {
    LOG(ERROR) << "TalkSessionStore: cannot open the key folder";
    return false;
  }
  std::string text;
  std::string why;
  switch (base::ReadOwnKeyFile(opened.get(), kKeyFile, kKeyLength, &text, &why)) {
    case base::OwnKeyFileRead::kKey:
      key->swap(text);
      return true;
    case base::OwnKeyFileRead::kKept:
      // The key may read next time, and the stored record with it.
      LOG(ERROR) << "TalkSessionStore: the key file " << why;
      return false;
    case base::OwnKeyFileRead::kReplace:
      LOG_IF(ERROR, !why.empty()) << "TalkSessionStore: the key file " << why;
      break;
  }
  // What stands there is renamed aside first (a link itself, never its
  // target), never removed. Where it cannot be, the store goes on without
  // a key: nothing is stored in its place or elsewhere.
  if (!base::ReplaceOwnFileAside(file, file.ReplaceExtension(kSetAsideExtension))) {
    LOG_IF(ERROR, !told_key_stays_) << "TalkSessionStore: the key file cannot be set aside ("
                                    << strerror(errno) << "); no record is stored";
    told_key_stays_ = true;
    return false;
  }
  text.assign(kKeyLength, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&text[0]), kKeyLength) != 1)
    return false;
  if (!base::WriteOwnKeyFile(opened.get(), kKeyFile, text)) {
    LOG(ERROR) << "TalkSessionStore: cannot write the key file: " << strerror(errno);
    return false;
  }
  key->swap(text);
  return true;
}

std::string TalkSessionStore::KeyFolderName(int profile) {
  if (!IsAnotherUsersKeyFolder(profile, kKeyFolder))
    return kKeyFolder;
  // A folder of the user's own beside it, where the first could not be set
  // aside: used from then on, so that the user is logged out once.
  const std::string own = std::string(kKeyFolder) + "-" + std::to_string(geteuid());
  struct stat info;
  if (fstatat(profile, own.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode))
    return own;
  const base::FilePath folder = profile_dir_.Append(kKeyFolder);
  if (base::ReplaceOwnFileAside(folder, folder.AddExtension(kSetAsideExtension))) {
    LOG(ERROR) << "TalkSessionStore: the key folder belongs to another user; set aside, and a "
                  "private key of the user's takes its place";
    return kKeyFolder;
  }
  LOG_IF(ERROR, !told_folder_elsewhere_)
      << "TalkSessionStore: the key folder belongs to another user and cannot be set aside ("
      << strerror(errno) << "); the key is kept in a folder of the user's own beside it";
  told_folder_elsewhere_ = true;
  return own;
}

std::string TalkSessionStore::Load() {
  const std::string text = storage_->GetValue(StorageKey());
  if (text.empty() || text.size() > kMaxStoredLength)
    return std::string();
  std::string bytes;
  const std::string prefix(kSealedPrefix);
  if (text.compare(0, prefix.size(), prefix) == 0) {
    std::string key;
    if (!GetKey(&key) || !Open(key, text, &bytes)) {
      LOG(ERROR) << "TalkSessionStore: the stored record cannot be opened";
      return std::string();
    }
    return bytes;
  }
  // Written before records were sealed.
  if (!base::Base64Decode(text, &bytes))
    return std::string();
  return bytes;
}

bool TalkSessionStore::Save(const std::string& serialized) {
  std::string key;
  std::string sealed;
  if (!GetKey(&key) || !Seal(key, serialized, &sealed)) {
    LOG(ERROR) << "TalkSessionStore: the record cannot be sealed; not stored";
    return false;
  }
  storage_->SetValue(StorageKey(), sealed);
  storage_->CommitPendingWrite();
  return true;
}

std::string TalkSessionStore::GetPlainValue(const std::string& name) const {
  return storage_->GetValue(TypedStorageKey<std::string>(name, ""));
}

void TalkSessionStore::SetPlainValue(const std::string& name, const std::string& text) {
  storage_->SetValue(TypedStorageKey<std::string>(name, ""), text);
  storage_->CommitPendingWrite();
}

bool TalkSessionStore::Seal(const std::string& key, const std::string& plain, std::string* sealed) {
  if (key.size() != kKeyLength)
    return false;
  std::string out(kNonceLength + plain.size() + kTagLength, '\0');
  unsigned char* nonce = reinterpret_cast<unsigned char*>(&out[0]);
  if (RAND_bytes(nonce, kNonceLength) != 1)
    return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                      reinterpret_cast<const unsigned char*>(key.data()), nonce) == 1;
  ok = ok && EVP_EncryptUpdate(ctx, nonce + kNonceLength, &len,
                               reinterpret_cast<const unsigned char*>(plain.data()),
                               static_cast<int>(plain.size())) == 1;
  ok = ok && EVP_EncryptFinal_ex(ctx, nonce + kNonceLength + len, &len) == 1;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagLength,
                                 nonce + kNonceLength + plain.size()) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok)
    return false;
  *sealed = kSealedPrefix + base::Base64Encode(out);
  return true;
}

bool TalkSessionStore::Open(const std::string& key, const std::string& sealed, std::string* plain) {
  const std::string prefix(kSealedPrefix);
  std::string bytes;
  if (key.size() != kKeyLength || sealed.compare(0, prefix.size(), prefix) != 0 ||
      !base::Base64Decode(sealed.substr(prefix.size()), &bytes) ||
      bytes.size() < kNonceLength + kTagLength) {
    return false;
  }
  const size_t body = bytes.size() - kNonceLength - kTagLength;
  std::string out(body, '\0');
  unsigned char* data = reinterpret_cast<unsigned char*>(&bytes[0]);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                      reinterpret_cast<const unsigned char*>(key.data()), data) == 1;
  ok = ok && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &len,
                               data + kNonceLength, static_cast<int>(body)) == 1;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLength,
                                 data + kNonceLength + body) == 1;
  int tail = 0;
  ok = ok && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(&out[0]) + len, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok)
    return false;
  plain->swap(out);
  return true;
}

std::string RedactedSessionText(const meeting::voipsdk::pb::TalkSessionInfo& info) {
  meeting::voipsdk::pb::TalkSessionInfo copy(info);
  const std::string redacted = "<redacted>";
  if (copy.has_session_key())
    copy.set_session_key(redacted);
  if (copy.has_r_key())
    copy.set_r_key(redacted);
  if (copy.has_active_code())
    copy.set_active_code(redacted);
  if (copy.has_cert_n())
    copy.set_cert_n(redacted);
  if (copy.has_cert_e())
    copy.set_cert_e(redacted);
  return copy.ShortDebugString();
}

}  // namespace talk
