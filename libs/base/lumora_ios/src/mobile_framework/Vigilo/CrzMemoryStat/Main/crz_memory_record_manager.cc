/*
 * Keeps the list of memory records in one archive file, and beside it a data directory for each
 * record, found through its launch time. The manager loads the list when constructed and trims it
 * to its limit. Operations on the list then take the lock, retry a list file that could not be
 * read earlier, work on the records in memory and, after a change, save the whole list. While that
 * file stays unreadable, changes live in memory only and are merged with it once it can be read.
 * Data directories are removed after the lock is released.
 */
#include "Vigilo/CrzMemoryStat/Main/crz_memory_record_manager.h"

#include <inttypes.h>
#include <stdio.h>

#include <algorithm>
#include <ctime>
#include <utility>

#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_logging.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_report.h"
#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "Vigilo/Vigilo/Util/vigilo_device_info.h"
#include "Vigilo/Vigilo/Util/vigilo_path_util.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/json/json_writer.h"
#include "base/strings/string_number_conversions.h"
#include "base/time/time.h"
#include "base/values.h"

namespace {

// The list holds three small records; anything far larger is not ours.
constexpr size_t kMaxRecordListSize = 1 << 20;

// Wall-clock time in milliseconds: 1700000000 s and 250000000 ns give 1700000000250. The cast
// comes before the multiplication so that the product is computed in 64 bits.
uint64_t NowMilliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void RemoveRecordDirectory(const MemoryRecordInfo& record) {
  base::DeleteFile(base::FilePath(record.recordDataPath()), /*recursive=*/true);
}

}  // namespace

// --- MSThreadInfo -----------------------------------------------------------------

std::vector<std::string> MSThreadInfo::classChain() const {
  return {"MSThreadInfo"};
}

void MSThreadInfo::codeFields(VigiloCoder* coder) {
  coder->codeText("_threadName", &threadName);
  coder->codeUInt64("_allocSize", &allocSize);
}

// --- MemoryRecordInfo -------------------------------------------------------------

MemoryRecordInfo::MemoryRecordInfo() = default;

std::vector<std::string> MemoryRecordInfo::classChain() const {
  return {"MemoryRecordInfo"};
}

void MemoryRecordInfo::codeFields(VigiloCoder* coder) {
  coder->codeUInt64("_launchTime", &launchTime);
  coder->codeText("_userScene", &userScene);
  coder->codeText("_systemVersion", &systemVersion);
  coder->codeText("_appUUID", &appUUID);
  // The coder works on a map of base-class pointers, so the threads are copied into one, coded,
  // and copied back. The copy back is what fills threadInfos on decoding; on encoding it restores
  // the same entries. An entry that is not an MSThreadInfo is dropped.
  VigiloCoder::RecordMap threads(threadInfos.begin(), threadInfos.end());
  coder->codeRecordMap("_threadInfos", &threads, [] { return std::make_shared<MSThreadInfo>(); });
  threadInfos.clear();
  for (auto& entry : threads) {
    if (auto thread = std::dynamic_pointer_cast<MSThreadInfo>(entry.second))
      threadInfos[entry.first] = std::move(thread);
  }
}

// The decimal launch time serves as the id and as the directory name, so changing launchTime once
// data exists makes the record point to another directory.
std::string MemoryRecordInfo::recordID() const {
  char text[32];
  snprintf(text, sizeof(text), "%lld", static_cast<long long>(launchTime));
  return text;
}

std::string MemoryRecordInfo::recordDataPath() const {
  return VigiloPathUtil::memoryStatPluginCachePath() + "/Data/" + recordID();
}

