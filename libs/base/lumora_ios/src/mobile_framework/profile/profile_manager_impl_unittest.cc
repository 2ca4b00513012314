/*
 * Starts the manager on profile folders written into a temporary home, then checks which profiles
 * it lists, which one is current and what remains on disk. A test lays out the folders and
 * setting.json before it calls Start(), because the manager scans both while it is constructed.
 * One message loop stands in for both client threads, so running it until idle finishes posted
 * work before the files are read back. Calls on the fake login service land in a shared journal
 * that the tests compare entry by entry. Tests that start several managers unload, clear and
 * destroy each one before the next, since they share one home.
 */
#include "profile/profile_manager_impl.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_types.h"
#include "gtest/gtest.h"
#include "login/login_util.h"
#include "profile/profile_fixture_test_util.h"
#include "profile/profile_impl.h"
#include "profile/profile_test_util.h"

namespace lumora {
namespace profile_manager_impl_unittest {
namespace {

using profile_test::FolderSpec;
using profile_test::WriteFolder;

// The handle may be null, so it is tested before the path is read.
std::string Name(const ProfileHandle& profile) {
  return profile ? profile->GetPath().BaseName().value() : "";
}

// Sets the last write of the folder's io_data.json |seconds| after 2020.
void StampIoData(const base::FilePath& dir, int seconds) {
  // utimes takes the access time first and the modification time second; both get the same value.
  // With 5 seconds against 1, the file stamped 5 counts as written last.
  const struct timeval times[2] = {{1577836800 + seconds, 0}, {1577836800 + seconds, 0}};
  ASSERT_EQ(0, utimes(dir.Append("io_data.json").value().c_str(), times));
}

// The profile notifications with the vid they carry.
class ProfileEvents final : public content::NotificationObserver {
 public:
  // Registration starts with construction, so a test that creates this object after Start()
  // records none of the start-up notifications.
  ProfileEvents() {
    for (int type : {NOTIFICATION_PROFILE_WILL_UNLOAD, NOTIFICATION_PROFILE_UNLOADED,
                     NOTIFICATION_PROFILE_LOADED})
      registrations_.Add(this, type, content::NotificationService::AllSources());
  }
  void Observe(int type, const content::NotificationSource&,
               const content::NotificationDetails& details) override {
    std::string line = std::to_string(type);
    // The details are read as a uint64_t just for the two types that carry one. An unload of vid
    // 21 therefore gives "45:21", while the announcement before it is the bare "122".
    if (type != NOTIFICATION_PROFILE_WILL_UNLOAD)
      line += ":" + std::to_string(*content::Details<uint64_t>(details).ptr());
    seen.push_back(line);
  }
  std::vector<std::string> seen;

 private:
  NotificationRegistrationList registrations_;
};

// A temporary HOME with its Profiles folder; the test thread is client
// threads 0 and 7 and has a bus; services are journal fakes.
class ProfileManagerTest : public testing::Test {
 protected:
  // The manager is not created here: a test must be able to write its folders first, and the
  // redirected threads and the bus have to exist before any profile loads.
  void SetUp() override {
    LoginUtil::ResetDeviceIdForTesting();
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, loop_.task_runner());
    bus_.reset(new content::NotificationServiceImpl());
    // The maker is static state of ProfileImpl and holds a raw pointer to journal_, so TearDown
    // has to replace it before this fixture is destroyed.
    ProfileImpl::SetServiceFactoryMakerForTesting(
        base::Bind(&profile_test::MakeJournalFactory, &journal_));
  }
  // Takes things down in the reverse order of use. The manager goes first, while its threads and
  // bus still work; then the loop runs what that teardown posted; the bus and the redirections go
  // last.
  void TearDown() override {
    // Null when the test has already destroyed its last manager, as the tests that loop over cases
    // do.
    if (manager_) {
      manager_->UnloadCurrentProfile();
      manager_->ClearProfiles();
      manager_.reset();
    }
    base::RunLoop().RunUntilIdle();
    ProfileImpl::SetServiceFactoryMakerForTesting(ProfileImpl::ServiceFactoryMaker());
    bus_.reset();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    LoginUtil::ResetDeviceIdForTesting();
  }

