#include "profile/profile_impl.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/thread.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_types.h"
#include "common/service/service_manager.h"
#include "gtest/gtest.h"
#include "login/login_util.h"
#include "profile/account_config.h"
#include "profile/profile_fixture_test_util.h"
#include "profile/profile_test_util.h"

namespace lumora {
namespace profile_impl_unittest {
namespace {

using profile_test::FolderSpec;

// Every profile notification and every service event, in one order.
class Recorder final : public content::NotificationObserver, public ProfileObserver {
 public:
  explicit Recorder(std::vector<std::string>* journal) : journal_(journal) {
    for (int type : {NOTIFICATION_PROFILE_WILL_UNLOAD, NOTIFICATION_PROFILE_UNLOADED,
                     NOTIFICATION_PROFILE_LOADED, NOTIFICATION_PROFILE_SETTING_CHANGED})
      registrations_.Add(this, type, content::NotificationService::AllSources());
  }
  void Observe(int type, const content::NotificationSource&,
               const content::NotificationDetails& details) override {
    std::string line = "notify:" + std::to_string(type);
    if (type == NOTIFICATION_PROFILE_LOADED || type == NOTIFICATION_PROFILE_UNLOADED)
      line += "(" + std::to_string(*content::Details<uint64_t>(details).ptr()) + ")";
    journal_->push_back(line);
  }
  void OnVidChanged(Profile* profile) override {
    journal_->push_back("observer:vid_changed(" + std::to_string(profile->GetVid()) + ")");
  }
  void OnSessionInvalid(Profile* profile) override {
    journal_->push_back("observer:session_invalid(" + std::to_string(profile->GetVid()) + ")");
  }

 private:
  std::vector<std::string>* const journal_;
  NotificationRegistrationList registrations_;
};

// Waits until |thread| has run what was posted to it before.
void Flush(base::Thread* thread) {
  base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                           base::WaitableEvent::InitialState::NOT_SIGNALED);
  thread->task_runner()->PostTask(
      FROM_HERE, base::Bind([](base::WaitableEvent* event) { event->Signal(); }, &done));
  done.Wait();
}

class NoGrand final : public ProfileContext {
 public:
  GrandSession* GetGrandSession() override { return nullptr; }
};

// Client threads 0 and 7 are the test's loop, thread 1 a thread of its own.
class ProfileImplTest : public testing::Test {
 protected:
  void SetUp() override {
    LoginUtil::ResetDeviceIdForTesting();
    ASSERT_TRUE(db_thread_.Start());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, loop_.task_runner());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::DB, db_thread_.task_runner());
    bus_.reset(new content::NotificationServiceImpl());
    recorder_.reset(new Recorder(&journal_));
    ProfileImpl::SetServiceFactoryMakerForTesting(
        base::Bind(&profile_test::MakeJournalFactory, &journal_));
  }
  void TearDown() override {
    profile_.reset();
    base::RunLoop().RunUntilIdle();
    ProfileImpl::SetServiceFactoryMakerForTesting(ProfileImpl::ServiceFactoryMaker());
    ProfileImpl::SetSpecialCorpId(0);
    recorder_.reset();
    bus_.reset();
    Flush(&db_thread_);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::DB);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    db_thread_.Stop();
    LoginUtil::ResetDeviceIdForTesting();
  }

  ProfileImpl* Open(const FolderSpec& spec) {
    const base::FilePath dir = profile_test::WriteFolder(home_.profiles(), spec);
    profile_.reset(new ProfileImpl(dir, &context_, nullptr));
    profile_->AddObserver(recorder_.get());
    journal_.clear();
    return profile_.get();
  }

  base::MessageLoopForIO loop_;
  base::Thread db_thread_{"DBThread"};
  profile_test::ScopedHome home_;
  profile_test::ScopedNetworkSwitches switches_;
  std::unique_ptr<content::NotificationServiceImpl> bus_;
  std::vector<std::string> journal_;
  std::unique_ptr<Recorder> recorder_;
  NoGrand context_;
  std::unique_ptr<ProfileImpl> profile_;
};

