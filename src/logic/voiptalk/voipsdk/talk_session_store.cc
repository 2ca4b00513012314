#include "logic/voiptalk/voipsdk/talk_session_store.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "base/base64.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/logging.h"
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

// Narrows the key folder to 0700, by its name and never through a link:
// a link to a folder of the user's is followed but keeps its target's
// mode. (Not through an open of the folder: one its owner may not read,
// which the narrowing mends, would not open.)
bool RestrictKeyFolder(const base::FilePath& folder) {
  struct stat info;
  if (lstat(folder.value().c_str(), &info) != 0)
    return false;
  if (!S_ISDIR(info.st_mode))
    return true;  // a link (to a folder: checked by the caller)
  return (info.st_mode & 0777) == 0700 ||
         fchmodat(AT_FDCWD, folder.value().c_str(), 0700, AT_SYMLINK_NOFOLLOW) == 0;
}

enum class KeyFileRead {
  kKey,      // the key was read
  kKept,     // it cannot be read now; the file stays as it is
  kReplace,  // none, or damaged: a new key takes the name's place
};

// Reads the key at |file|. A symbolic link to a regular file (a profile
// whose files are links) is followed and kept, its target's mode the
// user's; only the key file itself is narrowed to 0600. A new key is
// renamed into the name's place, so a link there is replaced, never what
// it points to.
KeyFileRead ReadKeyFile(const base::FilePath& file, std::string* text) {
  // The key file itself is narrowed before it is read, by its name and
  // never through a link (AT_SYMLINK_NOFOLLOW refuses one): a key its
  // owner may not read would not read at all.
  struct stat at_name;
  if (lstat(file.value().c_str(), &at_name) == 0 && S_ISREG(at_name.st_mode) &&
      (at_name.st_mode & 0777) != 0600 &&
      fchmodat(AT_FDCWD, file.value().c_str(), 0600, AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOENT) {
    LOG(ERROR) << "TalkSessionStore: cannot restrict the key file";
    return KeyFileRead::kKept;
  }
  int fd = -1;
  base::OwnFileStatus status = base::OpenOwnFile(file, kKeyLength, base::kOwnFileDefault, &fd);
  if (status == base::OwnFileStatus::kOk) {
    status = base::ReadOwnFileDescriptor(fd, kKeyLength, text);
    close(fd);
    if (status == base::OwnFileStatus::kOk && text->size() == kKeyLength)
      return KeyFileRead::kKey;
    if (status == base::OwnFileStatus::kOk)
      status = base::OwnFileStatus::kTooLarge;  // shorter than a key, which is as bad
  }
  switch (status) {
    case base::OwnFileStatus::kOk:
    case base::OwnFileStatus::kMissing:
      return KeyFileRead::kReplace;
    case base::OwnFileStatus::kUnreadable:
      // Out of descriptors, an I/O error: the key may read next time, and
      // the stored record with it.
      LOG(ERROR) << "TalkSessionStore: the key file cannot be read now; kept";
      return KeyFileRead::kKept;
    case base::OwnFileStatus::kNotRegular:
      // A FIFO, a device or a directory, or a link to one, is no key: it
      // goes (a link, never its target), and a new key takes its place.
      LOG(ERROR) << "TalkSessionStore: the key file is not a regular file; a new key replaces it";
      base::DeleteFile(file, /*recursive=*/true);
      return KeyFileRead::kReplace;
    case base::OwnFileStatus::kTooLarge:
      break;
  }
  LOG(ERROR) << "TalkSessionStore: the key file is damaged; a new key replaces it";
  return KeyFileRead::kReplace;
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
  const base::FilePath folder = profile_dir_.Append(kKeyFolder);
  const base::FilePath file = folder.Append(kKeyFile);
  if (!base::DirectoryExists(folder)) {
    if (!base::CreateDirectory(folder)) {
      LOG(ERROR) << "TalkSessionStore: cannot create the key folder";
      return false;
    }
  }
  if (!RestrictKeyFolder(folder)) {
    LOG(ERROR) << "TalkSessionStore: cannot restrict the key folder";
    return false;
  }
  std::string text;
  switch (ReadKeyFile(file, &text)) {
    case KeyFileRead::kKey:
      key->swap(text);
      return true;
    case KeyFileRead::kKept:
      return false;
    case KeyFileRead::kReplace:
      break;
  }
  text.assign(kKeyLength, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&text[0]), kKeyLength) != 1)
    return false;
  // Made with 0600 before any byte is written, then moved into place.
  const std::string temp = folder.Append(std::string(kKeyFile) + ".new").value();
  unlink(temp.c_str());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0)
    written = (close(fd) == 0) && written;
  if (!written || rename(temp.c_str(), file.value().c_str()) != 0) {
    unlink(temp.c_str());
    LOG(ERROR) << "TalkSessionStore: cannot write the key file";
    return false;
  }
  key->swap(text);
  return true;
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
