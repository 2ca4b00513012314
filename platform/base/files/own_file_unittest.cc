#include "base/files/own_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_descriptor.h"
#include "base/files/scoped_temp_dir.h"
#include "base/time/time.h"
#include "base/test/own_file_damage.h"

namespace base {
namespace {

using test::OwnFileDamage;

// Reads of a file replaced all along, and the saves they meet at least.
// The opener that compared what it opened with a look before the open
// failed about one read in four of them.
constexpr int kReplacedReads = 20000;
constexpr int kReplacingSaves = 2000;
// Reads at most, should the saving thread be starved.
constexpr int kMostReplacedReads = 2000000;

class OwnFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_dir_.CreateUniqueTempDir()); }

  FilePath Path(const char* relative) const { return temp_dir_.GetPath().Append(relative); }

  void Write(const FilePath& path, const std::string& data) {
    ASSERT_EQ(static_cast<int>(data.size()),
              WriteFile(path, data.data(), static_cast<int>(data.size())));
  }

  ScopedTempDir temp_dir_;
};

TEST_F(OwnFileTest, ReadsARegularFileWholeUpToItsBound) {
  Write(Path("prefs.json"), "{\"a\": 1}");
  std::string text = "left over";
  EXPECT_EQ(OwnFileStatus::kOk, ReadOwnFile(Path("prefs.json"), 8, &text));
  EXPECT_EQ("{\"a\": 1}", text);
  // One byte over the bound is refused, and nothing of it is handed back.
  EXPECT_EQ(OwnFileStatus::kTooLarge, ReadOwnFile(Path("prefs.json"), 7, &text));
  EXPECT_EQ("", text);

  Write(Path("empty"), "");
  EXPECT_EQ(OwnFileStatus::kOk, ReadOwnFile(Path("empty"), 0, &text));
  EXPECT_EQ("", text);
}

TEST_F(OwnFileTest, MissingIsNotDamage) {
  std::string text;
  EXPECT_EQ(OwnFileStatus::kMissing, ReadOwnFile(Path("never-written"), 100, &text));
  EXPECT_EQ(OwnFileStatus::kMissing, ReadOwnFile(Path("no-folder/file"), 100, &text));
  ASSERT_EQ(0, symlink(Path("gone").value().c_str(), Path("dangling").value().c_str()));
  EXPECT_EQ(OwnFileStatus::kMissing, ReadOwnFile(Path("dangling"), 100, &text));
  int fd = 7;
  EXPECT_EQ(OwnFileStatus::kMissing, OpenOwnFile(Path("never-written"), -1, 0, &fd));
  EXPECT_EQ(-1, fd);
}

// Each kind of damage is refused at once, by the whole-file read and by
// the open, in a child: the reads before this opener blocked in the
// FIFO's open and never ended on a zero device.
TEST_F(OwnFileTest, EveryDamageIsRefusedWithoutWaiting) {
  const std::string path = Path("state").value();
  for (OwnFileDamage damage : test::OwnFileDamagesHere()) {
    SCOPED_TRACE(test::OwnFileDamageName(damage));
    const OwnFileStatus expected =
        damage == OwnFileDamage::kOversized ? OwnFileStatus::kTooLarge : OwnFileStatus::kNotRegular;
    EXPECT_TRUE(test::RunInChild([&]() -> std::string {
      if (!test::PlaceOwnFileDamage(path, damage, 4096))
        return "cannot place the damage";
      std::string text = "left over";
      const OwnFileStatus read = ReadOwnFile(FilePath(path), 4096, &text);
      if (read != expected)
        return std::string("ReadOwnFile: ") + OwnFileStatusText(read);
      if (!text.empty())
        return "ReadOwnFile handed back " + std::to_string(text.size()) + " bytes";
      int fd = 7;
      const OwnFileStatus opened = OpenOwnFile(FilePath(path), 4096, kOwnFileDefault, &fd);
      if (opened != expected || fd != -1)
        return std::string("OpenOwnFile: ") + OwnFileStatusText(opened);
      // The same path, written soundly again, reads.
      if (!DeleteFile(FilePath(path), true) || WriteFile(FilePath(path), "ok", 2) != 2)
        return "cannot write the file again";
      if (ReadOwnFile(FilePath(path), 4096, &text) != OwnFileStatus::kOk || text != "ok")
        return "the sound file does not read";
      return "";
    }));
  }
}

