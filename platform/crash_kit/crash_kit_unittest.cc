#include "crash_kit/crash_kit.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/posix/eintr_wrapper.h"
#include "base/test/file_mode.h"
#include "base/test/own_file_damage.h"
#include "base/test/test_timeouts.h"
#include "base/values.h"
#include "crash_kit/raw_report.h"
#include "crash_kit/report_test_util.h"
#include "crash_kit/symbolizer.h"
#include "gtest/gtest.h"

namespace crash_kit {
namespace {

constexpr char kRecord[] =
    "lumora-crash-raw 1\n"
    "id 00112233445566ff\n"
    "pid 4242\n"
    "launch_time 1702800000\n"
    "process lumora-meeting\n"
    "version 4.1.0.12\n"
    "short_version 4.1\n"
    "type signal\n"
    "signal 11\n"
    "code 1\n"
    "address 0x0000000000000010\n"
    "thread_id 4242\n"
    "thread_name MainThread\n"
    "frame 0x000055d5c0a1b2c3\n"
    "frame 0x000055d5c0a1b000\n"
    "maps\n"
    "55d5c0a00000-55d5c0b00000 r-xp 00000000 08:01 1234 /opt/lumora/lumora-meeting\n"
    "maps_end\n"
    "user room 880042\n"
    "end\n";

using base::test::FileMode;

#if defined(LUMORA_ASAN)
extern "C" int __lsan_do_recoverable_leak_check();

// The kit's pthread_create stands in front of the sanitizer's: a thread it
// starts must still be one the leak check knows, so that what only that
// thread's stack holds is not reported as leaked.
TEST(CrashKitThreadTest, WhatOnlyAThreadsStackHoldsIsNoLeak) {
  int found = -1;
  std::thread thread([&found] {
    char* volatile held = new char[48];
    found = __lsan_do_recoverable_leak_check();
    delete[] held;
  });
  thread.join();
  EXPECT_EQ(0, found);
}
#endif  // defined(LUMORA_ASAN)

TEST(RawReportTest, ReadsEveryFact) {
  RawRecord record;
  ASSERT_TRUE(ParseRawRecord(kRecord, &record));
  EXPECT_TRUE(record.crashed);
  EXPECT_TRUE(record.complete);
  EXPECT_EQ("00112233445566ff", record.id);
  EXPECT_EQ(4242, record.pid);
  EXPECT_EQ(11, record.signal);
  EXPECT_EQ(0x10u, record.address);
  EXPECT_EQ(std::vector<uint64_t>({0x55d5c0a1b2c3, 0x55d5c0a1b000}), record.frames);
  EXPECT_EQ("55d5c0a00000-55d5c0b00000 r-xp 00000000 08:01 1234 /opt/lumora/lumora-meeting\n", record.maps);
  ASSERT_EQ(1u, record.user.size());
  EXPECT_EQ("room", record.user[0].first);
  EXPECT_EQ("880042", record.user[0].second);

  std::unique_ptr<base::DictionaryValue> report = RawRecordToReport(record, 1702800100);
  std::string name, id;
  EXPECT_TRUE(report->GetString("crash.error.signal.name", &name));
  EXPECT_EQ("SIGSEGV", name);
  EXPECT_TRUE(report->GetString("report.id", &id));
  EXPECT_EQ(record.id, id);
  EXPECT_FALSE(report->HasKey("crash.error.incomplete"));
}

TEST(RawReportTest, CutShortOrForeignRecords) {
  const std::string text = kRecord;
  RawRecord record;
  // Killed while writing: read as far as it goes.
  ASSERT_TRUE(ParseRawRecord(text.substr(0, text.find("frame 0x000055d5c0a1b000")), &record));
  EXPECT_TRUE(record.crashed);
  EXPECT_FALSE(record.complete);
  EXPECT_EQ(1u, record.frames.size());
  bool incomplete = false;
  EXPECT_TRUE(RawRecordToReport(record, 0)->GetBoolean("crash.error.incomplete", &incomplete));
  EXPECT_TRUE(incomplete);
  // The installation's head only: no crash.
  ASSERT_TRUE(ParseRawRecord(text.substr(0, text.find("type ")), &record));
  EXPECT_FALSE(record.crashed);
  EXPECT_FALSE(ParseRawRecord("something else\n", &record));
  EXPECT_FALSE(ParseRawRecord("", &record));
}

TEST(RawReportTest, WriterKeepsValuesOnOneLine) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().Append("raw").value();
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  {
    SignalSafeWriter out(fd);
    out.Line("reason", "two\nlines\r");
    out.LineDecimal("n", -42);
    out.LineHex("a", 0xabc);
  }
  close(fd);
  std::string text;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(path), &text));
  EXPECT_EQ("reason two lines \nn -42\na 0x0000000000000abc\n", text);
}

TEST(SymbolizerTest, ReadsFileBackedMappings) {
  const std::vector<MemoryMapping> mappings = ParseMemoryMaps(
      "55d5c0a00000-55d5c0a01000 r--p 00000000 08:01 1234 /opt/app\n"
      "55d5c0a01000-55d5c0b00000 r-xp 00001000 08:01 1234 /opt/app\n"
      "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0 [stack]\n"
      "7f0000000000-7f0000001000 rw-p 00000000 00:00 0\n"
      "garbage line\n");
  ASSERT_EQ(2u, mappings.size());
  EXPECT_FALSE(mappings[0].executable);
  EXPECT_TRUE(mappings[1].executable);
  EXPECT_EQ(0x1000u, mappings[1].offset);
  EXPECT_EQ("/opt/app", mappings[1].path);

  // An address outside every file keeps no object; a file that is gone
  // keeps its object and address, without a symbol.
  const std::vector<ResolvedFrame> frames = ResolveFrames(
      {0x55d5c0a01234, 0x1}, "55d5c0a00000-55d5c0a01000 r--p 00000000 08:01 1234 /nonexistent/app\n"
                             "55d5c0a01000-55d5c0b00000 r-xp 00001000 08:01 1234 /nonexistent/app\n",
      true);
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ("/nonexistent/app", frames[0].object_name);
  EXPECT_EQ(0x1234u, frames[0].object_address);
  EXPECT_EQ("", frames[0].symbol_name);
  EXPECT_EQ("", frames[1].object_name);
}

