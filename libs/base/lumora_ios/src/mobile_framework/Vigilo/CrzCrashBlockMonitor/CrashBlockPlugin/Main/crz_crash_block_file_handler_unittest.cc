/*
 * Checks how crash reports and stall dumps are told apart, listed, read, set aside and converted,
 * using real files under a test cache root. Each test writes its files under names built by the
 * crash kit, calls the handler or the data provider, and then looks at the result, the recorded
 * log and what is left on disk. Tests that make reads fail or change user run their steps in a
 * helper that takes a lambda; the lambda returns a text naming the step that went wrong. The
 * thread through these tests is the difference between a damaged file, which is renamed with
 * ".bad", and one that fails for the moment, which has to stay.
 */
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_dump_interface.h"
#include "Vigilo/Vigilo/Util/vigilo_base_model.h"
#include "Vigilo/Vigilo/Util/vigilo_test_util.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/json/json_reader.h"
#include "base/test/own_file_damage.h"
#include "base/values.h"
#include "crash_kit/crash_kit.h"
#include "gtest/gtest.h"

namespace {

// Five dash-separated groups, in upper case like the ids newReportID gives. It starts most dump
// ids here; where a test needs several dumps of one type and day, the others differ in the first
// group.
constexpr char kUuid[] = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// gtest makes a new fixture object for each test, so each has its own env_ and log_. The crash
// kit, however, is one shared object for the whole process, which is why it is installed anew for
// each test. env_ is declared first and so outlives log_.
class FileHandlerTest : public testing::Test {
 protected:
  // The recorder goes in before the kit is installed, so messages from the install are caught too.
  // A failed ASSERT here keeps the test body from running, which would otherwise write files into
  // a folder the kit does not know.
  void SetUp() override {
    log_ = VigiloLogRecorder::Install();
    crash_kit::CrashKit* kit = crash_kit::CrashKit::Shared();
    kit->SetMonitoring(crash_kit::kMonitorUserReported);
    ASSERT_TRUE(kit->Install(CrzCrashBlockFileHandler::crashReportDirectory()));
  }

  // Asked from the kit, as the handler does, so that the names written here are the names the
  // handler looks for.
  std::string Bundle() const { return crash_kit::CrashKit::Shared()->bundle_name(); }
  // A dump file as the dump writer names it, with |body|.
  std::string WriteDump(uint64_t type, const std::string& uuid, const std::string& date,
                        const std::string& body) {
    // 5 parts of UUID, 3 of date and 1 of type make the 9 parts of a dump id. The type goes into
    // both the folder and the end of the id, and getLagReportIDWithType needs both to agree before
    // it lists the dump.
    const std::string id = uuid + "-" + date + "-" + std::to_string(type);
    const std::string path = crash_kit::CrashKit::PathOfReportIn(
        CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(type), Bundle(), id);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(VigiloWriteFileAtomically(path, body));
    return id;
  }
  // Holds the nested dump_type that handleOOMDumpFile rewrites, and a null "note" that shows which
  // path a read took: the batch drops it, a single read keeps it.
  std::string DumpBody(uint64_t type) const {
    return "{\"crash\": {\"error\": {\"type\": \"user\", \"user_reported\": {\"dump_type\": " +
           std::to_string(type) + "}}}, \"note\": null}";
  }

