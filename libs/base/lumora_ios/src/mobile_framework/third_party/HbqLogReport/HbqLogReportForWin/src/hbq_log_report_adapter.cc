#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_log_report_adapter.h"

#include <algorithm>
#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/time/time.h"
#include "common/lumora_thread.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/dep/protocol/osslogbase/osslogbase.pb.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_log_format.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/oss_log.h"

namespace {

constexpr char kProduct[] = "19";

}  // namespace

HbqLogReportAdapter::HbqLogReportAdapter() : weak_self_(AsWeakPtr()) {}

HbqLogReportAdapter::~HbqLogReportAdapter() = default;

void HbqLogReportAdapter::setupWithOption(const HbqLogReportOptions& options) {
  base::AutoLock hold(lock_);
  options_ = options;
}

void HbqLogReportAdapter::setReportInfo(const HbqLogReportInfo& info) {
  base::AutoLock hold(lock_);
  info_ = info;
}

HbqLogReportOptions HbqLogReportAdapter::options() const {
  base::AutoLock hold(lock_);
  return options_;
}

void HbqLogReportAdapter::log(const std::string& line) {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&HbqLogReportAdapter::internalLogInfo, this, line));
}

void HbqLogReportAdapter::reportLog() {
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&HbqLogReportAdapter::internalReportLog, this));
}

void HbqLogReportAdapter::didFinishReportLogBuffer(bool success) {
  LumoraThread::PostTask(
      LumoraThread::IO, FROM_HERE,
      base::Bind(&HbqLogReportAdapter::internalDidFinishReportLogBuffer, this, success));
}

void HbqLogReportAdapter::internalInitOssLog() {
  if (log_)
    return;
  const HbqLogReportOptions current = options();
  if (current.directory.empty()) {
    // The file names would land in the root directory.
    if (!warned_no_directory_) {
      warned_no_directory_ = true;
      LOG(ERROR) << "[HbqLogReport] no statistics directory: records are dropped";
    }
    return;
  }
  osslog::Options log_options;
  log_options.roll_mode = current.roll_mode;
  log_options.size_limit = current.size_limit;
  log_options.read_size = current.read_size;
  log_options.directory = current.directory;
  log_.reset(new osslog::OssLog(log_options));
}

void HbqLogReportAdapter::internalLogInfo(const std::string& line) {
  internalInitOssLog();
  if (log_)
    log_->LogInfo(line);
}

// static
std::string HbqLogReportAdapter::BuildBatch(const std::string& text) {
  OssItems batch;
  bool have_info = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string line(base::TrimWhitespaceASCII(
        base::StringPiece(text.data() + start, end - start), base::TRIM_ALL));
    start = end + 1;
    if (line.empty())
      continue;
    const HbqLogFormatStruct fields = HbqLogFormatStruct::DecodeFromString(line);
    if (fields.time == 0 || fields.key == 0 || fields.item_name.empty() || fields.payload.empty())
      continue;
    if (!have_info) {
      have_info = true;
      OssBaseInfo* info = batch.mutable_info();
      info->set_product(kProduct);
      info->set_vid(fields.vid);
      info->set_platform(std::to_string(fields.platform));
      info->set_os(fields.os);
      info->set_appversion(fields.app_version);
    }
    const std::string bytes = osslog::base64_decode(fields.payload);
    batch.add_items()->ParseFromString(bytes);
  }
  if (batch.items_size() == 0)
    return std::string();
  return batch.SerializeAsString();
}

void HbqLogReportAdapter::internalReportLog() {
  internalInitOssLog();
  if (!log_ || busy_)
    return;
  busy_ = true;
  std::string text;
  const int result = log_->ReadLog(&text);
  last_read_result_ = result;
  if (result < 0 || text.empty()) {
    busy_ = false;
    return;
  }
  const std::string batch = BuildBatch(text);
  ++batch_id_;
  LumoraThread::PostTask(
      LumoraThread::UI, FROM_HERE,
      base::Bind(&HbqLogReportAdapter::DeliverBatch, this, batch_id_, batch));
  LumoraThread::PostDelayedTask(
      LumoraThread::IO, FROM_HERE,
      base::Bind(&HbqLogReportAdapter::OnBatchTimedOut, weak_self_, batch_id_),
      base::TimeDelta::FromSeconds(kReportTimeoutSeconds));
}

