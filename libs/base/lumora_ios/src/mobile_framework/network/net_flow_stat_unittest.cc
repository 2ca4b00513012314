#include "network/net_flow_stat.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/local_time.h"
#include "base/test/own_file_damage.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/lumora_thread_impl.h"
#include "common/network_monitor/network_monitor.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/proto/net_flow_stat.pb.h"

namespace network {
namespace {

using base::test::LocalTime;

using Report = std::tuple<int32_t, std::string, int64_t>;
using Item = std::pair<std::string, uint64_t>;

// Counters with a clock, a network and a statistics reporter of the test's;
// the test's thread stands for client thread 7.
class NetFlowStatTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    now_ = LocalTime(2024, 3, 10, 12, 0, 0);
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
  }
  void TearDown() override {
    NetFlowStat::SetInstanceForTesting(nullptr);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  scoped_refptr<NetFlowStat> Open() {
    NetFlowStat::Environment environment;
    environment.clock = base::Bind([](base::Time* now) { return *now; }, &now_);
    environment.reachability = base::Bind([](int* type) { return *type; }, &network_type_);
    environment.report = base::Bind(
        [](std::vector<Report>* out, int32_t key, const std::string& text, int64_t n) {
          out->emplace_back(key, text, n);
        },
        &reports_);
    return new NetFlowStat(dir_.GetPath(), environment);
  }

  static std::vector<Item> Items(const pb::NetFlowStorage& day) {
    std::vector<Item> items;
    for (const pb::NetFlowItem& item : day.item())
      items.emplace_back(item.statkey(), item.databytes());
    return items;
  }

  static std::vector<uint32_t> Days(const pb::NetFlowStat& counters) {
    std::vector<uint32_t> days;
    for (const pb::NetFlowStorage& day : counters.storage())
      days.push_back(day.time());
    return days;
  }

  pb::NetFlowStat FileContent() {
    std::string bytes;
    EXPECT_TRUE(base::ReadFileToString(dir_.GetPath().Append("netflowstat.dat"), &bytes));
    pb::NetFlowStat counters;
    EXPECT_TRUE(counters.ParseFromString(bytes));
    return counters;
  }

  base::MessageLoop loop_;
  base::ScopedTempDir dir_;
  base::Time now_;
  int network_type_ = 1;
  std::vector<Report> reports_;
};

TEST_F(NetFlowStatTest, DayKeyIsLocalMidnight) {
  const uint32_t midnight = NetFlowStat::DayKey(LocalTime(2024, 3, 10, 0, 0, 0));
  EXPECT_EQ(midnight, NetFlowStat::DayKey(LocalTime(2024, 3, 10, 23, 59, 59)));
  EXPECT_EQ(static_cast<uint32_t>(LocalTime(2024, 3, 10, 0, 0, 0).ToTimeT()), midnight);
  EXPECT_NE(midnight, NetFlowStat::DayKey(LocalTime(2024, 3, 11, 0, 0, 0)));
  // The report runs ten minutes after the next local midnight.
  EXPECT_EQ(3600 + 600, NetFlowStat::NextReportDelaySeconds(LocalTime(2024, 3, 10, 23, 0, 0)));
  EXPECT_EQ(60 + 600, NetFlowStat::NextReportDelaySeconds(LocalTime(2024, 3, 10, 23, 59, 0)));
}

TEST_F(NetFlowStatTest, WifiCellularAndTotalInOneDay) {
  NetFlowStat::SetInstanceForTesting(Open());
  network_type_ = 1;
  NetFlowStat::AddFlow(100);
  network_type_ = 2;
  NetFlowStat::AddFlow(50);
  network_type_ = 0;  // unreachable counts as cellular
  NetFlowStat::AddFlow(5);
  NetFlowStat::PostAppend("custom", 7);
  const pb::NetFlowStat& counters = NetFlowStat::GetInstance()->counters();
  ASSERT_EQ(1, counters.storage_size());
  EXPECT_EQ(NetFlowStat::DayKey(now_), counters.storage(0).time());
  EXPECT_EQ((std::vector<Item>{{"wifi_flow", 100},
                               {"total_flow", 155},
                               {"cellular_flow", 55},
                               {"custom", 7}}),
            Items(counters.storage(0)));
}

TEST_F(NetFlowStatTest, EntryPointsMoveToThreadSeven) {
  const std::string directory = dir_.GetPath().value();
  std::thread other([&directory] {
    NetFlowStat::CreateInstance(directory);
    NetFlowStat::PostAppend("custom", 3);
    NetFlowStat::PostAppend(4);
  });
  other.join();
  // Nothing ran on the other thread.
  EXPECT_EQ(nullptr, NetFlowStat::GetInstance());
  base::RunLoop().RunUntilIdle();
  NetFlowStat* stat = NetFlowStat::GetInstance();
  ASSERT_NE(nullptr, stat);
  EXPECT_EQ(dir_.GetPath().Append("netflowstat.dat"), stat->file_path());
  ASSERT_EQ(1, stat->counters().storage_size());
  EXPECT_EQ(3, stat->counters().storage(0).item_size());

  // A second instance replaces the first and starts from its counts.
  NetFlowStat::CreateInstance(directory);
  ASSERT_NE(nullptr, NetFlowStat::GetInstance());
  const pb::NetFlowStat& reloaded = NetFlowStat::GetInstance()->counters();
  ASSERT_EQ(1, reloaded.storage_size());
  EXPECT_EQ((std::vector<Item>{{"custom", 3}, {"cellular_flow", 4}, {"total_flow", 4}}),
            Items(reloaded.storage(0)));
}

TEST_F(NetFlowStatTest, TheProcessInstanceCountsByTheNetworkMonitorsType) {
  const int32_t saved = g_net_type.load();
  const struct {
    int32_t net_type;
    const char* key;
  } cases[] = {{1, "wifi_flow"}, {2, "cellular_flow"}, {0, "cellular_flow"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.net_type);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    g_net_type.store(c.net_type);
    NetFlowStat::CreateInstance(dir.GetPath().value());
    NetFlowStat::PostAppend(4);
    base::RunLoop().RunUntilIdle();
    ASSERT_NE(nullptr, NetFlowStat::GetInstance());
    const pb::NetFlowStat& counters = NetFlowStat::GetInstance()->counters();
    ASSERT_EQ(1, counters.storage_size());
    EXPECT_EQ((std::vector<Item>{{c.key, 4}, {"total_flow", 4}}), Items(counters.storage(0)));
    NetFlowStat::SetInstanceForTesting(nullptr);
    base::RunLoop().RunUntilIdle();
  }
  g_net_type.store(saved);
}

TEST_F(NetFlowStatTest, NothingHappensWhileThreadSevenDoesNotRun) {
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  NetFlowStat::CreateInstance(dir_.GetPath().value());
  NetFlowStat::PostAppend(10);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(nullptr, NetFlowStat::GetInstance());
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
}

TEST_F(NetFlowStatTest, NoInstanceCountsNothing) {
  ASSERT_EQ(nullptr, NetFlowStat::GetInstance());
  NetFlowStat::AddFlow(100);
  NetFlowStat::PostAppend("wifi_flow", 100);
  EXPECT_FALSE(base::PathExists(dir_.GetPath().Append("netflowstat.dat")));
}

TEST_F(NetFlowStatTest, NewDayStartsANewRecordAndTheFileCarriesOn) {
  const base::Time day1 = LocalTime(2024, 3, 10, 23, 59, 59);
  const base::Time day2 = LocalTime(2024, 3, 11, 0, 0, 1);
  {
    scoped_refptr<NetFlowStat> stat = Open();
    now_ = day1;
    stat->Append("total_flow", 10);
    now_ = day2;
    stat->Append("total_flow", 20);
    stat->Append("total_flow", 1);
    ASSERT_EQ(2, stat->counters().storage_size());
    EXPECT_EQ((std::vector<Item>{{"total_flow", 10}}), Items(stat->counters().storage(0)));
    EXPECT_EQ((std::vector<Item>{{"total_flow", 21}}), Items(stat->counters().storage(1)));
  }  // the last reference writes the file

  pb::NetFlowStat written = FileContent();
  EXPECT_EQ((std::vector<uint32_t>{NetFlowStat::DayKey(day1), NetFlowStat::DayKey(day2)}),
            Days(written));

  // A restart later that day continues the day's counters.
  now_ = LocalTime(2024, 3, 11, 8, 0, 0);
  scoped_refptr<NetFlowStat> restarted = Open();
  restarted->Append("total_flow", 4);
  ASSERT_EQ(2, restarted->counters().storage_size());
  EXPECT_EQ((std::vector<Item>{{"total_flow", 25}}), Items(restarted->counters().storage(1)));
}

TEST_F(NetFlowStatTest, OldDaysArePrunedWhenLoaded) {
  pb::NetFlowStat stored;
  const std::vector<base::Time> days = {
      LocalTime(2024, 1, 1, 12, 0, 0),   // long gone
      LocalTime(2024, 2, 8, 12, 0, 0),   // 31 days before today: gone
      LocalTime(2024, 2, 9, 12, 0, 0),   // 30 days before: kept
      LocalTime(2024, 3, 9, 12, 0, 0),   // yesterday: kept
  };
  for (base::Time day : days) {
    pb::NetFlowStorage* record = stored.add_storage();
    record->set_time(NetFlowStat::DayKey(day));
    pb::NetFlowItem* item = record->add_item();
    item->set_statkey("total_flow");
    item->set_databytes(1);
  }
  const std::string bytes = stored.SerializeAsString();
  const base::FilePath file = dir_.GetPath().Append("netflowstat.dat");
  ASSERT_EQ(static_cast<int>(bytes.size()),
            base::WriteFile(file, bytes.data(), static_cast<int>(bytes.size())));

  { Open(); }  // load, prune, write back
  EXPECT_EQ((std::vector<uint32_t>{NetFlowStat::DayKey(days[2]), NetFlowStat::DayKey(days[3])}),
            Days(FileContent()));
}

TEST_F(NetFlowStatTest, DamagedFileKeepsWhatCouldBeRead) {
  pb::NetFlowStat stored;
  pb::NetFlowStorage* record = stored.add_storage();
  record->set_time(NetFlowStat::DayKey(now_));
  pb::NetFlowItem* item = record->add_item();
  item->set_statkey("total_flow");
  item->set_databytes(300);
  std::string bytes = stored.SerializeAsString() + "\x0a\x20garbage";  // cut-off record
  const base::FilePath file = dir_.GetPath().Append("netflowstat.dat");
  ASSERT_EQ(static_cast<int>(bytes.size()),
            base::WriteFile(file, bytes.data(), static_cast<int>(bytes.size())));

  scoped_refptr<NetFlowStat> stat = Open();
  stat->Append("total_flow", 1);
  ASSERT_GE(stat->counters().storage_size(), 1);
  EXPECT_EQ((std::vector<Item>{{"total_flow", 301}}), Items(stat->counters().storage(0)));
}

// A file far larger than the counters can make is read only up to the
// limit: the records before it are kept, the rest is not read, and the
// log says why.
TEST_F(NetFlowStatTest, OversizedFileIsReadOnlyUpToTheLimit) {
  auto day = [](uint32_t time, uint64_t bytes) {
    pb::NetFlowStat stored;
    pb::NetFlowStorage* record = stored.add_storage();
    record->set_time(time);
    pb::NetFlowItem* item = record->add_item();
    item->set_statkey("total_flow");
    item->set_databytes(bytes);
    return stored.SerializeAsString();
  };
  // Between two days, an unknown field (number 15) of 2 MiB, which a
  // parser skips.
  const size_t filler_size = 2u << 20;
  std::string filler("\x7a", 1);
  size_t rest = filler_size;
  for (; rest >= 0x80; rest >>= 7)
    filler.push_back(static_cast<char>(0x80 | (rest & 0x7f)));
  filler.push_back(static_cast<char>(rest));
  filler.append(filler_size, 'x');
  const std::string bytes = day(NetFlowStat::DayKey(now_), 300) + filler +
                            day(NetFlowStat::DayKey(now_ - base::TimeDelta::FromDays(1)), 5);
  ASSERT_GT(bytes.size(), NetFlowStat::kMaxFileBytes);
  ASSERT_EQ(static_cast<int>(bytes.size()),
            base::WriteFile(dir_.GetPath().Append("netflowstat.dat"), bytes.data(),
                            static_cast<int>(bytes.size())));

  ScopedLogCapture log;
  scoped_refptr<NetFlowStat> stat = Open();
  EXPECT_EQ(std::vector<uint32_t>{NetFlowStat::DayKey(now_)}, Days(stat->counters()));
  EXPECT_EQ((std::vector<Item>{{"total_flow", 300}}), Items(stat->counters().storage(0)));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "larger than"));
}