  base::FilePath Folder(const FolderSpec& spec) { return WriteFolder(home_.profiles(), spec); }
  // Replaces the whole settings file, so a stored "Vid0Corps" is lost as well. The name is pasted
  // in unescaped and must not contain quotes or backslashes.
  void SetCurrentName(const std::string& name) {
    ASSERT_TRUE(base::CreateDirectory(home_.profiles()));
    const std::string text = "{\"CurrentProfile\": \"" + name + "\"}";
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(home_.profiles().Append("setting.json"), text.data(), text.size()));
  }
  void Start() {
    // The new manager is constructed before reset() destroys an old one. Callers that start again
    // reset manager_ first, or two managers would work on the same folder at once.
    manager_.reset(new ProfileManagerImpl());
    base::RunLoop().RunUntilIdle();
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> names;
    for (const ProfileHandle& profile : manager_->GetProfiles())
      names.push_back(Name(profile));
    return names;
  }
  std::set<std::string> FoldersOnDisk() {
    std::set<std::string> names;
    // Not recursive and limited to directories, so setting.json, which lies in the same folder,
    // does not show up in the result.
    base::FileEnumerator folders(home_.profiles(), false, base::FileEnumerator::DIRECTORIES);
    for (base::FilePath path = folders.Next(); !path.empty(); path = folders.Next())
      names.insert(path.BaseName().value());
    return names;
  }
  std::string StoredCurrentName() {
    // Lets posted writes reach the file first. The value is then read through a second storage
    // object, so it shows what is on disk and not what the manager holds in memory.
    base::RunLoop().RunUntilIdle();
    TypedKeyValueStorage reread(home_.profiles().Append("setting.json"));
    return reread.GetValue(ProfileManagerImpl::kCurrentProfileKey);
  }

