// AutoLoginSecretStore: the device secret that the server hands out at a
// ticket login and that alone proves this device at an automatic login.
// The device id cannot serve: anyone who reads the device file knows it.
//
//   AutoLoginSecretStore store(AutoLoginSecretStore::DefaultDirectory());
//   store.Save(gid, reply.device_secret());
//   std::string secret;
//   if (!store.Load(gid, &secret)) return Refuse();   // nothing to prove with
//
// Files, both owner read/write only (0600), in the device folder:
//   "auto_login.key"     32 random bytes, made on first use
//   "auto_login.secret"  "s1:" and the Base64 of nonce, cipher text and tag:
//                        AES-256-GCM under that key, the account's gid
//                        bound in as associated data
// A secret that does not open (changed, truncated, sealed for another gid
// or under another key) or a file that others may read is refused and
// removed: the next ticket login brings a new one.
//
// Threading: the owner's thread (client thread 7 for the grand session).

#ifndef LOGIN_AUTO_LOGIN_SECRET_H_
#define LOGIN_AUTO_LOGIN_SECRET_H_

#include <cstdint>
#include <string>

#include "base/files/file_path.h"

class AutoLoginSecretStore final {
 public:
  static constexpr char kKeyFileName[] = "auto_login.key";
  static constexpr char kSecretFileName[] = "auto_login.secret";

  // "Device" under the application data folder; empty when that folder is
  // unknown.
  static base::FilePath DefaultDirectory();

  // An empty |directory| stores nothing and finds nothing.
  explicit AutoLoginSecretStore(const base::FilePath& directory);
  ~AutoLoginSecretStore();
  AutoLoginSecretStore(const AutoLoginSecretStore&) = delete;
  AutoLoginSecretStore& operator=(const AutoLoginSecretStore&) = delete;

  // Seals |secret| for |gid| in place of any earlier one. False (logged,
  // without the secret) when it cannot be stored.
  bool Save(uint64_t gid, const std::string& secret);
  // The secret of |gid|; false when there is none that may be trusted.
  bool Load(uint64_t gid, std::string* secret);
  // Removes the stored secret; the key stays.
  void Clear();

  base::FilePath key_path() const;
  base::FilePath secret_path() const;

 private:
  // The sealing key, read or made; false when neither works.
  bool EnsureKey(bool create);

  const base::FilePath directory_;
  std::string key_;  // 32 bytes once known
};

#endif  // LOGIN_AUTO_LOGIN_SECRET_H_
