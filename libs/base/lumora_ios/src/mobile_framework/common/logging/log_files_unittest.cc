#include "common/logging/log_files.h"

#include <stdio.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/command_line.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/test/own_file_damage.h"
#include "base/test/local_time.h"
#include "common/logging/log_file_open.h"
#include "common/logging/log_record.h"
#include "common/logging/logging.h"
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

// The notice a file larger than the merge takes begins with.
std::string TooLargeNotice(size_t size, bool scrambled) {
  const std::string text = "\n==== WARNING: " + std::string(scrambled ? " (encrypt_file_flag)  " : "") +
                           "THIS LOG FILE IS TOO LARGE(" + std::to_string(size) +
                           " bytes) AND HAS BEEN TRUNCATED ====\n";
  if (!scrambled)
    return text;
  std::string record;
  logging::AppendScrambledRecord(text, &record);
  return record;
}

// The texts of the whole records of bytes [from, end) of |path|, and the
// bytes that are none; "<end: ...>" last where the file does not end after a
// record.
std::vector<std::string> RecordsFrom(const base::FilePath& path, uint64_t from,
                                     uint64_t* torn) {
  std::vector<std::string> texts;
  FILE* file = fopen(path.value().c_str(), "rb");
  if (!file)
    return {"<cannot open>"};
  struct stat info;
  fstat(fileno(file), &info);
  logging::LogRecordReader reader(fileno(file), from, static_cast<uint64_t>(info.st_size));
  std::string text;
  logging::LogRecordReader::Status status;
  using Status = logging::LogRecordReader::Status;
  while ((status = reader.Next(&text)) == Status::kRecord || status == Status::kTorn) {
    if (status == Status::kRecord)
      texts.push_back(text);
  }
  if (status != Status::kEnd)
    texts.push_back(std::string("<end: ") + logging::LogRecordStatusText(status) + ">");
  *torn = reader.torn_bytes();
  fclose(file);
  return texts;
}

// A day's file of 33 MB, cut once at least (the cut keeps 32 MiB): the
// merge takes its last 30,000,000 bytes from the first whole record in
// them on, behind the notice, and every whole record there reads back, in
// order; a torn record among them, and a record still being written at the
// end, are left out. Whatever the file's name: every day's file holds
// records.
TEST_F(LogMergeTest, ALargeDaysFileGivesEveryWholeRecordOfItsLastBytes) {
  struct LargeCase {
    const char* name;
    const char* file_name;
    bool scrambled;
    bool torn_inside;  // a record torn halfway, two thirds into the file
    bool torn_end;     // a record still being written at the end
  };
  const LargeCase cases[] = {
      {"plain name", "20240305.log", false, false, false},
      {"scrambled name", "20240305_encrypt.log", true, false, false},
      {"a torn record inside", "20240305_encrypt.log", true, true, false},
      {"a record being written at the end", "20240305.log", false, false, true},
  };
  constexpr size_t kDayBytes = 33000000;
  for (const LargeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string day;
    std::vector<std::pair<size_t, std::string>> lines;  // where each whole record begins
    bool torn_done = false;
    for (int i = 0; day.size() < kDayBytes; ++i) {
      const std::string text = "[1:0305/10:00:00.000:W:x.cc(1)] line " + std::to_string(i) +
                               " of a day that logs more than a merge takes\n";
      std::string record;
      logging::AppendScrambledRecord(text, &record);
      if (c.torn_inside && !torn_done && day.size() >= kDayBytes / 3 * 2) {
        torn_done = true;
        day += record.substr(0, record.size() / 2);
        continue;
      }
      lines.emplace_back(day.size(), text);
      day += record;
    }
    if (c.torn_end) {
      std::string record;
      logging::AppendScrambledRecord("[1:0305/10:00:00.000:W:x.cc(1)] half a line\n", &record);
      day += record.substr(0, 20);
    }
    const base::FilePath path = Log(c.file_name, day);
    const size_t window_begin = day.size() - static_cast<size_t>(kMaxMergedLogFileBytes);
    std::vector<std::string> expected;
    for (const auto& line : lines) {
      if (line.first >= window_begin)
        expected.push_back(line.second);
    }

    ASSERT_TRUE(MergeRecentLogs({path}, output_, c.scrambled));
    const std::string notice = TooLargeNotice(day.size(), c.scrambled);
    const std::string merged = Contents(output_);
    ASSERT_GT(merged.size(), notice.size());
    EXPECT_EQ(notice, merged.substr(0, notice.size()));
    uint64_t torn = 0;
    const std::vector<std::string> texts = RecordsFrom(output_, notice.size(), &torn);
    EXPECT_EQ(0u, torn) << "whole records only";
    ASSERT_EQ(expected.size(), texts.size());
    EXPECT_TRUE(expected == texts) << "first: " << texts.front() << "last: " << texts.back();
    ASSERT_TRUE(base::DeleteFile(path, false));
  }
}

