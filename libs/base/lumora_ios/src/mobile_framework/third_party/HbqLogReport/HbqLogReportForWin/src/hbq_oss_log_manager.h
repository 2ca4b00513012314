// HbqOssLogManager: the process's statistics log. It turns key/value
// statistics into lines stamped with the account's identity, has them
// appended to hourly files on client thread 7, and reports the stored lines
// in batches through the owner's report callback (hbq_log_report_adapter.h).
//
//   HbqOssLogManager* manager = HbqOssLogManager::sharedInstance();
//   manager->setConfig(info);           // after login
//   manager->initOssLog(options);       // directory and report callback
//   manager->offlineLogKV(79505634, "meeting_see_member", 1.0);
//   manager->reportLog();
//
// Records given before setConfig (no os, no version or platform 0) are
// dropped. The files are hourly, a file takes lines until it holds more
// than 8 MiB, and a batch is at most 1 MiB of text plus one line.
//
// Threading: client thread 0 (the statistics facade posts there); the
// files are touched on client thread 7 only.

#ifndef HBQ_LOG_REPORT_HBQ_OSS_LOG_MANAGER_H_
#define HBQ_LOG_REPORT_HBQ_OSS_LOG_MANAGER_H_

#include <cstdint>
#include <string>

#include "base/memory/ref_counted.h"
#include "base/synchronization/lock.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_oss_log_reporter.h"

namespace base {
template <typename T>
struct DefaultSingletonTraits;
}  // namespace base

class HbqLogReportAdapter;
class OssItem;

class HbqOssLogManager {
 public:
  struct OssLogOptions {
    // Must exist.
    std::string directory;
    HbqLogReportCallback report_callback;
  };

  static constexpr int32_t kRollMode = 0;
  static constexpr int32_t kSizeLimit = 8388608;
  static constexpr int32_t kReadSize = 1048576;

  static HbqOssLogManager* sharedInstance();

  // Tests make their own; the process uses sharedInstance().
  HbqOssLogManager();
  virtual ~HbqOssLogManager();
  HbqOssLogManager(const HbqOssLogManager&) = delete;
  HbqOssLogManager& operator=(const HbqOssLogManager&) = delete;

  void setConfig(const HbqLogReportInfo& info);
  void initOssLog(const OssLogOptions& options);
  void reportLog();
  void offlineLogKV(uint32_t key, const std::string& item_name, double value);
  void offlineLogKV(uint32_t key, const std::string& item_name, const std::string& sub_key);
  // Stores |line| as it is.
  void logValue(const std::string& line);

  // A new record stamped with the identity: LONGTYPE, the vid as skid,
  // the current time, gid and corpid.
  OssItem GetOssItem() const;
  // The line of one record.
  std::string GetLogContent(uint32_t key,
                            const std::string& item_name,
                            const std::string& payload) const;

  HbqLogReportAdapter* adapter() const { return adapter_.get(); }

 private:
  friend struct base::DefaultSingletonTraits<HbqOssLogManager>;

  bool HasIdentity() const;
  void LogItem(uint32_t key, const std::string& item_name, const OssItem& item);

  HbqLogReportInfo info_;
  scoped_refptr<HbqLogReportAdapter> adapter_;
};

#endif  // HBQ_LOG_REPORT_HBQ_OSS_LOG_MANAGER_H_
