/*
 * Keeps one login secret on disk, encrypted with AES-256-GCM under a random key stored in a file
 * beside it. Save gets or makes the key through EnsureKey, seals the secret with the gid as
 * associated data and replaces the secret file atomically. Load runs the same layout backwards,
 * but never makes a key, and deletes the secret file when it cannot be used. key_ caches the key
 * for the life of the object, so later changes to the key file are noticed only by a new store.
 */
#include "login/auto_login_secret.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "base/base64.h"
#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/files/important_file_writer.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"

namespace {

constexpr char kPrefix[] = "s1:";
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// A secret is a few dozen bytes; anything much larger is not ours.
constexpr size_t kMaxFileSize = 4096;

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Gid 7001 gives "auto-login:7001". Save and Load must build the same string: a change here makes
// secrets already stored impossible to open.
std::string AssociatedData(uint64_t gid) {
  return "auto-login:" + std::to_string(gid);
}

// True when |path| is a regular file of ours that nobody else may touch.
bool IsPrivateFile(const base::FilePath& path) {
  struct stat info;
  if (::lstat(path.value().c_str(), &info) != 0)
    return false;
  // lstat does not follow links, so a symlink fails S_ISREG. The mask covers the group and other
  // bits: 0640 & 077 is 040 and is refused, 0600 passes.
  return S_ISREG(info.st_mode) && (info.st_mode & 077) == 0 && info.st_uid == ::geteuid();
}

bool WriteNewPrivateFile(const base::FilePath& path, const std::string& data) {
  // O_EXCL fails if anything already exists at |path|, so the key never lands in a file with other
  // permissions; EnsureKey removes an unusable key file beforehand. The fsync puts the key on disk
  // before anything is sealed under it.
  const int fd = ::open(path.value().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  const bool ok = base::WriteFileDescriptor(fd, data) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok)
    ::unlink(path.value().c_str());
  return ok;
}

}  // namespace

// Before C++17, static constexpr arrays need these definitions when they are used by reference.
constexpr char AutoLoginSecretStore::kKeyFileName[];
constexpr char AutoLoginSecretStore::kSecretFileName[];

base::FilePath AutoLoginSecretStore::DefaultDirectory() {
  base::FilePath app_dir;
  if (!base::PathService::Get(base::DIR_APP_DATA, &app_dir))
    return base::FilePath();
  return app_dir.Append("Device");
}

AutoLoginSecretStore::AutoLoginSecretStore(const base::FilePath& directory)
    : directory_(directory) {}

AutoLoginSecretStore::~AutoLoginSecretStore() {
  // OPENSSL_cleanse is used because a plain memset before destruction could be optimized away.
  if (!key_.empty())
    OPENSSL_cleanse(&key_[0], key_.size());
}

base::FilePath AutoLoginSecretStore::key_path() const {
  return directory_.empty() ? base::FilePath() : directory_.Append(kKeyFileName);
}

base::FilePath AutoLoginSecretStore::secret_path() const {
  return directory_.empty() ? base::FilePath() : directory_.Append(kSecretFileName);
}

bool AutoLoginSecretStore::EnsureKey(bool create) {
  if (key_.size() == kKeySize)
    return true;
  if (directory_.empty())
    return false;
  const base::FilePath path = key_path();
  if (base::PathExists(path)) {
    std::string stored;
    // The limit of 33 bytes lets a file one byte too long be read and then fail the exact size
    // check.
    if (IsPrivateFile(path) && base::ReadFileToStringWithMaxSize(path, &stored, kKeySize + 1) &&
        stored.size() == kKeySize) {
      key_ = stored;
      OPENSSL_cleanse(&stored[0], stored.size());
      return true;
    }
    // Read by others, or not a key of ours: whatever it sealed is void.
    LOG(ERROR) << "AutoLoginSecretStore key file not private or unreadable, dropping it";
    base::DeleteFile(path, false);
    base::DeleteFile(secret_path(), false);
  }
  // Load stops here: a fresh key could not open a secret sealed under an earlier one.
  if (!create)
    return false;
  // Also succeeds for a folder that already exists, whose mode is then narrowed to 0700 as well.
  if (!base::CreateDirectory(directory_)) {
    LOG(ERROR) << "AutoLoginSecretStore cannot create the device folder";
    return false;
  }
  ::chmod(directory_.value().c_str(), 0700);
  std::string fresh(kKeySize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&fresh[0]), kKeySize) != 1 ||
      !WriteNewPrivateFile(path, fresh)) {
    LOG(ERROR) << "AutoLoginSecretStore cannot make the key file";
    return false;
  }
  key_ = fresh;
  OPENSSL_cleanse(&fresh[0], fresh.size());
  return true;
}