  VigiloTestEnvironment env_;
  std::shared_ptr<VigiloLogRecorder> log_;
};

TEST_F(FileHandlerTest, CrashReportIdsHaveFewerThanSixParts) {
  // The cases lie on both sides of the limit: the bare UUID has 5 parts, the most a crash report
  // id may have, and "a-b-c-d-e-f" has 6, the fewest that are refused.
  struct Case {
    const char* id;
    bool crash;
  } cases[] = {
      {"0123456789abcdef", true},
      {kUuid, true},
      {"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D-2024-01-05-2001", false},
      {"a-b-c-d-e-f", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.crash, CrzCrashBlockFileHandler::p_isCrashReportID(c.id)) << c.id;
}

TEST_F(FileHandlerTest, PendingCrashReportIsTheOldest) {
  // With nothing on disk the kit lists no ids, so the list of ids is null and not merely empty,
  // and the calls built on it follow.
  EXPECT_FALSE(CrzCrashBlockFileHandler::hasCrashReport());
  EXPECT_FALSE(CrzCrashBlockFileHandler::getAllCrashReportPath());
  EXPECT_FALSE(CrzCrashBlockFileHandler::getAllCrashReportID());
  EXPECT_FALSE(CrzCrashBlockFileHandler::getPendingCrashReportInfo());

  const std::string dir = CrzCrashBlockFileHandler::crashReportDirectory();
  for (const char* id : {"00000000000000aa", "00000000000000bb"}) {
    ASSERT_TRUE(VigiloWriteFileAtomically(
        crash_kit::CrashKit::PathOfReportIn(dir, Bundle(), id),
        std::string("{\"report\": {\"id\": \"") + id + "\"}, \"symbolicated\": true}"));
  }
  // A user report without a dump path lands here too and is no crash.
  ASSERT_TRUE(VigiloWriteFileAtomically(
      crash_kit::CrashKit::PathOfReportIn(dir, Bundle(), std::string(kUuid) + "-2024-01-05-2001"), "{}"));
  EXPECT_TRUE(CrzCrashBlockFileHandler::hasCrashReport());
  ASSERT_TRUE(CrzCrashBlockFileHandler::getAllCrashReportPath());
  // Three files lie in the folder by now, but the id of the third has 9 parts and is filtered out.
  EXPECT_EQ(2u, CrzCrashBlockFileHandler::getAllCrashReportPath()->size());
  EXPECT_EQ("00000000000000aa", CrzCrashBlockFileHandler::loadPendingCrashReportID());
  std::unique_ptr<CrzPendingCrashReportInfo> info = CrzCrashBlockFileHandler::getPendingCrashReportInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ("00000000000000aa", info->reportID);
  EXPECT_NE(std::string::npos, info->crashData.find("\n"));  // indented
  ASSERT_TRUE(base::JSONReader::Read(info->crashData));

  // Deleting the report just handled is what moves the next one up; an uploader works through the
  // reports by repeating these two steps.
  CrzCrashBlockFileHandler::deleteCrashDataWithReportID("00000000000000aa");
  EXPECT_EQ("00000000000000bb", CrzCrashBlockFileHandler::loadPendingCrashReportID());
  EXPECT_TRUE(log_->Contains(kVigiloLogInfo, "delete crash report data with reportID : 00000000000000aa"));
}

// A sound pending report that cannot be read now (no descriptor left for
// its open) is no pending report this time, but stays and is read later.
TEST_F(FileHandlerTest, APendingReportThatCannotBeReadNowStays) {
  const std::string id = "00000000000000dd";
  const std::string path = crash_kit::CrashKit::PathOfReportIn(
      CrzCrashBlockFileHandler::crashReportDirectory(), Bundle(), id);
  ASSERT_TRUE(VigiloWriteFileAtomically(
      path, "{\"report\": {\"id\": \"" + id + "\"}, \"symbolicated\": true}"));
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    {
      // The shortage lasts for the inner block only. The read after it runs under normal
      // conditions and has to find the same report, which proves that the failed attempt did not
      // rename it.
      base::test::ScopedOwnFilesUnreadable unreadable;
      if (CrzCrashBlockFileHandler::getCrashReportInfoWithID(id))
        return "the report read without a descriptor";
    }
    std::unique_ptr<CrzPendingCrashReportInfo> info = CrzCrashBlockFileHandler::getPendingCrashReportInfo();
    if (!info || info->reportID != id)
      return "the report is gone";
    return "";
  }));
}

// A pending report that is no report is renamed aside (never deleted) and
// no longer offered.
TEST_F(FileHandlerTest, UnreadablePendingReportIsSetAside) {
  const std::string path = crash_kit::CrashKit::PathOfReportIn(
      CrzCrashBlockFileHandler::crashReportDirectory(), Bundle(), "00000000000000cc");
  ASSERT_TRUE(VigiloWriteFileAtomically(path, "{not json"));
  // "{not json" can be read but not parsed, so the kit gives no report without calling it
  // unreadable for now. The handler then encodes null to empty text, logs the warning and sets the
  // file aside.
  EXPECT_FALSE(CrzCrashBlockFileHandler::getPendingCrashReportInfo());
  EXPECT_TRUE(log_->Contains(kVigiloLogWarning, "load pending crash report, json data is nil"));
  EXPECT_FALSE(base::PathExists(base::FilePath(path)));
  std::string aside;
  // The same bytes under the new name show that the file was moved and not rewritten. With the
  // ".bad" ending it is no longer listed as a report, as the last check confirms.
  EXPECT_TRUE(base::ReadFileToString(base::FilePath(path + ".bad"), &aside));
  EXPECT_EQ("{not json", aside);
  EXPECT_FALSE(CrzCrashBlockFileHandler::hasCrashReport());
}