// A report may name anything in its map: a FIFO (which no one writes) or
// a device is not read, and the frames in them keep their object and
// address without a symbol.
TEST(SymbolizerTest, AFifoOrADeviceNamedInTheMapIsNotRead) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string fifo = dir.GetPath().Append("library.so").value();
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  std::vector<std::string> paths = {fifo};
  // A device of the test's own, never the machine's.
  if (!base::test::OwnFileDeviceNode().empty())
    paths.push_back(base::test::OwnFileDeviceNode());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string maps = "7f0000000000-7f0000001000 r--p 00000000 08:01 99 " + path + "\n" +
                             "7f0000001000-7f0000002000 r-xp 00001000 08:01 99 " + path + "\n";
    std::future<std::vector<ResolvedFrame>> resolved = std::async(std::launch::async, [maps] {
      return ResolveFrames({0x7f0000001234, 0x7f0000001400}, maps, true);
    });
    if (resolved.wait_for(base::test::ScaledTimeout()) != std::future_status::ready) {
      // Let the blocked reader go, so the test ends and says why.
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0)
        close(writer);
      resolved.wait();
      FAIL() << "the reader did not return: it waited in the FIFO";
    }
    const std::vector<ResolvedFrame> frames = resolved.get();
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(path, frames[0].object_name);
    EXPECT_EQ(0x1234u, frames[0].object_address);
    EXPECT_EQ("", frames[0].symbol_name);
    EXPECT_EQ(0x1400u, frames[1].object_address);
  }
}

// A stand-in of addr2line at |dir|/name: it notes each run in |dir|/runs
// and then runs |rest| (shell text).
std::string WriteStandInAddr2line(const std::string& dir, const std::string& name,
                                  const std::string& rest) {
  const std::string path = dir + "/" + name;
  const std::string script =
      "#!/bin/sh\necho run >> '" + dir + "/runs'\nshift 4\n" + rest + "\n";
  if (base::WriteFile(base::FilePath(path), script.data(), static_cast<int>(script.size())) !=
          static_cast<int>(script.size()) ||
      chmod(path.c_str(), 0700) != 0) {
    return std::string();
  }
  return path;
}

size_t StandInRuns(const std::string& dir) {
  std::string runs;
  base::ReadFileToString(base::FilePath(dir + "/runs"), &runs);
  return static_cast<size_t>(std::count(runs.begin(), runs.end(), '\n'));
}

// One file that the map names under many spellings (a doubled slash, a
// "./", a link to it) is one run of addr2line, and every spelling's frames
// get its answer, each placed by its own mappings.
TEST(SymbolizerTest, OneFileUnderManySpellingsIsOneRun) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string folder = dir.GetPath().value();
  const std::string library = folder + "/library.so";
  ASSERT_EQ(4, base::WriteFile(base::FilePath(library), "\x7f" "ELF", 4));
  ASSERT_EQ(0, symlink(library.c_str(), (folder + "/link.so").c_str()));
  const std::string stand_in = WriteStandInAddr2line(
      folder, "addr2line", "for a in \"$@\"; do echo \"found_$a\"; echo stand_in.cc:7; done");
  ASSERT_FALSE(stand_in.empty());
  const std::vector<std::string> spellings = {library, folder + "//library.so",
                                              folder + "/./library.so",
                                              folder + "/../" + dir.GetPath().BaseName().value() +
                                                  "/library.so",
                                              folder + "/link.so"};
  std::string maps;
  std::vector<uint64_t> addresses;
  for (size_t i = 0; i < spellings.size(); ++i) {
    const uint64_t start = 0x7f0000000000 + i * 0x10000;
    char line[256];
    snprintf(line, sizeof(line), "%llx-%llx r-xp 00000000 08:01 99 %s\n",
             static_cast<unsigned long long>(start),
             static_cast<unsigned long long>(start + 0x10000), spellings[i].c_str());
    maps += line;
    addresses.push_back(start + 0x100 + i);
  }
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    SetAddr2lineForTesting(stand_in);
    const std::vector<ResolvedFrame> frames = ResolveFrames(addresses, maps, true);
    if (StandInRuns(folder) != 1)
      return "addr2line ran " + std::to_string(StandInRuns(folder)) + " times";
    if (frames.size() != spellings.size())
      return "frames lost";
    for (size_t i = 0; i < frames.size(); ++i) {
      // The first is exact, the others are return addresses (one back).
      const uint64_t inside = 0x100 + i - (i == 0 ? 0 : 1);
      char expected[64];
      snprintf(expected, sizeof(expected), "found_0x%llx", static_cast<unsigned long long>(inside));
      if (frames[i].object_name != spellings[i] || frames[i].object_address != 0x100 + i ||
          frames[i].symbol_name != expected || frames[i].file != "stand_in.cc" ||
          frames[i].line != 7) {
        return "frame " + std::to_string(i) + " is " + frames[i].object_name + " " +
               frames[i].symbol_name;
      }
    }
    return "";
  }));
}

