#include "push/login_keys_sealer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "base/base64.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/logging.h"
#include "base/strings/string_util.h"

namespace push {

namespace {

constexpr char kPrefix[] = "s1:";
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Writes |key| to a new file that only the owner may read.
bool WriteKeyFile(const base::FilePath& path, const std::string& key) {
  const int fd = ::open(path.value().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  const bool ok = base::WriteFileDescriptor(fd, key) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok)
    ::unlink(path.value().c_str());
  return ok;
}

}  // namespace

constexpr char LoginKeysSealer::kKeyFileName[];

LoginKeysSealer::LoginKeysSealer(const base::FilePath& directory)
    : key_path_(directory.empty() ? base::FilePath() : directory.Append(kKeyFileName)) {}

LoginKeysSealer::~LoginKeysSealer() {
  OPENSSL_cleanse(&key_[0], key_.size());
}

bool LoginKeysSealer::EnsureKey() {
  if (key_.size() == kKeySize)
    return true;
  if (!key_path_.empty()) {
    std::string stored;
    struct stat info;
    if (::stat(key_path_.value().c_str(), &info) == 0) {
      if ((info.st_mode & 077) != 0 || info.st_uid != ::geteuid()) {
        // Someone else could have read it: stop using it.
        LOG(ERROR) << "PushService: key file is open to others, making a new one";
      } else {
        const base::OwnFileStatus status = base::ReadOwnFile(key_path_, kKeySize, &stored);
        if (status == base::OwnFileStatus::kOk && stored.size() == kKeySize) {
          key_ = stored;
          return true;
        }
        if (base::OwnFileActionFor(status) == base::OwnFileAction::kKeepForLater) {
          // It may read next time: a new key would lose the sealed keys.
          LOG(ERROR) << "PushService: key file cannot be read now; kept";
          return false;
        }
        // Damaged, shorter than a key, or one its owner may not read.
        LOG(ERROR) << "PushService: key file " << base::OwnFileStatusText(status)
                   << ", making a new one";
      }
      if (!base::SetOwnFileAside(key_path_)) {
        // Never written over: the keys sealed now open in this run only.
        LOG(ERROR) << "PushService: key file cannot be set aside; a key of this run seals";
        keep_file_ = true;
      }
    }
  }
  std::string fresh(kKeySize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&fresh[0]), kKeySize) != 1)
    return false;
  if (!key_path_.empty() && !keep_file_ && !WriteKeyFile(key_path_, fresh)) {
    LOG(ERROR) << "PushService: cannot write the key file";
    return false;
  }
  key_ = fresh;
  return true;
}

std::string LoginKeysSealer::Seal(const std::string& plain) {
  if (!EnsureKey())
    return std::string();
  std::string out(kNonceSize + plain.size() + kTagSize, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(&out[0]);
  if (RAND_bytes(bytes, kNonceSize) != 1)
    return std::string();
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int final_length = 0;
  const bool ok =
      context &&
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                         reinterpret_cast<const unsigned char*>(key_.data()), bytes) == 1 &&
      EVP_EncryptUpdate(context.get(), bytes + kNonceSize, &length,
                        reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(context.get(), bytes + kNonceSize + length, &final_length) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          bytes + kNonceSize + plain.size()) == 1;
  if (!ok) {
    LOG(ERROR) << "PushService: cannot seal the login keys";
    return std::string();
  }
  std::string encoded;
  base::Base64Encode(out, &encoded);
  return kPrefix + encoded;
}

std::string LoginKeysSealer::Open(const std::string& stored) {
  if (!base::StartsWith(stored, kPrefix, base::CompareCase::SENSITIVE))
    return stored;
  std::string sealed;
  if (!base::Base64Decode(stored.substr(sizeof(kPrefix) - 1), &sealed) ||
      sealed.size() < kNonceSize + kTagSize || !EnsureKey()) {
    LOG(ERROR) << "PushService: stored login keys do not open";
    return std::string();
  }
  const size_t cipher_size = sealed.size() - kNonceSize - kTagSize;
  auto* bytes = reinterpret_cast<unsigned char*>(&sealed[0]);
  std::string plain(cipher_size, '\0');
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int final_length = 0;
  unsigned char scratch[16];
  const bool ok =
      context &&
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                         reinterpret_cast<const unsigned char*>(key_.data()), bytes) == 1 &&
      EVP_DecryptUpdate(context.get(), cipher_size ? reinterpret_cast<unsigned char*>(&plain[0]) : scratch,
                        &length, bytes + kNonceSize, static_cast<int>(cipher_size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                          bytes + kNonceSize + cipher_size) == 1 &&
      EVP_DecryptFinal_ex(context.get(), scratch, &final_length) == 1;
  if (!ok) {
    LOG(ERROR) << "PushService: stored login keys do not open";
    return std::string();
  }
  return plain;
}

}  // namespace push