// Counters in a FIFO, a link to a device, a directory or a file over the
// read bound load at once as no counted day, and what is counted next is
// written and loaded again. What was of no use is renamed aside (the
// newest in "netflowstat.dat.bad"), never deleted.
TEST_F(NetFlowStatTest, ADamagedFileIsCountedAfreshAndWrittenAnew) {
  const base::FilePath file = dir_.GetPath().Append(NetFlowStat::kFileName);
  const base::FilePath aside = dir_.GetPath().Append("netflowstat.dat.bad");
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (!base::test::PlaceOwnFileDamage(file.value(), damage, NetFlowStat::kMaxFileBytes))
        return "cannot place the file";
      struct stat placed;
      if (lstat(file.value().c_str(), &placed) != 0)
        return "cannot look at the file";
      // An older copy set aside gives way to the newer.
      if (base::WriteFile(aside, "older", 5) != 5)
        return "cannot place an older copy set aside";
      {
        scoped_refptr<NetFlowStat> stat = Open();
        if (stat->counters().storage_size() != 0)
          return "the damaged file gave counted days";
        struct stat set_aside;
        // The oversized file is read up to its bound instead.
        if (damage != base::test::OwnFileDamage::kOversized &&
            (lstat(aside.value().c_str(), &set_aside) != 0 || set_aside.st_ino != placed.st_ino))
          return "the damaged file was not renamed aside";
        stat->Append(NetFlowStat::kTotalFlow, 7);
      }  // written back
      base::RunLoop().RunUntilIdle();
      scoped_refptr<NetFlowStat> again = Open();
      if (again->counters().storage_size() != 1 ||
          Items(again->counters().storage(0)) != std::vector<Item>{{"total_flow", 7}})
        return "the new count was not kept";
      return "";
    }));
    ASSERT_TRUE(base::DeleteFile(file, true));
    ASSERT_TRUE(base::DeleteFile(aside, true));
  }
}

