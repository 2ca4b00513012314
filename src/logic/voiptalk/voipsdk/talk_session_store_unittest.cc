// The sealed store of the session record: round trips through a new store,
// secrets never on disk in the clear, the key's file modes, legacy plain
// values, damaged and foreign values, redacted log text.

#include "logic/voiptalk/voipsdk/talk_session_store.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/own_file_damage.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"

namespace talk {
namespace {

using TalkSessionInfo = meeting::voipsdk::pb::TalkSessionInfo;

TalkSessionInfo SecretRecord() {
  TalkSessionInfo info;
  info.set_openid("1688850001");
  info.set_uuin(77);
  info.set_session_key("SESSIONKEY-0123456789");
  info.set_r_key("RKEY-abcdefgh");
  info.set_active_code("ACTIVECODE-xyz");
  info.set_cert_n("CERTIFICATE-N");
  info.set_route_id(345);
  return info;
}

bool WriteText(const base::FilePath& path, const std::string& text) {
  return base::WriteFile(path, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
}

mode_t ModeOf(const base::FilePath& path) {
  struct stat info;
  return stat(path.value().c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

class TalkSessionStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
  }
  void TearDown() override {
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }
  void SaveAndClose(const std::string& bytes) {
    TalkSessionStore store(dir_.GetPath());
    ASSERT_TRUE(store.Save(bytes));
    base::RunLoop().RunUntilIdle();
  }
  std::string LoadFresh() {
    TalkSessionStore store(dir_.GetPath());
    return store.Load();
  }
  std::string StorageText() {
    base::RunLoop().RunUntilIdle();
    std::string text;
    base::ReadFileToString(dir_.GetPath().Append(TalkSessionStore::kStorageFile), &text);
    return text;
  }
  base::FilePath KeyFile() const {
    return dir_.GetPath().Append(TalkSessionStore::kKeyFolder).Append(TalkSessionStore::kKeyFile);
  }

  base::MessageLoopForIO loop_;
  base::ScopedTempDir dir_;
};

TEST_F(TalkSessionStoreTest, ASavedRecordComesBackSealedAndTheKeyIsPrivate) {
  const std::string bytes = SecretRecord().SerializeAsString();
  SaveAndClose(bytes);
  EXPECT_EQ(bytes, LoadFresh());
  const std::string on_disk = StorageText();
  ASSERT_FALSE(on_disk.empty());
  for (const char* secret : {"SESSIONKEY", "RKEY", "ACTIVECODE", "CERTIFICATE"})
    EXPECT_EQ(std::string::npos, on_disk.find(secret)) << secret;
  EXPECT_EQ(std::string::npos, on_disk.find(base::Base64Encode(bytes)));
  EXPECT_NE(std::string::npos, on_disk.find(TalkSessionStore::kSealedPrefix));
  EXPECT_EQ(0700u, ModeOf(KeyFile().DirName()));
  EXPECT_EQ(0600u, ModeOf(KeyFile()));
}

// A profile folder that is not there yet is made with the key's.
TEST_F(TalkSessionStoreTest, AProfileFolderNotThereYetIsMade) {
  const base::FilePath profile = dir_.GetPath().Append("new").Append("profile");
  std::string loaded;
  {
    TalkSessionStore store(profile);
    ASSERT_TRUE(store.Save("record"));
    base::RunLoop().RunUntilIdle();
  }
  TalkSessionStore store(profile);
  EXPECT_EQ("record", store.Load());
  EXPECT_EQ(0600u, ModeOf(profile.Append(TalkSessionStore::kKeyFolder).Append(TalkSessionStore::kKeyFile)));
}

TEST_F(TalkSessionStoreTest, WidenedModesAreNarrowedAgain) {
  SaveAndClose("x");
  ASSERT_EQ(0, chmod(KeyFile().DirName().value().c_str(), 0755));
  ASSERT_EQ(0, chmod(KeyFile().value().c_str(), 0644));
  EXPECT_EQ("x", LoadFresh());
  EXPECT_EQ(0700u, ModeOf(KeyFile().DirName()));
  EXPECT_EQ(0600u, ModeOf(KeyFile()));
}

// A key file or key folder its owner may not read (a restore that lost
// the modes), for a user who is not root: each is narrowed back and the
// record opens. Read first, the key would not read at all and the user
// would be logged out at every start. As the second user "nobody", in a
// child; root reads any file whatever its mode.
TEST_F(TalkSessionStoreTest, AKeyItsOwnerMayNotReadIsNarrowedAndRead) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to act as the second user \"nobody\"";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_TRUE(nobody);
  const struct {
    const char* what;
    mode_t folder;
    mode_t file;
  } kRows[] = {
      {"the key file write-only", 0700, 0200},
      {"the key file without any mode", 0700, 0000},
      {"the key folder without reading", 0300, 0600},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    base::ScopedTempDir profile;
    ASSERT_TRUE(profile.CreateUniqueTempDir());
    ASSERT_EQ(0, chown(profile.GetPath().value().c_str(), nobody->pw_uid, nobody->pw_gid));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
        return "cannot act as nobody";
      const base::FilePath key =
          profile.GetPath().Append(TalkSessionStore::kKeyFolder).Append(TalkSessionStore::kKeyFile);
      {
        TalkSessionStore store(profile.GetPath());
        if (!store.Save("record"))
          return "cannot save";
        base::RunLoop().RunUntilIdle();
      }
      if (chmod(key.value().c_str(), row.file) != 0 || chmod(key.DirName().value().c_str(), row.folder) != 0)
        return "cannot change the modes";
      TalkSessionStore store(profile.GetPath());
      const std::string loaded = store.Load();
      base::RunLoop().RunUntilIdle();
      if (loaded != "record")
        return "the record loads as \"" + loaded + "\"";
      if (ModeOf(key) != 0600 || ModeOf(key.DirName()) != 0700)
        return "the modes are not narrowed";
      return "";
    }));
  }
}

