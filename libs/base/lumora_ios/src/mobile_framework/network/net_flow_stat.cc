/*
 * Counts traffic bytes per local day and key, keeps the counts in a file and reports the day
 * before. The static entry points find the process instance through an atomic pointer, and the
 * posting ones first move to the IO thread. Append adds to the current day's record and schedules
 * a write, for which SerializeData supplies the bytes. What reading the file gave, held in
 * file_read_, decides whether a write may replace it, must first merge it, or is withheld.
 * current_day_ points into counters_, so code that replaces counters_ or deletes days must clear
 * it.
 */
#include "network/net_flow_stat.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/network_monitor/network_monitor.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "network/proto/net_flow_stat.pb.h"

namespace network {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// The daily report runs this long after local midnight.
constexpr int64_t kReportDelayAfterMidnight = 600;
constexpr int kReachabilityWifi = 1;

// The process instance: the reference keeps it alive, the entry points
// reach it through the pointer, which any thread may read.
scoped_refptr<NetFlowStat>& InstanceReference() {
  // Allocated once and not deleted, so no static destructor releases the instance at process exit.
  static auto* reference = new scoped_refptr<NetFlowStat>();
  return *reference;
}
std::atomic<NetFlowStat*> g_instance{nullptr};

// The swap leaves the old reference in the parameter, which lets go of it on return. If that
// destroys the old instance, its destructor finds g_instance already naming the new one and leaves
// it alone.
void InstallInstance(scoped_refptr<NetFlowStat> instance) {
  g_instance.store(instance.get(), std::memory_order_release);
  // The previous instance is released after the pointer moved on.
  InstanceReference().swap(instance);
}

base::Time SystemNow() {
  return base::Time::Now();
}

// The network monitor's reachability type: 1 Wi-Fi; traffic of any other
// (cellular, or nothing reachable) counts as cellular.
int MonitorReachability() {
  return g_net_type.load();
}

// The statistics facade's key/value record.
void LogOfflineKVLine(int32_t key, const std::string& text, int64_t number) {
  QdxOssUtil::LogOfflineKV(key, text, number);
}

}  // namespace

// Before C++17 a static constexpr member needs a definition outside the class once its address or
// a reference to it is taken, as happens when a key array is passed as a pointer.
constexpr char NetFlowStat::kFileName[];
constexpr size_t NetFlowStat::kMaxFileBytes;
constexpr char NetFlowStat::kWifiFlow[];
constexpr char NetFlowStat::kCellularFlow[];
constexpr char NetFlowStat::kTotalFlow[];

// static
void NetFlowStat::CreateInstance(const std::string& directory) {
  if (!LumoraThread::CurrentlyOn(LumoraThread::IO)) {
    LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                           base::Bind(&NetFlowStat::CreateInstance, directory));
    return;
  }
  // The new instance reads the file: give it the old one's latest counts.
  if (NetFlowStat* previous = g_instance.load(std::memory_order_acquire))
    previous->CommitPendingWrite();
  InstallInstance(new NetFlowStat(base::FilePath(directory), Environment()));
}

// static
void NetFlowStat::AddFlow(uint64_t bytes) {
  // Until CreateInstance has run the pointer is null and the bytes are dropped. This method does
  // not change threads; PostAppend does that for its callers.
  NetFlowStat* instance = g_instance.load(std::memory_order_acquire);
  if (instance)
    instance->AppendForCurrentNetwork(bytes);
}

// static
void NetFlowStat::PostAppend(const std::string& key, uint64_t bytes) {
  if (!LumoraThread::CurrentlyOn(LumoraThread::IO)) {
    // PostAppend is overloaded, so the typed pointer tells base::Bind which one is meant.
    void (*self)(const std::string&, uint64_t) = &NetFlowStat::PostAppend;
    LumoraThread::PostTask(LumoraThread::IO, FROM_HERE, base::Bind(self, key, bytes));
    return;
  }
  NetFlowStat* instance = g_instance.load(std::memory_order_acquire);
  if (instance)
    instance->Append(key, bytes);
}

