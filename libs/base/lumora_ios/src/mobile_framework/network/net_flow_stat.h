// NetFlowStat counts the bytes the client moves over the network per
// calendar day, split into Wi-Fi and cellular traffic and in total, and
// keeps the counters in "netflowstat.dat" (a pb::NetFlowStat in protobuf
// binary form) in the application-support directory.
//
//   network::NetFlowStat::CreateInstance(app_support_dir);   // at start-up
//   network::NetFlowStat::AddFlow(bytes_read);   // by the connections
//
// One record per local day (keyed by the seconds since the epoch of the
// local midnight that starts it), one item per counter key in the order of
// first use that day: "wifi_flow" or "cellular_flow", then "total_flow".
// Writes are batched (one 10 s after the first change) and replace the
// file as a whole; pending counts are also written when the instance goes
// away or is replaced.
// Counters survive restarts through the file; days older than
// kKeptDays are dropped when the file is loaded, so it cannot grow without
// end. Report() reports the previous day and drops it and older days.
// Counters that cannot be read now are never written over: this run counts
// on in memory, and the first write that finds the file readable again
// adds these counts to the file's. A file of no use (damaged, another
// user's) is set aside and counting starts afresh.
//
// Threading: the instance is used on client thread 7. CreateInstance and
// PostAppend move themselves there; AddFlow runs on the calling thread and
// is called from thread 7 only. The process instance pointer is atomic.

#ifndef NETWORK_NET_FLOW_STAT_H_
#define NETWORK_NET_FLOW_STAT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "base/files/important_file_writer.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/time/time.h"
#include "base/timer/timer.h"
#include "common/lumora_thread.h"

namespace pb {
class NetFlowStat;
class NetFlowStorage;
}  // namespace pb

namespace network {

class NetFlowStat final
    : public base::RefCountedThreadSafe<NetFlowStat, LumoraThread::DeleteOnIOThread>,
                          public base::SupportsWeakPtr<NetFlowStat>,
                          public base::ImportantFileWriter::DataSerializer {
 public:
  // What the counters take from the rest of the process; a null member
  // means the system's own.
  struct Environment {
    // The wall clock.
    base::Callback<base::Time()> clock;
    // The network monitor's reachability type: 0 none, 1 Wi-Fi, 2 cellular.
    base::Callback<int()> reachability;
    // The statistics reporter's (key, text, number) record.
    base::Callback<void(int32_t, const std::string&, int64_t)> report;
  };

  static constexpr char kFileName[] = "netflowstat.dat";
  static constexpr char kWifiFlow[] = "wifi_flow";
  static constexpr char kCellularFlow[] = "cellular_flow";
  static constexpr char kTotalFlow[] = "total_flow";
  // Statistics key of the daily report.
  static constexpr int32_t kReportKey = 78502844;
  // Days kept when the file is loaded, today included.
  static constexpr int kKeptDays = 31;
  // The file of kKeptDays days is a few kilobytes; of a larger one, only
  // this much is read.
  static constexpr size_t kMaxFileBytes = 1u << 20;

  // Makes a new instance over |directory| the process instance, releasing
  // the previous one. Called off client thread 7, it posts itself there.
  static void CreateInstance(const std::string& directory);
  // Counts |bytes| for the current network under its key and the total.
  // Nothing happens without a process instance.
  static void AddFlow(uint64_t bytes);
  // Counts |bytes| under |key| on the process instance, on client thread 7
  // (posted there from other threads).
  static void PostAppend(const std::string& key, uint64_t bytes);
  // AddFlow, on client thread 7 (posted there from other threads).
  static void PostAppend(uint64_t bytes);
  // The process instance, or null.
  static NetFlowStat* GetInstance();
  // Makes |instance| (may be null) the process instance. For tests.
  static void SetInstanceForTesting(scoped_refptr<NetFlowStat> instance);

  // Loads the counters of |directory|/netflowstat.dat.
  NetFlowStat(const base::FilePath& directory, Environment environment);
  NetFlowStat(const NetFlowStat&) = delete;
  NetFlowStat& operator=(const NetFlowStat&) = delete;

  // The day key of |time|: its local midnight in seconds since the epoch.
  static uint32_t DayKey(base::Time time);
  // Seconds from |now| to ten minutes after the next local midnight.
  static int64_t NextReportDelaySeconds(base::Time now);

  // Adds |bytes| to today's |key| counter and schedules a write.
  void Append(const std::string& key, uint64_t bytes);
  // Reports yesterday's three counters, drops yesterday and older days,
  // schedules a write and arms the next report for ten minutes after the
  // next local midnight. Nothing in the process starts it.
  void Report();

  const pb::NetFlowStat& counters() const { return *counters_; }
  const base::FilePath& file_path() const { return file_path_; }

  // base::ImportantFileWriter::DataSerializer:
  bool SerializeData(std::string* output) override;

 private:
  friend class base::RefCountedThreadSafe<NetFlowStat, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<NetFlowStat>;
  ~NetFlowStat() override;

  // What the last read of the file found.
  enum class FileRead {
    kNone,    // nothing there (or what was there is set aside)
    kRead,    // read into the counters
    kNotNow,  // there, but it cannot be read now: kept, never written over
    kStays,   // of no use, and it cannot be set aside: never written over
  };
  // Reads the file into |counters|; a file of no use is set aside.
  FileRead ReadFile(pb::NetFlowStat* counters);
  void Load();
  // Reads the file the load could not, and adds this run's counts to its
  // own; false when it still cannot be read (or stays as it is).
  bool TakeInTheFile();
  static void AddToDay(pb::NetFlowStorage* day, const std::string& key, uint64_t bytes);
  // Drops the days older than kKeptDays; true when there were any.
  bool DropOldDays(base::Time now);
  void PruneOldDays(base::Time now);
  void AppendForCurrentNetwork(uint64_t bytes);
  pb::NetFlowStorage* FindOrAddDay(uint32_t day);
  void ScheduleWrite();
  void CommitPendingWrite();

  const base::FilePath file_path_;
  std::unique_ptr<pb::NetFlowStat> counters_;
  // The record found by the last search; null after the records change.
  pb::NetFlowStorage* current_day_ = nullptr;
  base::ImportantFileWriter writer_;
  Environment environment_;
  base::OneShotTimer report_timer_;
  FileRead file_read_ = FileRead::kNone;
  // The last day Report() reported and dropped: a file read later does not
  // bring it back.
  uint32_t reported_through_ = 0;
};

}  // namespace network

#endif  // NETWORK_NET_FLOW_STAT_H_