// The key file as a FIFO, a link to a device, a directory or longer than
// a key: the stored record cannot be opened with it and loads as nothing,
// at once; it is renamed aside ("session_record.bad", never removed), a
// new key takes its place, and the next save and load work. The device
// keeps its mode. The FIFO's open used to block for good, the link's
// target was made 0600, and what stood there was removed.
TEST_F(TalkSessionStoreTest, AKeyFileThatIsNoRegularFileIsReplaced) {
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    SaveAndClose("record");
    ASSERT_TRUE(base::test::PlaceOwnFileDamage(KeyFile().value(), damage, 32));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (LoadFresh() != "")
        return "the record opened with a damaged key";
      SaveAndClose("again");
      if (LoadFresh() != "again")
        return "the new key does not work";
      struct stat info;
      if (lstat(KeyFile().value().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
          ModeOf(KeyFile()) != 0600u)
        return "no private key file took its place";
      if (lstat(KeyFile().ReplaceExtension("bad").value().c_str(), &info) != 0 ||
          S_ISREG(info.st_mode) != (damage == base::test::OwnFileDamage::kOversized))
        return "what stood there was not renamed aside";
      return "";
    }));
    for (const base::FilePath& left : {KeyFile(), KeyFile().ReplaceExtension("bad")})
      ASSERT_TRUE(base::DeleteFile(left, true));
  }
  EXPECT_TRUE(base::test::OwnFileDeviceNodeIsUntouched());
}

// A profile whose files are links: the key file, or its folder, moved
// elsewhere and linked back. The link is followed, the record still opens
// (the user stays logged in), the link stays a link to the same key, and
// what it points at keeps the user's mode. The key file that was a link
// used to be replaced by a new key, and before that its target narrowed.
TEST_F(TalkSessionStoreTest, AKeyLinkedToTheUsersOwnFileIsReadAndKept) {
  struct Row {
    const char* what;
    base::FilePath linked;  // moved away and linked back
    mode_t mode;            // the user's mode for what was moved
  };
  const Row rows[] = {{"the key file", KeyFile(), 0640},
                      {"the key folder", KeyFile().DirName(), 0750}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const base::FilePath moved = dir_.GetPath().Append("elsewhere");
    for (const base::FilePath& left : {KeyFile().DirName(), moved})
      ASSERT_TRUE(base::DeleteFile(left, true));
    SaveAndClose("record");
    std::string key;
    ASSERT_TRUE(base::ReadFileToString(KeyFile(), &key));
    ASSERT_EQ(0, rename(row.linked.value().c_str(), moved.value().c_str()));
    ASSERT_EQ(0, chmod(moved.value().c_str(), row.mode));
    ASSERT_EQ(0, symlink(moved.value().c_str(), row.linked.value().c_str()));

    EXPECT_EQ("record", LoadFresh());
    SaveAndClose("again");
    EXPECT_EQ("again", LoadFresh());
    struct stat info;
    ASSERT_EQ(0, lstat(row.linked.value().c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
    std::string now;
    EXPECT_TRUE(base::ReadFileToString(KeyFile(), &now));
    EXPECT_EQ(key, now) << "a new key";
    EXPECT_EQ(row.mode, ModeOf(moved)) << "the mode of the link's target was changed";
  }
}

// A key file that cannot be read now (here: no descriptor left for its
// open) is kept, and the record opens once it reads again. Replacing it
// would lose the record for good.
TEST_F(TalkSessionStoreTest, AKeyFileThatCannotBeReadNowIsKept) {
  SaveAndClose("record");
  std::string key;
  ASSERT_TRUE(base::ReadFileToString(KeyFile(), &key));
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    TalkSessionStore store(dir_.GetPath());
    std::string loaded;
    {
      // The opener can name the key file but not open it, and a new key
      // file could be made.
      base::test::ScopedOwnFilesUnreadable unreadable;
      loaded = store.Load();
    }
    if (!loaded.empty())
      return "the record opened without its key";
    std::string now;
    if (!base::ReadFileToString(KeyFile(), &now) || now != key)
      return "the key file was replaced";
    if (LoadFresh() != "record")
      return "the record does not open once the key reads";
    return "";
  }));
}

// A key file the user can never use as it stands, met by the second user
// at three starts: another user's (root's, as a run under sudo leaves it)
// that it may not read, one it may read but not narrow (0644), and a link
// to another user's file. The first start replaces it with a private key
// (the record sealed under the old one is lost: logged out once), and the
// session saved then is kept from the next start on. (Kept as it was, the
// key made every save fail and the user was logged out at every start.)
TEST_F(TalkSessionStoreTest, AKeyOfAnotherUserIsReplacedOnceAndTheSessionKept) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  const struct {
    const char* what;
    mode_t mode;
    bool link;
  } kRows[] = {
      {"another user's key, 0600", 0600, false},
      {"another user's key, 0644", 0644, false},
      {"a link to another user's file", 0644, true},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    base::ScopedTempDir profile;
    ASSERT_TRUE(profile.CreateUniqueTempDir());
    const base::FilePath key =
        profile.GetPath().Append(TalkSessionStore::kKeyFolder).Append(TalkSessionStore::kKeyFile);
    {
      TalkSessionStore store(profile.GetPath());
      ASSERT_TRUE(store.Save("before"));
      base::RunLoop().RunUntilIdle();
    }
    ASSERT_TRUE(base::test::GiveToSecondUser(profile.GetPath().value()));
    const base::FilePath others = profile.GetPath().Append("root's key");
    if (row.link) {
      ASSERT_EQ(0, rename(key.value().c_str(), others.value().c_str()));
      ASSERT_EQ(0, symlink(others.value().c_str(), key.value().c_str()));
      ASSERT_TRUE(base::test::GiveToSecondUser(key.value()));
      ASSERT_TRUE(base::test::MakeFileOfAnotherUser(others.value(), row.mode));
    } else {
      ASSERT_TRUE(base::test::MakeFileOfAnotherUser(key.value(), row.mode));
    }
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      for (int start = 1; start <= 3; ++start) {
        TalkSessionStore store(profile.GetPath());
        const std::string loaded = store.Load();
        if (loaded != (start == 1 ? "" : "record"))
          return "start " + std::to_string(start) + " loads \"" + loaded + "\"";
        if (start == 1 && !store.Save("record"))
          return "the first start saves no session";
        base::RunLoop().RunUntilIdle();
        struct stat info;
        if (lstat(key.value().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != geteuid() || (info.st_mode & 0777) != 0600)
          return "no private key of the user's at start " + std::to_string(start);
      }
      return "";
    }));
    // Renamed aside, never removed: the link itself, or root's key.
    struct stat info;
    const base::FilePath aside = key.ReplaceExtension("bad");
    ASSERT_EQ(0, lstat(aside.value().c_str(), &info)) << "what stood there was removed";
    EXPECT_EQ(row.link, S_ISLNK(info.st_mode));
    if (row.link) {
      // Only the link was replaced: the file it led to is as it was.
      ASSERT_EQ(0, stat(others.value().c_str(), &info));
      EXPECT_EQ(0u, info.st_uid);
      EXPECT_EQ(row.mode, info.st_mode & 0777);
    } else {
      EXPECT_EQ(0u, info.st_uid);
    }
  }
}

