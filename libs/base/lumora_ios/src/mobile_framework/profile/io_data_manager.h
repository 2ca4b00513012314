// IODataManager: an account's five records (login keys, team, user,
// corporation and system configuration) in the profile directory's
// "io_data.json". Each value is the Base64 of the serialized message; the
// profile data encodes and decodes them.
//
//   lumora::IODataManager io_data(profile_dir);
//   io_data.Set(lumora::IODataManager::kLoginKeys, SerializeMessageToBase64(keys));
//   io_data.Commit();
//
// The file is read once, when the manager is built; reads come from memory.
// The file holds key material, so it is written owner-only (0600) in an
// owner-only (0700) profile directory.
//
// Threading: client thread 0; the file is written on client thread 7.

#ifndef PROFILE_IO_DATA_MANAGER_H_
#define PROFILE_IO_DATA_MANAGER_H_

#include <map>
#include <memory>
#include <string>

#include "base/files/file_path.h"

class TypedKeyValueStorage;

namespace lumora {

class IODataManager {
 public:
  static const char kLoginKeys[];   // lumora::LoginKeys
  static const char kUserInfo[];    // CPlx_Jvk::UserInfo
  static const char kCorpInfo[];    // CPlx_Jvk::CorpConfig
  static const char kTeamInfo[];    // CPlx_Jvk::CorpBriefInfo
  static const char kSystemInfo[];  // allconfig::systemconfig
  static const char kFileName[];    // "io_data.json"

  explicit IODataManager(const base::FilePath& profile_dir);
  IODataManager(const IODataManager&) = delete;
  IODataManager& operator=(const IODataManager&) = delete;
  virtual ~IODataManager();

  // The cached value; empty for a key never read nor set.
  std::string Get(const std::string& key) const;
  // Changes memory at once; the file follows with Commit.
  void Set(const std::string& key, const std::string& value);
  void Commit();

 private:
  std::unique_ptr<TypedKeyValueStorage> store_;
  std::map<std::string, std::string> cache_;
  base::FilePath path_;
};

}  // namespace lumora

#endif  // PROFILE_IO_DATA_MANAGER_H_
