// libFuzzer target: the stored login keys and their key file, as a damaged
// or foreign settings file would hold them. The key file holds a fixed key
// unless the input replaces it. The first input byte chooses (its value
// modulo 4); the rest is:
//   0  the stored text as it stands;
//   1  the sealed bytes (nonce, cipher text, tag) of a stored text, which
//      the target encodes behind the prefix;
//   2  plain text the target seals itself under the fixed key, with a nonce
//      from the input, so that inputs reach the decipherment's success:
//      it must open to the same text;
//   3  the key file's bytes, then a stored text sealed under the fixed key.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/base64.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/test/fuzz_scratch_folder.h"
#include "push/login_keys_sealer.h"

namespace {

const std::string kKey("0123456789abcdef0123456789abcdef");
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

const std::string& Folder() {
  return base::test::FuzzScratchFolder("login_keys_sealer_fuzzer");
}

// The key file with |bytes|, owner read/write only, as the sealer makes it.
void WriteKeyFile(const std::string& bytes) {
  const base::FilePath path = base::FilePath(Folder()).Append(push::LoginKeysSealer::kKeyFileName);
  base::DeleteFile(path, false);
  if (base::WriteFile(path, bytes.data(), static_cast<int>(bytes.size())) !=
          static_cast<int>(bytes.size()) ||
      chmod(path.value().c_str(), 0600) != 0) {
    abort();
  }
}

// "s1:" and the Base64 of |nonce|, the cipher text of |plain| under kKey
// and the tag.
std::string Seal(const std::string& plain, const std::string& nonce) {
  std::string out(kNonceSize + plain.size() + kTagSize, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(&out[0]);
  nonce.copy(reinterpret_cast<char*>(bytes), kNonceSize);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int length = 0;
  int final_length = 0;
  const bool ok =
      context &&
      EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr,
                         reinterpret_cast<const unsigned char*>(kKey.data()), bytes) == 1 &&
      EVP_EncryptUpdate(context, bytes + kNonceSize, &length,
                        reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(context, bytes + kNonceSize + length, &final_length) == 1 &&
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, kTagSize,
                          bytes + kNonceSize + plain.size()) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!ok)
    abort();
  std::string encoded;
  base::Base64Encode(out, &encoded);
  return "s1:" + encoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  if (size == 0)
    return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int mode = data[0] % 4;
  WriteKeyFile(mode == 3 ? rest : kKey);
  push::LoginKeysSealer sealer{base::FilePath(Folder())};
  switch (mode) {
    case 0:
      sealer.Open(rest);
      break;
    case 1: {
      std::string encoded;
      base::Base64Encode(rest, &encoded);
      sealer.Open("s1:" + encoded);
      break;
    }
    case 2: {
      const std::string nonce = rest.substr(0, kNonceSize) + std::string(kNonceSize, '\0');
      const std::string plain = rest.size() > kNonceSize ? rest.substr(kNonceSize) : std::string();
      if (sealer.Open(Seal(plain, nonce)) != plain)
        abort();
      break;
    }
    case 3:
      sealer.Open(Seal("keys", std::string(kNonceSize, '\1')));
      break;
  }
  return 0;
}