// Counters that cannot be read at load (out of descriptors) are never
// written over, and what is counted meanwhile is added to them once they
// read: 1,000 bytes in the file and 7 counted after make 1,007. While they
// still cannot be read, the write waits and the file stays as it was.
// (Written over, the file held 7 and the 1,000 were lost.)
TEST_F(NetFlowStatTest, CountsMadeWhileTheFileCannotBeReadAreAddedToIt) {
  const base::FilePath file = dir_.GetPath().Append(NetFlowStat::kFileName);
  pb::NetFlowStat stored;
  pb::NetFlowStorage* day = stored.add_storage();
  day->set_time(NetFlowStat::DayKey(now_));
  pb::NetFlowItem* item = day->add_item();
  item->set_statkey(NetFlowStat::kTotalFlow);
  item->set_databytes(1000);
  const std::string bytes = stored.SerializeAsString();
  ASSERT_EQ(static_cast<int>(bytes.size()),
            base::WriteFile(file, bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    {
      base::test::ScopedOwnFilesUnreadable unreadable;
      scoped_refptr<NetFlowStat> stat = Open();
      stat->Append(NetFlowStat::kTotalFlow, 5);
    }  // its write waits: the file cannot be read yet
    std::string now;
    if (!base::ReadFileToString(file, &now) || now != bytes)
      return "the counters were written over while they could not be read";
    scoped_refptr<NetFlowStat> stat;
    {
      base::test::ScopedOwnFilesUnreadable unreadable;
      stat = Open();
    }
    stat->Append(NetFlowStat::kTotalFlow, 7);
    stat = nullptr;  // written, once the file reads
    base::RunLoop().RunUntilIdle();
    pb::NetFlowStat written;
    if (!base::ReadFileToString(file, &now) || !written.ParseFromString(now) ||
        written.storage_size() != 1 ||
        Items(written.storage(0)) != std::vector<Item>{{"total_flow", 1007}})
      return "the file does not hold 1,007 counted bytes";
    return "";
  }));
}