// The runs for one report share a bound, and each run is stopped at its
// own bound or when the shared one is spent, whichever comes first: an
// addr2line that never answers holds the symbolizing no longer than the
// budget, however many files the map names, and the files left keep their
// frames unresolved. Each row's other bound is an hour, so a run held to
// the wrong one outlasts the child's deadline.
TEST(SymbolizerTest, TheWholeSymbolizingHasATimeBound) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string folder = dir.GetPath().value();
  // It outlives the child's deadline (20 s, scaled) threefold, and no more:
  // a run held to a wrong bound leaves it behind.
  const int sleep_s = static_cast<int>(60 * base::test::TestTimeScale()) + 1;
  const std::string stand_in =
      WriteStandInAddr2line(folder, "addr2line", "exec sleep " + std::to_string(sleep_s));
  ASSERT_FALSE(stand_in.empty());
  constexpr size_t kFiles = 4;
  std::string maps;
  std::vector<uint64_t> addresses;
  for (size_t i = 0; i < kFiles; ++i) {
    const std::string library = folder + "/library" + std::to_string(i) + ".so";
    ASSERT_EQ(1, base::WriteFile(base::FilePath(library), "x", 1));
    const uint64_t start = 0x7f0000000000 + static_cast<uint64_t>(i) * 0x10000;
    char line[256];
    snprintf(line, sizeof(line), "%llx-%llx r-xp 00000000 08:01 %zu %s\n",
             static_cast<unsigned long long>(start),
             static_cast<unsigned long long>(start + 0x10000), 100 + i, library.c_str());
    maps += line;
    addresses.push_back(start + 0x10);
  }
  struct Row {
    const char* name;
    std::chrono::milliseconds total;
    std::chrono::milliseconds per_run;
    size_t runs;  // of the stand-in
  };
  const Row kRows[] = {
      {"the budget ends the one run it had time for", std::chrono::milliseconds(300),
       std::chrono::hours(1), 1},
      {"each run ends at its own bound", std::chrono::hours(1), std::chrono::milliseconds(300),
       kFiles},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(base::DeleteFile(base::FilePath(folder + "/runs"), false));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      SetAddr2lineForTesting(stand_in);
      SymbolizeBudget budget(row.total, row.per_run);
      const std::vector<ResolvedFrame> frames = ResolveFrames(addresses, maps, true, &budget);
      if ((budget.LeftMs() == 0) != (row.runs < kFiles))
        return "the budget is left at " + std::to_string(budget.LeftMs()) + " ms";
      if (StandInRuns(folder) != row.runs)
        return "addr2line ran " + std::to_string(StandInRuns(folder)) + " times";
      for (const ResolvedFrame& frame : frames) {
        if (frame.object_name.empty() || frame.object_address != 0x10 ||
            !frame.symbol_name.empty()) {
          return "frame of " + frame.object_name + " is " + frame.symbol_name;
        }
      }
      return "";
    }));
  }
}

// A report's whole budget is 60 s and one run's 30: a run that starts with
// less than 30 s left is given only what is left, so a report never takes
// 90 s.
TEST(SymbolizerTest, ARunIsGivenNoMoreThanTheBudgetLeft) {
  EXPECT_EQ(std::chrono::seconds(60), SymbolizeBudget::kPerReport);
  EXPECT_EQ(std::chrono::seconds(30), SymbolizeBudget::kPerRun);
  const SymbolizeBudget whole;
  EXPECT_LE(whole.NextRunMs(), 30 * 1000);
  EXPECT_GT(whole.NextRunMs(), 0);
  const SymbolizeBudget nearly_spent(std::chrono::seconds(20));
  EXPECT_LE(nearly_spent.NextRunMs(), 20 * 1000);
  EXPECT_GT(nearly_spent.NextRunMs(), 0);
  const SymbolizeBudget spent(std::chrono::milliseconds(0));
  EXPECT_EQ(0, spent.NextRunMs());
}

class CrashKitStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    reports_ = dir_.GetPath().Append("deep/Reports").value();
    CrashKit::Shared()->ResetForTesting();
  }
  void TearDown() override { CrashKit::Shared()->ResetForTesting(); }
  std::string RawPath(const std::string& name) const {
    return reports_ + "/" + CrashKit::Shared()->bundle_name() + "-pending-" + name + ".raw";
  }

  base::ScopedTempDir dir_;
  std::string reports_;
};

TEST_F(CrashKitStoreTest, InstallTurnsRawRecordsOfEndedProcessesIntoReports) {
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(reports_)));
  ASSERT_TRUE(base::WriteFile(base::FilePath(RawPath("crashed")), kRecord, sizeof(kRecord) - 1) > 0);
  const std::string head = std::string(kRecord).substr(0, std::string(kRecord).find("type "));
  ASSERT_TRUE(base::WriteFile(base::FilePath(RawPath("clean")), head.data(), static_cast<int>(head.size())) > 0);
  ASSERT_TRUE(base::WriteFile(base::FilePath(RawPath("alive")), kRecord, sizeof(kRecord) - 1) > 0);
  ASSERT_TRUE(base::WriteFile(base::FilePath(RawPath("foreign")), "junk", 4) > 0);
  // A process that still runs holds its record locked.
  const int alive = open(RawPath("alive").c_str(), O_RDONLY);
  ASSERT_EQ(0, flock(alive, LOCK_EX));

  CrashKit* kit = CrashKit::Shared();
  kit->SetMonitoring(kMonitorUserReported);
  ASSERT_TRUE(kit->Install(reports_));
  EXPECT_EQ(0700, FileMode(reports_));
  EXPECT_EQ(std::vector<std::string>({"00112233445566ff"}), kit->ReportIDs());
  EXPECT_EQ(0600, FileMode(kit->PathOfReport("00112233445566ff")));
  EXPECT_FALSE(base::PathExists(base::FilePath(RawPath("crashed"))));
  EXPECT_FALSE(base::PathExists(base::FilePath(RawPath("clean"))));
  EXPECT_FALSE(base::PathExists(base::FilePath(RawPath("foreign"))));
  // What does not parse is renamed aside, never deleted.
  std::string foreign;
  EXPECT_TRUE(base::ReadFileToString(base::FilePath(RawPath("foreign") + ".bad"), &foreign));
  EXPECT_EQ("junk", foreign);
  EXPECT_TRUE(base::PathExists(base::FilePath(RawPath("alive"))));
  close(alive);

  // Loading resolves the frames once and drops the memory map.
  std::unique_ptr<base::DictionaryValue> report = kit->LoadReport("00112233445566ff");
  ASSERT_TRUE(report);
  bool symbolicated = false;
  EXPECT_TRUE(report->GetBoolean("symbolicated", &symbolicated));
  EXPECT_TRUE(symbolicated);
  EXPECT_FALSE(report->HasKey("process_maps"));
  std::string user;
  EXPECT_TRUE(report->GetString("user.room", &user));
  EXPECT_EQ("880042", user);
  EXPECT_TRUE(kit->DeleteReport("00112233445566ff"));
  EXPECT_TRUE(kit->ReportIDs().empty());
}

