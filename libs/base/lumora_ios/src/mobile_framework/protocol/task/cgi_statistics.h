// CgiStatistics: the transport statistics of the family CGI tasks. Every
// finished send adds its duration and outcome to one of eight buffers (by
// channel); the buffers are aggregated and reported together when one of
// them is due (100 records, or a record arriving while its oldest is 600 s
// old) or when the application goes to the background. Failed sends are
// also reported at once as "GapTaskError" lines.
//
//   CgiSendRecord send;
//   send.channel = CgiSendRecord::kChannelCurl;
//   send.duration_ms = 120;  send.failed = false;  send.task_name = "getsetting";
//   CgiStatistics::GetInstance()->Record(send);   // may flush all eight
//
// Durations are counted per bucket with keys such as "http_task_dur_100_150";
// per-send records of HTTP/1.1, HTTP/2 and the long connection are counted
// per distinct record and reported with their IP type.
//
// Reports go through a CgiStatisticsReporter: the default one hands them to
// the statistics facade (common/qdx_oss_util); tests install their own.
//
// Threading: client thread 7 only (the background trigger posts there), so
// the buffers take no lock.

#ifndef PROTOCOL_TASK_CGI_STATISTICS_H_
#define PROTOCOL_TASK_CGI_STATISTICS_H_

#include <cstdint>
#include <string>
#include <utility>

#include "protocol/task/statistics_throttle.h"

namespace base {
template <typename T>
struct DefaultSingletonTraits;
}  // namespace base

// One finished send, as the family CGI task knows it.
struct CgiSendRecord {
  // The task's send channel for statistics.
  enum Channel {
    kChannelNone = 0,
    kChannelCurl = 1,
    kChannelLongConnection = 2,
    kChannelHttpMock = 3,
    kChannelHttp2 = 4,
  };
  int channel = kChannelNone;
  int64_t duration_ms = 0;
  bool failed = false;
  int error_code = 0;
  std::string task_name;
  int connect_time_ms = 0;
  // 1 IPv4, 2 IPv6, 0 not recorded.
  int ip_type = 0;
  // The process-wide HTTPS switch: HTTP/1.1 records say "1.1" when on.
  bool https_switch = false;
};

// Where the reports go.
class CgiStatisticsReporter {
 public:
  // An immediate report with platform fields.
  struct Immediate {
    int type = 0;
    int id = 0;
    std::string key;
    int64_t count = 0;
    std::string task_name;
    bool failed = false;
    std::string version;
    int64_t connect_time = 0;
  };

  virtual ~CgiStatisticsReporter() = default;
  virtual void LogOfflineKV(int id, const std::string& key, int64_t count) = 0;
  virtual void LogImmediatelyWithPlatform(const Immediate& report) = 0;
  virtual void LogOfflineOSS(int id, const std::string& key, const std::string& text) = 0;
};

class CgiStatistics final {
 public:
  static constexpr int kReportId = 78502592;
  static constexpr int kFailureLineId = 80000318;
  static constexpr int kTypeHttpSuccess = 40546;
  static constexpr int kTypeHttpFailure = 40547;
  static constexpr int kTypeTcpSuccess = 40544;
  static constexpr int kTypeTcpFailure = 40545;
  static constexpr int kMaxCount = 100;
  static constexpr int kMaxAgeSeconds = 600;

  // The process-wide buffers; created on first use, deleted at exit.
  static CgiStatistics* GetInstance();

  // |reporter| is not owned; null is the statistics facade.
  explicit CgiStatistics(CgiStatisticsReporter* reporter);
  CgiStatistics(const CgiStatistics&) = delete;
  CgiStatistics& operator=(const CgiStatistics&) = delete;
  ~CgiStatistics();

  void SetReporter(CgiStatisticsReporter* reporter);

  // The recording step of a finished send; flushes all eight buffers when
  // one of them is due. A send on channel 0 (never sent) records nothing.
  void Record(const CgiSendRecord& send);
  // Reports and empties all eight buffers.
  void Flush();
  // One key-value count of a send event (net failure, retry success, bad
  // reply format), reported at once.
  void CountEvent(int id, const std::string& key);

  // The application-state trigger: entering the background posts a flush
  // of the process's buffers to client thread 7; the foreground does
  // nothing. A static observer registered at start-up calls it.
  static void OnAppStateChanged(bool foreground);

  // The bucket (lower, upper) of a duration: upper is the first of the 27
  // bounds not below it, lower the bound before (0 for the first); above
  // 360000 ms the bucket is (360000, 2147483647).
  static std::pair<int64_t, int64_t> DurationBucket(int64_t duration_ms);

  size_t BufferedCountForTesting() const;

 private:
  friend struct base::DefaultSingletonTraits<CgiStatistics>;
  CgiStatistics();

  using IntBuffer = QdxOssUtil::StatisticsThrottle<int>;
  using BoolBuffer = QdxOssUtil::StatisticsThrottle<bool>;
  using TextBuffer = QdxOssUtil::StatisticsThrottle<std::string>;

  void ReportDurations(const IntBuffer& buffer, const std::string& prefix);
  void ReportFailures(const BoolBuffer& buffer);
  void ReportRecords(const TextBuffer& buffer, const std::string& key_prefix, bool long_connection);
  void ReportFailureLine(const CgiSendRecord& send, const char* channel);

  CgiStatisticsReporter* reporter_;
  IntBuffer http_durations_;
  BoolBuffer http_failures_;
  IntBuffer new_http_durations_;
  TextBuffer new_http_records_;
  IntBuffer http2_durations_;
  TextBuffer http2_records_;
  IntBuffer tcp_durations_;
  TextBuffer tcp_records_;
};

#endif  // PROTOCOL_TASK_CGI_STATISTICS_H_