// A file that cannot be opened now reads as kUnreadableNow, never as
// damage nor as a file that can never be read: with no descriptor left
// for the open of the named file (the soft limit lowered in a child to one
// more), with none left even to name it (the opener's first open fails,
// so what is missing or no regular file cannot be told either), and with
// the failure the readers' tests stand in for it with, which gives the
// same as the first. The sound file reads again once each is gone. (Read
// as "not a regular file", the first open's failure had the settings set
// aside and every value lost.)
TEST_F(OwnFileTest, AFileThatCannotBeOpenedNowIsNoDamage) {
  Write(Path("sound"), "kept");
  ASSERT_EQ(0, mkfifo(Path("fifo").value().c_str(), 0600));
  const char* const kNames[] = {"sound", "never-written", "fifo"};
  enum class Failure { kOneDescriptorLeft, kNoDescriptorLeft, kOpensFailing };
  const struct {
    Failure failure;
    const char* what;
    OwnFileStatus expected[3];  // for kNames
  } kRows[] = {
      {Failure::kOneDescriptorLeft,
       "one descriptor left",
       {OwnFileStatus::kUnreadableNow, OwnFileStatus::kMissing, OwnFileStatus::kNotRegular}},
      {Failure::kNoDescriptorLeft,
       "no descriptor left",
       {OwnFileStatus::kUnreadableNow, OwnFileStatus::kUnreadableNow,
        OwnFileStatus::kUnreadableNow}},
      {Failure::kOpensFailing,
       "opens failing for a test",
       {OwnFileStatus::kUnreadableNow, OwnFileStatus::kMissing, OwnFileStatus::kNotRegular}},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    EXPECT_TRUE(test::RunInChild([&]() -> std::string {
      OwnFileStatus read[3];
      {
        std::unique_ptr<test::ScopedDescriptorsLeft> left;
        std::unique_ptr<test::ScopedOwnFilesUnreadable> failing;
        if (row.failure == Failure::kOpensFailing) {
          failing = std::make_unique<test::ScopedOwnFilesUnreadable>();
        } else {
          left = std::make_unique<test::ScopedDescriptorsLeft>(
              row.failure == Failure::kOneDescriptorLeft ? 1 : 0);
          if (!left->ok())
            return "cannot lower the descriptor limit";
        }
        for (size_t i = 0; i < 3; ++i) {
          std::string text;
          read[i] = ReadOwnFile(Path(kNames[i]), 100, &text);
        }
      }
      for (size_t i = 0; i < 3; ++i) {
        if (read[i] != row.expected[i])
          return std::string(kNames[i]) + " " + OwnFileStatusText(read[i]);
        if (OwnFileActionFor(read[i]) == OwnFileAction::kSetAside &&
            row.expected[i] != OwnFileStatus::kNotRegular)
          return std::string(kNames[i]) + " would be set aside";
      }
      std::string text;
      if (ReadOwnFile(Path("sound"), 100, &text) != OwnFileStatus::kOk || text != "kept")
        return "the sound file does not read afterwards";
      return "";
    }));
  }
}

// What each status has a reader do: the one rule every reader follows.
TEST_F(OwnFileTest, EachStatusHasOneActionForEveryReader) {
  const struct {
    OwnFileStatus status;
    OwnFileAction action;
  } kRows[] = {
      {OwnFileStatus::kOk, OwnFileAction::kUse},
      {OwnFileStatus::kMissing, OwnFileAction::kStartAfresh},
      {OwnFileStatus::kUnreadableNow, OwnFileAction::kKeepForLater},
      {OwnFileStatus::kNotRegular, OwnFileAction::kSetAside},
      {OwnFileStatus::kTooLarge, OwnFileAction::kSetAside},
      {OwnFileStatus::kNeverReadable, OwnFileAction::kSetAside},
  };
  for (const auto& row : kRows)
    EXPECT_EQ(row.action, OwnFileActionFor(row.status)) << OwnFileStatusText(row.status);
  // Only a denial and what is no regular file last; every other error
  // passes, those a network folder gives while it reconnects and those no
  // list names alike.
  const struct {
    int error;
    OwnFileStatus status;
  } kErrors[] = {
      {EMFILE, OwnFileStatus::kUnreadableNow},     {ENFILE, OwnFileStatus::kUnreadableNow},
      {ENOMEM, OwnFileStatus::kUnreadableNow},     {EINTR, OwnFileStatus::kUnreadableNow},
      {EAGAIN, OwnFileStatus::kUnreadableNow},     {EIO, OwnFileStatus::kUnreadableNow},
      {ENOTCONN, OwnFileStatus::kUnreadableNow},   {ECONNRESET, OwnFileStatus::kUnreadableNow},
      {ENOLINK, OwnFileStatus::kUnreadableNow},    {EHOSTDOWN, OwnFileStatus::kUnreadableNow},
      {EOVERFLOW, OwnFileStatus::kUnreadableNow},  {ENAMETOOLONG, OwnFileStatus::kUnreadableNow},
      {ETIMEDOUT, OwnFileStatus::kUnreadableNow},  {EROFS, OwnFileStatus::kUnreadableNow},
      {ESTALE, OwnFileStatus::kUnreadableNow},     {12345, OwnFileStatus::kUnreadableNow},
      {EACCES, OwnFileStatus::kNeverReadable},     {EPERM, OwnFileStatus::kNeverReadable},
      {ENOENT, OwnFileStatus::kMissing},           {ENOTDIR, OwnFileStatus::kMissing},
      {ELOOP, OwnFileStatus::kNotRegular},         {ENXIO, OwnFileStatus::kNotRegular},
  };
  for (const auto& row : kErrors)
    EXPECT_EQ(row.status, OwnFileStatusOfError(row.error)) << strerror(row.error);
}