// static
void NetFlowStat::PostAppend(uint64_t bytes) {
  if (!LumoraThread::CurrentlyOn(LumoraThread::IO)) {
    LumoraThread::PostTask(LumoraThread::IO, FROM_HERE, base::Bind(&NetFlowStat::AddFlow, bytes));
    return;
  }
  AddFlow(bytes);
}

// static
NetFlowStat* NetFlowStat::GetInstance() {
  // The pointer carries no reference: installing another instance can release this object.
  return g_instance.load(std::memory_order_acquire);
}

// static
void NetFlowStat::SetInstanceForTesting(scoped_refptr<NetFlowStat> instance) {
  InstallInstance(std::move(instance));
}

NetFlowStat::NetFlowStat(const base::FilePath& directory, Environment environment)
    : file_path_(directory.Append(kFileName)),
      counters_(std::make_unique<pb::NetFlowStat>()),
      writer_(file_path_, LumoraThread::GetTaskRunnerForThread(LumoraThread::IO)),
      environment_(std::move(environment)) {
  // Empty hooks get their defaults before Load, which already runs the clock.
  if (environment_.clock.is_null())
    environment_.clock = base::Bind(&SystemNow);
  if (environment_.reachability.is_null())
    environment_.reachability = base::Bind(&MonitorReachability);
  if (environment_.report.is_null())
    environment_.report = base::Bind(&LogOfflineKVLine);
  Load();
}

NetFlowStat::~NetFlowStat() {
  // The exchange clears the pointer if it still names this object. It overwrites its first
  // argument on failure, hence the local copy.
  NetFlowStat* self = this;
  g_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  // Counts of the last commit interval are not lost.
  CommitPendingWrite();
}

// static
uint32_t NetFlowStat::DayKey(base::Time time) {
  // The key is the Unix time of local midnight. With the device in UTC, 1710072000 (noon) gives
  // 1710028800.
  return static_cast<uint32_t>(time.LocalMidnight().ToTimeT());
}

// static
int64_t NetFlowStat::NextReportDelaySeconds(base::Time now) {
  // At noon UTC, 1710072000, the next midnight is 1710115200, so the delay is 43200 + 600 = 43800
  // seconds. If the arithmetic overflows, the delay is the 600 seconds alone.
  const int64_t next = DayKey(now + base::TimeDelta::FromSeconds(kSecondsPerDay));
  int64_t delay = 0;
  if (__builtin_sub_overflow(next, static_cast<int64_t>(now.ToTimeT()), &delay) ||
      __builtin_add_overflow(delay, kReportDelayAfterMidnight, &delay)) {
    return kReportDelayAfterMidnight;
  }
  return delay;
}

// The result steers later writes: after kRead or kNone the file may be replaced, after kNotNow
// SerializeData reads it again first, and after kStays nothing is written.
NetFlowStat::FileRead NetFlowStat::ReadFile(pb::NetFlowStat* counters) {
  std::string bytes;
  int fd = -1;
  base::OwnFileStatus status = base::OpenOwnFile(file_path_, -1, base::kOwnFileDefault, &fd);
  if (status == base::OwnFileStatus::kOk) {
    status = base::ReadOwnFileDescriptor(fd, kMaxFileBytes, &bytes);
    close(fd);
  }
  if (status == base::OwnFileStatus::kTooLarge) {
    // Not a file these counters wrote; the whole records before the limit
    // are kept.
    LOG(WARNING) << "traffic counters in " << file_path_.value() << " larger than "
                 << kMaxFileBytes << " bytes, read up to there";
  } else {
    switch (base::OwnFileActionFor(status)) {
      case base::OwnFileAction::kUse:
        break;
      case base::OwnFileAction::kStartAfresh:
        return FileRead::kNone;
      case base::OwnFileAction::kKeepForLater:
        LOG(WARNING) << "traffic counters in " << file_path_.value() << " "
                     << base::OwnFileStatusText(status)
                     << ", kept; counted in memory until they read";
        return FileRead::kNotNow;
      case base::OwnFileAction::kSetAside:
        LOG(WARNING) << "traffic counters in " << file_path_.value() << " "
                     << base::OwnFileStatusText(status) << ", counted afresh";
        // Made anew by the next write, which a directory there would fail.
        if (base::ReplaceOwnFileAside(file_path_, base::FilePath(file_path_.value() + ".bad")))
          return FileRead::kNone;
        LOG(WARNING) << "traffic counters in " << file_path_.value()
                     << " cannot be set aside; counted in memory only";
        return FileRead::kStays;
    }
  }
  if (!counters->ParseFromString(bytes)) {
    // Whatever the parse took in is kept.
    LOG(WARNING) << "damaged traffic counters in " << file_path_.value()
                 << ", kept " << counters->storage_size() << " days";
  }
  // A damaged or oversized file counts as read too, so the next write replaces it with the days
  // that were kept.
  return FileRead::kRead;
}

