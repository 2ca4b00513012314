#include "common/logging/log_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/test/own_file_damage.h"
#include "base/test/local_time.h"
#include "common/logging/log_file_open.h"
#include "common/logging/log_record.h"
#include "common/logging/logging_test_util.h"
#include "gtest/gtest.h"

namespace {

using base::test::LocalTime;

std::string Contents(const base::FilePath& path) {
  std::string contents;
  base::ReadFileToString(path, &contents);
  return contents;
}

void Write(const base::FilePath& path, const std::string& contents) {
  ASSERT_EQ(static_cast<int>(contents.size()),
            base::WriteFile(path, contents.data(), static_cast<int>(contents.size())));
}

std::set<std::string> NamesIn(const base::FilePath& folder) {
  std::set<std::string> names;
  base::FileEnumerator entries(folder, false,
                               base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES);
  for (base::FilePath path = entries.Next(); !path.empty(); path = entries.Next())
    names.insert(path.BaseName().value());
  return names;
}

class LogFilesTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folders_.Init()); }

  base::FilePath folder() const { return folders_.log_folder(); }
  base::FilePath switch_folder() const { return folders_.log_setting_folder(); }

  void MakeLogFolder() { ASSERT_TRUE(base::CreateDirectory(folder())); }

  ScopedTestLogFolders folders_;
};

TEST_F(LogFilesTest, SevenDayCleanUpKeepsRecentFilesAndOtherNames) {
  MakeLogFolder();
  struct Entry {
    const char* name;
    bool deleted;
  };
  const Entry entries[] = {
      {"20240227.log", true},           // midnight 7 days 10 hours before
      {"20240227_encrypt.log", true},
      {"20230101.log", true},
      {"20240228.log", false},          // 6 days 10 hours before
      {"20240228_encrypt.log", false},
      {"20240305.log", false},
      {"notes.txt", false},
      {"2024.log", false},
      {"2024ab01.log", false},          // the month does not read
      {"20241301.log", false},          // no such month
      {"20240227.2.log", true},         // a second process's file of that day
      {"20240227_encrypt.16.log", true},
      {"20240228.3.log", false},
  };
  for (const Entry& entry : entries)
    Write(folder().Append(entry.name), "x");
  // Folders are never touched, whatever their name.
  ASSERT_TRUE(base::CreateDirectory(folder().Append("20200101")));
  Write(folder().Append("20200101").Append("20200101.log"), "x");

  DeleteOldLogFilesIn(folder(), LocalTime(2024, 3, 5, 10, 0, 0));

  for (const Entry& entry : entries)
    EXPECT_EQ(!entry.deleted, base::PathExists(folder().Append(entry.name))) << entry.name;
  EXPECT_TRUE(base::PathExists(folder().Append("20200101").Append("20200101.log")));
}

TEST_F(LogFilesTest, SetUpWritesScrambledRecordsToTheDayFile) {
  MakeLogFolder();
  Write(folder().Append("20000101.log"), "from long ago");
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);

  InitLogFiles(command_line, logging::APPEND_TO_OLD_LOG_FILE);
  ASSERT_TRUE(LogFilesInitialized());
  EXPECT_FALSE(LogFilesSetUpFailed());
  EXPECT_EQ(logging::LOG_WARNING, logging::GetMinLogLevel());
  LOG(INFO) << "not logged";
  LOG(WARNING) << "day file line";
  logging::FlushLogFile();

  const std::set<std::string> names = NamesIn(folder());
  ASSERT_EQ(1u, names.size()) << "the old file is gone, the day file exists";
  EXPECT_TRUE(std::regex_match(*names.begin(), std::regex(R"(\d{8}\.log)"))) << *names.begin();
  EXPECT_EQ(folder().Append(*names.begin()), GetCurrentLogFilePath());
  EXPECT_EQ(LogFileNameForDate(base::Time::Now(), false), *names.begin());

  const std::vector<std::string> records = ReadLogRecords(GetCurrentLogFilePath());
  ASSERT_EQ(1u, records.size());
  EXPECT_TRUE(std::regex_match(
      records[0],
      std::regex(R"(\[\d+:\d{4}/\d{2}:\d{2}:\d{2}\.\d{3}:W:log_files_unittest\.cc\(\d+\)\] day file line\n)")))
      << records[0];
}