void HbqLogReportAdapter::DeliverBatch(uint64_t batch_id, const std::string& batch) {
  const HbqLogReportCallback callback = options().report_callback;
  if (callback.is_null()) {
    // Nobody to deliver to yet: keep the batch for a later request.
    LumoraThread::PostTask(
        LumoraThread::IO, FROM_HERE,
        base::Bind(&HbqLogReportAdapter::OnBatchUndelivered, this, batch_id));
    return;
  }
  callback.Run(batch, base::Bind(&HbqLogReportAdapter::RouteAnswer, weak_self_, batch_id));
}

// static
void HbqLogReportAdapter::RouteAnswer(base::WeakPtr<HbqLogReportAdapter> adapter,
                                      uint64_t batch_id,
                                      bool success) {
  LumoraThread::PostTask(
      LumoraThread::IO, FROM_HERE,
      base::Bind(&HbqLogReportAdapter::OnBatchAnswered, adapter, batch_id, success));
}

void HbqLogReportAdapter::OnBatchUndelivered(uint64_t batch_id) {
  if (!busy_ || batch_id != batch_id_)
    return;
  busy_ = false;
}

void HbqLogReportAdapter::OnBatchAnswered(uint64_t batch_id, bool success) {
  if (!busy_ || batch_id != batch_id_) {
    LOG(WARNING) << "[HbqLogReport] late answer for batch " << batch_id << " ignored";
    return;
  }
  internalDidFinishReportLogBuffer(success);
}

void HbqLogReportAdapter::OnBatchTimedOut(uint64_t batch_id) {
  if (!busy_ || batch_id != batch_id_)
    return;
  LOG(WARNING) << "[HbqLogReport] batch " << batch_id << " not answered in "
               << kReportTimeoutSeconds << " s, counted as failed";
  internalDidFinishReportLogBuffer(false);
}

void HbqLogReportAdapter::internalDidFinishReportLogBuffer(bool success) {
  if (!log_)
    return;
  // Whatever answers now, the batch that was out is settled.
  ++batch_id_;
  if (success) {
    failure_count_ = 0;
    log_->SaveBreakpoint();
    busy_ = false;
    if (last_read_result_ != 1)
      internalReportLog();
    return;
  }
  const int32_t previous_failures = failure_count_;
  failure_count_ = previous_failures + 1;
  if (previous_failures < kFailuresBeforeGivingUp - 1) {
    const int delay = std::min(kRetryStepSeconds * (previous_failures + 1), kMaxRetryDelaySeconds);
    LumoraThread::PostDelayedTask(LumoraThread::IO, FROM_HERE,
                                  base::Bind(&HbqLogReportAdapter::internalReportLog, this),
                                  base::TimeDelta::FromSeconds(delay));
    busy_ = false;
    return;
  }
  LOG(WARNING) << "[HbqLogReport] retry upload osslog " << failure_count_
               << " times but fail at log " << log_->CurrentReadLogTime() << " pos "
               << log_->CurrentReadLogPos() << " with read length " << log_->LastReadSize();
  failure_count_ = 0;
  const int64_t now = base::Time::Now().ToTimeT();
  if (now - log_->CurrentReadLogTime() < kSkipAgeSeconds) {
    busy_ = false;
    return;
  }
  LOG(WARNING) << "[HbqLogReport] ignore osslog at " << log_->CurrentReadLogTime() << " pos "
               << log_->CurrentReadLogPos() << " with read length " << log_->LastReadSize();
  log_->SaveBreakpoint();
  busy_ = false;
  if (last_read_result_ != 1)
    internalReportLog();
}