TEST_F(FileHandlerTest, DumpsAreSelectedByTypeAndDate) {
  // The dumps differ in one thing at a time: b has another date, the third another type. Asking
  // for 2001 on 2024-01-05 must therefore give a alone.
  const std::string a = WriteDump(2001, kUuid, "2024-01-05", DumpBody(2001));
  const std::string b = WriteDump(2001, "1A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "2024-01-06", DumpBody(2001));
  WriteDump(2002, kUuid, "2024-01-05", DumpBody(2002));
  EXPECT_EQ(std::vector<std::string>({a}), CrzCrashBlockFileHandler::getLagReportIDWithType(2001, "2024-01-05"));
  std::vector<std::string> all = CrzCrashBlockFileHandler::getLagReportIDWithType(2001, "");
  // Sorted before comparing, so that the test does not depend on the order in which the folder is
  // listed.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::vector<std::string>({a, b}), all);
  EXPECT_EQ("2024-01-05-2001", CrzCrashBlockFileHandler::p_getFileSuffixWithType(2001, "2024-01-05"));
  EXPECT_EQ("-2001", CrzCrashBlockFileHandler::p_getFileSuffixWithType(2001, ""));
  struct stat info;
  ASSERT_EQ(0, stat(CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(2001).c_str(), &info));
  // Only the owner may enter, list or write the dump folder.
  EXPECT_EQ(0700, static_cast<int>(info.st_mode & 0777));
}

// A lag dump that is a FIFO, a link to a device, a directory or over the
// 16 MiB bound is left out at once, alone or in a batch, and a sound dump
// written under its name is read again.
TEST_F(FileHandlerTest, ADamagedDumpIsLeftOutAndASoundOneIsReadAgain) {
  const std::string id = WriteDump(2001, kUuid, "2024-01-07", DumpBody(2001));
  const std::string path = crash_kit::CrashKit::PathOfReportIn(
      CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(2001), Bundle(), id);
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      // 16 << 20 repeats kMaxDumpSize of the handler, where it is not visible from here. If that
      // bound changes, this one and the one below have to follow, or the oversized dump is no
      // longer over the limit.
      if (!base::test::PlaceOwnFileDamage(path, damage, 16 << 20))
        return "cannot place the dump";
      if (CrzCrashBlockFileHandler::getLagDataWithReportID(id, 2001))
        return "the damaged dump was read";
      // Placed a second time because the read above may already have set the first one aside, and
      // the batch would then meet a missing file and not a damaged one.
      if (!base::test::PlaceOwnFileDamage(path, damage, 16 << 20))
        return "cannot place the dump again";
      std::unique_ptr<base::ListValue> dumps = base::ListValue::From(
          base::JSONReader::Read(CrzCrashBlockFileHandler::getLagDataWithReportIDArray({id}, 2001)));
      // The batch has to be a JSON array without items. Text that is no array would make the
      // pointer null and fail here as well.
      if (!dumps || dumps->GetSize() != 0)
        return "the damaged dump went into the batch";
      // Recursive, since one of the damages is a directory. The name has to be free before the
      // sound dump is written to it.
      base::DeleteFile(base::FilePath(path), true);
      WriteDump(2001, kUuid, "2024-01-07", DumpBody(2001));
      std::unique_ptr<std::string> bytes = CrzCrashBlockFileHandler::getLagDataWithReportID(id, 2001);
      if (!bytes || *bytes != DumpBody(2001))
        return "the sound dump was not read";
      return "";
    }));
  }
}

// A sound lag dump that cannot be read now (no descriptor left for its
// open) is left out, alone and in a batch, but stays on disk and reads
// once it can: only a damaged dump is deleted.
TEST_F(FileHandlerTest, ADumpThatCannotBeReadNowStays) {
  const std::string id = WriteDump(2001, kUuid, "2024-01-08", DumpBody(2001));
  const std::string path = crash_kit::CrashKit::PathOfReportIn(
      CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(2001), Bundle(), id);
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    {
      base::test::ScopedOwnFilesUnreadable unreadable;
      if (CrzCrashBlockFileHandler::getLagDataWithReportID(id, 2001))
        return "the dump read without a descriptor";
      // The result is not looked at: what counts is that the batch, like the single read before
      // it, leaves the file in place. The read after the block checks that for both.
      CrzCrashBlockFileHandler::getLagDataWithReportIDArray({id}, 2001);
    }
    std::unique_ptr<std::string> bytes = CrzCrashBlockFileHandler::getLagDataWithReportID(id, 2001);
    if (!bytes || *bytes != DumpBody(2001))
      return "the dump is gone";
    return "";
  }));
}

