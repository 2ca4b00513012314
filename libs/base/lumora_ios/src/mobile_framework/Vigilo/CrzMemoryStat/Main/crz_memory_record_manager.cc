#include "Vigilo/CrzMemoryStat/Main/crz_memory_record_manager.h"

#include <inttypes.h>
#include <stdio.h>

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
#include "base/values.h"

namespace {

// The list holds three small records; anything far larger is not ours.
constexpr size_t kMaxRecordListSize = 1 << 20;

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
  VigiloCoder::RecordMap threads(threadInfos.begin(), threadInfos.end());
  coder->codeRecordMap("_threadInfos", &threads, [] { return std::make_shared<MSThreadInfo>(); });
  threadInfos.clear();
  for (auto& entry : threads) {
    if (auto thread = std::dynamic_pointer_cast<MSThreadInfo>(entry.second))
      threadInfos[entry.first] = std::move(thread);
  }
}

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
  memstat::flush_last_data(directory.c_str());
  std::vector<std::pair<std::string, std::string>> custom;
  if (custom_info) {
    for (base::DictionaryValue::Iterator it(*custom_info); !it.IsAtEnd(); it.Advance())
      custom.emplace_back(it.key(), MemoryStatDescription(it.value()));
  }
  return memstat::build_memory_report(directory, VigiloDeviceInfo::platform(), systemVersion,
                                      launchTime * 1000, NowMilliseconds(), appUUID, userScene, custom);
}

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

std::vector<std::shared_ptr<MemoryRecordInfo>> CrzMemoryRecordManager::recordList() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::shared_ptr<MemoryRecordInfo>> list;
  for (const auto& record : records_) {
    if (record != current_)
      list.push_back(record);
  }
  return list;
}

std::shared_ptr<MemoryRecordInfo> CrzMemoryRecordManager::getRecordByLaunchTime(uint64_t launch_time) const {
  std::lock_guard<std::mutex> hold(lock_);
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

void CrzMemoryRecordManager::insertNewRecord(std::shared_ptr<MemoryRecordInfo> record) {
  if (!record)
    return;
  std::lock_guard<std::mutex> hold(lock_);
  current_ = record;
  records_.push_back(std::move(record));
  SaveLocked();
}

void CrzMemoryRecordManager::updateRecord(std::shared_ptr<MemoryRecordInfo> record) {
  if (!record)
    return;
  std::lock_guard<std::mutex> hold(lock_);
  for (auto& entry : records_) {
    if (entry->launchTime == record->launchTime) {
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
    SaveLocked();
  }
  RemoveRecordDirectory(*removed);
}

void CrzMemoryRecordManager::deleteAllRecords() {
  std::vector<std::shared_ptr<MemoryRecordInfo>> removed;
  {
    std::lock_guard<std::mutex> hold(lock_);
    removed.swap(records_);
    current_.reset();
    SaveLocked();
  }
  for (const auto& record : removed)
    RemoveRecordDirectory(*record);
}

void CrzMemoryRecordManager::loadRecordList() {
  std::vector<std::shared_ptr<MemoryRecordInfo>> loaded;
  const base::FilePath path(recordListPath());
  std::string text;
  bool unreadable_now = false;
  if (base::PathExists(path)) {
    std::vector<std::shared_ptr<VigiloBaseModel>> records;
    const base::OwnFileStatus status = base::ReadOwnFile(path, kMaxRecordListSize, &text);
    const base::OwnFileAction action = base::OwnFileActionFor(status);
    unreadable_now = action == base::OwnFileAction::kKeepForLater;
    std::string error = std::string("the file ") + base::OwnFileStatusText(status);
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
    } else {
      for (auto& record : records) {
        if (auto memory_record = std::dynamic_pointer_cast<MemoryRecordInfo>(record))
          loaded.push_back(std::move(memory_record));
      }
    }
  }
  std::vector<std::shared_ptr<MemoryRecordInfo>> pushed_out;
  {
    std::lock_guard<std::mutex> hold(lock_);
    records_ = std::move(loaded);
    current_.reset();
    list_unreadable_ = unreadable_now;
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

void CrzMemoryRecordManager::saveRecordList() {
  std::lock_guard<std::mutex> hold(lock_);
  SaveLocked();
}

void CrzMemoryRecordManager::SaveLocked() {
  if (list_unreadable_) {
    // The records it holds are not lost to a list of this run's alone.
    VIGILO_LOG(kVigiloLogError) << "saveRecordList skipped: the list could not be read or set aside";
    return;
  }
  std::vector<VigiloBaseModel*> records;
  for (const auto& record : records_)
    records.push_back(record.get());
  const std::string path = recordListPath();
  if (!VigiloPathUtil::ensurePrivateDirectory(base::FilePath(path).DirName().value()) ||
      !VigiloWriteFileAtomically(path, VigiloEncodeArchiveList(records))) {
    VIGILO_LOG(kVigiloLogError) << "saveRecordList fail, " << path << " cannot be written";
  }
}
