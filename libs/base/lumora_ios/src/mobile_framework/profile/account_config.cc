#include "profile/account_config.h"

#include <atomic>

#include "base/bind.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "common/lumora_thread.h"
#include "model/proto/qdx_allconfig.pb.h"
#include "network/network_switches.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/protobuf_src/corp_option_table.h"
#include "protocol/protobuf_src/corpinfo.pb.h"

namespace lumora {

namespace {

std::atomic<int64_t> g_server_login_by_tcp{0};

struct SwitchValues {
  int64_t https = 0;
  int64_t time_out = 0;
  int64_t safe_cdn = 0;
  int64_t http2 = 0;
  bool short_link = false;
  int64_t ssl_verify = 0;
  int64_t ipv6 = 0;
  int64_t cdn_strategy = 0;
  int64_t login_by_tcp = 0;
};

int64_t GlobalInt64(const char* key) {
  return OptionToInt64(GlobalOptionString(key));
}

void SetSwitchesOnIOThread(const std::string& reason, uint64_t uin, const SwitchValues& v) {
  const bool https = v.https == 1;
  LOG(INFO) << reason << " vid: " << uin << " Https: " << https << " Http_Timeout: " << v.time_out
            << " Http2: " << v.http2 << " HttpMock: " << v.short_link
            << " Safe_CDN: " << (v.safe_cdn == 1) << " SSL_Verify: " << v.ssl_verify
            << " Enable_IPv6: " << v.ipv6 << " cdn_enable_new_conn_strategy: " << v.cdn_strategy
            << " enable_login_by_tcp: " << v.login_by_tcp;
  network::SetHttpsSwitch(https);
  network::SetHttpsTimeOutSecondSwitch(static_cast<int>(v.time_out));
  network::HttpCgiTaskDispatcher::SetAccountHttp2Switch(static_cast<int>(v.http2));
  network::HttpCgiTaskDispatcher::SetAccountHttpMockSwitch(v.short_link ? 1 : 0);
  network::SetSslVerifySwitch(static_cast<int>(v.ssl_verify));
  network::SetEnableIPv6Switch(static_cast<int>(v.ipv6));
}

}  // namespace

void MergeOptions(const OptionList& options, OptionMap* table) {
  for (const CPlx_Jvk::config_option& option : options)
    (*table)[option.key()] = option.value();
}

OptionMap BuildOptionMap(const OptionList& options) {
  OptionMap table;
  MergeOptions(options, &table);
  return table;
}

const OptionMap& GlobalConfigDefaults() {
  static const auto* const kDefaults = new OptionMap{
      {"https_time_out_second", "60"},
      {"hcvroom_first_max_count", "5"},
      {"qdxhcv_beta_test_closed", "1"},
      {"resign_customer_all_select_limit", "50"},
      {"enable_gmail_proxy", "1"},
      {"crmroom_test_finish", "1"},
      {"https_switch", "1"},
      {"contactme_max_select_contact_cnt", "2000"},
      {"group_send_muti_media", "9"},
      {"personal_group_send_times", "1"},
      {"crm_can_send_video", "1"},
  };
  return *kDefaults;
}

GlobalSnapshot<OptionMap>& GlobalOptionsSnapshot() {
  static auto* const snapshot = new GlobalSnapshot<OptionMap>();
  return *snapshot;
}

GlobalSnapshot<CPlx_Jvk::CorpConfig>& CorpConfigSnapshot() {
  static auto* const snapshot = new GlobalSnapshot<CPlx_Jvk::CorpConfig>();
  return *snapshot;
}

int64_t OptionToInt64(const std::string& text) {
  int64_t value = 0;
  return base::StringToInt64(text, &value) ? value : 0;
}

uint32_t OptionToUint32(const std::string& text) {
  unsigned value = 0;
  return base::StringToUint(text, &value) ? value : 0;
}

bool OptionToBool(const std::string& text) {
  std::string trimmed;
  base::TrimWhitespaceASCII(text, base::TRIM_ALL, &trimmed);
  trimmed = base::ToLowerASCII(trimmed);
  return trimmed == "true" || trimmed == "1";
}

std::string CorpOptionString(const OptionMap& table, const std::string& key) {
  auto found = table.find(key);
  if (found != table.end())
    return found->second;
  const OptionMap& defaults = CorpOptionTable::BuiltInValues();
  auto fallback = defaults.find(key);
  return fallback != defaults.end() ? fallback->second : std::string();
}

std::string GlobalOptionString(const std::string& key) {
  if (const OptionMap* options = GlobalOptionsSnapshot().Get()) {
    auto found = options->find(key);
    if (found != options->end())
      return found->second;
  }
  const OptionMap& defaults = GlobalConfigDefaults();
  auto fallback = defaults.find(key);
  return fallback != defaults.end() ? fallback->second : std::string();
}

std::map<std::string, int64_t> GlobalOptionsInt64ByPrefix(const std::string& prefix) {
  std::map<std::string, int64_t> result;
  const OptionMap* options = GlobalOptionsSnapshot().Get();
  if (prefix.empty() || !options)
    return result;
  for (auto it = options->lower_bound(prefix);
       it != options->end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    int64_t value = 0;
    if (base::StringToInt64(it->second, &value))
      result[it->first] = value;
  }
  return result;
}

int64_t ServerLoginByTcpSwitch() {
  return g_server_login_by_tcp.load(std::memory_order_relaxed);
}

void ApplyNetworkSwitches(const std::string& reason, uint64_t uin,
                          const allconfig::systemconfig& system) {
  SwitchValues values;
  values.https = GlobalInt64("https_switch");
  values.time_out = GlobalInt64("https_time_out_second");
  values.safe_cdn = GlobalInt64("safe_cdn_switch");
  values.http2 = GlobalInt64("enable_http2");
  values.short_link = system.short_link_optimize();
  values.ssl_verify = GlobalInt64("enable_ssl_verify");
  values.ipv6 = GlobalInt64("enable_ipv6");
  values.cdn_strategy = GlobalInt64("cdn_enable_new_conn_strategy");
  values.login_by_tcp = GlobalInt64("enable_login_by_tcp");
  g_server_login_by_tcp.store(values.login_by_tcp, std::memory_order_relaxed);
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("SetSwitchValue"),
                         base::Bind(&SetSwitchesOnIOThread, reason, uin, values));
}

}  // namespace lumora