std::string MemoryRecordInfo::generateReportDataWithCustomInfo(const base::DictionaryValue* custom_info) {
  const std::string directory = recordDataPath();
  // The logger's files change under a reader while it runs.
  if (memstat::memory_logging_writes_to(directory.c_str())) {
    VIGILO_LOG(kVigiloLogError) << "the memory logger is writing to record " << recordID()
                                << ", no report";
    return std::string();
  }
  // The flush comes before the build because both work on this directory.
  memstat::flush_last_data(directory.c_str());
  std::vector<std::pair<std::string, std::string>> custom;
  if (custom_info) {
    for (base::DictionaryValue::Iterator it(*custom_info); !it.IsAtEnd(); it.Advance())
      custom.emplace_back(it.key(), MemoryStatDescription(it.value()));
  }
  // launchTime is in seconds while the time beside it is in milliseconds, hence the factor:
  // 1700000000 becomes 1700000000000.
  return memstat::build_memory_report(directory, VigiloDeviceInfo::platform(), systemVersion,
                                      launchTime * 1000, NowMilliseconds(), appUUID, userScene, custom);
}

// Fills in allocSize from the logged data by matching thread numbers: the key "259" is looked up
// as 259. A key that is not a number is skipped, and a thread without logged usage keeps the size
// it had.
void MemoryRecordInfo::calculateAllThreadsMemoryUsage() {
  const std::string directory = recordDataPath();
  if (memstat::memory_logging_writes_to(directory.c_str()))
    return;
  const std::map<uint32_t, uint64_t> usage = memstat::thread_memory_usage(directory);
  for (auto& entry : threadInfos) {
    unsigned thread = 0;
    if (!entry.second || !base::StringToUint(entry.first, &thread))
      continue;
    auto found = usage.find(static_cast<uint32_t>(thread));
    if (found != usage.end())
      entry.second->allocSize = found->second;
  }
}

// Turns a custom value into plain text by trying one type after another: true gives "1", 12 gives
// "12". The integer test precedes the double test because GetAsDouble() accepts integers too. What
// is left, such as a list or a dictionary, is written as JSON.
std::string MemoryStatDescription(const base::Value& value) {
  std::string text;
  if (value.GetAsString(&text))
    return text;
  bool flag = false;
  if (value.GetAsBoolean(&flag))
    return flag ? "1" : "0";
  int number = 0;
  if (value.GetAsInteger(&number))
    return base::NumberToString(number);
  double real = 0;
  if (value.GetAsDouble(&real))
    return base::NumberToString(real);
  base::JSONWriter::Write(value, &text);
  return text;
}

// --- CrzMemoryRecordManager ------------------------------------------------------

CrzMemoryRecordManager::CrzMemoryRecordManager() {
  loadRecordList();
}

std::string CrzMemoryRecordManager::recordListPath() {
  return VigiloPathUtil::memoryStatPluginCachePath() + "/RecordList.dat";
}

// Returns the records of earlier runs; the running one is left out by comparing pointers, so
// current_ must always be the very object held in records_.
std::vector<std::shared_ptr<MemoryRecordInfo>> CrzMemoryRecordManager::recordList() {
  std::lock_guard<std::mutex> hold(lock_);
  ReadAgainIfDueLocked();
  std::vector<std::shared_ptr<MemoryRecordInfo>> list;
  for (const auto& record : records_) {
    if (record != current_)
      list.push_back(record);
  }
  return list;
}

// Unlike recordList(), this also finds the current record. Null means that no record has this
// launch time.
std::shared_ptr<MemoryRecordInfo> CrzMemoryRecordManager::getRecordByLaunchTime(uint64_t launch_time) {
  std::lock_guard<std::mutex> hold(lock_);
  ReadAgainIfDueLocked();
  for (const auto& record : records_) {
    if (record->launchTime == launch_time)
      return record;
  }
  return nullptr;
}

std::shared_ptr<MemoryRecordInfo> CrzMemoryRecordManager::currentRecord() const {
  std::lock_guard<std::mutex> hold(lock_);
  return current_;
}

// Makes the record the current one and appends it, which keeps the list in order of insertion. The
// limit on the number of records is applied on loading, not here.
void CrzMemoryRecordManager::insertNewRecord(std::shared_ptr<MemoryRecordInfo> record) {
  if (!record)
    return;
  std::lock_guard<std::mutex> hold(lock_);
  ReadAgainIfDueLocked();
  current_ = record;
  records_.push_back(std::move(record));
  SaveLocked();
}