TEST_F(ProfileImplTest, StateFollowsTheFlagsAndTheKeys) {
  struct Case {
    bool valid, marked, keys;
    int state;
  } cases[] = {
      {false, false, true, Profile::kNotValid},  {false, true, true, Profile::kNotValid},
      {true, true, true, Profile::kMarkedForDeletion}, {true, true, false, Profile::kMarkedForDeletion},
      {true, false, true, Profile::kLoggedIn},   {true, false, false, Profile::kValidWithoutKeys},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index);
    FolderSpec spec;
    spec.name = "P" + std::to_string(index++);
    spec.vid = 100 + index;
    spec.valid = c.valid;
    spec.marked = c.marked;
    spec.usable_keys = c.keys;
    EXPECT_EQ(c.state, Open(spec)->GetState());
  }
}

TEST_F(ProfileImplTest, LoadAndUnloadKeepTheirOrder) {
  FolderSpec spec;
  spec.name = "ORDER";
  spec.vid = 5150;
  ProfileImpl* profile = Open(spec);

  profile->Load(4000);
  EXPECT_TRUE(profile->IsLoaded());
  ASSERT_NE(nullptr, profile->GetServiceNotifier());
  ASSERT_NE(nullptr, profile->GetServiceManager());
  EXPECT_EQ(std::vector<std::string>({"login:created", "login:login_success(true)",
                                      "login:account_switched(4000)", "notify:47(5150)"}),
            journal_);

  journal_.clear();
  profile->Unload();
  EXPECT_FALSE(profile->IsLoaded());
  EXPECT_EQ(nullptr, profile->GetServiceManager());
  EXPECT_EQ(nullptr, profile->GetServiceNotifier());
  EXPECT_TRUE(profile->data()->unloaded());
  EXPECT_EQ(std::vector<std::string>({"notify:122", "login:deleted", "notify:45(5150)"}), journal_);
}

TEST_F(ProfileImplTest, LoadTellsNoSwitchForNoneOrTheSameAccount) {
  FolderSpec spec;
  spec.name = "SAME";
  spec.vid = 77;
  spec.usable_keys = false;
  ProfileImpl* profile = Open(spec);
  for (uint64_t previous : {0ull, 77ull}) {
    journal_.clear();
    profile->Load(previous);
    EXPECT_EQ(std::vector<std::string>({"login:created", "notify:47(77)"}), journal_);
    profile->Unload();
  }
}

TEST_F(ProfileImplTest, TheRegistryHearsALoginOnceUntilTheSessionIsInvalid) {
  FolderSpec spec;
  spec.name = "LOGIN";
  spec.vid = 88;
  ProfileImpl* profile = Open(spec);
  profile->Load(0);
  journal_.clear();
  profile->OnLoginSuccess();
  EXPECT_EQ(std::vector<std::string>({"notify:15"}), journal_);

  journal_.clear();
  profile->OnSessionInvalid();
  profile->OnLoginSuccess();
  EXPECT_EQ(std::vector<std::string>({"login:session_invalid", "observer:session_invalid(88)",
                                      "notify:15", "login:login_success(false)"}),
            journal_);
  profile->OnVidChanged();
  EXPECT_EQ("observer:vid_changed(88)", journal_.back());
  profile->Unload();
}

TEST_F(ProfileImplTest, ALoginMakesAFolderValid) {
  FolderSpec spec;
  spec.name = "FRESH";
  spec.vid = 99;
  spec.valid = false;
  ProfileImpl* profile = Open(spec);
  ASSERT_EQ(Profile::kNotValid, profile->GetState());
  profile->OnLoginSuccess();
  EXPECT_EQ(Profile::kLoggedIn, profile->GetState());
  profile_.reset();
  base::RunLoop().RunUntilIdle();
  ProfileImpl reopened(home_.profiles().Append("FRESH"), &context_, nullptr);
  EXPECT_EQ(Profile::kLoggedIn, reopened.GetState());
}

