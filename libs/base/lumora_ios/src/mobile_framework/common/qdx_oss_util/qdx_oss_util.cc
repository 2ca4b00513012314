#include "common/qdx_oss_util/qdx_oss_util.h"

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/strings/stringprintf.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_oss_log_manager.h"

namespace QdxOssUtil {

namespace {

void PostToBridge(const base::Closure& task) {
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE, task);
}

// The bridges of this platform, on thread 0.

void BridgeOfflineKV(int32_t key, const std::string& item_name, int64_t value) {
  HbqOssLogManager::sharedInstance()->offlineLogKV(static_cast<uint32_t>(key), item_name,
                                                   static_cast<double>(value));
}

void BridgeOfflineKVWithSubKey(int32_t key,
                               const std::string& item_name,
                               const std::string& sub_key) {
  HbqOssLogManager::sharedInstance()->offlineLogKV(static_cast<uint32_t>(key), item_name,
                                                   sub_key);
}

void BridgeOfflineKVMac(int32_t key, const std::string& item_name, int64_t value) {
  std::string text = base::StringPrintf("%d\t\t\t%s\t\t\t%lld", key, item_name.c_str(),
                                        static_cast<long long>(value));
  content::NotificationService* service = content::NotificationService::current();
  if (!service)
    return;
  service->Notify(kOfflineKVMacNotificationType, content::NotificationService::AllSources(),
                  content::Details<std::string>(&text));
}

void BridgeValue(const std::string& text) {
  HbqOssLogManager::sharedInstance()->logValue(text);
}

// Holds the copied arguments until the task is destroyed.
template <typename... Args>
void Discard(const Args&...) {}

}  // namespace

void LogOfflineKV(int32_t key, const std::string& item_name, int64_t value) {
  LOG(INFO) << "logofflinekv. k = " << key << ", s = " << item_name << ", n = " << value;
  PostToBridge(base::Bind(&BridgeOfflineKV, key, item_name, value));
}

void LogOfflineKV(int32_t key,
                  const std::string& item_name,
                  int64_t /*value*/,
                  const std::string& sub_key) {
  PostToBridge(base::Bind(&BridgeOfflineKVWithSubKey, key, item_name, sub_key));
}

void LogOfflineKVMac(int32_t key, const std::string& item_name, int64_t value) {
  LOG(INFO) << "logofflinekv. k = " << key << ", s = " << item_name << ", n = " << value;
  PostToBridge(base::Bind(&BridgeOfflineKVMac, key, item_name, value));
}

void LogValue(const std::string& text) {
  PostToBridge(base::Bind(&BridgeValue, text));
}

void LogOfflineOSS(int32_t key, const std::string& name, const std::string& content) {
  PostToBridge(base::Bind(&Discard<int32_t, std::string, std::string>, key, name, content));
}

void LogOfflineOSS(int32_t key,
                   const std::string& text1,
                   int32_t number1,
                   const std::string& text2,
                   const std::string& text3,
                   int64_t number2,
                   int64_t number3,
                   const std::string& text4,
                   const std::string& text5) {
  PostToBridge(base::Bind(&Discard<int32_t, std::string, int32_t, std::string, std::string,
                                   int64_t, int64_t, std::string, std::string>,
                          key, text1, number1, text2, text3, number2, number3, text4, text5));
}

void LogImmediately(uint64_t log_id,
                    int32_t key,
                    const std::string& item_name,
                    int32_t value,
                    const std::string& text1,
                    const std::string& text2,
                    int64_t number1,
                    int64_t number2,
                    const std::string& text3,
                    const std::string& text4) {
  PostToBridge(base::Bind(&Discard<uint64_t, int32_t, std::string, int32_t, std::string,
                                   std::string, int64_t, int64_t, std::string, std::string>,
                          log_id, key, item_name, value, text1, text2, number1, number2, text3,
                          text4));
}

void LogImmediatelyWithPlatform(uint64_t log_id,
                                int32_t key,
                                const std::string& item_name,
                                int32_t value,
                                const std::string& text1,
                                const std::string& text2,
                                int64_t number1,
                                int64_t number2,
                                const std::string& text3,
                                const std::string& text4,
                                const std::string& platform_text,
                                int64_t platform_number) {
  PostToBridge(base::Bind(
      &Discard<uint64_t, int32_t, std::string, int32_t, std::string, std::string, int64_t,
               int64_t, std::string, std::string, std::string, int64_t>,
      log_id, key, item_name, value, text1, text2, number1, number2, text3, text4, platform_text,
      platform_number));
}

void LogOfflineKVPb(int32_t key, const std::string& item_name, int64_t value) {
  PostToBridge(base::Bind(&Discard<int32_t, std::string, int64_t>, key, item_name, value));
}

void LogOfflineKVPb(int32_t key,
                    const std::string& item_name,
                    int64_t value,
                    const std::string& text) {
  PostToBridge(base::Bind(&Discard<int32_t, std::string, int64_t, std::string>, key, item_name,
                          value, text));
}

void LogOfflineOSSPb(int32_t key, std::shared_ptr<google::protobuf::Message> record) {
  LOG(WARNING) << "LogOfflineOSSPb common. k = " << key;
  PostToBridge(base::Bind(&Discard<int32_t, std::shared_ptr<google::protobuf::Message>>, key,
                          record));
}

}  // namespace QdxOssUtil