// A day's file within the merge's bound with a torn record in it (a kill
// inside a write, then the next run's lines) merges whole but for that
// record.
TEST_F(LogMergeTest, AFileOfRecordsUnderTheBoundIsMergedWholeWithoutItsTornParts) {
  std::string day;
  std::vector<std::string> expected;
  for (int i = 0; i < 100; ++i) {
    const std::string text = "[1:0305/10:00:00.000:W:x.cc(1)] line " + std::to_string(i) + "\n";
    std::string record;
    logging::AppendScrambledRecord(text, &record);
    if (i == 50) {
      day += record.substr(0, 9);  // a kill inside its write, then a new run
      continue;
    }
    expected.push_back(text);
    day += record;
  }
  const base::FilePath path = Log("20240305.log", day);
  ASSERT_TRUE(MergeRecentLogs({path}, output_, false));
  uint64_t torn = 0;
  EXPECT_EQ(expected, RecordsFrom(output_, 0, &torn));
  EXPECT_EQ(0u, torn);
  EXPECT_EQ(day.size() - 9, Contents(output_).size());
}

// The merge's outputs hold the user's log: the user's alone, made so
// whatever the mask, and narrowed where an earlier output was left wider.
TEST_F(LogMergeTest, TheMergedFilesAreTheUsersOwn) {
  std::string record;
  logging::AppendScrambledRecord("[1:0305/10:00:00.000:W:x.cc(1)] a line\n", &record);
  const base::FilePath plain = Log("20240305.log", record);
  const base::FilePath scrambled = Log("20240306_encrypt.log", record);
  struct ModeCase {
    const char* name;
    bool both_kinds;
    bool earlier_output;
  };
  const ModeCase cases[] = {
      {"one kind", false, false},
      {"one kind over an earlier output", false, true},
      {"both kinds", true, false},
      {"both kinds over an earlier output", true, true},
  };
  const mode_t old_mask = umask(0);
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.both_kinds)
      ASSERT_TRUE(base::DeleteFile(scrambled, false));
    else if (!base::PathExists(scrambled))
      Log("20240306_encrypt.log", record);
    base::DeleteFile(output_, false);
    if (c.earlier_output) {
      Write(output_, "an earlier upload");
      ASSERT_EQ(0, chmod(output_.value().c_str(), 0644));
    }
    ASSERT_TRUE(MergeLogsInto(output_));
    EXPECT_EQ(0600u, ModeOf(output_));
    EXPECT_NE(std::string::npos, Contents(output_).find(record));
  }
  // Each step's output, the parts among them.
  const base::FilePath part = output_.AddExtension("log2");
  ASSERT_TRUE(MergeRecentLogs({scrambled}, part, true));
  EXPECT_EQ(0600u, ModeOf(part));
  const base::FilePath mixed = output_.AddExtension("mixed");
  ASSERT_TRUE(MergeMixedLogs({plain, scrambled}, mixed, plain));
  EXPECT_EQ(0600u, ModeOf(mixed));
  umask(old_mask);
}

// The merge of a day's file while another thread floods it through the
// logging, at a small bound, so that the file is cut again and again under
// the merge's reads, by either kind of cut: each merged file holds whole
// records only, the writer's lines in order without a gap, but where a cut
// dropped the oldest (next to its notice).
struct MergeCutMode {
  const char* name;
  bool in_place;
};

// Each cut, just before it moves the file (collapses its head, or renames
// the new one over it), waits for the next merge to begin, so that it
// falls inside that merge's read.
std::atomic<int> g_cuts_done{0};
std::atomic<int> g_merges_begun{0};
std::atomic<bool> g_merges_over{false};
std::atomic<logging::LogCutStep> g_step_before_the_move{logging::LogCutStep::kKeptPartSynced};
void CutInsideAMerge(logging::LogCutStep step) {
  if (step == g_step_before_the_move.load()) {
    const int begun = g_merges_begun.load();
    while (g_merges_begun.load() == begun && !g_merges_over.load())
      sched_yield();
  }
  if (step == logging::LogCutStep::kCollapsed || step == logging::LogCutStep::kRenamed)
    ++g_cuts_done;
}

