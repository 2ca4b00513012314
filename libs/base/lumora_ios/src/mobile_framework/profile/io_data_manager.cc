#include "profile/io_data_manager.h"

#include "network/typed_key_value_storage.h"

namespace lumora {

const char IODataManager::kLoginKeys[] = "login_keys";
const char IODataManager::kUserInfo[] = "user_info";
const char IODataManager::kCorpInfo[] = "corp_info";
const char IODataManager::kTeamInfo[] = "team_info";
const char IODataManager::kSystemInfo[] = "system_info";
const char IODataManager::kFileName[] = "io_data.json";

IODataManager::IODataManager(const base::FilePath& profile_dir)
    : store_(new TypedKeyValueStorage(profile_dir.Append(kFileName))), path_(profile_dir) {
  for (const char* key : {kLoginKeys, kTeamInfo, kUserInfo, kCorpInfo, kSystemInfo})
    cache_[key] = store_->GetValue(TypedStorageKey<std::string>(key));
}

// The path and the cache go before the store, which writes what is pending.
IODataManager::~IODataManager() {
  path_.clear();
  cache_.clear();
  store_.reset();
}

std::string IODataManager::Get(const std::string& key) const {
  auto found = cache_.find(key);
  return found != cache_.end() ? found->second : std::string();
}

void IODataManager::Set(const std::string& key, const std::string& value) {
  store_->SetValue(TypedStorageKey<std::string>(key), value);
  cache_[key] = value;
}

void IODataManager::Commit() {
  store_->CommitPendingWrite();
}

}  // namespace lumora
