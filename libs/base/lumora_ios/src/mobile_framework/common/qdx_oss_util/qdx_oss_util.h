// QdxOssUtil: the one entry point through which every part of the client
// records a statistic. Any thread may call; each call copies its arguments
// into a task for client thread 0, where the record goes to the statistics
// log (third_party/HbqLogReport/.../hbq_oss_log_manager.h):
//
//   QdxOssUtil::LogOfflineKV(79505634, "meeting_see_member", 1);
//   QdxOssUtil::LogOfflineKV(78502592, "conn", 0, "sub-key");   // sub-key record
//   QdxOssUtil::LogValue(line);                                // a raw line
//
// On this platform key/value records and raw lines reach the log manager;
// LogOfflineKVMac becomes notification 135 on thread 0 with the text
// "key\t\t\tname\t\t\tvalue"; every other kind of record is posted and
// then discarded. A record posted while thread 0 is not running is lost
// without a message. The facade keeps no state.
//
// Threading: any thread.

#ifndef COMMON_QDX_OSS_UTIL_QDX_OSS_UTIL_H_
#define COMMON_QDX_OSS_UTIL_QDX_OSS_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>

namespace google {
namespace protobuf {
class Message;
}  // namespace protobuf
}  // namespace google

namespace QdxOssUtil {

// The notification that carries a LogOfflineKVMac record on thread 0.
constexpr int kOfflineKVMacNotificationType = 135;

void LogOfflineKV(int32_t key, const std::string& item_name, int64_t value);
// The value is not passed on: the record carries 0 and the sub-key.
void LogOfflineKV(int32_t key,
                  const std::string& item_name,
                  int64_t value,
                  const std::string& sub_key);
void LogOfflineKVMac(int32_t key, const std::string& item_name, int64_t value);
void LogValue(const std::string& text);

// Accepted and discarded on this platform.
void LogOfflineOSS(int32_t key, const std::string& name, const std::string& content);
void LogOfflineOSS(int32_t key,
                   const std::string& text1,
                   int32_t number1,
                   const std::string& text2,
                   const std::string& text3,
                   int64_t number2,
                   int64_t number3,
                   const std::string& text4,
                   const std::string& text5);
void LogImmediately(uint64_t log_id,
                    int32_t key,
                    const std::string& item_name,
                    int32_t value,
                    const std::string& text1,
                    const std::string& text2,
                    int64_t number1,
                    int64_t number2,
                    const std::string& text3,
                    const std::string& text4);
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
                                int64_t platform_number);
void LogOfflineKVPb(int32_t key, const std::string& item_name, int64_t value);
void LogOfflineKVPb(int32_t key,
                    const std::string& item_name,
                    int64_t value,
                    const std::string& text);
void LogOfflineOSSPb(int32_t key, std::shared_ptr<google::protobuf::Message> record);

}  // namespace QdxOssUtil

#endif  // COMMON_QDX_OSS_UTIL_QDX_OSS_UTIL_H_