// The key folder "talk_keys" of another user, the user may not work in
// (root's at 0700, as a run under sudo that made it leaves it), met by the
// user's three starts: in the user's own profile folder it is renamed
// aside ("talk_keys.bad", kept as root left it); in a shared folder that
// lets no one rename another's entries (mode 1777) the key lives in a
// folder of the user's own beside it. Either way the first start cannot
// open the record sealed before (logged out once), and the session it
// saves loads at the next two. (Kept, nothing loaded and no save was kept
// at every start.)
TEST_F(TalkSessionStoreTest, AKeyFolderOfAnotherUserLogsTheUserOutOnceAtMost) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "in a shared folder" : "in the user's own profile folder");
    base::ScopedTempDir profile;
    ASSERT_TRUE(profile.CreateUniqueTempDir());
    const base::FilePath folder = profile.GetPath().Append(TalkSessionStore::kKeyFolder);
    const base::FilePath key = folder.Append(TalkSessionStore::kKeyFile);
    {
      TalkSessionStore store(profile.GetPath());
      ASSERT_TRUE(store.Save("before"));
      base::RunLoop().RunUntilIdle();
    }
    ASSERT_TRUE(base::test::GiveToSecondUser(profile.GetPath().value()));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser(key.value(), 0600));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser(folder.value(), 0700));
    if (shared) {
      ASSERT_TRUE(base::test::MakeFileOfAnotherUser(profile.GetPath().value(), 01777));
    }
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      for (int start = 1; start <= 3; ++start) {
        TalkSessionStore store(profile.GetPath());
        const std::string loaded = store.Load();
        if (loaded != (start == 1 ? "" : "record"))
          return "start " + std::to_string(start) + " loads \"" + loaded + "\"";
        if (start == 1 && !store.Save("record"))
          return "the first start saves no session";
        base::RunLoop().RunUntilIdle();
      }
      const base::FilePath used =
          shared ? profile.GetPath().Append(std::string(TalkSessionStore::kKeyFolder) + "-" +
                                            std::to_string(geteuid()))
                 : folder;
      struct stat info;
      if (stat(used.value().c_str(), &info) != 0 || info.st_uid != geteuid() ||
          (info.st_mode & 0777) != 0700 || ModeOf(used.Append(TalkSessionStore::kKeyFile)) != 0600)
        return "no private key folder of the user's at " + used.value();
      return "";
    }));
    // Root's folder and key are kept as they were, set aside or in place.
    const base::FilePath roots = shared ? folder : folder.AddExtension("bad");
    struct stat info;
    ASSERT_EQ(0, lstat(roots.value().c_str(), &info));
    EXPECT_EQ(0u, info.st_uid);
    EXPECT_EQ(0700u, info.st_mode & 0777);
    ASSERT_EQ(0, lstat(roots.Append(TalkSessionStore::kKeyFile).value().c_str(), &info));
    EXPECT_EQ(0u, info.st_uid);
  }
}

// One start of the second user's: it loads the session, expected from
// the second start on, and the first saves one. "" when it went so.
std::string StartAsSecondUser(const base::FilePath& profile, int start) {
  std::string said;
  const testing::AssertionResult ran = base::test::RunAsSecondUser([&]() -> std::string {
    TalkSessionStore store(profile);
    const std::string loaded = store.Load();
    if (loaded != (start == 1 ? "" : "record"))
      return "start " + std::to_string(start) + " loads \"" + loaded + "\"";
    if (start == 1 && !store.Save("record"))
      return "the first start saves no session";
    base::RunLoop().RunUntilIdle();
    return "";
  });
  return ran ? "" : ran.message();
}

// What |path| is, a link itself: "" where it is a folder of |uid|'s own
// at 0700 holding a key at 0600.
std::string PrivateKeyFolderOf(const base::FilePath& path, uid_t uid) {
  struct stat info;
  if (lstat(path.value().c_str(), &info) != 0)
    return "no folder at " + path.BaseName().value();
  if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 07777) != 0700)
    return path.BaseName().value() + " is not a private folder of the user's";
  if (lstat(path.Append(TalkSessionStore::kKeyFile).value().c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode) || info.st_uid != uid || (info.st_mode & 07777) != 0600)
    return "no private key of the user's in " + path.BaseName().value();
  return "";
}

// The names in |folder|, sorted.
std::string NamesIn(const base::FilePath& folder) {
  std::vector<std::string> names;
  base::FileEnumerator files(folder, false,
                             base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES);
  for (base::FilePath name = files.Next(); !name.empty(); name = files.Next())
    names.push_back(name.BaseName().value());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names)
    text += name + " ";
  return text;
}