bool AutoLoginSecretStore::Save(uint64_t gid, const std::string& secret) {
  // The empty check comes first, so an empty secret does not cause a key file to be made.
  if (secret.empty() || !EnsureKey(true))
    return false;
  const std::string aad = AssociatedData(gid);
  // Nonce, cipher text and tag in one buffer; GCM cipher text is as long as its input. A 34-byte
  // secret takes 12 + 34 + 16 = 62 bytes, 84 characters in Base64.
  std::string out(kNonceSize + secret.size() + kTagSize, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(&out[0]);
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int final_length = 0;
  // The order is fixed by GCM in OpenSSL: associated data (null output) before the plain text, and
  // the tag only after the final call. The nonce must be fresh for each Save, since repeating one
  // under the same key breaks GCM. Its 12 bytes are the default length, so none is set.
  const bool ok =
      RAND_bytes(bytes, kNonceSize) == 1 && context &&
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, Bytes(key_), bytes) == 1 &&
      EVP_EncryptUpdate(context.get(), nullptr, &length, Bytes(aad),
                        static_cast<int>(aad.size())) == 1 &&
      EVP_EncryptUpdate(context.get(), bytes + kNonceSize, &length, Bytes(secret),
                        static_cast<int>(secret.size())) == 1 &&
      EVP_EncryptFinal_ex(context.get(), bytes + kNonceSize + length, &final_length) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          bytes + kNonceSize + secret.size()) == 1;
  if (!ok) {
    LOG(ERROR) << "AutoLoginSecretStore cannot seal the device secret";
    return false;
  }
  // Written through a 0600 temporary file renamed into place.
  if (!base::ImportantFileWriter::WriteFileAtomically(secret_path(),
                                                      kPrefix + base::Base64Encode(out))) {
    LOG(ERROR) << "AutoLoginSecretStore cannot write the device secret";
    return false;
  }
  LOG(INFO) << "AutoLoginSecretStore saved the device secret, gid: " << gid
            << " size: " << secret.size();
  return true;
}

bool AutoLoginSecretStore::Load(uint64_t gid, std::string* secret) {
  // Cleared first so that a false return leaves no old value behind; |secret| must not be null.
  secret->clear();
  const base::FilePath path = secret_path();
  if (path.empty() || !base::PathExists(path))
    return false;
  std::string stored;
  std::string sealed;
  // Each test guards the next one. More than 28 bytes means at least one byte of cipher text,
  // which matches Save's refusal of empty secrets; sizeof(kPrefix) - 1 leaves out the NUL.
  const bool readable = IsPrivateFile(path) &&
                        base::ReadFileToStringWithMaxSize(path, &stored, kMaxFileSize) &&
                        base::StartsWith(stored, kPrefix, base::CompareCase::SENSITIVE) &&
                        base::Base64Decode(stored.substr(sizeof(kPrefix) - 1), &sealed) &&
                        sealed.size() > kNonceSize + kTagSize;
  // EnsureKey runs only for a readable secret, and may itself delete both files when the key file
  // is unfit.
  if (!readable || !EnsureKey(false)) {
    LOG(ERROR) << "AutoLoginSecretStore refuses the stored device secret: "
               << (readable ? "no key" : "not private or malformed");
    Clear();
    return false;
  }
  const std::string aad = AssociatedData(gid);
  const size_t cipher_size = sealed.size() - kNonceSize - kTagSize;
  auto* bytes = reinterpret_cast<unsigned char*>(&sealed[0]);
  std::string plain(cipher_size, '\0');
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int final_length = 0;
  unsigned char scratch[16];
  // |plain| is filled before the tag is checked, so it must not leave this function until the
  // final call succeeds. That call fails if the key, nonce, gid, cipher text or tag differs from
  // what Save used. GCM has no bytes left to write there; |scratch| is just a valid place to point
  // at.
  const bool ok =
      context &&
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, Bytes(key_), bytes) == 1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, Bytes(aad),
                        static_cast<int>(aad.size())) == 1 &&
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(&plain[0]), &length,
                        bytes + kNonceSize, static_cast<int>(cipher_size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                          bytes + kNonceSize + cipher_size) == 1 &&
      EVP_DecryptFinal_ex(context.get(), scratch, &final_length) == 1;
  if (!ok) {
    LOG(ERROR) << "AutoLoginSecretStore refuses the stored device secret: it does not open"
               << " for gid " << gid;
    OPENSSL_cleanse(&plain[0], plain.size());
    Clear();
    return false;
  }
  secret->swap(plain);
  return true;
}

// The key file and key_ stay, so the next Save seals under the same key.
void AutoLoginSecretStore::Clear() {
  const base::FilePath path = secret_path();
  if (!path.empty())
    base::DeleteFile(path, false);
}