void NetFlowStat::Load() {
  // file_read_ must be set before pruning, because pruning may call ScheduleWrite, which tests it.
  file_read_ = ReadFile(counters_.get());
  PruneOldDays(environment_.clock.Run());
}

// Merges the file into this run's counts once it can be read. On kNotNow nothing changes, so the
// next write tries again; on success file_read_ moves on, so the same counts are not added twice.
bool NetFlowStat::TakeInTheFile() {
  // Read into a separate message, so a failed attempt leaves counters_ as it was.
  auto stored = std::make_unique<pb::NetFlowStat>();
  const FileRead read = ReadFile(stored.get());
  if (read == FileRead::kNotNow)
    return false;
  file_read_ = read;
  if (read == FileRead::kStays)
    return false;
  // The file's days first, in their order, this run's counts added on.
  for (pb::NetFlowStorage& day : *counters_->mutable_storage()) {
    if (day.time() <= reported_through_)
      continue;
    pb::NetFlowStorage* into = nullptr;
    for (pb::NetFlowStorage& record : *stored->mutable_storage()) {
      if (record.time() == day.time()) {
        into = &record;
        break;
      }
    }
    if (!into) {
      *stored->add_storage() = day;
      continue;
    }
    // Equal keys are summed: 100 bytes in the file and 40 from this run make 140.
    for (const pb::NetFlowItem& item : day.item())
      AddToDay(into, item.statkey(), item.databytes());
  }
  // Report has already removed the days up to this mark from memory; the file's copies go too, or
  // the next write would bring them back. Zero means that no report has run, and then no day is
  // dropped here.
  if (reported_through_ != 0) {
    auto kept = std::make_unique<pb::NetFlowStat>();
    for (const pb::NetFlowStorage& record : stored->storage()) {
      if (record.time() > reported_through_)
        *kept->add_storage() = record;
    }
    stored = std::move(kept);
  }
  counters_ = std::move(stored);
  // It pointed into the message just replaced.
  current_day_ = nullptr;
  // This runs inside a write, so the days are dropped without scheduling another one.
  DropOldDays(environment_.clock.Run());
  return true;
}

void NetFlowStat::PruneOldDays(base::Time now) {
  if (DropOldDays(now))
    ScheduleWrite();
}

bool NetFlowStat::DropOldDays(base::Time now) {
  // Today is one of the kept days, hence kKeptDays - 1.
  const uint32_t oldest_kept =
      DayKey(now - base::TimeDelta::FromSeconds((kKeptDays - 1) * kSecondsPerDay));
  auto* storage = counters_->mutable_storage();
  const int before = storage->size();
  int kept = 0;
  // Moves the kept days to the front in their order: old, A, old, B becomes A, B, old, old, and
  // the last two are then deleted.
  for (int i = 0; i < storage->size(); ++i) {
    if (storage->Get(i).time() >= oldest_kept) {
      if (kept != i)
        storage->SwapElements(kept, i);
      ++kept;
    }
  }
  if (kept == before)
    return false;
  storage->DeleteSubrange(kept, before - kept);
  // The cached day may be among those deleted.
  current_day_ = nullptr;
  LOG(WARNING) << "traffic counters: dropped " << (before - kept) << " days older than "
               << kKeptDays << " days";
  return true;
}