// Root's key folder "talk_keys" (as a run under sudo that made it leaves
// it, at each mode a umask or a hand gives it) met by the second user's
// five starts. In the user's own profile folder it is renamed aside
// ("talk_keys.bad", kept as root left it), whatever its mode; in a shared
// folder (1777, owned by root) that lets no one rename another's entries
// the key lives in a folder of the user's own beside it, found first at
// every later start, also once root's folder is gone. In every row only
// the first start misses the session. (Root's folder open to all was
// used, its narrowing failed and nothing was stored at any start; the
// user's own folder was looked for only while root's stood, so a new key
// was made once it went.)
TEST_F(TalkSessionStoreTest, RootsKeyFolderLogsTheUserOutOnceAtMostInEveryRow) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  const uid_t user = getpwnam("nobody")->pw_uid;
  const struct {
    const char* what;
    mode_t mode;    // of root's "talk_keys"
    bool shared;    // the profile folder root's at 1777
    int gone_after; // root's folder removed after this start (0: never)
  } kRows[] = {
      {"0700 in the user's profile", 0700, false, 0},
      {"0755 in the user's profile", 0755, false, 0},
      {"0777 in the user's profile", 0777, false, 0},
      {"1777 in the user's profile", 01777, false, 0},
      {"0700 in a shared folder", 0700, true, 0},
      {"0777 in a shared folder", 0777, true, 0},
      {"0700 in a shared folder, gone after the second start", 0700, true, 2},
      {"1777 in a shared folder, gone after the third start", 01777, true, 3},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    base::ScopedTempDir profile;
    ASSERT_TRUE(profile.CreateUniqueTempDir());
    const base::FilePath folder = profile.GetPath().Append(TalkSessionStore::kKeyFolder);
    {
      TalkSessionStore store(profile.GetPath());
      ASSERT_TRUE(store.Save("before"));
      base::RunLoop().RunUntilIdle();
    }
    std::string roots_key;
    ASSERT_TRUE(base::ReadFileToString(folder.Append(TalkSessionStore::kKeyFile), &roots_key));
    ASSERT_TRUE(base::test::GiveToSecondUser(profile.GetPath().value()));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser(folder.Append(TalkSessionStore::kKeyFile).value()));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser(folder.value(), row.mode));
    if (row.shared) {
      ASSERT_TRUE(base::test::MakeFileOfAnotherUser(profile.GetPath().value(), 01777));
    }
    const base::FilePath roots = row.shared ? folder : folder.AddExtension("bad");
    const base::FilePath used =
        row.shared ? profile.GetPath().Append(std::string(TalkSessionStore::kKeyFolder) + "-" +
                                              std::to_string(user))
                   : folder;
    for (int start = 1; start <= 5; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      struct stat info = {};
      const std::string started = StartAsSecondUser(profile.GetPath(), start);
      EXPECT_EQ("", started);
      if (!started.empty())
        break;  // the next row
      EXPECT_EQ("", PrivateKeyFolderOf(used, user));
      if (row.gone_after != 0 && start >= row.gone_after) {
        ASSERT_TRUE(base::DeleteFile(roots, true));
        continue;
      }
      // Root's folder and key are kept as they were, set aside or in place.
      EXPECT_EQ(0, lstat(roots.value().c_str(), &info)) << "root's folder was removed";
      EXPECT_EQ(0u, info.st_uid);
      EXPECT_EQ(row.mode, info.st_mode & 07777);
      std::string key;
      EXPECT_TRUE(base::ReadFileToString(roots.Append(TalkSessionStore::kKeyFile), &key));
      EXPECT_EQ(roots_key, key);
    }
    EXPECT_FALSE(base::PathExists(profile.GetPath().Append("talk_keys-2.bad")))
        << "a folder set aside more than once";
  }
}

// A link, or another user's folder, at the name of a key folder: the key
// never goes where it leads. "talk_keys" a link to root's folder (one the
// user may not change, or one open to all) in the user's own profile is
// renamed aside, the link itself; in a shared folder (1777, root's) a link
// of root's at "talk_keys", or at the name of the user's own folder beside
// it ("talk_keys-<uid>"), or root's folder at that name, is passed over.
// Root's folder gains nothing, and the session loads from the second
// start on. (Each link was followed, and the key went into root's folder
// open to all; root's folder at the user's own name failed every start.)
TEST_F(TalkSessionStoreTest, ALinkOrAnotherUsersFolderAtAKeyFolderNameIsNeverWrittenThrough) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  const uid_t user = getpwnam("nobody")->pw_uid;
  const std::string own = std::string(TalkSessionStore::kKeyFolder) + "-" + std::to_string(user);
  enum class At { kKeyFolder, kOwnFolder };
  const struct {
    const char* what;
    At at;
    bool link;       // a link to root's folder, else root's folder itself
    mode_t mode;     // of root's folder
    bool shared;     // the profile folder root's at 1777
    const char* used;  // the folder the key goes in ("" the user's own)
  } kRows[] = {
      {"talk_keys a link to root's folder (0755), the user's profile", At::kKeyFolder, true, 0755,
       false, TalkSessionStore::kKeyFolder},
      {"talk_keys a link to root's folder (0777), the user's profile", At::kKeyFolder, true, 0777,
       false, TalkSessionStore::kKeyFolder},
      {"talk_keys a link to root's folder (0777), a shared folder", At::kKeyFolder, true, 0777,
       true, ""},
      {"the own name a link to root's folder (0777), a shared folder", At::kOwnFolder, true, 0777,
       true, "-2"},
      {"the own name root's folder (0777), a shared folder", At::kOwnFolder, false, 0777, true,
       "-2"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    base::ScopedTempDir profile;
    ASSERT_TRUE(profile.CreateUniqueTempDir());
    const base::FilePath folder = profile.GetPath().Append(TalkSessionStore::kKeyFolder);
    const base::FilePath name = row.at == At::kKeyFolder ? folder : profile.GetPath().Append(own);
    const base::FilePath roots = row.link ? profile.GetPath().Append("root's folder") : name;
    ASSERT_TRUE(base::CreateDirectory(roots));
    ASSERT_TRUE(WriteText(roots.Append(TalkSessionStore::kKeyFile), std::string(32, 'r')));
    if (row.link) {
      ASSERT_EQ(0, symlink(roots.value().c_str(), name.value().c_str()));
    }
    if (row.at == At::kOwnFolder) {
      // Root's "talk_keys" beside it, which the user cannot set aside.
      ASSERT_TRUE(base::CreateDirectory(folder));
    }
    ASSERT_TRUE(base::test::GiveToSecondUser(profile.GetPath().value()));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser(roots.value(), row.mode));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser(roots.Append(TalkSessionStore::kKeyFile).value()));
    if (row.at == At::kOwnFolder) {
      ASSERT_TRUE(base::test::MakeFileOfAnotherUser(folder.value(), 0700));
    }
    if (row.shared) {
      if (row.link) {
        ASSERT_TRUE(base::test::MakeFileOfAnotherUser(name.value()));  // root's link
      }
      ASSERT_TRUE(base::test::MakeFileOfAnotherUser(profile.GetPath().value(), 01777));
    }
    const std::string roots_names = NamesIn(roots);
    const base::FilePath used = row.used[0] == '-' ? profile.GetPath().Append(own + row.used)
                                : row.used[0]      ? profile.GetPath().Append(row.used)
                                                   : profile.GetPath().Append(own);
    for (int start = 1; start <= 3; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      struct stat info = {};
      const std::string started = StartAsSecondUser(profile.GetPath(), start);
      EXPECT_EQ("", started);
      if (!started.empty())
        break;  // the next row
      EXPECT_EQ("", PrivateKeyFolderOf(used, user));
      EXPECT_EQ(roots_names, NamesIn(roots)) << "root's folder was written in";
      EXPECT_EQ(0, stat(roots.value().c_str(), &info)) << "root's folder was moved";
      EXPECT_EQ(0u, info.st_uid);
      EXPECT_EQ(row.mode, info.st_mode & 07777);
    }
    if (row.link && !row.shared) {
      struct stat info = {};
      EXPECT_EQ(0, lstat(folder.AddExtension("bad").value().c_str(), &info));
      EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was not set aside itself";
    }
  }
}

