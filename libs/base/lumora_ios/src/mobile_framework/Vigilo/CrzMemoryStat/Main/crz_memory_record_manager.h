// The memory statistics records: one MemoryRecordInfo per launch in which
// the memory logger ran, naming the record directory that holds the
// logger's files (<MemoryStat>/Data/<launch time>), and the list of them
// that CrzMemoryRecordManager keeps in <MemoryStat>/"RecordList.dat" (a
// keyed archive of the records, oldest first, at most three).
//
//   CrzMemoryRecordManager manager;            // loads the list
//   auto record = std::make_shared<MemoryRecordInfo>();
//   record->launchTime = VigiloAppRebootAnalyzer::appLaunchTime();
//   manager.insertNewRecord(record);           // the current record
//   ...
//   std::string report = last->generateReportDataWithCustomInfo(nullptr);
//
// A record whose directory the memory logger is writing to right now is
// not read (its report is refused, its per-thread figures stay).
//
// Threading: the manager's operations may come from any thread (the
// plugin's caller and the logger's writing thread); they serialise on the
// manager's lock. A record's fields are changed by one thread at a time.

#ifndef VIGILO_CRZMEMORYSTAT_MAIN_CRZ_MEMORY_RECORD_MANAGER_H_
#define VIGILO_CRZMEMORYSTAT_MAIN_CRZ_MEMORY_RECORD_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Vigilo/Vigilo/Util/vigilo_base_model.h"
#include "base/files/own_file.h"

namespace base {
class DictionaryValue;
class Value;
}  // namespace base

// A thread the application named, and its live bytes.
class MSThreadInfo final : public VigiloBaseModel {
 public:
  std::vector<std::string> classChain() const override;
  void codeFields(VigiloCoder* coder) override;

  std::string threadName;
  uint64_t allocSize = 0;
};

class MemoryRecordInfo final : public VigiloBaseModel {
 public:
  MemoryRecordInfo();

  std::vector<std::string> classChain() const override;
  void codeFields(VigiloCoder* coder) override;

  // The launch time as "%lld": the record's identity.
  std::string recordID() const;
  // <memoryStatPluginCachePath>/Data/<launch time>.
  std::string recordDataPath() const;

  // Stores the logger's waiting events, then builds the JSON report of the
  // record directory; empty when a store cannot be opened or the logger
  // is writing to the directory. |custom_info|'s values go into the head
  // as their description texts.
  std::string generateReportDataWithCustomInfo(const base::DictionaryValue* custom_info);
  // Sets allocSize of every named thread that has live bytes in the
  // record directory.
  void calculateAllThreadsMemoryUsage();

  uint64_t launchTime = 0;
  std::string userScene;
  std::string systemVersion;
  std::string appUUID;
  // Thread key ("%u" of the kernel thread id) to its name and bytes.
  std::map<std::string, std::shared_ptr<MSThreadInfo>> threadInfos;
};

// The description text of a custom value: a text as it is, a number or
// flag as its digits, anything else as JSON.
std::string MemoryStatDescription(const base::Value& value);

class CrzMemoryRecordManager final {
 public:
  static constexpr size_t kMaxRecords = 3;

  // Loads the list (loadRecordList).
  CrzMemoryRecordManager();
  CrzMemoryRecordManager(const CrzMemoryRecordManager&) = delete;
  CrzMemoryRecordManager& operator=(const CrzMemoryRecordManager&) = delete;

  // The list without the current record.
  std::vector<std::shared_ptr<MemoryRecordInfo>> recordList();
  std::shared_ptr<MemoryRecordInfo> getRecordByLaunchTime(uint64_t launch_time);
  std::shared_ptr<MemoryRecordInfo> currentRecord() const;
  // Appends |record| as the current record and saves the list.
  void insertNewRecord(std::shared_ptr<MemoryRecordInfo> record);
  // Replaces the first entry with the same launch time and saves; nothing
  // without one.
  void updateRecord(std::shared_ptr<MemoryRecordInfo> record);
  // Removes the first entry with the same launch time, saves and removes
  // its directory; nothing without one.
  void deleteRecord(const std::shared_ptr<MemoryRecordInfo>& record);
  void deleteAllRecords();
  // Reads the list; a damaged file is an empty list (error line). Beyond
  // three records the oldest go, with their directories. A list that cannot
  // be read now (no descriptor left, an I/O error) is an empty list too,
  // but is not saved over until it has been read; one of no use (another
  // user's) is set aside, and where it cannot be, is never saved over.
  // Such a list is read again at the next use of the manager (but not
  // sooner than base::OwnFileRetryPacer allows): its records join the
  // ones this run holds (this run's version of a record first; one this
  // run deleted stays out), and the list is saved.
  void loadRecordList();
  void saveRecordList();
  static std::string recordListPath();

 private:
  // The list's file: false when it stays as it is (it cannot be read now,
  // or is of no use and cannot be set aside); |loaded| holds its records.
  static bool ReadListFile(std::vector<std::shared_ptr<MemoryRecordInfo>>* loaded);
  void ReadAgainIfDueLocked();
  void SaveLocked();

  mutable std::mutex lock_;
  std::vector<std::shared_ptr<MemoryRecordInfo>> records_;
  std::shared_ptr<MemoryRecordInfo> current_;
  bool list_unreadable_ = false;
  // Launch times of records this run deleted while the list was unread.
  std::set<uint64_t> deleted_while_unread_;
  base::OwnFileRetryPacer reread_pacer_;
};

#endif  // VIGILO_CRZMEMORYSTAT_MAIN_CRZ_MEMORY_RECORD_MANAGER_H_