TEST_F(CrashKitStoreTest, StoreRefusesWhatIsNotItsReport) {
  CrashKit* kit = CrashKit::Shared();
  kit->SetMonitoring(kMonitorUserReported);
  ASSERT_TRUE(kit->Install(reports_));
  // A file whose id does not match its name is no report.
  ASSERT_TRUE(base::WriteFile(base::FilePath(kit->PathOfReport("00000000000000aa")),
                              "{\"report\": {\"id\": \"00000000000000bb\"}}", 36) > 0);
  EXPECT_FALSE(kit->LoadReport("00000000000000aa"));
  EXPECT_FALSE(kit->LoadReport("../x"));
  EXPECT_FALSE(kit->DeleteReport("../x"));
  ASSERT_TRUE(base::WriteFile(base::FilePath(reports_ + "/other-report-00000000000000cc.json"), "{}", 2) > 0);
  ASSERT_TRUE(base::WriteFile(base::FilePath(reports_ + "/" + kit->bundle_name() + "-report-.json"), "{}", 2) > 0);
  EXPECT_EQ(std::vector<std::string>({"00000000000000aa"}), kit->ReportIDs());
  const std::string id = CrashKit::NewReportID();
  EXPECT_EQ(16u, id.size());
  EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789abcdef"));
}

// A report waiting for its upload is read at every start; its age for the
// clean-up must still count from when it was written.
TEST_F(CrashKitStoreTest, LoadingAReportLeavesItsAge) {
  CrashKit* kit = CrashKit::Shared();
  kit->SetMonitoring(kMonitorUserReported);
  ASSERT_TRUE(kit->Install(reports_));
  const std::string path = kit->PathOfReport("00000000000000dd");
  const std::string text =
      "{\"report\": {\"id\": \"00000000000000dd\"}, \"symbolicated\": true}";
  ASSERT_EQ(static_cast<int>(text.size()),
            base::WriteFile(base::FilePath(path), text.data(), static_cast<int>(text.size())));
  // Written two days ago, as far as its times tell.
  const time_t two_days_ago = time(nullptr) - 2 * 86400;
  const struct timeval times[2] = {{two_days_ago, 0}, {two_days_ago, 0}};
  ASSERT_EQ(0, utimes(path.c_str(), times));

  for (int start = 0; start < 2; ++start)
    ASSERT_TRUE(kit->LoadReport("00000000000000dd"));
  struct stat info;
  ASSERT_EQ(0, stat(path.c_str(), &info));
  EXPECT_EQ(two_days_ago, info.st_atime) << "reading made it young";
  EXPECT_EQ(two_days_ago, info.st_mtime);
}

// What stands at a pending record's path that is no regular file of a
// bounded size is a damaged record: Install renames it aside (a link, never
// its target; the newer replacing an older copy set aside) and goes on,
// the sound record beside it becomes a report, and the program starts. A
// FIFO used to block Install for good.
TEST_F(CrashKitStoreTest, ADamagedPendingRecordIsSetAsideAndInstallGoesOn) {
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (!base::CreateDirectory(base::FilePath(reports_)) ||
          base::WriteFile(base::FilePath(RawPath("crashed")), kRecord, sizeof(kRecord) - 1) <= 0 ||
          !base::test::PlaceOwnFileDamage(RawPath("damaged"), damage, 16 << 20)) {
        return "cannot place the records";
      }
      const std::string aside = RawPath("damaged") + ".bad";
      struct stat placed;
      if (lstat(RawPath("damaged").c_str(), &placed) != 0)
        return "cannot look at the damaged record";
      if (base::WriteFile(base::FilePath(aside), "older", 5) != 5)
        return "cannot place an older copy set aside";
      CrashKit* kit = CrashKit::Shared();
      kit->SetMonitoring(kMonitorUserReported);
      if (!kit->Install(reports_))
        return "Install failed";
      struct stat info;
      if (lstat(RawPath("damaged").c_str(), &info) == 0)
        return "the damaged record is still there";
      if (lstat(aside.c_str(), &info) != 0 || info.st_ino != placed.st_ino)
        return "the damaged record was not renamed aside";
      if (kit->ReportIDs() != std::vector<std::string>({"00112233445566ff"}))
        return "the sound record did not become a report";
      if (!kit->LoadReport("00112233445566ff"))
        return "its report does not load";
      return "";
    }));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(reports_), true));
  }
  // The device, the link's target, is untouched.
  EXPECT_TRUE(base::test::OwnFileDeviceNodeIsUntouched());
}