// Counters a network folder refuses once (one call of the opener or the
// reader failing with an error that passes, such as one a home folder on a
// share gives while it reconnects) are kept as they are: the run counts in
// memory, and its write reads them again and adds to them, so that 1,000
// counted bytes and 7 make 1,007, which the next start reads. (Taken for
// lasting, the file was set aside and written over with 7.)
TEST_F(NetFlowStatTest, CountersANetworkFolderRefusesOnceAreKeptAndAddedTo) {
  const base::FilePath file = dir_.GetPath().Append(NetFlowStat::kFileName);
  pb::NetFlowStat stored;
  pb::NetFlowStorage* day = stored.add_storage();
  day->set_time(NetFlowStat::DayKey(now_));
  pb::NetFlowItem* item = day->add_item();
  item->set_statkey(NetFlowStat::kTotalFlow);
  item->set_databytes(1000);
  const std::string bytes = stored.SerializeAsString();
  for (int error : base::test::kPassingOwnFileErrors) {
    for (base::OwnFileCall call : base::test::kOwnFileCalls) {
      SCOPED_TRACE(std::string(strerror(error)) + " at " + base::test::OwnFileCallName(call));
      ASSERT_EQ(static_cast<int>(bytes.size()),
                base::WriteFile(file, bytes.data(), static_cast<int>(bytes.size())));
      EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
        base::FailOwnFileCallOnceForTesting(call, NetFlowStat::kFileName, error);
        scoped_refptr<NetFlowStat> stat = Open();
        if (!base::OwnFileCallFailureMetForTesting())
          return "the read did not meet the error";
        std::string now;
        if (!base::ReadFileToString(file, &now) || now != bytes)
          return "the counters were not kept as they are";
        stat->Append(NetFlowStat::kTotalFlow, 7);
        stat = nullptr;  // written, once the file reads
        base::RunLoop().RunUntilIdle();
        scoped_refptr<NetFlowStat> next_start = Open();
        if (next_start->counters().storage_size() != 1 ||
            Items(next_start->counters().storage(0)) != std::vector<Item>{{"total_flow", 1007}})
          return "the next start does not read 1,007 counted bytes";
        return "";
      }));
    }
  }
}

