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

// A descriptor that closes with its scope.
class ScopedDescriptor final {
 public:
  explicit ScopedDescriptor(int fd) : fd_(fd) {}
  ~ScopedDescriptor() {
    if (fd_ >= 0)
      close(fd_);
  }
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  const int fd_;
};

// Narrows |name| under the open folder |parent| to |mode| where it is a
// file or folder of its own (a link is left as it is: its target keeps
// the user's mode), without /proc: through a descriptor opened without
// following a link, and where its owner may not open it (mode 0000, a
// folder 0300) by its name under |parent|, once a look that follows no
// link found it there. False (errno says why) when it cannot be narrowed.
bool NarrowEntry(int parent, const char* name, mode_t mode) {
  struct stat at_name;
  if (fstatat(parent, name, &at_name, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT;
  const bool folder = S_ISDIR(at_name.st_mode);
  if ((!folder && !S_ISREG(at_name.st_mode)) || (at_name.st_mode & 07777) == mode)
    return true;
  // Without waiting: a FIFO put there meanwhile is refused.
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
  int fd = HANDLE_EINTR(openat(parent, name, O_RDONLY | flags));
  if (fd < 0 && errno == EACCES && !folder)
    fd = HANDLE_EINTR(openat(parent, name, O_WRONLY | flags));  // a key its owner may only write
  if (fd < 0) {
    if (errno != EACCES)
      return false;
    // The instant between the look and the change is open only to the
    // user's own processes, in the user's own folder.
    return fchmodat(parent, name, mode, 0) == 0;
  }
  const ScopedDescriptor opened(fd);
  struct stat info;
  if (fstat(fd, &info) != 0)
    return false;
  if (info.st_dev != at_name.st_dev || info.st_ino != at_name.st_ino) {
    errno = EAGAIN;  // replaced meanwhile
    return false;
  }
  return fchmod(fd, mode) == 0;
}

enum class KeyFileRead {
  kKey,      // the key was read
  kKept,     // it cannot be read now; the file stays as it is
  kReplace,  // none, or of no use: a new key takes the name's place
};

// Reads the key under the open key folder |folder|. A symbolic link to a
// regular file of the user's (a profile whose files are links) is followed
// and kept, its target's mode the user's; only the key file itself is
// narrowed to 0600, before it is read (a key its owner may not read would
// not read at all). A key is private or of no use: one that another user
// owns and leaves open to others (root's, after a run under sudo, which
// the user can neither narrow nor trust to stay private) is replaced, and
// one the user may not read at all is too, so that the user is logged out
// once rather than at every start. A private key is read whoever owns it:
// the user's own read by a run as root that keeps the user's folders, or
// on a share that reports one owner for every user's files.
KeyFileRead ReadKeyFile(int folder, std::string* text) {
  const char* name = TalkSessionStore::kKeyFile;
  struct stat at_name;
  if (fstatat(folder, name, &at_name, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(at_name.st_mode)) {
    if (!NarrowEntry(folder, name, 0600)) {
      if (base::OwnFileActionFor(base::OwnFileStatusOfError(errno)) ==
          base::OwnFileAction::kKeepForLater) {
        LOG(ERROR) << "TalkSessionStore: the key file cannot be narrowed now; kept";
        return KeyFileRead::kKept;
      }
      if (at_name.st_uid != geteuid()) {
        LOG(ERROR) << "TalkSessionStore: the key file belongs to another user and is open to "
                      "others; a private key replaces it";
        return KeyFileRead::kReplace;
      }
      // The user's own, on a file system that keeps no modes: a new key
      // there would be as open, and replacing it would log the user out at
      // every start.
      LOG(WARNING) << "TalkSessionStore: the key file cannot be narrowed; used as it is";
    }
  }
  int fd = -1;
  base::OwnFileStatus status =
      base::OpenOwnFileAt(folder, name, kKeyLength, base::kOwnFileDefault, &fd);
  if (status == base::OwnFileStatus::kOk) {
    const ScopedDescriptor opened(fd);
    struct stat info;
    if (fstat(fd, &info) == 0 && info.st_uid != geteuid() && (info.st_mode & 077) != 0) {
      LOG(ERROR) << "TalkSessionStore: the key file leads to another user's file, open to "
                    "others; a private key replaces the link";
      return KeyFileRead::kReplace;
    }
    status = base::ReadOwnFileDescriptor(fd, kKeyLength, text);
    if (status == base::OwnFileStatus::kOk && text->size() == kKeyLength)
      return KeyFileRead::kKey;
    if (status == base::OwnFileStatus::kOk) {
      // Shorter than a key: of no use, as a longer one is.
      LOG(ERROR) << "TalkSessionStore: the key file holds " << text->size()
                 << " bytes, no key; a new key replaces it";
      return KeyFileRead::kReplace;
    }
  }
  switch (base::OwnFileActionFor(status)) {
    case base::OwnFileAction::kUse:
    case base::OwnFileAction::kStartAfresh:
      return KeyFileRead::kReplace;
    case base::OwnFileAction::kKeepForLater:
      // Out of descriptors, an I/O error: the key may read next time, and
      // the stored record with it.
      LOG(ERROR) << "TalkSessionStore: the key file cannot be read now; kept";
      return KeyFileRead::kKept;
    case base::OwnFileAction::kSetAside:
      break;
  }
  LOG(ERROR) << "TalkSessionStore: the key file " << base::OwnFileStatusText(status)
             << "; a new key replaces it";
  return KeyFileRead::kReplace;
}

// Writes a new key under |folder|: made 0600 before any byte is written,
// then renamed into the name's place.
bool WriteKeyFile(int folder, const std::string& key) {
  const std::string temp = std::string(TalkSessionStore::kKeyFile) + ".new";
  unlinkat(folder, temp.c_str(), 0);
  const int fd = HANDLE_EINTR(
      openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  bool written = fd >= 0 && base::WriteFileDescriptor(fd, key);
  if (fd >= 0)
    written = (close(fd) == 0) && written;
  if (!written || renameat(folder, temp.c_str(), folder, TalkSessionStore::kKeyFile) != 0) {
    unlinkat(folder, temp.c_str(), 0);
    return false;
  }
  return true;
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
  // The folder narrowed to 0700 by a descriptor of the profile folder, and
  // opened (a link to a folder followed) as a descriptor that only names
  // it: the key file opens under it even where its owner may not list it.
  const ScopedDescriptor profile(
      HANDLE_EINTR(open(profile_dir_.value().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
  if (profile.get() < 0 || !NarrowEntry(profile.get(), kKeyFolder, 0700)) {
    LOG(ERROR) << "TalkSessionStore: cannot restrict the key folder: " << strerror(errno);
    return false;
  }
  const ScopedDescriptor opened(
      HANDLE_EINTR(openat(profile.get(), kKeyFolder, O_PATH | O_DIRECTORY | O_CLOEXEC)));
  if (opened.get() < 0) {
    LOG(ERROR) << "TalkSessionStore: cannot open the key folder";
    return false;
  }
  std::string text;
  switch (ReadKeyFile(opened.get(), &text)) {
    case KeyFileRead::kKey:
      key->swap(text);
      return true;
    case KeyFileRead::kKept:
      return false;
    case KeyFileRead::kReplace:
      break;
  }
  // What stands there goes first (a link itself, never its target; a
  // directory with what it holds). Where it cannot, the store goes on
  // without a key: nothing is stored in its place or elsewhere.
  if (!base::SetOwnFileAside(file)) {
    LOG_IF(ERROR, !told_key_stays_)
        << "TalkSessionStore: the key file cannot be set aside; no record is stored";
    told_key_stays_ = true;
    return false;
  }
  text.assign(kKeyLength, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&text[0]), kKeyLength) != 1)
    return false;
  if (!WriteKeyFile(opened.get(), text)) {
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