// Where the link put at a new key folder's name leads.
std::string g_planted_link_target;

// Another user's move between the store's look and its mkdirat: a link
// at the name first, then the real mkdirat, which finds the name taken.
int PlantLinkThenMakeFolder(int dir, const char* name, mode_t mode) {
  if (symlinkat(g_planted_link_target.c_str(), dir, name) != 0)
    return -1;
  return mkdirat(dir, name, mode);
}

class ScopedFolderMaker final {
 public:
  explicit ScopedFolderMaker(TalkSessionStore::FolderMaker maker) {
    TalkSessionStore::SetFolderMakerForTesting(maker);
  }
  ~ScopedFolderMaker() { TalkSessionStore::SetFolderMakerForTesting(nullptr); }
};

// A link put at the name of the key folder the store is making, after it
// found nothing there: the store never follows it. The folder it leads to
// gains no key, the link stays as it is, and nothing is stored. (Opened
// following links, the key went where the link led.)
TEST_F(TalkSessionStoreTest, ALinkPutAtANewKeyFoldersNameIsNeverFollowed) {
  base::ScopedTempDir elsewhere;
  ASSERT_TRUE(elsewhere.CreateUniqueTempDir());
  g_planted_link_target = elsewhere.GetPath().value();
  bool saved = true;
  {
    ScopedFolderMaker planting(&PlantLinkThenMakeFolder);
    TalkSessionStore store(dir_.GetPath());
    saved = store.Save(SecretRecord().SerializeAsString());
    base::RunLoop().RunUntilIdle();
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ("", NamesIn(elsewhere.GetPath())) << "the key went where the link led";
  struct stat info = {};
  ASSERT_EQ(0, lstat(KeyFile().DirName().value().c_str(), &info));
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(std::string::npos, StorageText().find(TalkSessionStore::kSealedPrefix));
}

// A key file aside ("session_record.bad") with nothing at the key's name
// (a start before set the key aside and could not make one) is the only
// copy of the key the stored record opens with: a first use leaves it as
// it is.
TEST_F(TalkSessionStoreTest, AKeyAsideWithNothingInItsPlaceIsKept) {
  SaveAndClose("record");
  const base::FilePath aside = KeyFile().ReplaceExtension("bad");
  ASSERT_EQ(0, rename(KeyFile().value().c_str(), aside.value().c_str()));
  std::string key;
  ASSERT_TRUE(base::ReadFileToString(aside, &key));
  EXPECT_EQ("", LoadFresh());
  SaveAndClose("again");
  std::string now;
  ASSERT_TRUE(base::ReadFileToString(aside, &now));
  EXPECT_EQ(key, now);
  EXPECT_EQ("again", LoadFresh());
}

// Two starts in a row that each meet a lasting refusal at the key's open
// (EACCES): each key is set aside under a name of its own, so the key the
// stored record was sealed with is still at "session_record.bad", and
// the key of the start between at "session_record-2.bad". (The second
// aside replaced the first: the only key that opened the record was lost
// for one that sealed nothing.)
TEST_F(TalkSessionStoreTest, KeysRefusedTwiceInARowAreEachKeptAside) {
  SaveAndClose("record");
  std::string sealed;
  {
    TalkSessionStore store(dir_.GetPath());
    sealed = store.GetPlainValue(TalkSessionStore::kStorageKey);
  }
  ASSERT_FALSE(sealed.empty());
  std::string keys[2];
  for (std::string& key : keys) {
    ASSERT_TRUE(base::ReadFileToString(KeyFile(), &key));
    base::FailOwnFileCallOnceForTesting(base::OwnFileCall::kOpen, TalkSessionStore::kKeyFile,
                                        EACCES);
    EXPECT_EQ("", LoadFresh());
    ASSERT_TRUE(base::OwnFileCallFailureMetForTesting());
  }
  ASSERT_NE(keys[0], keys[1]);
  const char* const asides[] = {"session_record.bad", "session_record-2.bad"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(asides[i]);
    std::string now;
    ASSERT_TRUE(base::ReadFileToString(KeyFile().DirName().Append(asides[i]), &now));
    EXPECT_EQ(keys[i], now);
  }
  std::string plain;
  EXPECT_TRUE(TalkSessionStore::Open(keys[0], sealed, &plain));
  EXPECT_EQ("record", plain);
}

// One call of the key's reader (the open, the reopen, a read, the look)
// meets an error that passes, once, as a network folder's while it
// reconnects: the key is kept as it is (never replaced or set aside), the
// same store's next use reads it, and the next start loads the session.
// (Taken for lasting, the key was replaced and the user logged out.)
TEST_F(TalkSessionStoreTest, AnErrorThatPassesKeepsTheKeyAndTheSession) {
  for (const int error : base::test::kPassingOwnFileErrors) {
    for (const base::OwnFileCall call : base::test::kOwnFileCalls) {
      SCOPED_TRACE(std::string(base::test::OwnFileCallName(call)) + " fails with " +
                   strerror(error));
      ASSERT_TRUE(base::DeleteFile(dir_.GetPath(), true));
      ASSERT_TRUE(base::CreateDirectory(dir_.GetPath()));
      SaveAndClose("record");
      std::string key;
      ASSERT_TRUE(base::ReadFileToString(KeyFile(), &key));
      base::FailOwnFileCallOnceForTesting(call, TalkSessionStore::kKeyFile, error);
      TalkSessionStore store(dir_.GetPath());
      EXPECT_EQ("", store.Load());
      ASSERT_TRUE(base::OwnFileCallFailureMetForTesting());
      std::string now;
      EXPECT_TRUE(base::ReadFileToString(KeyFile(), &now));
      EXPECT_EQ(key, now) << "the key was replaced";
      EXPECT_FALSE(base::PathExists(KeyFile().ReplaceExtension("bad")));
      EXPECT_EQ("record", store.Load()) << "the next use does not read the key";
      base::RunLoop().RunUntilIdle();
      EXPECT_EQ("record", LoadFresh()) << "the next start does not load the session";
    }
  }
}

// A key that is private already is read whoever owns it, here the user's
// own (the second user's) met by a run as root that keeps the user's
// folders, as under sudo with the user's home, and the same through a
// link: the key is neither replaced nor given to root, and the user's next
// start opens the record. (Judged by its owner alone, it was replaced at
// each such run, and on a share that reports one owner for every user's
// files at every start.)
TEST_F(TalkSessionStoreTest, APrivateKeyOfAnotherOwnerIsReadAndKept) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "through a link" : "the key file itself");
    base::ScopedTempDir profile;
    ASSERT_TRUE(profile.CreateUniqueTempDir());
    ASSERT_TRUE(base::test::GiveToSecondUser(profile.GetPath().value()));
    const base::FilePath key =
        profile.GetPath().Append(TalkSessionStore::kKeyFolder).Append(TalkSessionStore::kKeyFile);
    const base::FilePath moved = profile.GetPath().Append("the user's key");
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      {
        TalkSessionStore store(profile.GetPath());
        if (!store.Save("record"))
          return "the user saves no session";
        base::RunLoop().RunUntilIdle();
      }
      if (link && (rename(key.value().c_str(), moved.value().c_str()) != 0 ||
                   symlink(moved.value().c_str(), key.value().c_str()) != 0))
        return std::string("cannot link the key: ") + strerror(errno);
      return "";
    }));
    const base::FilePath target = link ? moved : key;
    std::string before;
    ASSERT_TRUE(base::ReadFileToString(target, &before));
    struct stat user_key;
    ASSERT_EQ(0, stat(target.value().c_str(), &user_key));
    ASSERT_NE(0u, user_key.st_uid);

    {
      TalkSessionStore store(profile.GetPath());
      EXPECT_EQ("record", store.Load()) << "root's run lost the user's session";
      base::RunLoop().RunUntilIdle();
    }
    std::string after;
    EXPECT_TRUE(base::ReadFileToString(key, &after));
    EXPECT_EQ(before, after) << "a new key";
    struct stat now;
    ASSERT_EQ(0, lstat(key.value().c_str(), &now));
    EXPECT_EQ(link, S_ISLNK(now.st_mode)) << "the link was replaced";
    ASSERT_EQ(0, stat(key.value().c_str(), &now));
    EXPECT_EQ(user_key.st_uid, now.st_uid) << "the key is no longer the user's";
    EXPECT_EQ(0600u, now.st_mode & 0777);
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      TalkSessionStore store(profile.GetPath());
      const std::string loaded = store.Load();
      return loaded == "record" ? "" : "the user's next start loads \"" + loaded + "\"";
    }));
  }
}