// One call on one path fails once with the error given: each of the
// opener's and reader's calls, for a file the test names, and the next
// read of it reads.
// A reader tries a file it kept again at its first use, then not again
// until 5 s after its last try, to the microsecond; a clock that went back
// does not hold it for good.
TEST(OwnFileRetryPacerTest, ATryComesNoSoonerThanTheIntervalAfterTheLast) {
  const TimeTicks start = TimeTicks() + TimeDelta::FromHours(1);
  const TimeDelta tick = TimeDelta::FromMicroseconds(1);
  OwnFileRetryPacer fresh;
  EXPECT_TRUE(fresh.NextTry().is_null());
  EXPECT_TRUE(fresh.MayTryNow(start));

  OwnFileRetryPacer pacer;
  pacer.Tried(start);  // the read at the start
  EXPECT_EQ(start + OwnFileRetryPacer::kInterval, pacer.NextTry());
  EXPECT_FALSE(pacer.MayTryNow(start));
  EXPECT_FALSE(pacer.MayTryNow(start + OwnFileRetryPacer::kInterval - tick));
  EXPECT_TRUE(pacer.MayTryNow(start + OwnFileRetryPacer::kInterval));
  // That was a try: the next waits from it.
  EXPECT_FALSE(pacer.MayTryNow(start + OwnFileRetryPacer::kInterval * 2 - tick));
  EXPECT_TRUE(pacer.MayTryNow(start + OwnFileRetryPacer::kInterval * 2));
  // A clock set back (a machine woken with another clock) allows a try.
  EXPECT_TRUE(pacer.MayTryNow(start));
  EXPECT_FALSE(pacer.MayTryNow(start + tick));
}

TEST_F(OwnFileTest, OneCallOnOnePathFailsOnceAsATestAsks) {
  Write(Path("kept"), "held");
  Write(Path("other"), "other");
  for (OwnFileCall call :
       {OwnFileCall::kOpen, OwnFileCall::kReopen, OwnFileCall::kFstat, OwnFileCall::kRead}) {
    SCOPED_TRACE(static_cast<int>(call));
    FailOwnFileCallOnceForTesting(call, "kept", ENOTCONN);
    std::string text;
    EXPECT_EQ(OwnFileStatus::kOk, ReadOwnFile(Path("other"), 100, &text));
    EXPECT_FALSE(OwnFileCallFailureMetForTesting());
    EXPECT_EQ(OwnFileStatus::kUnreadableNow, ReadOwnFile(Path("kept"), 100, &text));
    EXPECT_TRUE(OwnFileCallFailureMetForTesting());
    EXPECT_EQ("", text);
    EXPECT_EQ(OwnFileStatus::kOk, ReadOwnFile(Path("kept"), 100, &text));
    EXPECT_EQ("held", text);
  }
}

