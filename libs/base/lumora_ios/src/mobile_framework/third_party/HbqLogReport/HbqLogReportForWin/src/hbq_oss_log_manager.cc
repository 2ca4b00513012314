#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_oss_log_manager.h"

#include <cmath>
#include <limits>

#include "base/memory/singleton.h"
#include "base/time/time.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/dep/protocol/osslogbase/osslogbase.pb.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_log_format.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_log_report_adapter.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/osslog_util.h"

namespace {

// Truncates toward zero; values no 64-bit integer holds saturate (NaN is 0)
// rather than being undefined.
int64_t TruncateToInt64(double value) {
  if (std::isnan(value))
    return 0;
  if (value >= 9223372036854775808.0)
    return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0)
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

}  // namespace

constexpr int32_t HbqOssLogManager::kRollMode;
constexpr int32_t HbqOssLogManager::kSizeLimit;
constexpr int32_t HbqOssLogManager::kReadSize;

// static
HbqOssLogManager* HbqOssLogManager::sharedInstance() {
  return base::Singleton<HbqOssLogManager>::get();
}

HbqOssLogManager::HbqOssLogManager() : adapter_(new HbqLogReportAdapter()) {}

HbqOssLogManager::~HbqOssLogManager() = default;

void HbqOssLogManager::setConfig(const HbqLogReportInfo& info) {
  info_ = info;
  adapter_->setReportInfo(info_);
}

void HbqOssLogManager::initOssLog(const OssLogOptions& options) {
  HbqLogReportOptions report_options;
  report_options.roll_mode = kRollMode;
  report_options.size_limit = kSizeLimit;
  report_options.read_size = kReadSize;
  report_options.directory = options.directory;
  report_options.report_callback = options.report_callback;
  adapter_->setupWithOption(report_options);
}

void HbqOssLogManager::reportLog() {
  adapter_->reportLog();
}

bool HbqOssLogManager::HasIdentity() const {
  return !info_.os.empty() && !info_.app_version.empty() && info_.platform != 0;
}

OssItem HbqOssLogManager::GetOssItem() const {
  OssItem item;
  item.set_kidtype(LONGTYPE);
  item.set_skid(std::to_string(info_.vid));
  item.set_tm(static_cast<uint32_t>(base::Time::Now().ToTimeT()));
  item.set_gid(info_.gid);
  item.set_corpid(info_.corpid);
  return item;
}

std::string HbqOssLogManager::GetLogContent(uint32_t key,
                                            const std::string& item_name,
                                            const std::string& payload) const {
  HbqLogFormatStruct line;
  line.time = static_cast<uint32_t>(base::Time::Now().ToTimeT());
  line.key = key;
  line.item_name = item_name;
  line.vid = info_.vid;
  line.platform = static_cast<uint32_t>(info_.platform);
  line.os = info_.os;
  line.app_version = info_.app_version;
  line.payload = payload;
  return HbqLogFormatStruct::EncodeAsString(line);
}

void HbqOssLogManager::LogItem(uint32_t key, const std::string& item_name, const OssItem& item) {
  const std::string bytes = item.SerializeAsString();
  const std::string payload =
      osslog::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  adapter_->log(GetLogContent(key, item_name, payload));
}

void HbqOssLogManager::offlineLogKV(uint32_t key, const std::string& item_name, double value) {
  if (!HasIdentity())
    return;
  OssItem item = GetOssItem();
  OssKV* kv = item.mutable_osskv();
  kv->set_statkey(static_cast<int32_t>(key));
  kv->set_itemname(item_name);
  kv->set_val(TruncateToInt64(value));
  LogItem(key, item_name, item);
}

void HbqOssLogManager::offlineLogKV(uint32_t key,
                                    const std::string& item_name,
                                    const std::string& sub_key) {
  if (!HasIdentity())
    return;
  OssItem item = GetOssItem();
  if (!sub_key.empty()) {
    item.set_kidtype(STRTYPE);
    item.set_skid(sub_key);
  }
  OssKV* kv = item.mutable_osskv();
  kv->set_statkey(static_cast<int32_t>(key));
  kv->set_itemname(item_name);
  kv->set_val(0);
  LogItem(key, item_name, item);
}

void HbqOssLogManager::logValue(const std::string& line) {
  adapter_->log(line);
}