// A process as the program starts: lines from INFO on reach standard error
// until the set-up; from then on the day file has them from WARNING on, and
// standard error only from ERROR on. Run again as a fresh process (the
// fixture is set up anew there), so that nothing else has set logging up.
TEST_F(LogFilesTest, SetUpMovesTheLinesFromStandardErrorToTheDayFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int failures = 0;
        if (logging::GetMinLogLevel() != logging::LOG_INFO)
          failures |= 1;
        LOG(INFO) << "before the set-up";
        InitLogFiles(base::CommandLine(base::CommandLine::NO_PROGRAM),
                     logging::APPEND_TO_OLD_LOG_FILE);
        if (logging::GetMinLogLevel() != logging::LOG_WARNING)
          failures |= 2;
        LOG(INFO) << "dropped information";
        LOG(WARNING) << "file only";
        LOG(ERROR) << "file and standard error";
        logging::FlushLogFile();
        const std::vector<std::string> records = ReadLogRecords(GetCurrentLogFilePath());
        if (records.size() != 2 || records[0].find(":W:") == std::string::npos ||
            records[0].find("] file only\n") == std::string::npos ||
            records[1].find("] file and standard error\n") == std::string::npos) {
          failures |= 4;
        }
        fprintf(stderr, "<end>\n");
        // exit() runs no fixture tear-down: the child's folders go here.
        base::DeleteFile(folders_.root(), true);
        exit(failures);
      },
      testing::ExitedWithCode(0),
      // Before the set-up the time stamp is the only prefix item, after it
      // the thread id comes first.
      "(^|\n)\\[[0-9]{4}/[0-9:.]{12}:I:log_files_unittest\\.cc\\([0-9]+\\)\\] "
      "before the set-up\n"
      "\\[[0-9]+:[0-9]{4}/[0-9:.]{12}:E:log_files_unittest\\.cc\\([0-9]+\\)\\] "
      "file and standard error\n<end>\n");
}

TEST_F(LogFilesTest, NamingFollowsTheFlagAndTheSwitchFolder) {
  struct Case {
    bool encrypt_naming;
    bool switch_folder;
    bool marked;
  };
  const Case cases[] = {
      {false, false, false},
      {false, true, false},
      {true, false, true},
      {true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.encrypt_naming << c.switch_folder);
    ResetLogFilesForTesting();
    base::DeleteFile(folder(), true);
    base::DeleteFile(switch_folder(), true);
    if (c.switch_folder) {
      ASSERT_TRUE(base::CreateDirectory(switch_folder()));
    }
    SetLogFileNamingFlag(c.encrypt_naming);

    InitLogFiles(base::CommandLine(base::CommandLine::NO_PROGRAM),
                 logging::APPEND_TO_OLD_LOG_FILE);
    LOG(WARNING) << "named";
    logging::FlushLogFile();

    const std::set<std::string> names = NamesIn(folder());
    ASSERT_EQ(1u, names.size());
    EXPECT_TRUE(std::regex_match(*names.begin(),
                                 std::regex(c.marked ? R"(\d{8}_encrypt\.log)" : R"(\d{8}\.log)")))
        << *names.begin();
    EXPECT_TRUE(GetLogFileNamingFlag()) << "the flag is on after the set-up";
    EXPECT_EQ(1u, ReadLogRecords(folder().Append(*names.begin())).size())
        << "scrambled whatever the name";
    RestoreDefaultLogging();
  }
}

TEST_F(LogFilesTest, EncryptFlagSettingSwitchesTheNextStart) {
  LogEncryptFlagSetting(1);
  EXPECT_TRUE(base::DirectoryExists(switch_folder()));
  LogEncryptFlagSetting(1);
  EXPECT_TRUE(base::DirectoryExists(switch_folder()));
  LogEncryptFlagSetting(3);
  EXPECT_TRUE(base::DirectoryExists(switch_folder()));
  Write(switch_folder().Append("inside"), "x");
  LogEncryptFlagSetting(2);
  EXPECT_FALSE(base::PathExists(switch_folder()));
}