pb::NetFlowStorage* NetFlowStat::FindOrAddDay(uint32_t day) {
  // Saves the search while the day stays the same. Adding days does not invalidate the pointer,
  // since protobuf's repeated messages are held by pointer.
  if (current_day_ && current_day_->time() == day)
    return current_day_;
  for (pb::NetFlowStorage& record : *counters_->mutable_storage()) {
    if (record.time() == day) {
      current_day_ = &record;
      return current_day_;
    }
  }
  current_day_ = counters_->add_storage();
  current_day_->set_time(day);
  return current_day_;
}

// static
void NetFlowStat::AddToDay(pb::NetFlowStorage* day, const std::string& key, uint64_t bytes) {
  for (pb::NetFlowItem& item : *day->mutable_item()) {
    if (item.statkey() == key) {
      item.set_databytes(item.databytes() + bytes);
      return;
    }
  }
  pb::NetFlowItem* item = day->add_item();
  item->set_statkey(key);
  item->set_databytes(bytes);
}

void NetFlowStat::Append(const std::string& key, uint64_t bytes) {
  // The clock is read for each count, so the first one after midnight opens a new day.
  AddToDay(FindOrAddDay(DayKey(environment_.clock.Run())), key, bytes);
  ScheduleWrite();
}

// After kNotNow a write is still scheduled, because the write is what tries the file again.
void NetFlowStat::ScheduleWrite() {
  // Counters of no use that could not be set aside are never written
  // over; this run counts in memory.
  if (file_read_ != FileRead::kStays)
    writer_.ScheduleWrite(this);
}

// Writes at once what is waiting for the writer's interval, and does nothing if no write is
// pending.
void NetFlowStat::CommitPendingWrite() {
  if (writer_.HasPendingWrite())
    writer_.DoScheduledWrite();
}

void NetFlowStat::AppendForCurrentNetwork(uint64_t bytes) {
  // 500 bytes on Wi-Fi add 500 to kWifiFlow and 500 to kTotalFlow. The network is the one
  // reachable when this runs, which may be later than the transfer if the count was posted.
  Append(environment_.reachability.Run() == kReachabilityWifi ? kWifiFlow : kCellularFlow,
         bytes);
  Append(kTotalFlow, bytes);
}

// Reports yesterday's three network counters, discards yesterday and everything older, and sets
// the timer for the next run. Other keys of those days are discarded unreported.
void NetFlowStat::Report() {
  const base::Time now = environment_.clock.Run();
  const uint32_t yesterday = DayKey(now - base::TimeDelta::FromSeconds(kSecondsPerDay));
  for (const pb::NetFlowStorage& record : counters_->storage()) {
    if (record.time() != yesterday)
      continue;
    for (const pb::NetFlowItem& item : record.item()) {
      if (item.statkey() == kWifiFlow || item.statkey() == kCellularFlow ||
          item.statkey() == kTotalFlow) {
        environment_.report.Run(kReportKey, item.statkey(),
                                static_cast<int64_t>(item.databytes()));
      }
    }
    break;
  }
  auto kept = std::make_unique<pb::NetFlowStat>();
  for (const pb::NetFlowStorage& record : counters_->storage()) {
    if (record.time() > yesterday)
      *kept->add_storage() = record;
  }
  counters_ = std::move(kept);
  current_day_ = nullptr;
  // The maximum keeps the mark from moving back when the clock is set back.
  reported_through_ = std::max(reported_through_, yesterday);
  ScheduleWrite();

  // The timer needs a task runner on this thread; without one the report runs once and is not
  // repeated.
  if (base::ThreadTaskRunnerHandle::IsSet()) {
    // The delay is worked out anew for each run, and the weak pointer lets the instance go away
    // while the timer waits.
    report_timer_.Start(FROM_HERE, base::TimeDelta::FromSeconds(NextReportDelaySeconds(now)),
                        base::Bind(&NetFlowStat::Report, AsWeakPtr()));
  }
}

bool NetFlowStat::SerializeData(std::string* output) {
  // Counters that could not be read are never written over: the write
  // waits until they read, and then holds them with this run's counts.
  // Counters of no use that could not be set aside stay so for this run.
  if (file_read_ == FileRead::kStays || (file_read_ == FileRead::kNotNow && !TakeInTheFile()))
    return false;
  // After a merge these are the combined counts, since TakeInTheFile has replaced counters_.
  return counters_->SerializeToString(output);
}

}  // namespace network