// A lag dump or a pending report the second user can never read (another
// user's, as a run under sudo leaves it) holds back nothing: it is left
// out and renamed aside as a damaged one is (never deleted), and the sound
// ones beside it go. (Kept in place, it was read and left out at every
// start.)
TEST_F(FileHandlerTest, ADumpOrReportOfAnotherUserIsSetAside) {
  // Needs the right to act as a second user, which an ordinary run may lack; the test is then
  // skipped and not failed.
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  const std::string root_dump = WriteDump(2001, kUuid, "2024-01-08", DumpBody(2001));
  const std::string sound_dump =
      WriteDump(2001, "1A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "2024-01-08", DumpBody(2001));
  const std::string dump_path = crash_kit::CrashKit::PathOfReportIn(
      CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(2001), Bundle(), root_dump);
  const std::string report_id = "00000000000000dd";
  const std::string report_path = crash_kit::CrashKit::PathOfReportIn(
      CrzCrashBlockFileHandler::crashReportDirectory(), Bundle(), report_id);
  ASSERT_TRUE(VigiloWriteFileAtomically(
      report_path, "{\"report\": {\"id\": \"" + report_id + "\"}, \"symbolicated\": true}"));
  // The test folder changes hands first and the two files after it, so that the second user works
  // in a folder of its own holding two files it does not own. Renaming a file needs write access
  // to its folder, not to the file, so these can still be set aside.
  ASSERT_TRUE(base::test::GiveToSecondUser(env_.dir()));
  ASSERT_TRUE(base::test::MakeFileOfAnotherUser(dump_path));
  ASSERT_TRUE(base::test::MakeFileOfAnotherUser(report_path));
  EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
    std::unique_ptr<base::ListValue> dumps = base::ListValue::From(base::JSONReader::Read(
        CrzCrashBlockFileHandler::getLagDataWithReportIDArray({root_dump, sound_dump}, 2001)));
    if (!dumps || dumps->GetSize() != 1)
      return "the batch does not hold the sound dump alone";
    struct stat info;
    if (lstat(dump_path.c_str(), &info) == 0)
      return "another user's dump stays";
    // The owner is checked on the renamed file: if it still belongs to someone else, it was moved,
    // and not copied by the second user. lstat looks at the name itself and does not follow a
    // link.
    if (lstat((dump_path + ".bad").c_str(), &info) != 0 || info.st_uid == geteuid())
      return "another user's dump is gone";
    if (CrzCrashBlockFileHandler::getCrashReportInfoWithID(report_id) ||
        lstat(report_path.c_str(), &info) == 0)
      return "another user's report stays";
    if (lstat((report_path + ".bad").c_str(), &info) != 0 || info.st_uid == geteuid())
      return "another user's report is gone";
    return "";
  }));
}