// A key file shorter than a key is of no use, as a longer one is: a new
// key takes its place at once, and the next save and load work. (Read as
// "cannot be read now", it was kept for good and the user logged out at
// every start.)
TEST_F(TalkSessionStoreTest, AShortKeyIsReplaced) {
  SaveAndClose("record");
  for (size_t length : {size_t{0}, size_t{1}, size_t{31}}) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(WriteText(KeyFile(), std::string(length, 'k')));
    EXPECT_EQ("", LoadFresh());
    std::string key;
    ASSERT_TRUE(base::ReadFileToString(KeyFile(), &key));
    EXPECT_EQ(32u, key.size());
    EXPECT_EQ(0600u, ModeOf(KeyFile()));
    SaveAndClose("record");
    EXPECT_EQ("record", LoadFresh());
  }
}

// Where /proc is not mounted (a bare container: here an empty tmpfs over
// it, in a mount namespace of the child's own) the store saves, narrows
// what it owns, follows a link to the user's own key and reads a key its
// owner may not read, as the second user. (Narrowed through /proc/self/fd,
// every save failed there: "cannot restrict the key folder".)
TEST_F(TalkSessionStoreTest, TheStoreWorksWhereProcIsNotMounted) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  const struct {
    const char* what;
    mode_t folder;
    mode_t file;
    bool linked;
  } kRows[] = {
      {"a new store", 0, 0, false},
      {"widened modes", 0755, 0644, false},
      {"the key file write-only", 0700, 0200, false},
      {"the key file without any mode", 0700, 0000, false},
      {"the key folder without reading", 0300, 0600, false},
      {"the key file a link to the user's own", 0700, 0640, true},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    base::ScopedTempDir profile;
    ASSERT_TRUE(profile.CreateUniqueTempDir());
    ASSERT_TRUE(base::test::GiveToSecondUser(profile.GetPath().value()));
    const base::FilePath key =
        profile.GetPath().Append(TalkSessionStore::kKeyFolder).Append(TalkSessionStore::kKeyFile);
    const base::FilePath moved = profile.GetPath().Append("elsewhere");
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      const std::string hidden = base::test::HideProcForTesting();
      if (!hidden.empty())
        return hidden;
      const passwd* nobody = getpwnam("nobody");
      if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
          setuid(nobody->pw_uid) != 0)
        return "cannot act as nobody";
      {
        TalkSessionStore store(profile.GetPath());
        if (!store.Save("record"))
          return "cannot save";
        base::RunLoop().RunUntilIdle();
      }
      if (row.folder == 0)
        return ModeOf(key) == 0600 && ModeOf(key.DirName()) == 0700 ? "" : "not private";
      std::string before;
      base::ReadFileToString(key, &before);
      if (row.linked && (rename(key.value().c_str(), moved.value().c_str()) != 0 ||
                         symlink(moved.value().c_str(), key.value().c_str()) != 0))
        return "cannot link the key";
      if (chmod(key.value().c_str(), row.file) != 0 || chmod(key.DirName().value().c_str(), row.folder) != 0)
        return "cannot change the modes";
      TalkSessionStore store(profile.GetPath());
      const std::string loaded = store.Load();
      base::RunLoop().RunUntilIdle();
      if (loaded != "record")
        return "the record loads as \"" + loaded + "\"";
      if (ModeOf(key.DirName()) != 0700)
        return "the folder is not narrowed";
      if (row.linked) {
        struct stat info;
        if (lstat(key.value().c_str(), &info) != 0 || !S_ISLNK(info.st_mode) ||
            ModeOf(moved) != row.file)
          return "the link or its target's mode was changed";
      } else if (ModeOf(key) != 0600) {
        return "the key file is not narrowed";
      }
      std::string after;
      if (!base::ReadFileToString(key, &after) || after != before)
        return "the key was replaced";
      return "";
    }));
  }
}