// A stored report that is a FIFO, a link to a device, a directory or
// larger than any report loads as no report, at once; the caller then sets
// it aside (renamed, no longer listed), and a sound report at its place
// loads.
TEST_F(CrashKitStoreTest, ADamagedReportLoadsAsNoneAndIsSetAside) {
  const std::string id = "00000000000000ee";
  const std::string sound = "{\"report\": {\"id\": \"" + id + "\"}, \"symbolicated\": true}";
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      CrashKit* kit = CrashKit::Shared();
      kit->SetMonitoring(kMonitorUserReported);
      if (!kit->Install(reports_))
        return "Install failed";
      const std::string path = kit->PathOfReport(id);
      if (!base::test::PlaceOwnFileDamage(path, damage, 16 << 20))
        return "cannot place the report";
      if (kit->ReportIDs() != std::vector<std::string>({id}))
        return "the report is not listed";
      struct stat placed;
      if (lstat(path.c_str(), &placed) != 0)
        return "cannot look at the report";
      if (kit->LoadReport(id))
        return "the damaged report loaded";
      if (!kit->SetReportAside(id))
        return "the damaged report was not set aside";
      struct stat info;
      if (lstat(path.c_str(), &info) == 0 || !kit->ReportIDs().empty())
        return "the damaged report is still there";
      if (lstat((path + ".bad").c_str(), &info) != 0 || info.st_ino != placed.st_ino)
        return "the damaged report was not renamed aside";
      if (base::WriteFile(base::FilePath(path), sound.data(), static_cast<int>(sound.size())) !=
              static_cast<int>(sound.size()) ||
          !kit->LoadReport(id)) {
        return "a sound report there does not load";
      }
      return "";
    }));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(reports_), true));
  }
}

// A link in the reports folder, in a pending record's place or a
// report's, is never followed, though what it leads to (a file of the
// user's) reads as a sound record or report: reports are uploaded, and
// following it would send that file. The link goes, never its target.
TEST_F(CrashKitStoreTest, ALinkInTheReportsFolderIsNeverFollowed) {
  const std::string id = "00000000000000ee";
  const std::string report = "{\"report\": {\"id\": \"" + id + "\"}, \"symbolicated\": true}";
  const std::string users_record = dir_.GetPath().Append("user's record").value();
  const std::string users_report = dir_.GetPath().Append("user's report").value();
  ASSERT_TRUE(base::WriteFile(base::FilePath(users_record), kRecord, sizeof(kRecord) - 1) > 0);
  ASSERT_EQ(static_cast<int>(report.size()),
            base::WriteFile(base::FilePath(users_report), report.data(), static_cast<int>(report.size())));
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(reports_)));
  ASSERT_EQ(0, symlink(users_record.c_str(), RawPath("linked").c_str()));
  CrashKit* kit = CrashKit::Shared();
  kit->SetMonitoring(kMonitorUserReported);
  ASSERT_TRUE(kit->Install(reports_));
  struct stat info;
  EXPECT_NE(0, lstat(RawPath("linked").c_str(), &info)) << "the linked record stays";
  EXPECT_TRUE(kit->ReportIDs().empty()) << "a report was made of the user's file";

  ASSERT_EQ(0, symlink(users_report.c_str(), kit->PathOfReport(id).c_str()));
  ASSERT_EQ(std::vector<std::string>({id}), kit->ReportIDs());
  bool unreadable_now = true;
  EXPECT_FALSE(kit->LoadReport(id, &unreadable_now)) << "the link was followed";
  EXPECT_FALSE(unreadable_now);
  EXPECT_TRUE(kit->DeleteReport(id));
  EXPECT_NE(0, lstat(kit->PathOfReport(id).c_str(), &info));
  std::string text;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(users_report), &text));
  EXPECT_EQ(report, text);
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(users_record), &text));
  EXPECT_EQ(std::string(kRecord), text);
}

// A pending record or a report that cannot be read now stays as it is
// for a later start, and says so; once it reads it becomes a report and
// loads.
TEST_F(CrashKitStoreTest, ARecordOrReportThatCannotBeReadNowIsKept) {
  const std::string id = "00000000000000ee";
  const std::string report = "{\"report\": {\"id\": \"" + id + "\"}, \"symbolicated\": true}";
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    if (!base::CreateDirectory(base::FilePath(reports_)) ||
        base::WriteFile(base::FilePath(RawPath("crashed")), kRecord, sizeof(kRecord) - 1) <= 0)
      return "cannot place the record";
    CrashKit* kit = CrashKit::Shared();
    kit->SetMonitoring(kMonitorUserReported);
    {
      base::test::ScopedOwnFilesUnreadable unreadable;
      if (!kit->Install(reports_))
        return "Install failed";
      if (!base::PathExists(base::FilePath(RawPath("crashed"))) || !kit->ReportIDs().empty())
        return "the record was not kept";
      if (base::WriteFile(base::FilePath(kit->PathOfReport(id)), report.data(),
                          static_cast<int>(report.size())) != static_cast<int>(report.size()))
        return "cannot place the report";
      bool unreadable_now = false;
      if (kit->LoadReport(id, &unreadable_now) || !unreadable_now)
        return "the report is not told apart as one that cannot be read now";
    }
    kit->ResetForTesting();
    kit->SetMonitoring(kMonitorUserReported);
    if (!kit->Install(reports_))
      return "Install failed";
    if (kit->ReportIDs() != std::vector<std::string>({"00112233445566ff", id}) &&
        kit->ReportIDs() != std::vector<std::string>({id, "00112233445566ff"}))
      return "the record did not become a report";
    if (!kit->LoadReport(id) || !kit->LoadReport("00112233445566ff"))
      return "the reports do not load";
    return "";
  }));
}

