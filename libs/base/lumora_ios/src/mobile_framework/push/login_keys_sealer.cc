#include "push/login_keys_sealer.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

#include "base/base64.h"
#include "base/files/own_file.h"
#include "base/files/own_key_file.h"
#include "base/files/scoped_descriptor.h"
#include "base/logging.h"
#include "base/strings/string_util.h"

namespace push {

namespace {

constexpr char kPrefix[] = "s1:";
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// A key file of no use is renamed to this extension beside it.
constexpr char kSetAsideExtension[] = "bad";

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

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
  std::string fresh(kKeySize, '\0');
  if (key_path_.empty() || keep_file_) {
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&fresh[0]), kKeySize) != 1)
      return false;
    key_ = fresh;
    return true;
  }
  // The key file is read and replaced by the key store's rule: the user's
  // own is narrowed and kept, a private key of another owner (the user's,
  // met by a run as root in the user's home) is read as it is.
  const std::string name = key_path_.BaseName().value();
  const base::ScopedDescriptor folder(::open(key_path_.DirName().value().c_str(),
                                       O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) {
    LOG(ERROR) << "PushService: cannot open the key file's folder: " << std::strerror(errno);
    return false;
  }
  std::string why;
  switch (base::ReadOwnKeyFile(folder.get(), name, kKeySize, &fresh, &why)) {
    case base::OwnKeyFileRead::kKey:
      key_ = fresh;
      OPENSSL_cleanse(&fresh[0], fresh.size());
      return true;
    case base::OwnKeyFileRead::kKept:
      // It may read next time: a new key would lose the sealed keys.
      LOG(ERROR) << "PushService: key file " << why;
      return false;
    case base::OwnKeyFileRead::kReplace:
      LOG_IF(ERROR, !why.empty()) << "PushService: key file " << why;
      break;
  }
  // Renamed aside (a link itself), never removed or written over, nor over
  // an older aside: that one may be the only key the stored keys open with.
  if (!base::SetOwnFileAsideKeepingCopies(
          folder.get(), name, base::FilePath(name).ReplaceExtension(kSetAsideExtension).value())) {
    // The keys sealed now open in this run only.
    LOG(ERROR) << "PushService: key file cannot be set aside (" << std::strerror(errno)
               << "); a key of this run seals";
    keep_file_ = true;
  }
  fresh.assign(kKeySize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&fresh[0]), kKeySize) != 1)
    return false;
  if (!keep_file_ && !base::WriteOwnKeyFile(folder.get(), name, fresh)) {
    LOG(ERROR) << "PushService: cannot write the key file: " << std::strerror(errno);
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
