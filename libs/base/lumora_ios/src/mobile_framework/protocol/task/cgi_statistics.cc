#include "protocol/task/cgi_statistics.h"

#include "common/qdx_oss_util/qdx_oss_util.h"

#include <iterator>
#include <map>
#include <vector>

#include "base/bind.h"
#include "base/logging.h"
#include "base/memory/singleton.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "common/app_state/app_state_manager.h"
#include "common/lumora_thread.h"
#include "protocol/task/lumora_protocol_task.h"

namespace {

constexpr int64_t kDurationBounds[] = {
    50,    100,   150,   200,   250,   300,   400,    600,    800,
    1000,  1500,  2000,  3000,  4000,  5000,  7000,   10000,  15000,
    20000, 30000, 40000, 60000, 80000, 120000, 180000, 240000, 360000};
constexpr int64_t kLastBucketUpper = 2147483647;

// The process's statistics facade.
class FacadeReporter final : public CgiStatisticsReporter {
 public:
  void LogOfflineKV(int id, const std::string& key, int64_t count) override {
    QdxOssUtil::LogOfflineKV(id, key, count);
  }
  void LogImmediatelyWithPlatform(const Immediate& report) override {
    QdxOssUtil::LogImmediatelyWithPlatform(
        static_cast<uint64_t>(report.type), report.id, report.key,
        static_cast<int32_t>(report.count), report.task_name, report.failed ? "1" : "0", 0,
        report.connect_time, report.version, std::string(), std::string(), 0);
  }
  void LogOfflineOSS(int id, const std::string& key, const std::string& text) override {
    QdxOssUtil::LogOfflineOSS(id, key, text);
  }
};

CgiStatisticsReporter* DefaultReporter() {
  static FacadeReporter* reporter = new FacadeReporter();
  return reporter;
}

std::string HttpRecord(const CgiSendRecord& send, const std::string& version) {
  return std::string(send.failed ? "1" : "0") + ";" + version + ";" +
         std::to_string(send.connect_time_ms) + ";" + send.task_name + ";" +
         std::to_string(send.ip_type);
}

std::string LongConnectionRecord(const CgiSendRecord& send) {
  return std::string(send.failed ? "1" : "0") + ";" + std::to_string(send.ip_type);
}

// Waits for the application-state manager, which takes it when it is made.
base::StaticAppStateObserver g_flush_on_background(base::Bind(&CgiStatistics::OnAppStateChanged));

}  // namespace

constexpr int CgiStatistics::kReportId;
constexpr int CgiStatistics::kFailureLineId;

// static
CgiStatistics* CgiStatistics::GetInstance() {
  return base::Singleton<CgiStatistics>::get();
}

CgiStatistics::CgiStatistics() : CgiStatistics(nullptr) {}

CgiStatistics::CgiStatistics(CgiStatisticsReporter* reporter)
    : reporter_(reporter ? reporter : DefaultReporter()),
      http_durations_(base::TimeDelta::FromSeconds(kMaxAgeSeconds), kMaxCount),
      http_failures_(base::TimeDelta::FromSeconds(kMaxAgeSeconds), kMaxCount),
      new_http_durations_(base::TimeDelta::FromSeconds(kMaxAgeSeconds), kMaxCount),
      new_http_records_(base::TimeDelta::FromSeconds(kMaxAgeSeconds), kMaxCount),
      http2_durations_(base::TimeDelta::FromSeconds(kMaxAgeSeconds), kMaxCount),
      http2_records_(base::TimeDelta::FromSeconds(kMaxAgeSeconds), kMaxCount),
      tcp_durations_(base::TimeDelta::FromSeconds(kMaxAgeSeconds), kMaxCount),
      tcp_records_(base::TimeDelta::FromSeconds(kMaxAgeSeconds), kMaxCount) {}

CgiStatistics::~CgiStatistics() = default;

void CgiStatistics::CountEvent(int id, const std::string& key) {
  reporter_->LogOfflineKV(id, key, 1);
}

void CgiStatistics::SetReporter(CgiStatisticsReporter* reporter) {
  reporter_ = reporter ? reporter : DefaultReporter();
}

// static
std::pair<int64_t, int64_t> CgiStatistics::DurationBucket(int64_t duration_ms) {
  int64_t lower = 0;
  for (int64_t upper : kDurationBounds) {
    if (duration_ms <= upper)
      return {lower, upper};
    lower = upper;
  }
  return {lower, kLastBucketUpper};
}