void CrzMemoryRecordManager::updateRecord(std::shared_ptr<MemoryRecordInfo> record) {
  if (!record)
    return;
  std::lock_guard<std::mutex> hold(lock_);
  ReadAgainIfDueLocked();
  for (auto& entry : records_) {
    if (entry->launchTime == record->launchTime) {
      // current_ has to follow the replacement, or recordList() would start to return the running
      // record. It is assigned first because the next statement moves the pointer away.
      if (entry == current_)
        current_ = record;
      entry = std::move(record);
      SaveLocked();
      return;
    }
  }
}

void CrzMemoryRecordManager::deleteRecord(const std::shared_ptr<MemoryRecordInfo>& record) {
  if (!record)
    return;
  std::shared_ptr<MemoryRecordInfo> removed;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ReadAgainIfDueLocked();
    for (auto it = records_.begin(); it != records_.end(); ++it) {
      if ((*it)->launchTime == record->launchTime) {
        removed = *it;
        records_.erase(it);
        break;
      }
    }
    if (!removed)
      return;
    if (removed == current_)
      current_.reset();
    // The unread file may still hold a record with this launch time; remembering it keeps the
    // later merge from bringing back an entry whose directory is gone.
    if (list_unreadable_)
      deleted_while_unread_.insert(removed->launchTime);
    SaveLocked();
  }
  // The directory goes after the list is saved, so a process that ends in between leaves a stray
  // directory rather than an entry without data. Doing it outside the lock keeps other callers
  // from waiting on the deletion.
  RemoveRecordDirectory(*removed);
}

void CrzMemoryRecordManager::deleteAllRecords() {
  std::vector<std::shared_ptr<MemoryRecordInfo>> removed;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ReadAgainIfDueLocked();
    // The swap empties the list under the lock and keeps the records alive for the directory
    // removal below.
    removed.swap(records_);
    if (list_unreadable_) {
      for (const auto& record : removed)
        deleted_while_unread_.insert(record->launchTime);
    }
    current_.reset();
    SaveLocked();
  }
  for (const auto& record : removed)
    RemoveRecordDirectory(*record);
}

// static
bool CrzMemoryRecordManager::ReadListFile(std::vector<std::shared_ptr<MemoryRecordInfo>>* loaded) {
  // The result tells whether the list file may be saved over, not whether it held records. A
  // missing file gives true with an empty list; false means that a file is still in place whose
  // records must be kept.
  loaded->clear();
  const base::FilePath path(recordListPath());
  if (!base::PathExists(path))
    return true;
  std::string text;
  std::vector<std::shared_ptr<VigiloBaseModel>> records;
  const base::OwnFileStatus status = base::ReadOwnFile(path, kMaxRecordListSize, &text);
  const base::OwnFileAction action = base::OwnFileActionFor(status);
  bool unreadable_now = action == base::OwnFileAction::kKeepForLater;
  std::string error = std::string("the file ") + base::OwnFileStatusText(status);
  // Starting from kDamaged sends a failed read through the same branch as text that does not
  // decode.
  VigiloArchiveListResult result = VigiloArchiveListResult::kDamaged;
  if (status == base::OwnFileStatus::kOk) {
    result = VigiloDecodeArchiveList(
        text, [] { return std::make_shared<MemoryRecordInfo>(); }, &records, &error);
  }
  if (result == VigiloArchiveListResult::kDamaged) {
    VIGILO_LOG(kVigiloLogError) << "loadRecordList fail, " << error;
    // The next save renames a new list into place: what is of no use
    // goes out of its way, and where it cannot, it is never saved over.
    if (action == base::OwnFileAction::kSetAside &&
        !base::ReplaceOwnFileAside(path, base::FilePath(path.value() + ".bad")))
      unreadable_now = true;
    return !unreadable_now;
  }
  for (auto& record : records) {
    if (auto memory_record = std::dynamic_pointer_cast<MemoryRecordInfo>(record))
      loaded->push_back(std::move(memory_record));
  }
  return true;
}