// A key open to others that cannot be narrowed now (no descriptor left,
// at each step the store takes) is kept, never replaced, and the record
// opens once the descriptors are back.
TEST_F(TalkSessionStoreTest, AKeyThatCannotBeNarrowedNowIsKept) {
  SaveAndClose("record");
  std::string key;
  ASSERT_TRUE(base::ReadFileToString(KeyFile(), &key));
  for (int left = 0; left <= 4; ++left) {
    SCOPED_TRACE(left);
    ASSERT_EQ(0, chmod(KeyFile().value().c_str(), 0644));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      // Once before the limit: the undefined-behaviour checker needs
      // descriptors to look at a type the first time.
      if (LoadFresh() != "record")
        return "the record does not open at first";
      if (chmod(KeyFile().value().c_str(), 0644) != 0)
        return "cannot widen the key again";
      TalkSessionStore store(dir_.GetPath());
      std::string loaded;
      {
        base::test::ScopedDescriptorsLeft limit(left);
        if (!limit.ok())
          return "cannot lower the descriptor limit";
        loaded = store.Load();
      }
      std::string now;
      if (!base::ReadFileToString(KeyFile(), &now) || now != key)
        return "the key file was replaced (the record loaded as \"" + loaded + "\")";
      if (LoadFresh() != "record")
        return "the record does not open once the descriptors are back";
      return "";
    }));
  }
}

// The user's own key open to others on a file system that will not change
// its mode (read-only, or without chmod) is read as it is: waiting for a
// change that never comes would log the user out at every start.
TEST_F(TalkSessionStoreTest, AnOwnKeyWhoseModeCannotChangeIsReadAsItIs) {
  SaveAndClose("record");
  std::string key;
  ASSERT_TRUE(base::ReadFileToString(KeyFile(), &key));
  for (int refusal : {EROFS, EOPNOTSUPP}) {
    SCOPED_TRACE(strerror(refusal));
    ASSERT_EQ(0, chmod(KeyFile().value().c_str(), 0644));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (!base::test::RefuseSystemCall(__NR_fchmod, refusal) ||
          !base::test::RefuseSystemCall(__NR_fchmodat, refusal))
        return "no seccomp filter here";
      const std::string loaded = LoadFresh();
      std::string now;
      if (!base::ReadFileToString(KeyFile(), &now) || now != key)
        return "the key file was replaced";
      if (loaded != "record")
        return "the record does not open (\"" + loaded + "\")";
      return "";
    }));
  }
}

// The user's own key folder on a share that takes a change of mode
// without making it (chmod answers yes, the folder stays 0755) is used as
// it is: waiting for a change that never comes would log the user out at
// every start.
TEST_F(TalkSessionStoreTest, AnOwnKeyFolderWhoseModeDoesNotChangeIsUsedAsItIs) {
  SaveAndClose("record");
  ASSERT_EQ(0, chmod(KeyFile().DirName().value().c_str(), 0755));
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    if (!base::test::RefuseSystemCall(__NR_fchmod, 0) ||
        !base::test::RefuseSystemCall(__NR_fchmodat, 0))
      return "no seccomp filter here";
    const std::string loaded = LoadFresh();
    if (loaded != "record")
      return "the record does not open (\"" + loaded + "\")";
    return "";
  }));
}

