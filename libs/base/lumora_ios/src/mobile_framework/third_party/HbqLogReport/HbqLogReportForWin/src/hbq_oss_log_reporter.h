// What the owner of the statistics log gives it: the identity stamped on
// every line, the options of the files, and the report callback through
// which batches leave the process.
//
//   HbqLogReportInfo info;   // platform 6, the account's vid, versions, ids
//   HbqOssLogManager::sharedInstance()->setConfig(info);
//   HbqOssLogManager::OssLogOptions options;
//   options.directory = statistic_dir;
//   options.report_callback = base::Bind(&Service::ReportBatch, weak_this);
//   HbqOssLogManager::sharedInstance()->initOssLog(options);
//
// The report callback takes the serialized OssItems batch (possibly empty)
// and a completion that it must run once with true when the batch was
// delivered; its own result is ignored. The completion may be run on any
// thread.

#ifndef HBQ_LOG_REPORT_HBQ_OSS_LOG_REPORTER_H_
#define HBQ_LOG_REPORT_HBQ_OSS_LOG_REPORTER_H_

#include <cstdint>
#include <string>

#include "base/callback.h"

struct HbqLogReportInfo {
  int32_t platform = 0;
  uint64_t vid = 0;
  std::string app_version;
  std::string os;
  uint64_t gid = 0;
  uint64_t corpid = 0;
};

using HbqLogReportCompletion = base::Callback<void(bool)>;
using HbqLogReportCallback =
    base::Callback<int(const std::string& batch, const HbqLogReportCompletion& completion)>;

struct HbqLogReportOptions {
  int32_t roll_mode = 0;
  int32_t size_limit = 0;
  int32_t read_size = 0;
  std::string directory;
  HbqLogReportCallback report_callback;
};

// The object that uploads batches.
class IHbqOssLogReporter {
 public:
  virtual ~IHbqOssLogReporter() = default;
  // Delivers |batch| and runs |completion| once with the outcome; 0.
  virtual int reportLogBuffer(const std::string& batch, const HbqLogReportCompletion& completion) = 0;
  // Two texts the statistics log does not ask for.
  virtual std::string reportExtraInfo() = 0;
  virtual std::string reportExtraTag() = 0;
};

#endif  // HBQ_LOG_REPORT_HBQ_OSS_LOG_REPORTER_H_
