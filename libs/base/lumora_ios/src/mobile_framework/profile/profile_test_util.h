// Helpers of the profile and profile manager tests: a temporary HOME (its
// Documents/Profiles and the temporary folder inside it), profile folders
// written as a run of the program would leave them, and a service factory
// whose services record the account events in one journal.

#ifndef PROFILE_PROFILE_TEST_UTIL_H_
#define PROFILE_PROFILE_TEST_UTIL_H_

#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/run_loop.h"
#include "common/service/service_base.h"
#include "common/service/service_factory.h"
#include "common/utility/message_base64.h"
#include "gtest/gtest.h"
#include "login/proto/login_keys.pb.h"
#include "network/typed_key_value_storage.h"
#include "profile/io_data_manager.h"
#include "profile/profile_data.h"

namespace profile_test {

// HOME, TMPDIR and the XDG folders point into a temporary folder while it
// lives.
class ScopedHome final {
 public:
  ScopedHome() {
    EXPECT_TRUE(home_.CreateUniqueTempDir());
    for (const char* name : kNames) {
      const char* value = getenv(name);
      saved_.push_back(value ? std::make_pair(true, std::string(value))
                             : std::make_pair(false, std::string()));
    }
    setenv("HOME", home_.GetPath().value().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(base::CreateDirectory(tmp()));
    setenv("TMPDIR", tmp().value().c_str(), 1);
  }
  ~ScopedHome() {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i].first)
        setenv(kNames[i], saved_[i].second.c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }
  base::FilePath path() const { return home_.GetPath(); }
  base::FilePath profiles() const { return home_.GetPath().Append("Documents").Append("Profiles"); }
  base::FilePath tmp() const { return home_.GetPath().Append("tmp"); }

 private:
  static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"};
  base::ScopedTempDir home_;
  std::vector<std::pair<bool, std::string>> saved_;
};

// What a profile folder holds before the program starts.
struct FolderSpec {
  std::string name;
  uint64_t vid = 0;
  bool valid = true;
  bool marked = false;
  bool usable_keys = true;
  uint64_t corp_id = 0;
  std::string alias;
};

inline lumora::LoginKeys KeysFor(uint64_t vid, bool usable) {
  lumora::LoginKeys keys;
  keys.set_vid(vid);
  keys.set_version(lumora::ProfileData::kLoginKeysVersion);
  if (usable) {
    keys.set_sk2("sk2-of-" + std::to_string(vid));
    keys.set_hkey("hkey-of-" + std::to_string(vid));
  }
  return keys;
}

// Writes |spec|'s folder under |profiles| through the stores the program
// uses; the writes go on the current loop (client thread 7).
inline base::FilePath WriteFolder(const base::FilePath& profiles, const FolderSpec& spec) {
  const base::FilePath dir = profiles.Append(spec.name);
  EXPECT_TRUE(base::CreateDirectory(dir));
  {
    lumora::IODataManager io_data(dir);
    io_data.Set(lumora::IODataManager::kLoginKeys,
                SerializeMessageToBase64(KeysFor(spec.vid, spec.usable_keys)));
    CPlx_Jvk::UserInfo user;
    user.set_uin(spec.vid);
    user.set_corpid(spec.corp_id);
    user.set_alias(spec.alias.empty() ? "user-" + std::to_string(spec.vid) : spec.alias);
    io_data.Set(lumora::IODataManager::kUserInfo, SerializeMessageToBase64(user));
    CPlx_Jvk::CorpBriefInfo brief;
    brief.set_vid(spec.vid);
    brief.set_corpid(spec.corp_id);
    io_data.Set(lumora::IODataManager::kTeamInfo, SerializeMessageToBase64(brief));
    io_data.Commit();
    TypedKeyValueStorage settings(dir.Append("setting.json"));
    settings.SetBoolValue(TypedStorageKey<bool>("valid"), spec.valid);
    settings.SetBoolValue(TypedStorageKey<bool>("delete"), spec.marked);
    settings.CommitPendingWrite();
  }
  base::RunLoop().RunUntilIdle();
  return dir;
}

// Every service the registry makes writes "<kind>:<event>" to |journal|.
class JournalService final : public service::ServiceBase {
 public:
  JournalService(service::ServiceContext* context, std::string name,
                 std::vector<std::string>* journal)
      : ServiceBase(context), name_(std::move(name)), journal_(journal) {
    journal_->push_back(name_ + ":created");
  }
  ~JournalService() override { journal_->push_back(name_ + ":deleted"); }
  void OnLoginSuccess(bool restored) override {
    journal_->push_back(name_ + ":login_success(" + (restored ? "true" : "false") + ")");
  }
  void OnSessionInvalid() override { journal_->push_back(name_ + ":session_invalid"); }
  void OnAccountSwitched(uint64_t previous_vid) override {
    journal_->push_back(name_ + ":account_switched(" + std::to_string(previous_vid) + ")");
  }

 private:
  const std::string name_;
  std::vector<std::string>* const journal_;
};

class JournalServiceFactory final : public lumora::ServiceFactory {
 public:
  explicit JournalServiceFactory(std::vector<std::string>* journal) : journal_(journal) {}
  std::unique_ptr<service::ServiceBase> CreateService(lumora::FrameworkService kind,
                                                      service::ServiceContext* context) override {
    // One service is enough to follow the registry's events.
    if (kind != lumora::FrameworkService::kLogin)
      return nullptr;
    return std::unique_ptr<service::ServiceBase>(new JournalService(context, "login", journal_));
  }
  std::list<service::ServiceBase*> ResetBusinessServices(lumora::BusinissServiceMgr*,
                                                         service::ServiceContext*) override {
    return {};
  }

 private:
  std::vector<std::string>* const journal_;
};

inline std::unique_ptr<lumora::ServiceFactory> MakeJournalFactory(
    std::vector<std::string>* journal) {
  return std::unique_ptr<lumora::ServiceFactory>(new JournalServiceFactory(journal));
}

}  // namespace profile_test

#endif  // PROFILE_PROFILE_TEST_UTIL_H_