  // Members are destroyed in reverse order, so the loop, declared first, outlives the bus and the
  // manager.
  base::MessageLoopForIO loop_;
  profile_test::ScopedHome home_;
  profile_test::ScopedNetworkSwitches switches_;
  std::unique_ptr<content::NotificationServiceImpl> bus_;
  std::vector<std::string> journal_;
  std::unique_ptr<ProfileManagerImpl> manager_;
};

TEST_F(ProfileManagerTest, WithoutProfilesATemporaryProfileIsCurrent) {
  Start();
  EXPECT_TRUE(base::DirectoryExists(home_.profiles()));
  EXPECT_TRUE(manager_->GetProfiles().empty());
  ASSERT_NE(nullptr, manager_->GetCurrentProfile());
  const base::FilePath temp = manager_->GetCurrentProfile()->GetPath();
  EXPECT_EQ(home_.tmp(), temp.DirName());
  // A find() result of 0 means that the name begins with this prefix; what follows it is left
  // open.
  EXPECT_EQ(0u, temp.BaseName().value().find("temp_profile_"));
  EXPECT_TRUE(manager_->GetCurrentProfile()->IsLoaded());
  // The temporary profile's name is stored like that of any other current profile, although no
  // folder of that name exists under Profiles.
  EXPECT_EQ(temp.BaseName().value(), StoredCurrentName());
  EXPECT_EQ(home_.profiles(), manager_->GetProfilesDir());
  // The grand profile keeps its file beside the profiles; every profile
  // reaches the grand session through the manager.
  ASSERT_NE(nullptr, manager_->GetGrandProfile());
  ASSERT_NE(nullptr, manager_->GetGrandSession());
  EXPECT_EQ(manager_->GetGrandSession(),
            static_cast<ProfileImpl*>(manager_->GetCurrentProfile())->GetGrandSession().get());
}

TEST_F(ProfileManagerTest, TheNamedProfileIsCurrentOnlyWhenLoggedIn) {
  struct Case {
    const char* label;
    bool usable_keys;
    bool marked;
    bool expect_named;
  } cases[] = {
      {"logged in", true, false, true},
      {"no usable keys", false, false, false},
      {"marked", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Removes setting.json together with the folders, so neither a name nor a profile carries over
    // from the case before.
    base::DeleteFile(home_.profiles(), true);
    FolderSpec spec;
    spec.name = "AAAA";
    spec.vid = 11;
    spec.usable_keys = c.usable_keys;
    spec.marked = c.marked;
    Folder(spec);
    SetCurrentName("AAAA");
    // Destroying the previous case's manager may have added entries, and the comparison below is
    // exact.
    journal_.clear();
    Start();
    // The folder is listed in all three cases. Missing keys or a mark keep a profile from becoming
    // current, but do not take it off the list.
    EXPECT_EQ(std::vector<std::string>({"AAAA"}), Listed());
    ASSERT_NE(nullptr, manager_->GetCurrentProfile());
    EXPECT_EQ(c.expect_named, manager_->GetCurrentProfile()->GetPath().BaseName().value() == "AAAA");
    if (c.expect_named) {
      EXPECT_EQ(std::vector<std::string>({"login:created", "login:login_success(true)"}), journal_);
    } else {
      EXPECT_EQ(home_.tmp(), manager_->GetCurrentProfile()->GetPath().DirName());
    }
    manager_->UnloadCurrentProfile();
    manager_->ClearProfiles();
    manager_.reset();
  }
}

// Four things that must not be listed lie beside one real profile: a folder whose profile was
// never valid, an empty folder, a symbolic link and a plain file.
TEST_F(ProfileManagerTest, FoldersThatAreNoProfilesAreSkippedAndKept) {
  FolderSpec never_valid;
  never_valid.name = "BBBB";
  never_valid.vid = 12;
  never_valid.valid = false;
  Folder(never_valid);
  ASSERT_TRUE(base::CreateDirectory(home_.profiles().Append("EMPTY")));
  FolderSpec real;
  real.name = "REAL";
  real.vid = 13;
  const base::FilePath real_dir = Folder(real);
  // The link leads to the folder of vid 13. If the scan followed it, that account would seem to
  // have two folders, and resolving such a pair deletes one of them.
  ASSERT_EQ(0, symlink(real_dir.value().c_str(), home_.profiles().Append("LINK").value().c_str()));
  ASSERT_EQ(3, base::WriteFile(home_.profiles().Append("FILE"), "abc", 3));
  Start();
  EXPECT_EQ(std::vector<std::string>({"REAL"}), Listed());
  // Skipping is not cleaning up: the scan deletes the loser of a duplicate pair, but leaves
  // folders it cannot use where they are.
  EXPECT_TRUE(base::DirectoryExists(home_.profiles().Append("BBBB")));
  EXPECT_TRUE(base::DirectoryExists(home_.profiles().Append("EMPTY")));
}

// Two folders of one account: which survive on disk and in the list.
TEST_F(ProfileManagerTest, TwoFoldersOfOneAccountAreResolved) {
  struct Case {
    const char* label;
    FolderSpec first;   // listed first ("A...")
    FolderSpec second;  // listed second ("B...")
    const char* current;
    int first_written;  // io_data.json ages, seconds
    int second_written;
    std::vector<std::string> kept;
  };
  // The fixed vid 77 is what makes each pair two folders of one account.
  auto spec = [](const char* name, bool marked, bool keys) {
    FolderSpec s;
    s.name = name;
    s.vid = 77;
    s.marked = marked;
    s.usable_keys = keys;
    return s;
  };
  // The rows pin the rank of the rules. A1 is older than B1 (0 against 9) but has keys, so keys
  // beat age; A6 has keys but is marked and loses to B6, so the mark beats keys; A9 has keys and
  // is newer but loses to B9, which is current. Age decides just for A3/B3 and A4/B4, where the
  // keys are alike. AA/BA is the one pair that keeps both folders: the named one is marked and the
  // other is not.
  const Case cases[] = {
      {"alike, only the first has keys", spec("A1", false, true), spec("B1", false, false), "", 0, 9,
       {"A1"}},
      {"alike, only the second has keys", spec("A2", false, false), spec("B2", false, true), "", 9,
       0, {"B2"}},
      {"alike without keys, the second is newer", spec("A3", false, false),
       spec("B3", false, false), "", 1, 5, {"B3"}},
      {"alike with keys, the first is newer", spec("A4", false, true), spec("B4", false, true), "",
       5, 1, {"A4"}},
      {"both marked, the second has keys", spec("A5", true, false), spec("B5", true, true), "", 0,
       0, {"B5"}},
      {"first marked", spec("A6", true, true), spec("B6", false, false), "", 0, 0, {"B6"}},
      {"second marked", spec("A7", false, false), spec("B7", true, true), "", 0, 0, {"A7"}},
      {"second current, first marked", spec("A8", true, true), spec("B8", false, false), "B8", 0, 0,
       {"B8"}},
      {"second current, neither marked", spec("A9", false, true), spec("B9", false, false), "B9", 9,
       0, {"B9"}},
      {"only the current second is marked", spec("AA", false, true), spec("BA", true, true), "BA",
       0, 0, {"AA", "BA"}},
      {"first current, second alike with keys", spec("AB", false, false), spec("BB", false, true),
       "AB", 0, 9, {"AB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    base::DeleteFile(home_.profiles(), true);
    // Stamped after the folder is written, because writing io_data.json would set a fresh time.
    StampIoData(Folder(c.first), c.first_written);
    StampIoData(Folder(c.second), c.second_written);
    SetCurrentName(c.current);
    Start();
    EXPECT_EQ(c.kept, Listed());
    // The list alone would not show whether the loser's folder was really deleted, so the disk is
    // compared too.
    EXPECT_EQ(std::set<std::string>(c.kept.begin(), c.kept.end()), FoldersOnDisk());
    manager_->UnloadCurrentProfile();
    manager_->ClearProfiles();
    manager_.reset();
  }
}

TEST_F(ProfileManagerTest, ChangingProfilesUnloadsLoadsAndTellsTheSwitch) {
  FolderSpec a;
  a.name = "AAAA";
  a.vid = 21;
  Folder(a);
  FolderSpec b;
  b.name = "BBBB";
  b.vid = 22;
  Folder(b);
  SetCurrentName("AAAA");
  Start();
  ASSERT_EQ(21u, manager_->GetCurrentProfile()->GetVid());

  // The same profile: nothing happens, the stored name stays.
  journal_.clear();
  // Written behind the manager's back as a marker: if switching to the profile that is already
  // current stored its name, this text would be overwritten.
  SetCurrentName("SOMETHING-ELSE");
  ProfileHandle previous = manager_->ChangeCurrentProfileByVid(21);
  EXPECT_EQ(21u, previous->GetVid());
  EXPECT_TRUE(journal_.empty());
  EXPECT_EQ("SOMETHING-ELSE", StoredCurrentName());

  journal_.clear();
  ProfileEvents events;
  previous = manager_->ChangeCurrentProfileByVid(22);
  // The old profile is gone before the new one loads.
  EXPECT_EQ(std::vector<std::string>({"122", "45:21", "47:22"}), events.seen);
  // The returned handle keeps the old profile alive after its unload, so its vid can still be
  // read.
  EXPECT_EQ(21u, previous->GetVid());
  EXPECT_FALSE(previous->IsLoaded());
  EXPECT_TRUE(manager_->GetCurrentProfile()->IsLoaded());
  // The old login service is deleted before the new one is created. The switch is told last, after
  // the login, and carries the vid that was left, 21, not the new one.
  EXPECT_EQ(std::vector<std::string>({"login:deleted", "login:created", "login:login_success(true)",
                                      "login:account_switched(21)"}),
            journal_);
  EXPECT_EQ("BBBB", StoredCurrentName());

  // A previous profile marked for deletion passes no vid on.
  static_cast<ProfileImpl*>(manager_->GetCurrentProfile())->MarkDelete(true);
  journal_.clear();
  manager_->ChangeCurrentProfileByVid(21);
  // The same sequence as before without the account_switched entry, since profile 22 was marked
  // when it was left.
  EXPECT_EQ(std::vector<std::string>({"login:deleted", "login:created", "login:login_success(true)"}),
            journal_);

  // An unknown vid leaves no current profile.
  manager_->ChangeCurrentProfileByVid(999);
  // Unlike start-up, a failed switch does not fall back to a temporary profile. Callers must
  // expect null here.
  EXPECT_EQ(nullptr, manager_->GetCurrentProfile());
  EXPECT_EQ("", StoredCurrentName());
}

TEST_F(ProfileManagerTest, TheCorporationListMakesAndMarksProfiles) {
  FolderSpec kept;
  kept.name = "KEPT";
  kept.vid = 31;
  kept.marked = true;
  Folder(kept);
  FolderSpec gone;
  gone.name = "GONE";
  gone.vid = 32;
  Folder(gone);
  Start();
  ASSERT_EQ(2u, manager_->GetProfiles().size());

  // One entry for each path: vid 31 has a folder that is marked, vid 0 is a corporation without an
  // account, and vid 33 has no folder yet. Vid 32 is left out on purpose.
  std::vector<CPlx_Jvk::CorpBriefInfo> corps(3);
  corps[0].set_vid(31);
  corps[0].set_corpid(3100);
  corps[0].set_corp_name("kept corp");
  corps[1].set_vid(0);
  corps[1].set_corpid(4400);
  corps[1].set_corp_name("invitation");
  corps[2].set_vid(33);
  corps[2].set_corpid(3300);
  corps[2].set_corp_name("new corp");
  manager_->SetCorpList(corps);

  // The listed account's mark is cleared, the unlisted one is marked.
  EXPECT_EQ(Profile::kLoggedIn, manager_->GetProfileByVid(31)->GetState());
  EXPECT_EQ(3100u, manager_->GetProfileByVid(31)->GetCorpBriefInfo().corpid());
  EXPECT_EQ(Profile::kMarkedForDeletion, manager_->GetProfileByVid(32)->GetState());
  ProfileHandle made = manager_->GetProfileByVid(33);
  ASSERT_TRUE(made);
  EXPECT_EQ(home_.profiles(), made->GetPath().DirName());
  EXPECT_EQ(32u, made->GetPath().BaseName().value().size());
  // The list supplies an account and its corporation but no keys, so the new profile is valid
  // without being logged in.
  EXPECT_EQ(Profile::kValidWithoutKeys, made->GetState());
  EXPECT_EQ("new corp", made->GetCorpBriefInfo().corp_name());
  // An entry with vid 0 makes no profile; it is kept apart, in the settings.
  EXPECT_EQ(nullptr, manager_->GetProfileByVid(0).get());

  std::vector<CPlx_Jvk::CorpBriefInfo> listed = manager_->GetCorpList();
  // Profiles come first and entries without an account last, so the input order 3100, 4400, 3300
  // comes back as 3100, 3300, 4400. Vid 32 is marked and does not appear.
  ASSERT_EQ(3u, listed.size());
  EXPECT_EQ(3100u, listed[0].corpid());
  EXPECT_EQ(3300u, listed[1].corpid());
  EXPECT_EQ(4400u, listed[2].corpid());

  // The stored corporations without an account, as protoc reads them.
  base::RunLoop().RunUntilIdle();
  TypedKeyValueStorage reread(home_.profiles().Append("setting.json"));
  const std::string text = profile_test::ProtocDecode(
      reread.GetValue(ProfileManagerImpl::kVid0CorpsKey), "CPlx_Jvk.CorpInfoList",
      "profile/grand_login/grand_login.proto");
  EXPECT_NE(std::string::npos, text.find("corpid: 4400")) << text;
  EXPECT_NE(std::string::npos, text.find("invitation")) << text;

  // A later start lists the new folder and the stored invitation again.
  manager_->UnloadCurrentProfile();
  manager_->ClearProfiles();
  manager_.reset();
  Start();
  // Both counts are 3 for different reasons. The profiles are 31, 32 and 33, as a marked one stays
  // listed; the corporations are 31, 33 and the stored invitation, as a marked one is left out
  // there.
  EXPECT_EQ(3u, manager_->GetProfiles().size());
  EXPECT_EQ(3u, manager_->GetCorpList().size());
}

TEST_F(ProfileManagerTest, AnEmptyListMarksEveryProfileAndStoresAnEmptyMessage) {
  FolderSpec a;
  a.name = "AAAA";
  a.vid = 41;
  Folder(a);
  Start();
  manager_->SetCorpList({});
  EXPECT_EQ(Profile::kMarkedForDeletion, manager_->GetProfileByVid(41)->GetState());
  EXPECT_TRUE(manager_->GetCorpList().empty());
  base::RunLoop().RunUntilIdle();
  TypedKeyValueStorage reread(home_.profiles().Append("setting.json"));
  EXPECT_EQ("", reread.GetValue(ProfileManagerImpl::kVid0CorpsKey));
  // Marking deletes nothing by itself: the folder survives an empty list.
  EXPECT_TRUE(base::DirectoryExists(home_.profiles().Append("AAAA")));
}

TEST_F(ProfileManagerTest, ANewGrandAccountMarksAccountsAndForgetsInvitations) {
  FolderSpec a;
  a.name = "AAAA";
  a.vid = 51;
  Folder(a);
  FolderSpec b;
  b.name = "BBBB";
  b.vid = 52;
  // One account with keys and one without, to show that the mark does not depend on the login
  // state.
  b.usable_keys = false;
  Folder(b);
  Start();
  std::vector<CPlx_Jvk::CorpBriefInfo> corps(3);
  corps[0].set_vid(51);
  corps[1].set_vid(52);
  corps[2].set_vid(0);
  corps[2].set_corpid(5000);
  manager_->SetCorpList(corps);
  // Establishes that there is something to lose: two accounts and the invitation 5000.
  ASSERT_EQ(3u, manager_->GetCorpList().size());

  // Called directly, in the place of the grand profile, which reports to the manager through its
  // Delegate interface.
  manager_->OnGidChanged();
  EXPECT_EQ(Profile::kMarkedForDeletion, manager_->GetProfileByVid(51)->GetState());
  EXPECT_EQ(Profile::kMarkedForDeletion, manager_->GetProfileByVid(52)->GetState());
  EXPECT_TRUE(manager_->GetCorpList().empty());
  EXPECT_TRUE(base::DirectoryExists(home_.profiles().Append("AAAA")));
}

TEST_F(ProfileManagerTest, AnUnreadableSettingsFileStartsWithoutACurrentName) {
  FolderSpec a;
  a.name = "AAAA";
  a.vid = 61;
  Folder(a);
  // In turn: an object cut off before its closing brace, a bare string instead of an object, a
  // list that is not Base64 with no current name, and a number where a string is expected.
  for (const char* text : {"{\"CurrentProfile\": \"AAAA\"", "\"AAAA\"", "{\"Vid0Corps\": \"%%%\"}",
                           "{\"CurrentProfile\": 5}"}) {
    SCOPED_TRACE(text);
    ASSERT_EQ(static_cast<int>(strlen(text)),
              base::WriteFile(home_.profiles().Append("setting.json"), text, strlen(text)));
    Start();
    // AAAA is there and could be used, yet it does not become current: start-up does not pick a
    // listed profile by itself when no name can be read.
    EXPECT_EQ(home_.tmp(), manager_->GetCurrentProfile()->GetPath().DirName());
    // An invitation list that does not decode gives no entries.
    EXPECT_EQ(1u, manager_->GetCorpList().size());
    manager_->UnloadCurrentProfile();
    manager_->ClearProfiles();
    manager_.reset();
  }
}

TEST_F(ProfileManagerTest, PreloadingChangesNothingAndUnloadPreloadedSparesTheCurrent) {
  FolderSpec a;
  a.name = "AAAA";
  a.vid = 71;
  Folder(a);
  FolderSpec b;
  b.name = "BBBB";
  b.vid = 72;
  Folder(b);
  SetCurrentName("AAAA");
  Start();
  journal_.clear();
  // Covers the current profile (71), one that is not current (72) and a vid without a folder (73).
  // The empty journal shows that no login service was created for any of them.
  manager_->PreloadProfiles({71, 72, 73});
  EXPECT_TRUE(journal_.empty());
  // A registry left on a profile that is not current goes; the current
  // one's stays.
  static_cast<ProfileImpl*>(manager_->GetProfileByVid(72).get())->InitServiceManager();
  manager_->UnloadPreLoaded();
  EXPECT_EQ(nullptr, manager_->GetProfileByVid(72)->GetServiceManager());
  EXPECT_NE(nullptr, manager_->GetProfileByVid(71)->GetServiceManager());
}

}  // namespace
}  // namespace profile_manager_impl_unittest
}  // namespace lumora
