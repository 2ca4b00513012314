// The facts one download collects about itself, shared by the download task
// and its range tasks, and the statistics built from them at its end: the
// comma-separated "download" line (80000167) and two records of the
// statistics report schema (80000932, 80000966).
//
//   scoped_refptr<BztDownloadStatistics> stats = new BztDownloadStatistics;
//   stats->start_time = NowMs();
//   ...
//   stats->FinishForReport(NowMs(), target_length, &device);
//   QdxOssUtil::LogOfflineOSS(80000167, "download", stats->DownloadLine());
//
// Threading: written and read on client thread 7 only; the reference count
// is atomic.

#ifndef CONVERSATION_PROTOCOL_BZT_BZT_DOWNLOAD_STATISTICS_H_
#define CONVERSATION_PROTOCOL_BZT_BZT_DOWNLOAD_STATISTICS_H_

#include <cstdint>
#include <string>

#include "base/memory/ref_counted.h"

class BztDownloadStatistics final : public base::RefCountedThreadSafe<BztDownloadStatistics> {
 public:
  struct Device {
    std::string device_model;
    std::string manufacturer;
    std::string platform;
    std::string os_version;
    uint32_t net_type = 0;
  };

  BztDownloadStatistics() = default;
  BztDownloadStatistics(const BztDownloadStatistics&) = delete;
  BztDownloadStatistics& operator=(const BztDownloadStatistics&) = delete;

  // The device fields of this machine.
  static Device CurrentDevice();

  // Fills the report fields: device, times (start and end in seconds,
  // duration in ms), the target's length when it could be read (< 0: keep
  // the size known before), and zeroes fields 20 and 21.
  void FinishForReport(uint64_t now_ms, int64_t target_length, const Device& device);
  // The 22 fields in order, "," between them, texts through EscapeStatText.
  std::string DownloadLine() const;

  int32_t record_kind = 1;
  std::string device_model;
  std::string manufacturer;
  std::string platform;
  std::string os_version;
  int32_t stage = 0;
  uint64_t start_time = 0;
  uint64_t end_time = 0;
  uint64_t duration = 0;
  uint32_t net_type = 0;
  std::string file_extension;
  uint64_t file_size = 0;
  uint64_t url_cgi_cost = 0;
  int32_t url_cgi_error = 0;
  int32_t url_cgi_head_error = 0;
  std::string request_file_id;
  std::string download_url;
  int32_t reply_status = 0;
  uint32_t resume_kind = 1;
  uint64_t transfer_start = 0;
  uint32_t reserved = 0;
  int32_t transfer_error = 0;

 private:
  friend class base::RefCountedThreadSafe<BztDownloadStatistics>;
  ~BztDownloadStatistics() = default;
};

// MD5 states of the report.
constexpr int kMd5Differs = 0;
constexpr int kMd5Matched = 1;
constexpr int kMd5NotCompared = 3;

// KiB per second: bytes * 1000 / elapsed ms, then / 1024, rounded down; 0
// when no time passed.
uint64_t DownloadSpeedKiB(uint64_t bytes, uint64_t elapsed_ms);
// 1 when the caller's file id names a big-CDN file ("*1*" anywhere).
int64_t BigCdnOrBzt(const std::string& file_id);

#endif  // CONVERSATION_PROTOCOL_BZT_BZT_DOWNLOAD_STATISTICS_H_