// Counters the second user can never read (another user's file, as a run
// under sudo leaves it, or a link to one) are counted afresh, set aside
// (the link itself, never its target), and what is counted next is kept in
// a file of the user's.
TEST_F(NetFlowStatTest, CountersOfAnotherUserAreCountedAfreshAndKept) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  const base::FilePath file = dir_.GetPath().Append(NetFlowStat::kFileName);
  const base::FilePath others = dir_.GetPath().Append("root's counters");
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to another user's counters" : "another user's counters");
    ASSERT_TRUE(base::DeleteFile(file, false));
    pb::NetFlowStat stored;
    pb::NetFlowStorage* day = stored.add_storage();
    day->set_time(NetFlowStat::DayKey(now_));
    pb::NetFlowItem* item = day->add_item();
    item->set_statkey(NetFlowStat::kTotalFlow);
    item->set_databytes(1000);
    const std::string bytes = stored.SerializeAsString();
    ASSERT_EQ(static_cast<int>(bytes.size()), base::WriteFile(link ? others : file, bytes.data(),
                                                              static_cast<int>(bytes.size())));
    if (link) {
      ASSERT_EQ(0, symlink(others.value().c_str(), file.value().c_str()));
    }
    ASSERT_TRUE(base::test::GiveToSecondUser(dir_.GetPath().value()));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser((link ? others : file).value()));
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      {
        scoped_refptr<NetFlowStat> stat = Open();
        if (stat->counters().storage_size() != 0)
          return "another user's counters were counted on";
        stat->Append(NetFlowStat::kTotalFlow, 7);
      }
      base::RunLoop().RunUntilIdle();
      struct stat info;
      if (lstat(file.value().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
          info.st_uid != geteuid())
        return "the counters are not in a file of the user's";
      scoped_refptr<NetFlowStat> again = Open();
      if (again->counters().storage_size() != 1 ||
          Items(again->counters().storage(0)) != std::vector<Item>{{"total_flow", 7}})
        return "the new count was not kept";
      return "";
    }));
    if (link) {
      std::string kept;
      ASSERT_TRUE(base::ReadFileToString(others, &kept));
      EXPECT_TRUE(kept == bytes) << "the link's target was changed";
    }
  }

  // In another user's folder too: the file cannot even be set aside, so
  // this run counts in memory alone and the file stays as it was.
  ASSERT_TRUE(base::DeleteFile(file, false));
  const std::string bytes = "\x0a\x02\x08\x01";
  ASSERT_EQ(static_cast<int>(bytes.size()),
            base::WriteFile(file, bytes.data(), static_cast<int>(bytes.size())));
  ASSERT_TRUE(base::test::MakeFileOfAnotherUser(file.value()));
  ASSERT_TRUE(base::test::MakeFileOfAnotherUser(dir_.GetPath().value(), 0755));
  EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
    scoped_refptr<NetFlowStat> stat = Open();
    stat->Append(NetFlowStat::kTotalFlow, 7);
    stat->Append(NetFlowStat::kTotalFlow, 5);
    if (stat->counters().storage_size() != 1 ||
        Items(stat->counters().storage(0)) != std::vector<Item>{{"total_flow", 12}})
      return "this run's counts are not kept in memory";
    stat = nullptr;
    base::RunLoop().RunUntilIdle();
    return "";
  }));
  std::string kept;
  ASSERT_TRUE(base::ReadFileToString(file, &kept));
  EXPECT_TRUE(kept == bytes) << "another user's counters were written over";
}