// A pending record and a report left by another user (root's, as a run
// under sudo leaves them), met by the second user. The record is not the
// user's to judge (that run may still be live, and converts it itself): it
// is passed over and stays as it is. The report never reads: it loads as
// none, not as one that cannot be read now, and the caller sets it aside
// (renamed, never deleted). The sound record beside becomes a report.
TEST_F(CrashKitStoreTest, ARecordOfAnotherUserIsPassedOverAndItsReportSetAside) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  const std::string id = "00000000000000ee";
  const std::string report = "{\"report\": {\"id\": \"" + id + "\"}, \"symbolicated\": true}";
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(reports_)));
  ASSERT_TRUE(base::WriteFile(base::FilePath(RawPath("crashed")), kRecord, sizeof(kRecord) - 1) > 0);
  ASSERT_TRUE(base::WriteFile(base::FilePath(RawPath("root's")), kRecord, sizeof(kRecord) - 1) > 0);
  ASSERT_TRUE(base::WriteFile(base::FilePath(RawPath("root's, readable")), kRecord,
                              sizeof(kRecord) - 1) > 0);
  const std::string report_path =
      reports_ + "/" + CrashKit::Shared()->bundle_name() + "-report-" + id + ".json";
  ASSERT_EQ(static_cast<int>(report.size()),
            base::WriteFile(base::FilePath(report_path), report.data(), static_cast<int>(report.size())));
  ASSERT_TRUE(base::test::GiveToSecondUser(dir_.GetPath().value()));
  ASSERT_TRUE(base::test::MakeFileOfAnotherUser(RawPath("root's")));
  ASSERT_TRUE(base::test::MakeFileOfAnotherUser(RawPath("root's, readable"), 0644));
  ASSERT_TRUE(base::test::MakeFileOfAnotherUser(report_path));
  EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
    CrashKit* kit = CrashKit::Shared();
    kit->SetMonitoring(kMonitorUserReported);
    if (!kit->Install(reports_))
      return "Install failed";
    struct stat info;
    for (const char* name : {"root's", "root's, readable"}) {
      if (lstat(RawPath(name).c_str(), &info) != 0 || info.st_uid == geteuid())
        return std::string("another user's record is gone: ") + name;
      if (lstat((RawPath(name) + ".bad").c_str(), &info) == 0)
        return std::string("another user's record was set aside: ") + name;
    }
    bool unreadable_now = true;
    if (kit->LoadReport(id, &unreadable_now) || unreadable_now)
      return "another user's report is taken as one that may read later";
    if (!kit->SetReportAside(id) || lstat(report_path.c_str(), &info) == 0)
      return "another user's report was not set aside";
    if (lstat((report_path + ".bad").c_str(), &info) != 0)
      return "another user's report is gone";
    if (kit->ReportIDs() != std::vector<std::string>({"00112233445566ff"}) ||
        !kit->LoadReport("00112233445566ff"))
      return "the sound record did not become a report";
    return "";
  }));
  std::string kept;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(RawPath("root's")), &kept));
  EXPECT_EQ(std::string(kRecord), kept);
}

// A second process (a run as root in the user's folder, as "sudo -E"
// starts it) holds its pending record locked while it runs. The user's
// start looks at the lock before anything else and passes the record over:
// it is still there, as it was, for that process's own next start.
TEST_F(CrashKitStoreTest, ARecordAnotherUsersLiveProcessHoldsIsPassedOver) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(reports_)));
  ASSERT_TRUE(base::WriteFile(base::FilePath(RawPath("crashed")), kRecord, sizeof(kRecord) - 1) > 0);
  ASSERT_TRUE(base::test::GiveToSecondUser(dir_.GetPath().value()));
  for (mode_t mode : {0600, 0644}) {
    SCOPED_TRACE(mode == 0600 ? "a record the user may not read" : "one the user may read");
    const std::string held = RawPath(mode == 0600 ? "held" : "held, readable");
    ASSERT_TRUE(base::WriteFile(base::FilePath(held), kRecord, sizeof(kRecord) - 1) > 0);
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser(held, mode));
    // The live process: holds the lock until the test closes its pipe.
    int ready[2], release[2];
    ASSERT_EQ(0, pipe2(ready, O_CLOEXEC));
    ASSERT_EQ(0, pipe2(release, O_CLOEXEC));
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      close(ready[0]);
      close(release[1]);
      const int fd = open(held.c_str(), O_RDONLY | O_CLOEXEC);
      const char told = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      if (write(ready[1], &told, 1) != 1)
        _exit(1);
      char byte;
      while (read(release[0], &byte, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char told = 'n';
    ASSERT_EQ(1, HANDLE_EINTR(read(ready[0], &told, 1)));
    close(ready[0]);
    EXPECT_EQ('y', told);
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      CrashKit* kit = CrashKit::Shared();
      kit->SetMonitoring(kMonitorUserReported);
      if (!kit->Install(reports_))
        return "Install failed";
      struct stat info;
      if (lstat(held.c_str(), &info) != 0)
        return "the live record was removed";
      if (lstat((held + ".bad").c_str(), &info) == 0)
        return "the live record was set aside";
      if (kit->ReportIDs() != std::vector<std::string>({"00112233445566ff"}))
        return "the sound record beside did not become a report";
      return "";
    }));
    close(release[1]);
    int status = 0;
    ASSERT_EQ(holder, HANDLE_EINTR(waitpid(holder, &status, 0)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string kept;
    ASSERT_TRUE(base::ReadFileToString(base::FilePath(held), &kept));
    EXPECT_EQ(std::string(kRecord), kept);
  }
}