TEST_F(ProfileImplTest, SqliteTempDirIsMadeOnTheDatabaseThread) {
  FolderSpec spec;
  spec.name = "SQLITE";
  spec.vid = 31;
  ProfileImpl* profile = Open(spec);
  profile->Load(0);
  Flush(&db_thread_);
  const base::FilePath dir = profile->GetPath().Append("sqlite_temp_dir");
  EXPECT_TRUE(base::DirectoryExists(dir));
  ASSERT_NE(nullptr, sqlite3_temp_directory);
  EXPECT_EQ(dir.value(), std::string(sqlite3_temp_directory));
  profile->Unload();
}

TEST_F(ProfileImplTest, ClearDataDeletesTheFolderUnlessTheReasonSparesOtherCorporations) {
  struct Case {
    int reason;
    uint64_t special;
    uint64_t corp;
    bool deleted;
  } cases[] = {
      {7, 0, 10, true},   {9, 500, 10, false}, {8, 500, 10, false},
      {9, 500, 500, true}, {8, 0, 0, false},   {1, 500, 10, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index);
    ProfileImpl::SetSpecialCorpId(c.special);
    FolderSpec spec;
    spec.name = "CLEAR" + std::to_string(index++);
    spec.vid = 1;
    spec.corp_id = c.corp;
    ProfileImpl* profile = Open(spec);
    profile->OnClearData(c.reason);
    EXPECT_EQ(c.deleted, !base::PathExists(profile->GetPath()));
    // The profile stays usable in memory.
    EXPECT_EQ(1u, profile->GetVid());
  }
}

TEST_F(ProfileImplTest, DeleteDatabasesRemovesTheKnownFilesOnly) {
  FolderSpec spec;
  spec.name = "DBS";
  spec.vid = 2;
  ProfileImpl* profile = Open(spec);
  const base::FilePath dir = profile->GetPath();
  for (const char* file : {"Messages1/a/b.db", "Remind/Remind.db", "Contact/Contact.db",
                           "ProductAlbum/config.json", "ProductAlbum/keep.txt", "Other/Other.db"}) {
    ASSERT_TRUE(base::CreateDirectory(dir.Append(file).DirName()));
    ASSERT_EQ(1, base::WriteFile(dir.Append(file), "x", 1));
  }
  profile->DeleteDatabases();
  EXPECT_FALSE(base::PathExists(dir.Append("Messages1")));
  EXPECT_FALSE(base::PathExists(dir.Append("Remind/Remind.db")));
  EXPECT_FALSE(base::PathExists(dir.Append("Contact/Contact.db")));
  EXPECT_FALSE(base::PathExists(dir.Append("ProductAlbum/config.json")));
  EXPECT_TRUE(base::PathExists(dir.Append("ProductAlbum/keep.txt")));
  EXPECT_TRUE(base::PathExists(dir.Append("Other/Other.db")));
  EXPECT_TRUE(base::PathExists(dir.Append("io_data.json")));
}

TEST_F(ProfileImplTest, UserInfoUpdatesAreStoredWithoutASwitch) {
  FolderSpec spec;
  spec.name = "USER";
  spec.vid = 3;
  ProfileImpl* profile = Open(spec);
  profile->Load(0);
  journal_.clear();
  CPlx_Jvk::UserInfo info = profile->GetUserInfo();
  info.set_uin(4);
  info.set_alias("renamed");
  profile->UpdateUserInfo(info);
  EXPECT_EQ("renamed", profile->GetUserAlias());
  EXPECT_TRUE(journal_.empty());
  profile->Unload();
  profile_.reset();
  base::RunLoop().RunUntilIdle();
  ProfileImpl reopened(home_.profiles().Append("USER"), &context_, nullptr);
  EXPECT_EQ("renamed", reopened.GetUserAlias());
}

}  // namespace
}  // namespace profile_impl_unittest
}  // namespace lumora