TEST_F(LogFilesTest, SetUpThatCannotOpenTheFileIsRecordedAndReported) {
  // A file where the "Lumora" folder should be.
  ASSERT_TRUE(base::CreateDirectory(folders_.root().Append("data")));
  Write(folders_.root().Append("data").Append("Lumora"), "in the way");
  testing::internal::CaptureStderr();
  InitLogFiles(base::CommandLine(base::CommandLine::NO_PROGRAM), logging::APPEND_TO_OLD_LOG_FILE);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(LogFilesSetUpFailed());
  EXPECT_FALSE(LogFilesInitialized());
  EXPECT_NE(std::string::npos, err.find("cannot open the log file")) << err;
  CloseLogFiles();  // nothing to close, and no crash
}

mode_t ModeOf(const base::FilePath& path) {
  struct stat info;
  return lstat(path.value().c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The log folder and the day's file are the user's alone: made so whatever
// the mask, narrowed at the set-up when an earlier run left them wider, and
// never changed through a link at the folder's name.
TEST_F(LogFilesTest, TheFolderAndTheDayFileAreTheUsersOwn) {
  enum class Before { kNothing, kWide, kLink };
  const struct {
    const char* name;
    Before before;
  } cases[] = {{"made", Before::kNothing}, {"wider", Before::kWide}, {"link", Before::kLink}};
  const base::FilePath target = folders_.root().Append("elsewhere");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLogFilesForTesting();
    base::DeleteFile(folder(), true);
    base::DeleteFile(target, true);
    const base::FilePath day_file = folder().Append(LogFileNameForDate(base::Time::Now(), false));
    if (c.before == Before::kWide) {
      MakeLogFolder();
      Write(day_file, "");
      ASSERT_EQ(0, chmod(folder().value().c_str(), 0755));
      ASSERT_EQ(0, chmod(day_file.value().c_str(), 0644));
    } else if (c.before == Before::kLink) {
      ASSERT_TRUE(base::CreateDirectory(target));
      ASSERT_EQ(0, chmod(target.value().c_str(), 0755));
      ASSERT_TRUE(base::CreateDirectory(folder().DirName()));
      ASSERT_EQ(0, symlink(target.value().c_str(), folder().value().c_str()));
    }
    const mode_t old_mask = umask(0);
    InitLogFiles(base::CommandLine(base::CommandLine::NO_PROGRAM), logging::APPEND_TO_OLD_LOG_FILE);
    umask(old_mask);
    LOG(WARNING) << "mine";
    logging::FlushLogFile();
    ASSERT_TRUE(LogFilesInitialized());
    EXPECT_EQ(1u, ReadLogRecords(day_file).size());
    if (c.before == Before::kLink) {
      EXPECT_EQ(0755u, ModeOf(target)) << "the link's target keeps its mode";
      EXPECT_EQ(0600u, ModeOf(target.Append(day_file.BaseName().value())));
    } else {
      EXPECT_EQ(0700u, ModeOf(folder()));
      EXPECT_EQ(0600u, ModeOf(day_file));
    }
    RestoreDefaultLogging();
    base::DeleteFile(folder(), false);
  }
}

class LogMergeTest : public LogFilesTest {
 protected:
  void SetUp() override {
    LogFilesTest::SetUp();
    MakeLogFolder();
    output_ = folders_.root().Append("merged.txt");
  }

  base::FilePath Log(const std::string& name, const std::string& contents) {
    const base::FilePath path = folder().Append(name);
    Write(path, contents);
    return path;
  }

  base::FilePath output_;
};

TEST_F(LogMergeTest, PlainFilesOnlyGiveTheNewestFiveOldestFirst) {
  for (int day = 1; day <= 7; ++day)
    Log("2024030" + std::to_string(day) + ".log", "day" + std::to_string(day) + "\n");
  ASSERT_TRUE(MergeLogsInto(output_));
  EXPECT_EQ("day3\nday4\nday5\nday6\nday7\n", Contents(output_));
  EXPECT_FALSE(base::PathExists(output_.AddExtension("log1")));
  EXPECT_FALSE(base::PathExists(output_.AddExtension("log2")));

  ASSERT_TRUE(MergeLogsInto(output_, 2));
  EXPECT_EQ("day6\nday7\n", Contents(output_));
}

TEST_F(LogMergeTest, BothKindsGiveAMixedLogWithHeaders) {
  Log("20240304.log", "plain4\n");
  Log("20240305_encrypt.log", "scrambled5");
  Log("20240306.log", "plain6\n");
  Log("readme.log", "not a day file");
  ASSERT_TRUE(MergeLogsInto(output_, 0));
  EXPECT_EQ(
      "WARNING (MIXED LOG) Header\nscrambled5"
      "WARNING (MIXED LOG) <Guid(7264ED94-9B4A-4442-BC11-833B52DF49D9)>plain4\nplain6\n",
      Contents(output_));
  EXPECT_FALSE(base::PathExists(output_.AddExtension("log1")));
  EXPECT_FALSE(base::PathExists(output_.AddExtension("log2")));
}

TEST_F(LogMergeTest, NothingToMergeGivesNoOutput) {
  Log("notes.log", "x");
  EXPECT_FALSE(MergeLogsInto(output_));
  EXPECT_FALSE(base::PathExists(output_));
  EXPECT_FALSE(MergeMixedLogs({folder().Append("notes.log")}, output_, base::FilePath()));
}

TEST_F(LogMergeTest, OversizedFileIsCutToItsLastBytesBehindANotice) {
  std::string big(static_cast<size_t>(kMaxMergedLogFileBytes) + 1, 'b');
  big[0] = 'A';
  big[big.size() - 1] = 'Z';
  const base::FilePath big_path = Log("20240305_encrypt.log", big);
  const base::FilePath small_path = Log("20240306_encrypt.log", "small");

  // Newest first in the list, oldest first in the output.
  ASSERT_TRUE(MergeRecentLogs({small_path, big_path}, output_, true));
  const std::string merged = Contents(output_);
  const std::string notice =
      "\n==== WARNING:  (encrypt_file_flag)  THIS LOG FILE IS TOO LARGE(30000001 bytes) AND "
      "HAS BEEN TRUNCATED ====\n";
  std::string record;
  logging::AppendScrambledRecord(notice, &record);
  ASSERT_EQ(record.size() + static_cast<size_t>(kMaxMergedLogFileBytes) + 5, merged.size());
  EXPECT_EQ(record, merged.substr(0, record.size()));
  EXPECT_TRUE(merged.compare(record.size(), static_cast<size_t>(kMaxMergedLogFileBytes),
                             big, 1, std::string::npos) == 0)
      << "the first byte is cut, the last kept";
  EXPECT_EQ("small", merged.substr(merged.size() - 5));

  // Merged as a plain file, the notice is plain text.
  const base::FilePath plain_output = output_.AddExtension("plain");
  ASSERT_TRUE(MergeRecentLogs({big_path}, plain_output, false));
  const std::string plain = Contents(plain_output);
  const std::string plain_notice =
      "\n==== WARNING: THIS LOG FILE IS TOO LARGE(30000001 bytes) AND HAS BEEN TRUNCATED ====\n";
  ASSERT_EQ(plain_notice.size() + static_cast<size_t>(kMaxMergedLogFileBytes), plain.size());
  EXPECT_EQ(plain_notice, plain.substr(0, plain_notice.size()));
}

// A log file read back that is a FIFO, a link to a device or a directory
// is left out of the merge with one line, at once; one larger than the
// merge takes is cut as any large log. The FIFO's open used to hold the
// merge for good, and the device filled it with zeros.
TEST_F(LogMergeTest, ALogThatIsNoRegularFileIsLeftOut) {
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    const base::FilePath damaged = folder().Append("20240305.log");
    const base::FilePath sound = Log("20240306.log", "sound\n");
    ASSERT_TRUE(base::test::PlaceOwnFileDamage(damaged.value(), damage, kMaxMergedLogFileBytes));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (!MergeRecentLogs({sound, damaged}, output_, false))
        return "the merge failed";
      const std::string merged = Contents(output_);
      if (damage == base::test::OwnFileDamage::kOversized) {
        if (merged.find("HAS BEEN TRUNCATED") == std::string::npos ||
            merged.size() < static_cast<size_t>(kMaxMergedLogFileBytes) ||
            merged.compare(merged.size() - 6, 6, "sound\n") != 0)
          return "the large log was not cut to its bound";
      } else if (merged != "sound\n") {
        return "the merge holds " + std::to_string(merged.size()) + " bytes";
      }
      // The mixed merge reads its parts the same way.
      const base::FilePath mixed = folders_.root().Append("mixed.txt");
      if (!MergeMixedLogs({sound, damaged}, mixed, sound) ||
          Contents(mixed).find("sound\n") == std::string::npos ||
          (damage != base::test::OwnFileDamage::kOversized &&
           Contents(mixed).size() > 200))
        return "the mixed merge holds " + std::to_string(Contents(mixed).size()) + " bytes";
      base::DeleteFile(mixed, false);
      return "";
    }));
    ASSERT_TRUE(base::DeleteFile(damaged, true));
    ASSERT_TRUE(base::DeleteFile(output_, false));
  }
}