void CrzMemoryRecordManager::loadRecordList() {
  std::vector<std::shared_ptr<MemoryRecordInfo>> loaded;
  const bool read = ReadListFile(&loaded);
  std::vector<std::shared_ptr<MemoryRecordInfo>> pushed_out;
  {
    std::lock_guard<std::mutex> hold(lock_);
    records_ = std::move(loaded);
    current_.reset();
    list_unreadable_ = !read;
    deleted_while_unread_.clear();
    // The load counts as a try, so the pacer spaces the next attempt from here.
    if (list_unreadable_)
      reread_pacer_.Tried(base::TimeTicks::Now());
    // New records are appended, so the front holds the earliest inserted. With a limit of 3, a
    // list of 5 would lose its first two.
    while (records_.size() > kMaxRecords) {
      pushed_out.push_back(records_.front());
      records_.erase(records_.begin());
    }
    if (!pushed_out.empty())
      SaveLocked();
  }
  for (const auto& record : pushed_out)
    RemoveRecordDirectory(*record);
}

// Call with lock_ held and before touching records_, since the merge replaces the whole vector. It
// does nothing when the list was read or the pacer says it is too early.
void CrzMemoryRecordManager::ReadAgainIfDueLocked() {
  if (!list_unreadable_ || !reread_pacer_.MayTryNow(base::TimeTicks::Now()))
    return;
  std::vector<std::shared_ptr<MemoryRecordInfo>> stored;
  if (!ReadListFile(&stored))
    return;
  // The file's records first, in their order, as this run changed them;
  // then the ones this run added. One it deleted meanwhile (its directory
  // is gone) stays out.
  std::vector<std::shared_ptr<MemoryRecordInfo>> merged;
  // Example: the file holds 100 and 200, this run holds its own 200 and a new 300, and has deleted
  // 100. The result is this run's 200, then 300.
  for (auto& record : stored) {
    if (deleted_while_unread_.count(record->launchTime))
      continue;
    auto same = std::find_if(records_.begin(), records_.end(), [&record](const auto& held) {
      return held->launchTime == record->launchTime;
    });
    if (same == records_.end()) {
      merged.push_back(std::move(record));
    } else {
      // The held object wins over the stored one, which also keeps current_ pointing into the
      // list. Erasing it leaves only this run's additions for the loop below.
      merged.push_back(std::move(*same));
      records_.erase(same);
    }
  }
  for (auto& record : records_)
    merged.push_back(std::move(record));
  records_ = std::move(merged);
  // The flag must be cleared before the save below, which otherwise returns without writing.
  list_unreadable_ = false;
  deleted_while_unread_.clear();
  VIGILO_LOG(kVigiloLogInfo) << "record list read again, " << records_.size() << " records";
  SaveLocked();
}

// Stores changes that callers made directly in records they share with the list.
void CrzMemoryRecordManager::saveRecordList() {
  std::lock_guard<std::mutex> hold(lock_);
  ReadAgainIfDueLocked();
  SaveLocked();
}

void CrzMemoryRecordManager::SaveLocked() {
  if (list_unreadable_) {
    // The records it holds are not lost to a list of this run's alone.
    VIGILO_LOG(kVigiloLogError) << "saveRecordList skipped: the list could not be read or set aside";
    return;
  }
  // The raw pointers are borrowed from records_, which stays unchanged under the caller's lock
  // until the encoding is done.
  std::vector<VigiloBaseModel*> records;
  for (const auto& record : records_)
    records.push_back(record.get());
  const std::string path = recordListPath();
  // The directory must exist before the file can be written into it. A failure is only logged: the
  // records stay in memory, and the next save writes the full list again.
  if (!VigiloPathUtil::ensurePrivateDirectory(base::FilePath(path).DirName().value()) ||
      !VigiloWriteFileAtomically(path, VigiloEncodeArchiveList(records))) {
    VIGILO_LOG(kVigiloLogError) << "saveRecordList fail, " << path << " cannot be written";
  }
}