// A pending record and a report a network folder refuses once (one call
// of the opener or the reader failing with an error that passes) stay as
// they are, neither removed nor set aside nor converted; the next start
// makes the record a report, and the report loads.
TEST_F(CrashKitStoreTest, ARecordOrReportANetworkFolderRefusesOnceIsKept) {
  const std::string id = "00000000000000ee";
  const std::string report = "{\"report\": {\"id\": \"" + id + "\"}, \"symbolicated\": true}";
  for (int error : base::test::kPassingOwnFileErrors) {
    for (base::OwnFileCall call : base::test::kOwnFileCalls) {
      SCOPED_TRACE(std::string(strerror(error)) + " at " + base::test::OwnFileCallName(call));
      EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
        if (!base::CreateDirectory(base::FilePath(reports_)) ||
            base::WriteFile(base::FilePath(RawPath("crashed")), kRecord, sizeof(kRecord) - 1) <= 0)
          return "cannot place the record";
        CrashKit* kit = CrashKit::Shared();
        kit->SetMonitoring(kMonitorUserReported);
        base::FailOwnFileCallOnceForTesting(call, "-pending-crashed.raw", error);
        if (!kit->Install(reports_))
          return "Install failed";
        if (!base::OwnFileCallFailureMetForTesting())
          return "the record's read did not meet the error";
        std::string text;
        if (!base::ReadFileToString(base::FilePath(RawPath("crashed")), &text) || text != kRecord)
          return "the record was not kept as it is";
        if (!kit->ReportIDs().empty())
          return "a report was made of the record";
        const std::string path = kit->PathOfReport(id);
        if (base::WriteFile(base::FilePath(path), report.data(), static_cast<int>(report.size())) !=
            static_cast<int>(report.size()))
          return "cannot place the report";
        base::FailOwnFileCallOnceForTesting(call, "-report-" + id, error);
        bool unreadable_now = false;
        if (kit->LoadReport(id, &unreadable_now) || !unreadable_now)
          return "the report is not told apart as one that cannot be read now";
        if (!base::OwnFileCallFailureMetForTesting())
          return "the report's read did not meet the error";
        if (!base::ReadFileToString(base::FilePath(path), &text) || text != report)
          return "the report was not kept as it is";
        // The next start.
        kit->ResetForTesting();
        kit->SetMonitoring(kMonitorUserReported);
        if (!kit->Install(reports_))
          return "Install failed at the next start";
        std::vector<std::string> ids = kit->ReportIDs();
        std::sort(ids.begin(), ids.end());
        if (ids != std::vector<std::string>({id, "00112233445566ff"}))
          return "the record did not become a report at the next start";
        if (!kit->LoadReport(id) || !kit->LoadReport("00112233445566ff"))
          return "the reports do not load";
        return "";
      }));
      ASSERT_TRUE(base::DeleteFile(base::FilePath(reports_), true));
    }
  }
}

TEST_F(CrashKitStoreTest, InstallFailsWithoutItsFolder) {
  const std::string blocked = dir_.GetPath().Append("file").value();
  ASSERT_TRUE(base::WriteFile(base::FilePath(blocked), "x", 1) > 0);
  CrashKit* kit = CrashKit::Shared();
  kit->SetMonitoring(kMonitorSignal);
  EXPECT_FALSE(kit->Install(blocked + "/Reports"));
  EXPECT_FALSE(kit->Install(reports_));  // the first result stands
}

std::atomic<bool> g_report_written{false};
std::atomic<bool> g_main_thread_busy{false};

__attribute__((noinline)) void MainThreadBusyUntilTheReportIsWritten() {
  g_main_thread_busy.store(true);
  volatile uint64_t turns = 0;
  while (!g_report_written.load(std::memory_order_relaxed))
    turns = turns + 1;
}

// The names of the innermost frames of this program in the main thread's
// stack of the report |text| (the atomic load's may come before the busy
// function's); a sanitizer's runtime, which takes the signal in that load,
// has its frames before them.
std::string MainThreadTopOf(const std::string& text) {
  const std::vector<uint64_t> main_stack = test::MainThreadFramesOfReport(text);
  std::string maps;
  char self_path[4096];
  const ssize_t self_length = readlink("/proc/self/exe", self_path, sizeof(self_path) - 1);
  if (!base::ReadFileToString(base::FilePath("/proc/self/maps"), &maps) || self_length <= 0)
    return std::string();
  const std::string self(self_path, static_cast<size_t>(self_length));
  std::string top;
  int own = 0;
  for (const ResolvedFrame& frame : ResolveFrames(main_stack, maps, /*first_is_exact=*/true)) {
    if (own == 3)
      break;
    if (frame.object_name != self)
      continue;
    top += frame.symbol_name + "\n";
    ++own;
  }
  return top;
}

// A report written by another thread, of any dump type, holds every
// thread with its stack: the main thread's names what it is busy in.
TEST_F(CrashKitStoreTest, UserReportHoldsEveryThreadWithItsStack) {
  ASSERT_TRUE(CrashKit::Shared()->Install(reports_));
  const std::string path = dir_.GetPath().Append("2003/dump.json").value();
  g_report_written.store(false);
  g_main_thread_busy.store(false);
  bool written = false;
  std::thread writer([&] {
    // Only once the main thread is in its busy function.
    while (!g_main_thread_busy.load())
      std::this_thread::yield();
    UserReport report;
    report.name = "2003";
    report.dump_file_path = path;
    report.dump_type = 2003;
    written = CrashKit::Shared()->WriteUserReport(report);
#if defined(LUMORA_TSAN)
    // ThreadSanitizer runs a signal's handler only at the thread's next
    // call into its runtime, with the context of where the signal came:
    // the thread has moved on meanwhile, and a walk from that context may
    // end early. One of a few reports names the busy function.
    const auto deadline = base::test::DeadlineFromNow();
    std::string text;
    while (written && std::chrono::steady_clock::now() < deadline &&
           !(base::ReadFileToString(base::FilePath(path), &text) &&
             MainThreadTopOf(text).find("MainThreadBusyUntilTheReportIsWritten") != std::string::npos))
      written = CrashKit::Shared()->WriteUserReport(report);
#endif
    g_report_written.store(true);
  });
  MainThreadBusyUntilTheReportIsWritten();
  writer.join();
  ASSERT_TRUE(written);

  std::string text;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(path), &text));
  std::unique_ptr<base::DictionaryValue> report = base::DictionaryValue::From(base::JSONReader::Read(text));
  ASSERT_TRUE(report) << text;
  base::ListValue* threads = nullptr;
  ASSERT_TRUE(report->GetList("crash.threads", &threads));
  ASSERT_GE(threads->GetSize(), 2u);
  bool first_is_writer = false;
  bool main_listed = false;
  for (size_t t = 0; t < threads->GetSize(); ++t) {
    base::DictionaryValue* thread = nullptr;
    base::ListValue* frames = nullptr;
    double id = 0;
    bool current = false;
    ASSERT_TRUE(threads->GetDictionary(t, &thread) && thread->GetDouble("thread_id", &id) &&
                thread->GetBoolean("current_thread", &current) && thread->GetList("backtrace", &frames));
    if (t == 0)
      first_is_writer = current;
    else
      EXPECT_FALSE(current);
    main_listed = main_listed || static_cast<pid_t>(id) == getpid();
  }
  EXPECT_TRUE(first_is_writer);
  EXPECT_TRUE(main_listed);
  const std::string main_top = MainThreadTopOf(text);
  EXPECT_NE(std::string::npos, main_top.find("MainThreadBusyUntilTheReportIsWritten")) << main_top << text;
}