TEST_F(LogMergeTest, ListsDayFilesByNameLength) {
  Log("20240306_encrypt.log", "");
  Log("20240305.log", "");
  Log("20240301.log", "");
  Log("2024030.log", "");
  EXPECT_EQ((std::vector<base::FilePath>{folder().Append("20240301.log"),
                                         folder().Append("20240305.log")}),
            ListLogFiles(false));
  EXPECT_EQ((std::vector<base::FilePath>{folder().Append("20240306_encrypt.log")}),
            ListLogFiles(true));
}

TEST(TimestampedLogNameTest, InsertsLocalDateAndTimeBeforeTheExtension) {
  const base::Time time = LocalTime(2024, 3, 5, 9, 8, 7);
  EXPECT_EQ("/x/merged_20240305-090807.zip",
            TimestampedLogName(base::FilePath("/x/merged.zip"), time).value());
  EXPECT_EQ("/x/merged_20240305-090807",
            TimestampedLogName(base::FilePath("/x/merged"), time).value());
}

// A second process's file of a day (log_file_open.h) is listed with the
// day's files of its naming; names that are no instance's are not.
TEST_F(LogMergeTest, ListsTheFilesOfSecondProcessesWithTheirDays) {
  for (const char* name : {"20240305.log", "20240305.2.log", "20240305_encrypt.log",
                           "20240305_encrypt.16.log", "20240305.17.log", "20240305.02.log",
                           "20240305.1.log", "20240305.x.log", "2024030.2.log"})
    Log(name, "");
  EXPECT_EQ((std::vector<base::FilePath>{folder().Append("20240305.2.log"),
                                         folder().Append("20240305.log")}),
            ListLogFiles(false));
  EXPECT_EQ((std::vector<base::FilePath>{folder().Append("20240305_encrypt.16.log"),
                                         folder().Append("20240305_encrypt.log")}),
            ListLogFiles(true));
}