// A lag dump and a pending report a network folder refuses once (one call
// of the opener or the reader failing with an error that passes) are left
// out this time, alone and in a batch, but stay as they are and read next
// time. (Taken for lasting, they were deleted.)
TEST_F(FileHandlerTest, ADumpOrReportANetworkFolderRefusesOnceStays) {
  const std::string report_id = "00000000000000dd";
  const std::string report = "{\"report\": {\"id\": \"" + report_id + "\"}, \"symbolicated\": true}";
  const std::string report_path = crash_kit::CrashKit::PathOfReportIn(
      CrzCrashBlockFileHandler::crashReportDirectory(), Bundle(), report_id);
  // Goes through every pairing of a passing error with a call of the reader. The files are written
  // afresh each round, so no round depends on what the one before left.
  for (int error : base::test::kPassingOwnFileErrors) {
    for (base::OwnFileCall call : base::test::kOwnFileCalls) {
      SCOPED_TRACE(std::string(strerror(error)) + " at " + base::test::OwnFileCallName(call));
      const std::string dump = WriteDump(2001, kUuid, "2024-01-09", DumpBody(2001));
      const std::string dump_path = crash_kit::CrashKit::PathOfReportIn(
          CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(2001), Bundle(), dump);
      ASSERT_TRUE(VigiloWriteFileAtomically(report_path, report));
      EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
        std::string text;
        // The failure is set for one call on a file with this id in its name and is used up once
        // met. That is why it is set again before the batch and before the report.
        base::FailOwnFileCallOnceForTesting(call, dump, error);
        if (CrzCrashBlockFileHandler::getLagDataWithReportID(dump, 2001))
          return "the dump read";
        // Without this check a read that failed for some other reason would pass for the one under
        // test.
        if (!base::OwnFileCallFailureMetForTesting())
          return "the dump's read did not meet the error";
        // Read with the plain file reader and not the handler, so that looking at the dump cannot
        // itself set it aside.
        if (!base::ReadFileToString(base::FilePath(dump_path), &text) || text != DumpBody(2001))
          return "the dump was not kept as it is";
        base::FailOwnFileCallOnceForTesting(call, dump, error);
        std::unique_ptr<base::ListValue> dumps = base::ListValue::From(base::JSONReader::Read(
            CrzCrashBlockFileHandler::getLagDataWithReportIDArray({dump}, 2001)));
        if (!base::OwnFileCallFailureMetForTesting() || !dumps || dumps->GetSize() != 0)
          return "the batch's read did not meet the error";
        if (!base::ReadFileToString(base::FilePath(dump_path), &text) || text != DumpBody(2001))
          return "the dump was not kept as it is in a batch";
        base::FailOwnFileCallOnceForTesting(call, report_id, error);
        if (CrzCrashBlockFileHandler::getCrashReportInfoWithID(report_id))
          return "the report read";
        if (!base::OwnFileCallFailureMetForTesting())
          return "the report's read did not meet the error";
        if (!base::ReadFileToString(base::FilePath(report_path), &text) || text != report)
          return "the report was not kept as it is";
        // Next time.
        std::unique_ptr<std::string> bytes = CrzCrashBlockFileHandler::getLagDataWithReportID(dump, 2001);
        // No failure is set any more, so both files have to read in full. This is the gain of
        // keeping them: one refusal costs one pass and not the data.
        if (!bytes || *bytes != DumpBody(2001))
          return "the dump does not read next time";
        std::unique_ptr<CrzPendingCrashReportInfo> info =
            CrzCrashBlockFileHandler::getCrashReportInfoWithID(report_id);
        if (!info || info->reportID != report_id)
          return "the report does not read next time";
        return "";
      }));
    }
  }
}