// A file the reader can never read as it stands, as the second user finds
// it: another user's (root's, as a run under sudo leaves it), one whose
// mode denies its owner, and one in a folder that denies the search (the
// opener's own first open fails). Each is kNeverReadable, never "not a
// regular file" nor "cannot be read now", and is set aside where its
// folder lets it move; the one behind the folder stays, and says why.
TEST_F(OwnFileTest, AFileThatCanNeverBeReadIsSetAsideWhereItsFolderAllows) {
  if (!test::CanActAsSecondUser())
    GTEST_SKIP() << test::kSecondUserSkipReason;
  Write(Path("root's"), "root");
  Write(Path("denied"), "mine");
  ASSERT_TRUE(CreateDirectory(Path("shut")));
  Write(Path("shut/inside"), "mine");
  ASSERT_TRUE(test::GiveToSecondUser(temp_dir_.GetPath().value()));
  ASSERT_TRUE(test::MakeFileOfAnotherUser(Path("root's").value()));
  ASSERT_EQ(0, chmod(Path("denied").value().c_str(), 0000));
  ASSERT_EQ(0, chmod(Path("shut").value().c_str(), 0600));
  EXPECT_TRUE(test::RunAsSecondUser([&]() -> std::string {
    for (const char* name : {"root's", "denied", "shut/inside"}) {
      std::string text = "left over";
      const OwnFileStatus read = ReadOwnFile(Path(name), 100, &text);
      if (read != OwnFileStatus::kNeverReadable || !text.empty())
        return std::string(name) + " " + OwnFileStatusText(read);
      int fd = 7;
      if (OpenOwnFile(Path(name), 100, kOwnFileDefault, &fd) != OwnFileStatus::kNeverReadable ||
          fd != -1)
        return std::string(name) + ": the open differs";
    }
    for (const char* name : {"root's", "denied"}) {
      const FilePath aside = Path(name).AddExtension("bad");
      if (!SetOwnFileAside(Path(name), aside))
        return std::string(name) + " was not set aside: " + strerror(errno);
      struct stat info;
      if (lstat(Path(name).value().c_str(), &info) == 0 || lstat(aside.value().c_str(), &info) != 0)
        return std::string(name) + " is not under its set-aside name";
    }
    errno = 0;
    if (SetOwnFileAside(Path("shut/inside"), Path("shut/inside.bad")) || errno != EACCES)
      return "the file behind the folder moved, or the failure is not the folder's";
    if (SetOwnFileAside(Path("shut/inside")) || errno != EACCES)
      return "the file behind the folder was removed";
    return "";
  }));
  ASSERT_EQ(0, chmod(Path("shut").value().c_str(), 0700));
  std::string text;
  EXPECT_EQ(OwnFileStatus::kOk, ReadOwnFile(Path("shut/inside"), 100, &text));
  EXPECT_EQ("mine", text);
  EXPECT_EQ(OwnFileStatus::kOk, ReadOwnFile(Path("root's.bad"), 100, &text));
  EXPECT_EQ("root", text);
}