void CgiStatistics::Record(const CgiSendRecord& send) {
  const int duration = static_cast<int>(send.duration_ms);
  size_t due = 0;
  switch (send.channel) {
    case CgiSendRecord::kChannelCurl:
      if (!send.failed)
        due += http_durations_.Add(duration);
      due += http_failures_.Add(send.failed);
      if (send.failed)
        ReportFailureLine(send, "http");
      break;
    case CgiSendRecord::kChannelLongConnection:
      if (!send.failed)
        due += tcp_durations_.Add(duration);
      due += tcp_records_.Add(LongConnectionRecord(send));
      if (send.failed)
        ReportFailureLine(send, "tcp");
      break;
    case CgiSendRecord::kChannelHttpMock:
      if (!send.failed)
        due += new_http_durations_.Add(duration);
      due += new_http_records_.Add(HttpRecord(send, send.https_switch ? "1.1" : "1.0"));
      if (send.failed)
        ReportFailureLine(send, "newhttp");
      break;
    case CgiSendRecord::kChannelHttp2:
      if (!send.failed)
        due += http2_durations_.Add(duration);
      due += http2_records_.Add(HttpRecord(send, "2.0"));
      if (send.failed)
        ReportFailureLine(send, "http2");
      break;
    default:
      // Never sent.
      return;
  }
  if (due > 0)
    Flush();
}

void CgiStatistics::Flush() {
  ReportDurations(http_durations_, "http_task_dur_");
  ReportFailures(http_failures_);
  ReportDurations(new_http_durations_, "new_http_task_dur_");
  ReportRecords(new_http_records_, "NEW_HTTP_task", false);
  ReportDurations(http2_durations_, "http2_task_dur_");
  ReportRecords(http2_records_, "HTTP2_task", false);
  ReportDurations(tcp_durations_, "tcp_task_dur_");
  ReportRecords(tcp_records_, "TCP_task", true);
  http_durations_.Clear();
  http_failures_.Clear();
  new_http_durations_.Clear();
  new_http_records_.Clear();
  http2_durations_.Clear();
  http2_records_.Clear();
  tcp_durations_.Clear();
  tcp_records_.Clear();
}

// static
void CgiStatistics::OnAppStateChanged(bool foreground) {
  if (foreground)
    return;
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("operator()"),
                         base::Bind(&LumoraProtocolTask::FlushOSS));
}

size_t CgiStatistics::BufferedCountForTesting() const {
  return http_durations_.records().size() + http_failures_.records().size() +
         new_http_durations_.records().size() + new_http_records_.records().size() +
         http2_durations_.records().size() + http2_records_.records().size() +
         tcp_durations_.records().size() + tcp_records_.records().size();
}

void CgiStatistics::ReportDurations(const IntBuffer& buffer, const std::string& prefix) {
  std::map<std::pair<int64_t, int64_t>, int64_t> counts;  // ascending buckets
  for (const auto& record : buffer.records())
    ++counts[DurationBucket(record.second)];
  for (const auto& bucket : counts) {
    reporter_->LogOfflineKV(kReportId,
                            prefix + std::to_string(bucket.first.first) + "_" +
                                std::to_string(bucket.first.second),
                            bucket.second);
  }
}

void CgiStatistics::ReportFailures(const BoolBuffer& buffer) {
  std::map<bool, int64_t> counts;
  for (const auto& record : buffer.records())
    ++counts[record.second];
  for (const auto& entry : counts) {
    CgiStatisticsReporter::Immediate report;
    report.type = entry.first ? kTypeHttpFailure : kTypeHttpSuccess;
    report.id = kReportId;
    report.key = entry.first ? "HTTP_task_fail" : "HTTP_task_succ";
    report.count = entry.second;
    report.failed = entry.first;
    reporter_->LogImmediatelyWithPlatform(report);
  }
}

void CgiStatistics::ReportRecords(const TextBuffer& buffer,
                                  const std::string& key_prefix,
                                  bool long_connection) {
  std::map<std::string, int64_t> counts;
  for (const auto& record : buffer.records())
    ++counts[record.second];
  for (const auto& entry : counts) {
    const std::vector<std::string> fields =
        base::SplitString(entry.first, ";", base::KEEP_WHITESPACE, base::SPLIT_WANT_ALL);
    int failed = 0;
    int ip_type = 0;
    int connect_time = 0;
    CgiStatisticsReporter::Immediate report;
    if (long_connection) {
      if (fields.size() != 2 || !base::StringToInt(fields[0], &failed) ||
          !base::StringToInt(fields[1], &ip_type)) {
        continue;
      }
    } else {
      if (fields.size() != 5 || !base::StringToInt(fields[0], &failed) ||
          !base::StringToInt(fields[2], &connect_time) ||
          !base::StringToInt(fields[4], &ip_type)) {
        continue;
      }
      report.version = fields[1];
      report.task_name = fields[3];
      report.connect_time = connect_time;
    }
    const bool is_failure = failed == 1;
    if (long_connection)
      report.type = is_failure ? kTypeTcpFailure : kTypeTcpSuccess;
    else
      report.type = is_failure ? kTypeHttpFailure : kTypeHttpSuccess;
    report.id = kReportId;
    report.key = key_prefix + (ip_type == 2 ? "_ipv6" : "_ipv4") + (is_failure ? "_fail" : "_succ");
    report.count = entry.second;
    report.failed = is_failure;
    reporter_->LogImmediatelyWithPlatform(report);
  }
}

void CgiStatistics::ReportFailureLine(const CgiSendRecord& send, const char* channel) {
  reporter_->LogOfflineOSS(kFailureLineId, "GapTaskError",
                           std::to_string(send.error_code) + "," + channel + "," + send.task_name);
}