// A save renames new counters into place: counters loaded meanwhile are
// the ones found or the new ones, never a damaged file deleted and counted
// afresh (as when the opener compared its open with an earlier look).
TEST_F(NetFlowStatTest, CountersReplacedWhileTheyLoadAreKept) {
  const base::FilePath file = dir_.GetPath().Append(NetFlowStat::kFileName);
  std::vector<std::string> saved;
  for (uint64_t bytes : {5, 7}) {
    pb::NetFlowStat counters;
    pb::NetFlowStorage* day = counters.add_storage();
    day->set_time(NetFlowStat::DayKey(now_));
    pb::NetFlowItem* item = day->add_item();
    item->set_statkey(NetFlowStat::kTotalFlow);
    item->set_databytes(bytes);
    const std::string name = dir_.GetPath().Append("saved" + std::to_string(bytes)).value();
    const std::string text = counters.SerializeAsString();
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(base::FilePath(name), text.data(), static_cast<int>(text.size())));
    saved.push_back(name);
  }
  ASSERT_EQ(0, link(saved[0].c_str(), file.value().c_str()));
  const std::string staged = file.value() + ".new";
  std::atomic<bool> stop(false);
  std::atomic<int> renames(0);
  std::thread saver([&] {
    for (size_t turn = 1; !stop.load(); turn ^= 1) {
      if (link(saved[turn].c_str(), staged.c_str()) != 0 ||
          rename(staged.c_str(), file.value().c_str()) != 0) {
        ADD_FAILURE() << "cannot replace the counters";
        return;
      }
      renames.fetch_add(1);
    }
  });
  int lost = 0;
  int loads = 0;
  for (; (loads < 2000 || renames.load() < 200) && loads < 200000; ++loads) {
    scoped_refptr<NetFlowStat> stat = Open();
    if (stat->counters().storage_size() != 1)
      ++lost;
  }
  stop.store(true);
  saver.join();
  EXPECT_EQ(0, lost) << "of " << loads << " loads";
  EXPECT_GE(renames.load(), 200);
}