TEST_F(FileHandlerTest, BrokenDumpsLeaveTheBatchAndTheDisk) {
  const std::string first = WriteDump(2001, kUuid, "2024-01-05", DumpBody(2001));
  const std::string missing = std::string("2A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D-2024-01-05-2001");
  const std::string broken = WriteDump(2001, "3A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "2024-01-05", "{oops");
  const std::string last = WriteDump(2001, "4A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "2024-01-05", DumpBody(2001));
  // One id that was never written and one broken dump stand between two sound ones, so reaching
  // the last one shows that neither stops the loop. Of four ids, two dumps remain.
  const std::string batch =
      CrzCrashBlockFileHandler::getLagDataWithReportIDArray({first, missing, broken, last}, 2001);
  std::unique_ptr<base::ListValue> dumps = base::ListValue::From(base::JSONReader::Read(batch));
  ASSERT_TRUE(dumps) << batch;
  EXPECT_EQ(2u, dumps->GetSize());
  // Nulls are left out of the decoded dumps.
  base::DictionaryValue* dump = nullptr;
  ASSERT_TRUE(dumps->GetDictionary(0, &dump));
  EXPECT_FALSE(dump->HasKey("note"));
  // The broken dump has left the listing because it was renamed, the missing one was never in it.
  // What remains is what a next pass would offer.
  EXPECT_EQ(std::vector<std::string>({first, last}),
            [] {
              auto ids = CrzCrashBlockFileHandler::getLagReportIDWithType(2001, "");
              std::sort(ids.begin(), ids.end());
              return ids;
            }());
  EXPECT_TRUE(log_->Contains(kVigiloLogError, "get file JSON data from "));
  // The broken one is renamed aside, not deleted.
  std::string aside;
  EXPECT_TRUE(base::ReadFileToString(
      base::FilePath(crash_kit::CrashKit::PathOfReportIn(
                         CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(2001), Bundle(), broken) +
                     ".bad"),
      &aside));
  EXPECT_EQ("{oops", aside);
  EXPECT_FALSE(CrzCrashBlockFileHandler::getLagDataWithReportID(missing, 2001));
  ASSERT_TRUE(CrzCrashBlockFileHandler::getLagDataWithReportID(first, 2001));
  // Equal to the body as written, with its null "note": a single read hands out the raw bytes,
  // while the batch above had dropped that key.
  EXPECT_EQ(DumpBody(2001), *CrzCrashBlockFileHandler::getLagDataWithReportID(first, 2001));
}

TEST_F(FileHandlerTest, TodaysMostUrgentTypeWithExclusions) {
  const std::string today = CrzDumpReportDataProvider::todayText();
  // No dump exists yet, but the result is not null: it is the empty task of the type looked at
  // last. Null is kept for the case further down where every type is left out.
  EXPECT_FALSE(CrzDumpReportDataProvider::getTodayOneReportDataWithLimitType("") == nullptr);
  WriteDump(2002, kUuid, today, DumpBody(2002));
  WriteDump(2008, kUuid, today, DumpBody(2008));
  WriteDump(2001, kUuid, "2020-01-01", DumpBody(2001));  // not today
  std::shared_ptr<CrzDumpReportTaskData> task = CrzDumpReportDataProvider::getTodayOneReportDataWithLimitType("");
  ASSERT_TRUE(task);
  // 2008 has priority 1 and 2002 has 0, so 2008 wins although it was written later. The 2001 dump
  // would beat both with priority 2, but it is not of today.
  EXPECT_EQ(2008u, task->m_dumpType);
  EXPECT_EQ("Task info: dumpType[2008] fileCount[1]", task->description());
  task = CrzDumpReportDataProvider::getTodayOneReportDataWithLimitType("2008");
  ASSERT_TRUE(task);
  // With 2008 left out the search falls through to priority 0 and finds 2002.
  EXPECT_EQ(2002u, task->m_dumpType);
  EXPECT_FALSE(CrzDumpReportDataProvider::getTodayOneReportDataWithLimitType(
      "2010,2001,2009,2007,2008,2002,2003"));

  // Three types have dumps when the date is left open: 2001, 2002 and 2008. For today the old 2001
  // dump drops out and two remain.
  EXPECT_EQ(3u, CrzDumpReportDataProvider::getAllTypeReportDataWithDate("").size());
  EXPECT_EQ(2u, CrzDumpReportDataProvider::getAllTypeReportDataWithDate(today).size());
  EXPECT_TRUE(CrzDumpReportDataProvider::getReportDataWithType(2003, "").empty());
  EXPECT_EQ(1u, CrzDumpReportDataProvider::getReportDataWithType(2001, "").size());
}

TEST_F(FileHandlerTest, KilledRunsDumpBecomesType2010) {
  // A UUID text holding "2001" has that part replaced too.
  const std::string uuid = "0A1B2001-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
  // The id holds "2001" twice, in the first group of the UUID and at the end as the type. The
  // target id below has "2010" in both places; the date is untouched because it does not contain
  // the type text.
  const std::string id = WriteDump(2001, uuid, "2024-01-05", DumpBody(2001));
  const std::string source = crash_kit::CrashKit::PathOfReportIn(
      CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(2001), Bundle(), id);
  CrzCrashBlockFileHandler::handleOOMDumpFile(source);
  EXPECT_FALSE(base::PathExists(base::FilePath(source)));
  const std::string target_id = "0A1B2010-4E5F-4A6B-8C7D-9E0F1A2B3C4D-2024-01-05-2010";
  EXPECT_EQ(std::vector<std::string>({target_id}), CrzCrashBlockFileHandler::getLagReportIDWithType(2010, ""));
  // Read under the new id, so folder, file name and content are all checked. The type inside the
  // JSON has to have changed along with the name, or the dump would contradict its own folder.
  std::unique_ptr<std::string> bytes = CrzCrashBlockFileHandler::getLagDataWithReportID(target_id, 2010);
  ASSERT_TRUE(bytes);
  std::unique_ptr<base::DictionaryValue> dump = base::DictionaryValue::From(base::JSONReader::Read(*bytes));
  ASSERT_TRUE(dump);
  int type = 0;
  EXPECT_TRUE(dump->GetInteger("crash.error.user_reported.dump_type", &type));
  EXPECT_EQ(2010, type);
  EXPECT_TRUE(log_->Contains(kVigiloLogInfo, "Get a oom dump file"));
}

TEST_F(FileHandlerTest, KilledRunsDumpFailuresKeepTheSource) {
  CrzCrashBlockFileHandler::handleOOMDumpFile("");
  // Each call stops at a later step. "a/b" has two parts and fails the count; "/x/2001/none.json"
  // passes the count and the type but names no file in the 2001 folder.
  CrzCrashBlockFileHandler::handleOOMDumpFile("a/b");
  EXPECT_TRUE(log_->Contains(kVigiloLogWarning, "a/b path is illegal"));
  CrzCrashBlockFileHandler::handleOOMDumpFile("/x/2001/none.json");
  EXPECT_TRUE(log_->Contains(kVigiloLogWarning, "is not exist"));
  // The saved text names only a file of this run's dump folder.
  CrzCrashBlockFileHandler::handleOOMDumpFile("/x/../../etc/passwd");
  EXPECT_TRUE(log_->Contains(kVigiloLogWarning, "/x/../../etc/passwd path is illegal"));
  const std::string id = WriteDump(2003, kUuid, "2024-01-05", "{broken");
  const std::string source = crash_kit::CrashKit::PathOfReportIn(
      CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(2003), Bundle(), id);
  CrzCrashBlockFileHandler::handleOOMDumpFile(source);
  // Broken JSON stays under its own name here, whereas getLagDataWithReportIDArray would set the
  // same dump aside.
  EXPECT_TRUE(base::PathExists(base::FilePath(source)));
  EXPECT_TRUE(log_->Contains(kVigiloLogWarning, "Error decoding JSON data from "));
}

TEST_F(FileHandlerTest, DumpPathCarriesDateAndType) {
  // The writer's path is compared piece by piece with what the reader searches for. If the two
  // drift apart, new dumps are still written but no longer listed.
  const std::string path = CrzDumpInterface::genFilePathWithReportType(2001, kUuid);
  const std::string expected = CrzCrashBlockFileHandler::diretoryOfUserDump() + "/2001/" + Bundle() + "-report-" +
                               kUuid + "-" + CrzDumpReportDataProvider::todayText() + "-2001.json";
  EXPECT_EQ(expected, path);
  const std::string id = CrzDumpInterface::newReportID();
  // 32 hexadecimal digits and 4 dashes make 36 characters; the next check allows no lower-case
  // digits.
  EXPECT_EQ(36u, id.size());
  EXPECT_EQ(std::string::npos, id.find_first_of("abcdef"));
}

TEST_F(FileHandlerTest, DumpWriterStoresReasonAndType) {
  // The type is stored twice, as text in the name and as a number in dump_type. handleOOMDumpFile
  // changes the number and leaves the name, so after a conversion the two differ.
  const std::string path = CrzDumpInterface::dumpReportWithReportType(2001, 5, "main thread held");
  std::string text;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(path), &text));
  std::unique_ptr<base::DictionaryValue> dump = base::DictionaryValue::From(base::JSONReader::Read(text));
  ASSERT_TRUE(dump);
  std::string reason, name;
  int type = 0;
  EXPECT_TRUE(dump->GetString("crash.error.reason", &reason));
  EXPECT_EQ("main thread held", reason);
  EXPECT_TRUE(dump->GetString("crash.error.user_reported.name", &name));
  EXPECT_EQ("2001", name);
  EXPECT_TRUE(dump->GetInteger("crash.error.user_reported.dump_type", &type));
  EXPECT_EQ(2001, type);
  EXPECT_EQ(1u, CrzCrashBlockFileHandler::getLagReportIDWithType(2001, CrzDumpReportDataProvider::todayText()).size());

  // Without its own path it lands in the kit's folder and no path is given.
  EXPECT_EQ("", CrzDumpInterface::dumpReportWithReportType(2002, 0, "elsewhere", false));
  // The kit does list the report written to its folder, but hasCrashReport still says no: the id
  // has the shape of a dump id and is passed over.
  EXPECT_EQ(1u, crash_kit::CrashKit::Shared()->ReportIDs().size());
  EXPECT_FALSE(CrzCrashBlockFileHandler::hasCrashReport());
}

}  // namespace