namespace lumora {
namespace profile_impl_unittest {
namespace {

void AddCorpOption(CPlx_Jvk::CorpConfig* config, const std::string& key, const std::string& value) {
  CPlx_Jvk::config_option* option = config->add_options();
  option->set_key(key);
  option->set_value(value);
}

TEST_F(ProfileImplTest, TheServiceContextAnswersFromTheRecords) {
  FolderSpec spec;
  spec.name = "CONTEXT";
  spec.vid = 6;
  ProfileImpl* profile = Open(spec);
  service::ServiceContext* context = profile;

  CPlx_Jvk::CorpConfig corp;
  AddCorpOption(&corp, "spaced", " TRUE ");
  AddCorpOption(&corp, "one", "1");
  AddCorpOption(&corp, "yes", "yes");
  profile->SaveCorpConfig(corp);
  EXPECT_TRUE(context->GetCorpConfigBool("spaced"));
  EXPECT_TRUE(context->GetCorpConfigBool("one"));
  EXPECT_FALSE(context->GetCorpConfigBool("yes"));
  EXPECT_FALSE(context->GetCorpConfigBool("missing"));

  // Personal work and internet industry: the configuration, then the
  // brief information, then (industry only) the global switch.
  EXPECT_FALSE(context->IsPersonalWork());
  EXPECT_FALSE(context->IsInternetIndustry());
  CPlx_Jvk::CorpBriefInfo brief = profile->GetCorpBriefInfo();
  brief.set_personal_work_type(2);
  profile->data()->SaveCorpBriefInfo(brief);
  EXPECT_TRUE(context->IsPersonalWork());
  {
    OptionMap options;
    options["force_internet_mode"] = "1";
    GlobalOptionsSnapshot().Set(options);
    EXPECT_TRUE(context->IsInternetIndustry());
    GlobalOptionsSnapshot().Set(OptionMap());
  }
  corp.set_b_internet_industry(true);
  profile->SaveCorpConfig(corp);
  EXPECT_TRUE(context->IsInternetIndustry());

  EXPECT_EQ(profile->GetProfileSettings(), context->GetProfileSettings());
  EXPECT_EQ(profile->GetProfileSettings()->storage(), context->GetStorage());
  EXPECT_EQ(profile->data(), context->GetIOContext());
  EXPECT_EQ(nullptr, context->NullSlot());
  EXPECT_EQ(profile->GetLoginKeys().device_id(), context->GetDeviceId());
  EXPECT_TRUE(context->GetServices().empty());
  EXPECT_TRUE(context->DeleteProfileDirectory());
  EXPECT_FALSE(base::PathExists(profile->GetPath()));
}

TEST_F(ProfileImplTest, MarksAreWrittenThroughTheSettingsAndAnnounced) {
  FolderSpec spec;
  spec.name = "MARKS";
  spec.vid = 8;
  ProfileImpl* profile = Open(spec);
  profile->MarkDelete(true);
  EXPECT_EQ(Profile::kMarkedForDeletion, profile->GetState());
  profile->MarkDelete(false);
  EXPECT_EQ(std::vector<std::string>({"notify:15", "notify:15"}), journal_);
  profile_.reset();
  base::RunLoop().RunUntilIdle();
  TypedKeyValueStorage reread(home_.profiles().Append("MARKS").Append("setting.json"));
  EXPECT_TRUE(reread.GetBoolValue(ProfileImpl::kValidKey));
  EXPECT_FALSE(reread.GetBoolValue(ProfileImpl::kDeleteKey));
}

}  // namespace
}  // namespace profile_impl_unittest
}  // namespace lumora