TEST_F(NetFlowStatTest, ReportSendsYesterdayAndDropsIt) {
  scoped_refptr<NetFlowStat> stat = Open();
  NetFlowStat::SetInstanceForTesting(stat);
  now_ = LocalTime(2024, 3, 8, 9, 0, 0);
  stat->Append("total_flow", 1);
  now_ = LocalTime(2024, 3, 9, 9, 0, 0);
  network_type_ = 1;
  NetFlowStat::AddFlow(300);
  network_type_ = 2;
  NetFlowStat::AddFlow(20);
  stat->Append("custom", 5);
  now_ = LocalTime(2024, 3, 10, 0, 10, 0);
  stat->Append("total_flow", 2);

  stat->Report();
  EXPECT_EQ((std::vector<Report>{{78502844, "wifi_flow", 300},
                                 {78502844, "total_flow", 320},
                                 {78502844, "cellular_flow", 20}}),
            reports_);
  EXPECT_EQ((std::vector<uint32_t>{NetFlowStat::DayKey(now_)}), Days(stat->counters()));
  // The record found before the report is not reused after it.
  stat->Append("total_flow", 3);
  EXPECT_EQ((std::vector<Item>{{"total_flow", 5}}), Items(stat->counters().storage(0)));
}

// On a thread with a message loop, in virtual time; the system clock (which
// follows the virtual one) dates the counters.
class NetFlowStatTimingTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, mock_.task_runner());
  }
  void TearDown() override { LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO); }

  scoped_refptr<NetFlowStat> Open(std::vector<Report>* reports) {
    NetFlowStat::Environment environment;
    environment.report = base::Bind(
        [](std::vector<Report>* out, int32_t key, const std::string& text, int64_t n) {
          out->emplace_back(key, text, n);
        },
        reports);
    return new NetFlowStat(dir_.GetPath(), environment);
  }

  base::FilePath File() const { return dir_.GetPath().Append("netflowstat.dat"); }

  base::ScopedTempDir dir_;
  base::MessageLoop loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
};

TEST_F(NetFlowStatTimingTest, AppendsShareOneWriteTenSecondsLater) {
  std::vector<Report> reports;
  scoped_refptr<NetFlowStat> stat = Open(&reports);
  stat->Append("total_flow", 1);
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(5));
  stat->Append("total_flow", 2);
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(4999));
  EXPECT_FALSE(base::PathExists(File()));
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
  std::string bytes;
  ASSERT_TRUE(base::ReadFileToString(File(), &bytes));
  pb::NetFlowStat written;
  ASSERT_TRUE(written.ParseFromString(bytes));
  ASSERT_EQ(1, written.storage_size());
  EXPECT_EQ(3u, written.storage(0).item(0).databytes());

  // The next change starts a new interval.
  stat->Append("total_flow", 4);
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(10));
  ASSERT_TRUE(base::ReadFileToString(File(), &bytes));
  ASSERT_TRUE(written.ParseFromString(bytes));
  EXPECT_EQ(7u, written.storage(0).item(0).databytes());
}

TEST_F(NetFlowStatTimingTest, ReportRepeatsTenMinutesAfterEachMidnight) {
  std::vector<Report> reports;
  scoped_refptr<NetFlowStat> stat = Open(&reports);
  // Late in the first day, one counter; the report runs early the next day.
  const base::Time start = base::Time::Now();
  const int64_t to_evening =
      static_cast<int64_t>(NetFlowStat::DayKey(start)) + 20 * 3600 - start.ToTimeT();
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(to_evening));
  stat->Append("wifi_flow", 10);
  const uint32_t first_day = NetFlowStat::DayKey(base::Time::Now());
  mock_->FastForwardBy(base::TimeDelta::FromHours(4) + base::TimeDelta::FromMinutes(5));
  ASSERT_NE(first_day, NetFlowStat::DayKey(base::Time::Now()));
  stat->Append("wifi_flow", 20);

  stat->Report();
  EXPECT_EQ((std::vector<Report>{{78502844, "wifi_flow", 10}}), reports);
  // Armed for ten minutes after the next midnight: nothing before.
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(
      NetFlowStat::NextReportDelaySeconds(base::Time::Now()) - 1));
  EXPECT_EQ(1u, reports.size());
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(1));
  EXPECT_EQ((std::vector<Report>{{78502844, "wifi_flow", 10}, {78502844, "wifi_flow", 20}}),
            reports);
  // The reported days are gone; today has counted nothing yet.
  ASSERT_EQ(0, stat->counters().storage_size());
  // A day without traffic reports nothing, and the timer keeps going.
  mock_->FastForwardBy(base::TimeDelta::FromDays(1));
  EXPECT_EQ(2u, reports.size());
}

}  // namespace
}  // namespace network