// The user's own key folder in every shape a user's profile holds it keeps
// the session: beside a folder of the user's own name left by an earlier
// start, moved and linked back in a profile open to the user's group
// (umask 002), or linked to a folder of the user's own open to the group.
TEST_F(TalkSessionStoreTest, AUsersOwnKeyFolderInEveryShapeKeepsTheSession) {
  const struct {
    const char* what;
    // Makes the shape from the key folder as the first start left it.
    void (*shape)(const base::FilePath& profile, const base::FilePath& folder);
    bool linked;
  } kShapes[] = {
      {"an own folder of the user's name beside it, with a key that sealed nothing",
       [](const base::FilePath& profile, const base::FilePath&) {
         const base::FilePath own = profile.Append(std::string(TalkSessionStore::kKeyFolder) + "-" +
                                                   std::to_string(geteuid()));
         ASSERT_EQ(0, mkdir(own.value().c_str(), 0700));
         ASSERT_TRUE(WriteText(own.Append(TalkSessionStore::kKeyFile), std::string(32, 'k')));
         ASSERT_EQ(0, chmod(own.Append(TalkSessionStore::kKeyFile).value().c_str(), 0600));
       },
       false},
      {"moved and linked back in a profile open to the group",
       [](const base::FilePath& profile, const base::FilePath& folder) {
         const base::FilePath moved = profile.Append("elsewhere");
         ASSERT_EQ(0, rename(folder.value().c_str(), moved.value().c_str()));
         ASSERT_EQ(0, symlink(moved.value().c_str(), folder.value().c_str()));
         ASSERT_EQ(0, chmod(profile.value().c_str(), 0775));
       },
       true},
      {"linked to a folder of the user's own open to the group",
       [](const base::FilePath& profile, const base::FilePath& folder) {
         const base::FilePath moved = profile.Append("elsewhere");
         ASSERT_EQ(0, rename(folder.value().c_str(), moved.value().c_str()));
         ASSERT_EQ(0, chmod(moved.value().c_str(), 0775));
         ASSERT_EQ(0, symlink(moved.value().c_str(), folder.value().c_str()));
       },
       true},
  };
  for (const auto& shape : kShapes) {
    SCOPED_TRACE(shape.what);
    base::ScopedTempDir profile;
    ASSERT_TRUE(profile.CreateUniqueTempDirUnderPath(dir_.GetPath()));
    {
      TalkSessionStore store(profile.GetPath());
      ASSERT_TRUE(store.Save("record"));
      base::RunLoop().RunUntilIdle();
    }
    const base::FilePath folder = profile.GetPath().Append(TalkSessionStore::kKeyFolder);
    shape.shape(profile.GetPath(), folder);
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      EXPECT_EQ("record", TalkSessionStore(profile.GetPath()).Load());
    }
    struct stat info = {};
    ASSERT_EQ(0, lstat(folder.value().c_str(), &info));
    EXPECT_EQ(shape.linked, S_ISLNK(info.st_mode)) << "the folder was set aside";
  }
}

TEST_F(TalkSessionStoreTest, ALegacyPlainBase64ValueIsStillRead) {
  const std::string bytes = SecretRecord().SerializeAsString();
  ASSERT_TRUE(WriteText(dir_.GetPath().Append(TalkSessionStore::kStorageFile),
                              std::string("{\"") + TalkSessionStore::kStorageKey + "\": \"" +
                                  base::Base64Encode(bytes) + "\"}"));
  EXPECT_EQ(bytes, LoadFresh());
  // The next save seals it.
  SaveAndClose(bytes);
  EXPECT_EQ(std::string::npos, StorageText().find(base::Base64Encode(bytes)));
}

TEST_F(TalkSessionStoreTest, ValuesThatCannotBeOpenedLoadAsNothing) {
  SaveAndClose("record");
  // Another key: the sealed value no longer opens.
  ASSERT_TRUE(WriteText(KeyFile(), std::string(32, 'k')));
  EXPECT_EQ("", LoadFresh());
  const std::string cases[] = {"sealed1:", "sealed1:!!!", "sealed1:" + base::Base64Encode("short"),
                               "not base64 at all"};
  for (const std::string& value : cases) {
    ASSERT_TRUE(WriteText(dir_.GetPath().Append(TalkSessionStore::kStorageFile),
                                std::string("{\"") + TalkSessionStore::kStorageKey + "\": \"" + value +
                                    "\"}"));
    EXPECT_EQ("", LoadFresh()) << value;
  }
}

TEST_F(TalkSessionStoreTest, SealingDetectsTamperingAndWrongKeys) {
  const std::string key(32, 'a');
  std::string sealed;
  ASSERT_TRUE(TalkSessionStore::Seal(key, "payload", &sealed));
  std::string plain;
  ASSERT_TRUE(TalkSessionStore::Open(key, sealed, &plain));
  EXPECT_EQ("payload", plain);
  EXPECT_FALSE(TalkSessionStore::Open(std::string(32, 'b'), sealed, &plain));
  std::string raw;
  ASSERT_TRUE(base::Base64Decode(sealed.substr(8), &raw));
  raw[14] ^= 1;
  EXPECT_FALSE(TalkSessionStore::Open(key, "sealed1:" + base::Base64Encode(raw), &plain));
  EXPECT_FALSE(TalkSessionStore::Seal("short", "payload", &sealed));
}

TEST_F(TalkSessionStoreTest, RedactedTextHidesEverySecret) {
  const std::string text = RedactedSessionText(SecretRecord());
  for (const char* secret : {"SESSIONKEY", "RKEY", "ACTIVECODE", "CERTIFICATE"})
    EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
  EXPECT_NE(std::string::npos, text.find("1688850001"));
  EXPECT_NE(std::string::npos, text.find("345"));
  EXPECT_EQ(std::string::npos, RedactedSessionText(TalkSessionInfo()).find("redacted"));
}

}  // namespace
}  // namespace talk