// The merge takes a second process's file with the day's own, in the part
// of their naming.
TEST_F(LogMergeTest, ASecondProcesssFileIsMergedWithItsDay) {
  Log("20240306.log", "day6\n");
  Log("20240307.log", "day7\n");
  Log("20240307.2.log", "second7\n");
  ASSERT_TRUE(MergeLogsInto(output_));
  EXPECT_EQ("day6\nsecond7\nday7\n", Contents(output_));
}

// The file of the nth process on one path, and back.
TEST(LogFileInstanceTest, NamesTheFileOfEachProcessAndBack) {
  struct NameCase {
    const char* path;
    int instance;
    const char* instance_path;
  };
  const NameCase cases[] = {
      {"/x/20240305.log", 1, "/x/20240305.log"},
      {"/x/20240305.log", 2, "/x/20240305.2.log"},
      {"/x/20240305_encrypt.log", 16, "/x/20240305_encrypt.16.log"},
      {"/x.y/debug", 3, "/x.y/debug.3"},
      {"/x/.log", 2, "/x/.log.2"},
      {"test.log", 4, "test.4.log"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.instance_path, logging::LogFileInstancePath(c.path, c.instance));
    const std::string name = base::FilePath(c.instance_path).BaseName().value();
    EXPECT_EQ(base::FilePath(c.path).BaseName().value(), logging::LogFileNameOfInstance(name));
  }
  for (const char* none : {"20240305.log", "20240305.1.log", "20240305.17.log", "20240305.02.log",
                           "20240305.log.2", ".2", "x..log"})
    EXPECT_EQ(none, logging::LogFileNameOfInstance(none));
}

}  // namespace