// Setting aside renames to a free name and never over a file there, or,
// without a name, removes what stands (a link itself, never its target; a
// directory whole). Nothing there is no failure.
TEST_F(OwnFileTest, SetAsideNeverReplacesAndRemovesOnlyWhatStandsThere) {
  Write(Path("state"), "first");
  EXPECT_TRUE(SetOwnFileAside(Path("state"), Path("state.bad")));
  Write(Path("state"), "second");
  errno = 0;
  EXPECT_FALSE(SetOwnFileAside(Path("state"), Path("state.bad")));
  EXPECT_EQ(EEXIST, errno);
  std::string text;
  ASSERT_TRUE(ReadFileToString(Path("state.bad"), &text));
  EXPECT_EQ("first", text);
  ASSERT_TRUE(ReadFileToString(Path("state"), &text));
  EXPECT_EQ("second", text);

  Write(Path("target"), "kept");
  ASSERT_EQ(0, symlink(Path("target").value().c_str(), Path("link").value().c_str()));
  ASSERT_TRUE(CreateDirectory(Path("tree/inner")));
  Write(Path("tree/inner/file"), "x");
  ASSERT_EQ(0, mkfifo(Path("fifo").value().c_str(), 0600));
  for (const char* name : {"state", "link", "tree", "fifo", "never-there"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(SetOwnFileAside(Path(name)));
    struct stat info;
    EXPECT_NE(0, lstat(Path(name).value().c_str(), &info));
  }
  ASSERT_TRUE(ReadFileToString(Path("target"), &text));
  EXPECT_EQ("kept", text);
}

// A sandbox that filters the no-replace rename out (here a seccomp filter
// in a child) or a file system that cannot promise it: the file is still
// set aside, after a look at the name, and still never over a file there.
// (Taken out, the settings store went read-only and lost every change.)
TEST_F(OwnFileTest, SetAsideWorksWhereTheNoReplaceRenameIsRefused) {
  for (int refusal : {EPERM, ENOSYS, EINVAL}) {
    SCOPED_TRACE(strerror(refusal));
    ASSERT_TRUE(DeleteFile(temp_dir_.GetPath(), true));
    ASSERT_TRUE(CreateDirectory(temp_dir_.GetPath()));
    Write(Path("state"), "first");
    Write(Path("taken.bad"), "earlier");
    EXPECT_TRUE(test::RunInChild([&]() -> std::string {
      if (!test::RefuseSystemCall(__NR_renameat2, refusal))
        return "no seccomp filter here";
      // (glibc reports the kernel's ENOSYS for it as EINVAL.)
      if (renameat2(AT_FDCWD, Path("state").value().c_str(), AT_FDCWD,
                    Path("probe").value().c_str(), RENAME_NOREPLACE) == 0 ||
          (errno != refusal && errno != EINVAL))
        return "the filter does not hold";
      errno = 0;
      if (SetOwnFileAside(Path("state"), Path("taken.bad")) || errno != EEXIST)
        return "the taken name was not refused";
      if (!SetOwnFileAside(Path("state"), Path("state.bad")))
        return std::string("not set aside: ") + strerror(errno);
      return "";
    }));
    std::string text;
    EXPECT_TRUE(ReadFileToString(Path("state.bad"), &text));
    EXPECT_EQ("first", text);
    EXPECT_TRUE(ReadFileToString(Path("taken.bad"), &text));
    EXPECT_EQ("earlier", text);
  }
}

// A reader that keeps one aside a file: the newer aside replaces the
// older, a link is moved itself, and nothing is ever removed.
TEST_F(OwnFileTest, ReplacingAsideKeepsTheNewestCopyAndRemovesNothing) {
  Write(Path("state"), "first");
  EXPECT_TRUE(ReplaceOwnFileAside(Path("state"), Path("state.bad")));
  Write(Path("state"), "second");
  EXPECT_TRUE(ReplaceOwnFileAside(Path("state"), Path("state.bad")));
  std::string text;
  ASSERT_TRUE(ReadFileToString(Path("state.bad"), &text));
  EXPECT_EQ("second", text);
  struct stat info;
  EXPECT_NE(0, lstat(Path("state").value().c_str(), &info));
  EXPECT_TRUE(ReplaceOwnFileAside(Path("never-there"), Path("never-there.bad")));

  Write(Path("state"), "third");
  for (const char* aside : {"", "state"}) {
    errno = 0;
    EXPECT_FALSE(ReplaceOwnFileAside(Path("state"), aside[0] ? Path(aside) : FilePath()));
    EXPECT_EQ(EINVAL, errno);
  }
  ASSERT_TRUE(ReadFileToString(Path("state"), &text));
  EXPECT_EQ("third", text);

  Write(Path("target"), "kept");
  ASSERT_EQ(0, symlink(Path("target").value().c_str(), Path("link").value().c_str()));
  EXPECT_TRUE(ReplaceOwnFileAside(Path("link"), Path("link.bad")));
  ASSERT_EQ(0, lstat(Path("link.bad").value().c_str(), &info));
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_TRUE(ReadFileToString(Path("target"), &text));
  EXPECT_EQ("kept", text);

  // An older aside a rename cannot replace, a folder that holds a file, or
  // a file where a folder is set aside: the newer copy takes its place.
  ASSERT_TRUE(CreateDirectory(Path("folder.bad")));
  Write(Path("folder.bad").Append("inside"), "older");
  Write(Path("folder"), "newer");
  EXPECT_TRUE(ReplaceOwnFileAside(Path("folder"), Path("folder.bad")));
  ASSERT_TRUE(ReadFileToString(Path("folder.bad"), &text));
  EXPECT_EQ("newer", text);
  ASSERT_TRUE(CreateDirectory(Path("folder")));
  Write(Path("folder").Append("inside"), "newest");
  EXPECT_TRUE(ReplaceOwnFileAside(Path("folder"), Path("folder.bad")));
  ASSERT_TRUE(ReadFileToString(Path("folder.bad").Append("inside"), &text));
  EXPECT_EQ("newest", text);
  EXPECT_FALSE(PathExists(Path("folder")));
}

// With nothing at the path (a first use, or a file a start before set
// aside and could not replace), the older aside stays as it was, a file or
// a folder that holds one: it may be the only copy of what it held.
TEST_F(OwnFileTest, ReplacingAsideWithNothingAtThePathKeepsTheOlderAside) {
  Write(Path("key.bad"), "only copy");
  ASSERT_TRUE(CreateDirectory(Path("folder.bad")));
  Write(Path("folder.bad").Append("key"), "inside");
  EXPECT_TRUE(ReplaceOwnFileAside(Path("key"), Path("key.bad")));
  EXPECT_TRUE(ReplaceOwnFileAside(Path("folder"), Path("folder.bad")));
  std::string text;
  ASSERT_TRUE(ReadFileToString(Path("key.bad"), &text));
  EXPECT_EQ("only copy", text);
  ASSERT_TRUE(ReadFileToString(Path("folder.bad").Append("key"), &text));
  EXPECT_EQ("inside", text);
  struct stat info;
  EXPECT_NE(0, lstat(Path("key").value().c_str(), &info));
  EXPECT_NE(0, lstat(Path("folder").value().c_str(), &info));
}

// A reader that keeps several copies: each setting aside takes the first
// free name ("key.bad", "key-2.bad", ...), never one there; once all are
// taken the newest takes the last one's place and the earlier ones stay. A
// link is moved itself; with nothing at the name no aside is touched.
TEST_F(OwnFileTest, SettingAsideKeepingCopiesKeepsEveryEarlierOne) {
  const ScopedDescriptor folder(open(temp_dir_.GetPath().value().c_str(),
                                     O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(folder.get(), 0);
  EXPECT_EQ("key.bad", OwnFileAsideCopyName("key.bad", 1));
  EXPECT_EQ("key-2.bad", OwnFileAsideCopyName("key.bad", 2));
  EXPECT_EQ("talk_keys-8.bad", OwnFileAsideCopyName("talk_keys.bad", 8));
  EXPECT_EQ(".bad-3", OwnFileAsideCopyName(".bad", 3));

  const int copies = 3;
  const struct {
    const char* put;       // what is set aside this time
    const char* expected;  // the names 1..copies after it ("" none)
  } kRows[] = {
      {"first", "first||"},
      {"", "first||"},  // nothing there
      {"second", "first|second|"},
      {"third", "first|second|third"},
      {"fourth", "first|second|fourth"},
      {"", "first|second|fourth"},
      {"fifth", "first|second|fifth"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.put[0] ? row.put : "nothing");
    if (row.put[0])
      Write(Path("key"), row.put);
    EXPECT_TRUE(SetOwnFileAsideKeepingCopies(folder.get(), "key", "key.bad", copies));
    struct stat info;
    EXPECT_NE(0, lstat(Path("key").value().c_str(), &info)) << "what stood there stays";
    std::string names;
    for (int copy = 1; copy <= copies; ++copy) {
      std::string text;
      ReadFileToString(Path(OwnFileAsideCopyName("key.bad", copy).c_str()), &text);
      names += (copy > 1 ? "|" : "") + text;
    }
    EXPECT_EQ(row.expected, names);
  }

  Write(Path("target"), "kept");
  ASSERT_EQ(0, symlink(Path("target").value().c_str(), Path("link").value().c_str()));
  EXPECT_TRUE(SetOwnFileAsideKeepingCopies(folder.get(), "link", "link.bad"));
  struct stat info;
  ASSERT_EQ(0, lstat(Path("link.bad").value().c_str(), &info));
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  std::string text;
  ASSERT_TRUE(ReadFileToString(Path("target"), &text));
  EXPECT_EQ("kept", text);

  for (const char* aside : {"", "key"}) {
    Write(Path("key"), "stays");
    errno = 0;
    EXPECT_FALSE(SetOwnFileAsideKeepingCopies(folder.get(), "key", aside));
    EXPECT_EQ(EINVAL, errno);
    ASSERT_TRUE(ReadFileToString(Path("key"), &text));
    EXPECT_EQ("stays", text);
  }
}

// A directory set aside over an older file aside, and a file over an older
// directory aside (which a rename alone refuses): the newer takes the name.
TEST_F(OwnFileTest, ANewerAsideOfAnotherKindReplacesTheOlder) {
  ASSERT_TRUE(CreateDirectory(Path("state").Append("inner")));
  Write(Path("state.bad"), "older file");
  EXPECT_TRUE(ReplaceOwnFileAside(Path("state"), Path("state.bad")));
  EXPECT_TRUE(DirectoryExists(Path("state.bad").Append("inner")));
  Write(Path("state"), "newer file");
  EXPECT_TRUE(ReplaceOwnFileAside(Path("state"), Path("state.bad")));
  std::string text;
  ASSERT_TRUE(ReadFileToString(Path("state.bad"), &text));
  EXPECT_EQ("newer file", text);
  struct stat info;
  EXPECT_NE(0, lstat(Path("state").value().c_str(), &info));
}

TEST_F(OwnFileTest, ALinkToARegularFileIsFollowedUnlessRefused) {
  Write(Path("target"), "held");
  ASSERT_EQ(0, symlink(Path("target").value().c_str(), Path("link").value().c_str()));
  std::string text;
  EXPECT_EQ(OwnFileStatus::kOk, ReadOwnFile(Path("link"), 100, &text));
  EXPECT_EQ("held", text);
  EXPECT_EQ(OwnFileStatus::kNotRegular, ReadOwnFile(Path("link"), 100, &text, kOwnFileNoFollow));
  EXPECT_EQ("", text);
  EXPECT_EQ(OwnFileStatus::kOk, ReadOwnFile(Path("target"), 100, &text, kOwnFileNoFollow));
}

TEST_F(OwnFileTest, OpenHandsBackADescriptorAndTheSize) {
  Write(Path("record"), "0123456789");
  int fd = -1;
  int64_t size = 0;
  ASSERT_EQ(OwnFileStatus::kOk,
            OpenOwnFile(Path("record"), 10, kOwnFileKeepAccessTime | kOwnFileNoFollow, &fd, &size));
  EXPECT_EQ(10, size);
  // A descriptor for blocking reads as any other, closed on exec.
  EXPECT_EQ(0, fcntl(fd, F_GETFL) & O_WRONLY);
  EXPECT_NE(0, fcntl(fd, F_GETFD) & FD_CLOEXEC);
  std::string text;
  EXPECT_EQ(OwnFileStatus::kOk, ReadOwnFileDescriptor(fd, 10, &text));
  EXPECT_EQ("0123456789", text);
  ASSERT_EQ(0, lseek(fd, 0, SEEK_SET));
  EXPECT_EQ(OwnFileStatus::kTooLarge, ReadOwnFileDescriptor(fd, 9, &text));
  EXPECT_EQ("012345678", text);  // what fits, for a reader that keeps it
  close(fd);
  // No bound.
  EXPECT_EQ(OwnFileStatus::kOk, OpenOwnFile(Path("record"), -1, kOwnFileDefault, &fd));
  close(fd);
  EXPECT_EQ(OwnFileStatus::kTooLarge, OpenOwnFile(Path("record"), 9, kOwnFileDefault, &fd));
  EXPECT_EQ(-1, fd);
}


// The names of the files opened in a folder, as inotify reports them.
class OpenWatch {
 public:
  explicit OpenWatch(const FilePath& folder)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        watch_(fd_ >= 0 ? inotify_add_watch(fd_, folder.value().c_str(), IN_OPEN) : -1) {}
  ~OpenWatch() {
    if (fd_ >= 0)
      close(fd_);
  }
  bool ok() const { return watch_ >= 0; }

  // What was opened since the last call. The events of an open are queued
  // before the open returns.
  std::vector<std::string> Opened() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof(buffer));
      if (got <= 0)
        return names;
      for (ssize_t at = 0; at < got;) {
        const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
        names.push_back(event->len ? event->name : "");
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  const int fd_;
  const int watch_;
};

// A FIFO or a device is judged without being opened: opening a FIFO can
// wake a writer waiting for a reader, and opening a device runs its
// driver. Links to them are judged the same. A look at the path before
// the open (which a file replaced meanwhile defeats) was once all that
// kept them from being opened.
TEST_F(OwnFileTest, AFifoOrADeviceIsNeverOpened) {
  Write(Path("probe"), "sound");
  OpenWatch watch(temp_dir_.GetPath());
  ASSERT_TRUE(watch.ok()) << "inotify: " << strerror(errno);
  const int named = open(Path("probe").value().c_str(), O_PATH | O_CLOEXEC);
  ASSERT_GE(named, 0);
  close(named);
  if (!watch.Opened().empty())
    GTEST_SKIP() << "this kernel reports a descriptor that only names a file as an open";
  // The watch sees the opener's opens.
  std::string text;
  ASSERT_EQ(OwnFileStatus::kOk, ReadOwnFile(Path("probe"), 100, &text));
  ASSERT_EQ(std::vector<std::string>({"probe"}), watch.Opened());

  ASSERT_EQ(0, mkfifo(Path("fifo").value().c_str(), 0600));
  std::vector<std::string> nodes = {"fifo"};
  if (mknod(Path("zero").value().c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0)
    nodes.push_back("zero");
  else
    printf("[  SKIPPED ] the device rows: mknod is not permitted here: %s\n", strerror(errno));
  for (const std::string& node : std::vector<std::string>(nodes)) {
    const std::string link = node + "-link";
    ASSERT_EQ(0, symlink(Path(node.c_str()).value().c_str(), Path(link.c_str()).value().c_str()));
    nodes.push_back(link);
  }
  for (const std::string& node : nodes) {
    for (int flags : {int{kOwnFileDefault}, kOwnFileNoFollow | kOwnFileKeepAccessTime}) {
      SCOPED_TRACE(node + (flags ? ", links not followed" : ""));
      EXPECT_EQ(OwnFileStatus::kNotRegular, ReadOwnFile(Path(node.c_str()), 100, &text, flags));
      int fd = 7;
      EXPECT_EQ(OwnFileStatus::kNotRegular, OpenOwnFile(Path(node.c_str()), -1, flags, &fd));
      EXPECT_EQ(-1, fd);
      EXPECT_EQ(std::vector<std::string>(), watch.Opened());
    }
  }
}

// Where /proc is not mounted (here: an empty folder over it, in a mount
// namespace of the child's own) a regular file still reads, without
// moving its access time where asked, a link to one too unless refused,
// and a FIFO is still refused at once.
TEST_F(OwnFileTest, FilesReadWhereProcIsNotMounted) {
  Write(Path("record"), "held");
  ASSERT_EQ(0, symlink(Path("record").value().c_str(), Path("link").value().c_str()));
  ASSERT_EQ(0, mkfifo(Path("fifo").value().c_str(), 0600));
  EXPECT_TRUE(test::RunInChild([&]() -> std::string {
    const std::string hidden = test::HideProcForTesting();
    if (!hidden.empty())
      return "cannot hide /proc: " + hidden;
    // A read that keeps the access time keeps it here too (its flag
    // outlives the turn back to blocking reads).
    const time_t aged = time(nullptr) - 2 * 86400;
    const struct timespec times[2] = {{aged, 0}, {aged, 0}};
    if (utimensat(AT_FDCWD, Path("record").value().c_str(), times, 0) != 0)
      return "cannot age the file";
    std::string kept;
    if (ReadOwnFile(Path("record"), 100, &kept, kOwnFileKeepAccessTime) != OwnFileStatus::kOk)
      return "the aged file does not read";
    struct stat info;
    if (stat(Path("record").value().c_str(), &info) != 0 || info.st_atime != aged)
      return "the read moved the access time";
    for (int flags : {int{kOwnFileDefault}, int{kOwnFileKeepAccessTime}}) {
      std::string text;
      if (ReadOwnFile(Path("record"), 100, &text, flags) != OwnFileStatus::kOk || text != "held")
        return "the file does not read";
      if (ReadOwnFile(Path("link"), 100, &text, flags) != OwnFileStatus::kOk || text != "held")
        return "the link does not read";
    }
    std::string text;
    if (ReadOwnFile(Path("link"), 100, &text, kOwnFileNoFollow) != OwnFileStatus::kNotRegular)
      return "the refused link reads";
    if (ReadOwnFile(Path("record"), 3, &text) != OwnFileStatus::kTooLarge)
      return "the bound does not hold";
    if (ReadOwnFile(Path("fifo"), 100, &text) != OwnFileStatus::kNotRegular)
      return "the FIFO is not refused";
    return "";
  }));
}

// A save renames a new file into place (ImportantFileWriter): a read that
// meets it reads the file it found or the new one, whole, never a damaged
// file. The opener that compared the file opened with a look before the
// open called such reads "not a regular file".
TEST_F(OwnFileTest, AFileReplacedWhileItIsOpenedIsReadAsTheNewFile) {
  const std::string path = Path("setting.json").value();
  const std::string staged = Path("setting.json.new").value();
  const std::string texts[] = {"{\"first\": 1}", "{\"second\": 22}"};
  Write(Path("first"), texts[0]);
  Write(Path("second"), texts[1]);
  Write(Path("setting.json"), texts[0]);
  std::atomic<bool> stop(false);
  std::atomic<int> renames(0);
  std::thread saver([&] {
    // Two files that take turns at the path, each time by a rename.
    for (int turn = 1; !stop.load(); turn ^= 1) {
      if (link(Path(turn ? "second" : "first").value().c_str(), staged.c_str()) != 0 ||
          rename(staged.c_str(), path.c_str()) != 0) {
        ADD_FAILURE() << "cannot replace the file: " << strerror(errno);
        return;
      }
      renames.fetch_add(1);
    }
  });
  int damaged = 0;
  int reads = 0;
  std::string last_failure;
  for (; (reads < kReplacedReads || renames.load() < kReplacingSaves) && reads < kMostReplacedReads;
       ++reads) {
    const int flags = reads % 2 ? kOwnFileNoFollow | kOwnFileKeepAccessTime : kOwnFileDefault;
    std::string text;
    const OwnFileStatus status = ReadOwnFile(FilePath(path), 100, &text, flags);
    if (status != OwnFileStatus::kOk || (text != texts[0] && text != texts[1])) {
      ++damaged;
      last_failure = std::string(OwnFileStatusText(status)) + ": \"" + text + "\"";
    }
  }
  stop.store(true);
  saver.join();
  EXPECT_EQ(0, damaged) << "of " << reads << " reads; the last " << last_failure;
  // The reads met the saves.
  EXPECT_GE(renames.load(), kReplacingSaves);
}

}  // namespace
}  // namespace base
