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

// What the store finds at one of its key folders' names.
enum class FolderLook {
  kUsable,     // a folder the key may go in, opened
  kMissing,    // nothing there
  kNotUsable,  // another user's, open to others, a link where none may be, or no folder
  kNotNow,     // a look failed for a reason that may pass: nothing is changed
};

// A descriptor closed unless released.
class OpenedFolder final {
 public:
  explicit OpenedFolder(int fd) : fd_(fd) {}
  ~OpenedFolder() {
    if (fd_ >= 0)
      close(fd_);
  }
  OpenedFolder(const OpenedFolder&) = delete;
  OpenedFolder& operator=(const OpenedFolder&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Opens |name| under |profile| as a key folder (a descriptor that only
// names it), never following a link unless |follow_link|. Usable is the
// user's own folder, narrowed to 0700 first where it is a folder itself (a
// link's target keeps the user's mode),
// or one of another owner the user may work in and no one else may
// change: a share that reports one owner for every user's files, or the
// user's own met by a run as root. Root's folder after a run under sudo
// (0700, 0755, 0777 or 1777) is not: its key is not the user's to trust.
FolderLook OpenKeyFolderAt(int profile,
                           const std::string& name,
                           bool follow_link,
                           int* folder,
                           int* error) {
  const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  OpenedFolder opened(HANDLE_EINTR(openat(profile, name.c_str(), flags)));
  *error = errno;
  struct stat at_name;
  if (opened.get() < 0) {
    if (*error == ENOENT)  // a link that leads nowhere stands there too
      return fstatat(profile, name.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0
                 ? FolderLook::kNotUsable
                 : FolderLook::kMissing;
    return *error == ENOTDIR || *error == ELOOP || *error == EACCES || *error == EPERM
               ? FolderLook::kNotUsable
               : FolderLook::kNotNow;
  }
  struct stat info;
  if (fstat(opened.get(), &info) != 0 ||
      fstatat(profile, name.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) != 0) {
    *error = errno;
    return FolderLook::kNotNow;
  }
  const bool linked = S_ISLNK(at_name.st_mode);
  if (!S_ISDIR(info.st_mode) || (!linked && (at_name.st_dev != info.st_dev ||
                                             at_name.st_ino != info.st_ino))) {
    *error = EAGAIN;  // replaced meanwhile
    return FolderLook::kNotNow;
  }
  if (info.st_uid != geteuid()) {
    if ((info.st_mode & 022) != 0)
      return FolderLook::kNotUsable;
    // The folder itself, through its descriptor.
    if (faccessat(opened.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
      *error = errno;
      return *error == EACCES || *error == EPERM || *error == EROFS ? FolderLook::kNotUsable
                                                                    : FolderLook::kNotNow;
    }
    *folder = opened.release();
    return FolderLook::kUsable;
  }
  // A share that takes a change of mode without making it holds the
  // user's folder as it is.
  if (!linked && (info.st_mode & 07777) != 0700 &&
      !base::NarrowOwnEntry(profile, name.c_str(), 0700)) {
    *error = errno;
    return FolderLook::kNotNow;
  }
  *folder = opened.release();
  return FolderLook::kUsable;
}

TalkSessionStore::FolderMaker g_folder_maker_for_testing = nullptr;

// Makes the key folder |name| under |profile| (0700) and opens it. What
// stands at the name once mkdirat finds it taken may have been put there
// since the look: it is judged as found, a link never followed.
bool MakeKeyFolderAt(int profile, const std::string& name, int* folder) {
  const int made = g_folder_maker_for_testing ? g_folder_maker_for_testing(profile, name.c_str(), 0700)
                                              : mkdirat(profile, name.c_str(), 0700);
  if (made != 0 && errno != EEXIST) {
    LOG(ERROR) << "TalkSessionStore: cannot create the key folder: " << strerror(errno);
    return false;
  }
  int error = 0;
  if (OpenKeyFolderAt(profile, name, /*follow_link=*/false, folder, &error) == FolderLook::kUsable)
    return true;
  LOG(ERROR) << "TalkSessionStore: the key folder made cannot be used: " << strerror(error);
  return false;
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
  // The key folder is judged and narrowed by a descriptor of the profile
  // folder, and opened as a descriptor that only names it: the key file
  // opens under it even where its owner may not list it, and the key goes
  // in the folder judged, whatever is renamed meanwhile.
  const base::ScopedDescriptor profile(
      HANDLE_EINTR(open(profile_dir_.value().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
  if (profile.get() < 0) {
    LOG(ERROR) << "TalkSessionStore: cannot open the profile folder: " << strerror(errno);
    return false;
  }
  int folder_fd = -1;
  if (!OpenKeyFolder(profile.get(), &folder_fd))
    return false;
  const base::ScopedDescriptor opened(folder_fd);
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
  // target), never removed nor over an older aside, which may be the only
  // key that opens the stored record. Where it cannot be, the store goes on
  // without a key: nothing is stored in its place or elsewhere.
  if (!base::SetOwnFileAsideKeepingCopies(
          opened.get(), kKeyFile,
          base::FilePath(kKeyFile).ReplaceExtension(kSetAsideExtension).value())) {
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

void TalkSessionStore::SetFolderMakerForTesting(FolderMaker maker) {
  g_folder_maker_for_testing = maker;
}

std::string TalkSessionStore::OwnFolderName(int copy) {
  const std::string name = std::string(kKeyFolder) + "-" + std::to_string(geteuid());
  return copy <= 1 ? name : name + "-" + std::to_string(copy);
}

bool TalkSessionStore::OpenKeyFolder(int profile, int* folder) {
  // A link at "talk_keys" is followed where the user made it, or where no
  // one but the profile's owner may have put it there (the user's own
  // folder moved and linked back); its target is judged as the folder
  // would be.
  struct stat profile_info;
  struct stat link_info;
  const bool follow_link =
      (fstat(profile, &profile_info) == 0 && (profile_info.st_mode & 022) == 0) ||
      (fstatat(profile, kKeyFolder, &link_info, AT_SYMLINK_NOFOLLOW) == 0 &&
       S_ISLNK(link_info.st_mode) && link_info.st_uid == geteuid());
  int error = 0;
  const FolderLook at_key_folder = OpenKeyFolderAt(profile, kKeyFolder, follow_link, folder, &error);
  if (at_key_folder == FolderLook::kUsable)
    return true;
  if (at_key_folder == FolderLook::kNotNow) {
    LOG(ERROR) << "TalkSessionStore: the key folder cannot be looked at now: " << strerror(error);
    return false;
  }
  // A folder of the user's own, made beside another user's "talk_keys"
  // that could not be set aside: every later start finds the key there
  // while "talk_keys" is not the user's, also once it is gone. One of
  // another user (or a link) at its name is passed over, never written
  // through.
  int free_own = 0;
  for (int copy = 1; copy <= kOwnFolderNames; ++copy) {
    switch (OpenKeyFolderAt(profile, OwnFolderName(copy), /*follow_link=*/false, folder, &error)) {
      case FolderLook::kUsable:
        return true;
      case FolderLook::kMissing:
        if (free_own == 0)
          free_own = copy;
        break;
      case FolderLook::kNotUsable:
        LOG_IF(ERROR, !told_own_name_taken_)
            << "TalkSessionStore: what stands at the name of the user's own key folder is not "
               "the user's folder; passed over";
        told_own_name_taken_ = true;
        break;
      case FolderLook::kNotNow:
        LOG(ERROR) << "TalkSessionStore: the key folder cannot be looked at now: "
                   << strerror(error);
        return false;
    }
  }
  if (at_key_folder == FolderLook::kMissing)
    return MakeKeyFolderAt(profile, kKeyFolder, folder);
  // Another user's (root's, after a run under sudo), a link that may not be
  // followed, or no folder: renamed aside (a link itself), never removed.
  if (base::SetOwnFileAsideKeepingCopies(profile, kKeyFolder,
                                         std::string(kKeyFolder) + "." + kSetAsideExtension)) {
    LOG(ERROR) << "TalkSessionStore: the key folder is not the user's own; set aside, and a "
                  "private key of the user's takes its place";
    return MakeKeyFolderAt(profile, kKeyFolder, folder);
  }
  error = errno;
  if (free_own == 0) {
    LOG(ERROR) << "TalkSessionStore: the key folder is not the user's own and cannot be set "
                  "aside, and no folder of the user's can be made beside it; no record is stored";
    return false;
  }
  LOG_IF(ERROR, !told_folder_elsewhere_)
      << "TalkSessionStore: the key folder is not the user's own and cannot be set aside ("
      << strerror(error) << "); the key is kept in a folder of the user's own beside it";
  told_folder_elsewhere_ = true;
  return MakeKeyFolderAt(profile, OwnFolderName(free_own), folder);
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