// The pending signals of thread |id| (its "SigPnd" in /proc); all ones
// when unreadable.
uint64_t PendingSignalsOf(pid_t id) {
  std::string status;
  if (!base::ReadFileToString(base::FilePath("/proc/self/task/" + std::to_string(id) + "/status"), &status))
    return ~uint64_t{0};
  const size_t line = status.find("\nSigPnd:");
  if (line == std::string::npos)
    return ~uint64_t{0};
  return strtoull(status.c_str() + line + strlen("\nSigPnd:"), nullptr, 16);
}

// Whether the report at |path| holds frames of thread |id|.
bool ThreadHasFrames(const std::string& path, pid_t id) {
  std::string text;
  return base::ReadFileToString(base::FilePath(path), &text) &&
         !crash_kit::test::ThreadFramesOfReport(text, id).empty();
}

// A thread that blocks the capture signal is not asked: the report names
// it as skipped, the dump spends none of its time on it (a thread after
// three such threads, a second each before, still gets its stack) and no
// signal is left pending on it.
TEST_F(CrashKitStoreTest, ThreadsThatBlockTheCaptureSignalAreSkipped) {
  ASSERT_TRUE(CrashKit::Shared()->Install(reports_));
  // The threads wait on a condition variable: ThreadSanitizer hands a
  // signal to a thread at once only inside a call it knows to block.
  std::mutex lock;
  std::condition_variable wake;
  bool finish = false;
  auto wait_for_finish = [&] {
    std::unique_lock<std::mutex> hold(lock);
    wake.wait(hold, [&] { return finish; });
  };
  // Reports list threads by id, and ids need not grow with each thread
  // (they wrap): of four threads, the one with the highest id answers and
  // the other three block every signal, so the answering one comes after
  // them.
  constexpr int kThreads = 4;
  std::promise<pid_t> ids[kThreads];
  std::promise<bool> roles[kThreads];
  std::promise<void> ready[kThreads];
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&wait_for_finish, &ids, &ready, i, blocks = roles[i].get_future()]() mutable {
      ids[i].set_value(static_cast<pid_t>(syscall(SYS_gettid)));
      if (blocks.get()) {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
      }
      ready[i].set_value();
      wait_for_finish();
    });
  }
  std::vector<pid_t> started;
  for (std::promise<pid_t>& id : ids)
    started.push_back(id.get_future().get());
  const pid_t answering = *std::max_element(started.begin(), started.end());
  std::vector<pid_t> blocking;
  for (int i = 0; i < kThreads; ++i) {
    if (started[i] != answering)
      blocking.push_back(started[i]);
    roles[i].set_value(started[i] != answering);
  }
  for (std::promise<void>& signals_set : ready)
    signals_set.get_future().get();

  UserReport report;
  report.name = "2003";
  report.dump_file_path = dir_.GetPath().Append("2003/dump.json").value();
  report.dump_type = 2003;
  // The answering thread has a second to answer its capture signal; on a
  // busy machine (ThreadSanitizer hands it the signal only once it runs
  // again) it may need longer, and the report then lacks its frames: it is
  // written again, three times at most. The blocking threads leave no
  // signal pending in any of them; the last one is read below.
  bool written = false;
  std::vector<uint64_t> pending;
  for (int attempt = 0; attempt < 3; ++attempt) {
    written = CrashKit::Shared()->WriteUserReport(report);
    for (pid_t id : blocking)
      pending.push_back(PendingSignalsOf(id));
    if (!written || ThreadHasFrames(report.dump_file_path, answering))
      break;
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    finish = true;
  }
  wake.notify_all();
  for (std::thread& thread : threads)
    thread.join();
  ASSERT_TRUE(written);

  std::string text;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(report.dump_file_path), &text));
  std::unique_ptr<base::DictionaryValue> parsed = base::DictionaryValue::From(base::JSONReader::Read(text));
  ASSERT_TRUE(parsed) << text;
  base::ListValue* list = nullptr;
  ASSERT_TRUE(parsed->GetList("crash.threads", &list));
  int skipped_seen = 0;
  bool answering_seen = false;
  for (size_t t = 0; t < list->GetSize(); ++t) {
    base::DictionaryValue* thread = nullptr;
    base::ListValue* frames = nullptr;
    double id = 0;
    ASSERT_TRUE(list->GetDictionary(t, &thread) && thread->GetDouble("thread_id", &id) &&
                thread->GetList("backtrace", &frames));
    bool skipped = false;
    thread->GetBoolean("skipped", &skipped);
    if (std::find(blocking.begin(), blocking.end(), static_cast<pid_t>(id)) != blocking.end()) {
      ++skipped_seen;
      EXPECT_TRUE(skipped) << "thread " << id;
      EXPECT_EQ(0u, frames->GetSize());
    } else if (static_cast<pid_t>(id) == answering) {
      answering_seen = true;
      EXPECT_FALSE(skipped);
      EXPECT_GT(frames->GetSize(), 0u) << "the dump ran out of time before the answering thread";
    }
  }
  EXPECT_EQ(3, skipped_seen);
  EXPECT_TRUE(answering_seen);
  for (uint64_t signals : pending)
    EXPECT_EQ(0u, signals) << "a signal was left pending";
}

}  // namespace
}  // namespace crash_kit
