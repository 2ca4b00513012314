// HbqLogReportAdapter: the statistics log's work on client thread 7. It
// appends lines, reads a batch from the saved position, turns its lines
// into one OssItems message, hands the bytes to the report callback on
// client thread 0 and, on the answer, moves the position on (success) or
// retries later (failure).
//
//   scoped_refptr<HbqLogReportAdapter> adapter = new HbqLogReportAdapter();
//   adapter->setReportInfo(info);
//   adapter->setupWithOption(options);
//   adapter->log(line);          // appended on thread 7
//   adapter->reportLog();        // one batch out; the next after a success
//
// Reporting: one batch at a time; a request while a batch is out is
// ignored. A success saves the position and reads the next batch at once.
// The first two failures in a row retry 30 s and 60 s later; the third
// logs a warning and keeps the batch for the next request, unless the
// batch's file began more than a day ago, in which case it is skipped.
// A batch that the report callback has not answered within
// kReportTimeoutSeconds counts as failed, and its late answer is ignored;
// without a report callback a read batch is simply kept for later. Without
// a directory nothing is written or read.
//
// Threading: set-up on any thread before the first request; everything
// else runs on client thread 7; the report callback runs on client
// thread 0; the completion may be run on any thread.

#ifndef HBQ_LOG_REPORT_HBQ_LOG_REPORT_ADAPTER_H_
#define HBQ_LOG_REPORT_HBQ_LOG_REPORT_ADAPTER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/synchronization/lock.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_oss_log_reporter.h"

namespace osslog {
class OssLog;
}  // namespace osslog

class OssItems;

class HbqLogReportAdapter : public base::RefCountedThreadSafe<HbqLogReportAdapter>,
                            public base::SupportsWeakPtr<HbqLogReportAdapter> {
 public:
  static constexpr int kRetryStepSeconds = 30;
  static constexpr int kMaxRetryDelaySeconds = 300;
  static constexpr int kFailuresBeforeGivingUp = 3;
  static constexpr int64_t kSkipAgeSeconds = 86400;
  static constexpr int kReportTimeoutSeconds = 300;

  HbqLogReportAdapter();
  HbqLogReportAdapter(const HbqLogReportAdapter&) = delete;
  HbqLogReportAdapter& operator=(const HbqLogReportAdapter&) = delete;

  void setupWithOption(const HbqLogReportOptions& options);
  void setReportInfo(const HbqLogReportInfo& info);

  void log(const std::string& line);
  void reportLog();
  void didFinishReportLogBuffer(bool success);

  // Converts the text of one read into a batch: the serialized OssItems of
  // its usable lines, or empty bytes when none is usable.
  static std::string BuildBatch(const std::string& text);

  // Thread 7.
  void internalInitOssLog();
  void internalLogInfo(const std::string& line);
  void internalReportLog();
  void internalDidFinishReportLogBuffer(bool success);

  bool busy_for_testing() const { return busy_; }
  int failure_count_for_testing() const { return failure_count_; }

 protected:
  virtual ~HbqLogReportAdapter();

 private:
  friend class base::RefCountedThreadSafe<HbqLogReportAdapter>;

  // Thread 0: hands batch |batch_id| to the report callback.
  void DeliverBatch(uint64_t batch_id, const std::string& batch);
  // Thread 7: the answer for |batch_id|; stale answers are ignored.
  void OnBatchAnswered(uint64_t batch_id, bool success);
  void OnBatchTimedOut(uint64_t batch_id);
  // Thread 7: there was no report callback to take |batch_id|.
  void OnBatchUndelivered(uint64_t batch_id);
  // Runs |completion| of |batch_id| from any thread.
  static void RouteAnswer(base::WeakPtr<HbqLogReportAdapter> adapter,
                          uint64_t batch_id,
                          bool success);

  HbqLogReportOptions options() const;

  mutable base::Lock lock_;  // guards the options and the report info
  HbqLogReportOptions options_;
  HbqLogReportInfo info_;

  // Thread 7.
  std::unique_ptr<osslog::OssLog> log_;
  bool busy_ = false;
  int32_t last_read_result_ = 0;
  int32_t failure_count_ = 0;
  uint64_t batch_id_ = 0;  // of the batch that is out, counted from 1
  bool warned_no_directory_ = false;

  // Made once, here, so that other threads only copy it.
  const base::WeakPtr<HbqLogReportAdapter> weak_self_;
};

#endif  // HBQ_LOG_REPORT_HBQ_LOG_REPORT_ADAPTER_H_
