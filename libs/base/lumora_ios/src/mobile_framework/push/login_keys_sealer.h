// Seals the account's login keys for storage: AES-256-GCM under a random
// key that lives in its own file (owner read/write only) beside the stored
// value, so a copied settings file alone gives nothing away.
//
//   LoginKeysSealer sealer(profile_directory);
//   storage->SetValue(kKeys, sealer.Seal(SerializeMessageToBase64(keys)));
//   std::string text = sealer.Open(storage->GetValue(kKeys));
//
// Sealed text is "s1:" and the Base64 of nonce, cipher text and tag. Text
// without that prefix is taken as written by an older client (plain
// Base64) and returned as it stands.
//
// The key file is read and replaced by the rule of base/files/own_key_file.h,
// the talk session store's: one that cannot be read now is kept (sealing
// waits for it, and the next use reads it again); the user's own is
// narrowed to 0600 and kept whatever its mode; a private key of another
// owner (the user's, met by a run as root in the user's home) is read as
// it is; one of no use (another user's open to others, one the user may
// not read even narrowed, one that is no key) is renamed aside
// ("push_keys.bad") and a new key made.
//
// Threading: the owner's thread; the key file is read or made on first use.

#ifndef PUSH_LOGIN_KEYS_SEALER_H_
#define PUSH_LOGIN_KEYS_SEALER_H_

#include <string>

#include "base/files/file_path.h"

namespace push {

class LoginKeysSealer final {
 public:
  static constexpr char kKeyFileName[] = "push_keys.key";

  // An empty |directory|: the key lives in memory for this process only.
  explicit LoginKeysSealer(const base::FilePath& directory);
  ~LoginKeysSealer();
  LoginKeysSealer(const LoginKeysSealer&) = delete;
  LoginKeysSealer& operator=(const LoginKeysSealer&) = delete;

  // Empty when sealing fails (logged).
  std::string Seal(const std::string& plain);
  // Empty when sealed text does not open (logged, without the text).
  std::string Open(const std::string& stored);

 private:
  bool EnsureKey();

  const base::FilePath key_path_;
  std::string key_;  // 32 bytes once known
  // A key file of no use could not be set aside: it is never written over,
  // and the key lives in memory for this process.
  bool keep_file_ = false;
};

}  // namespace push

#endif  // PUSH_LOGIN_KEYS_SEALER_H_