// A cut's notice, or the record that fills the room before it: its text
// padded with spaces, or cut to fit (the line's prefix too where the room
// is small).
bool IsCutRecord(const std::string& record) {
  static const std::regex notice("\\] \\[log\\] the log file reached \\d+ bytes");
  if (record.find("] [log] the log file reached ") != std::string::npos &&
      std::regex_search(record, notice))
    return true;
  const std::string filler = "[log] the log file is cut here";
  const size_t words = record.find_last_not_of(" \n");
  const std::string text = words == std::string::npos ? "" : record.substr(0, words + 1);
  const size_t message = text.find("] ");
  if (message == std::string::npos)
    return !text.empty() && text[0] == '[' && text.find("writer") == std::string::npos;
  return filler.compare(0, text.size() - message - 2, text, message + 2, std::string::npos) == 0;
}

// Why the merged file at |path| is not whole records of the writer's lines
// in order; empty when it is.
std::string MergedFault(const base::FilePath& path) {
  uint64_t torn = 0;
  const std::vector<std::string> records = RecordsFrom(path, 0, &torn);
  if (torn > 0)
    return std::to_string(torn) + " torn bytes";
  int last = -1;
  bool after_cut = true;
  for (const std::string& record : records) {
    if (IsCutRecord(record)) {
      after_cut = true;
      continue;
    }
    const size_t text = record.find("] ");
    if (text == std::string::npos)
      return "no line: " + record;
    int number = -1;
    if (sscanf(record.c_str() + text + 2, "writer line %d", &number) != 1)
      return "not the writer's: " + record;
    if (number <= last || (!after_cut && number != last + 1))
      return "line " + std::to_string(number) + " after line " + std::to_string(last);
    last = number;
    after_cut = false;
  }
  return last < 0 ? "no line of the writer" : "";
}

TEST(LogMergeWhileCutTest, AFileCutUnderTheMergeGivesWholeRecordsInOrder) {
  constexpr int64_t kBound = 4 << 20;
  constexpr int kMergesDuringACut = 10;
  constexpr int kMostMerges = 100 * kMergesDuringACut;
  const MergeCutMode modes[] = {{"in place", true}, {"by a rename", false}};
  for (const MergeCutMode& mode : modes) {
    SCOPED_TRACE(mode.name);
    logging::SetLogCutInPlaceForTesting(mode.in_place);
    logging::SetMaxLogFileBytesForTesting(kBound);
    g_cuts_done = 0;
    g_merges_over = false;
    g_step_before_the_move = mode.in_place ? logging::LogCutStep::kKeptPartSynced
                                           : logging::LogCutStep::kNewLinesWritten;
    logging::SetLogCutHookForTesting(&CutInsideAMerge);
    {
      ScopedTestLogFile log;
      base::ScopedTempDir out_dir;
      ASSERT_TRUE(out_dir.CreateUniqueTempDir());
      const base::FilePath merged = out_dir.GetPath().Append("merged.txt");
      std::atomic<bool> stop{false};
      std::thread writer([&stop] {
        for (int i = 0; !stop.load(); ++i)
          LOG(WARNING) << "writer line " << i << " of a flood that the merge reads meanwhile";
      });
      // The writer's first line is in the file before the first merge.
      struct stat info;
      while (stat(log.path().value().c_str(), &info) != 0 || info.st_size == 0)
        sched_yield();
      int merges_during_a_cut = 0;
      int merges = 0;
      std::string fault;
      while (merges_during_a_cut < kMergesDuringACut && merges < kMostMerges && fault.empty()) {
        const int cuts_before = g_cuts_done.load();
        ++g_merges_begun;
        if (!MergeRecentLogs({log.path()}, merged, false))
          fault = "the merge failed";
        if (g_cuts_done.load() != cuts_before)
          ++merges_during_a_cut;
        ++merges;
        if (fault.empty())
          fault = MergedFault(merged);
      }
      g_merges_over = true;
      stop = true;
      writer.join();
      logging::WaitForLogCutForTesting();
      EXPECT_EQ("", fault) << "after " << merges << " merges, " << merges_during_a_cut
                           << " of them during a cut";
      EXPECT_GE(merges_during_a_cut, kMergesDuringACut) << g_cuts_done.load() << " cuts";
    }
    logging::SetLogCutHookForTesting(nullptr);
    logging::SetMaxLogFileBytesForTesting(0);
    logging::SetLogCutInPlaceForTesting(true);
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
