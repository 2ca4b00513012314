// AppCommon: the process-wide values the main client's launch command
// decides (the network proxy, the public-build flag, the server
// environment's docker name, debug mode), and the cached version text.
//
//   app_common::AppCommon* app = app_common::AppCommon::GetInstance();
//   app->SetProxyInfo(proxy);              // kept only for HTTP and SOCKS5
//   if (const app_common::ProxyInfo* p = app->GetProxyInfo()) ...;
//
// The version text ("short.build") is computed once during static
// initialisation from the build's version values and becomes the
// process-wide text every request carries (LoginUtil::GetAppVersion).
//
// The proxy is the network layer's (net::GetProxyInfo): AppCommon installs
// itself as its source before main runs.
//
// Threading: the shell writes the values on client thread 0; the proxy may
// change while thread 7 reads it through CopyProxyInfo, the other values
// are written before the first network task.

#ifndef PROFILE_APP_COMMON_H_
#define PROFILE_APP_COMMON_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/synchronization/lock.h"

namespace app_common {

// The launch command's proxy types that are kept.
enum ProxyType : int32_t {
  kProxyHttp = 1,
  kProxySocks5 = 3,
};

struct ProxyInfo {
  std::string server;
  int32_t port = 0;
  std::string user_name;
  std::string password;
  int32_t type = 0;
};

class AppCommon {
 public:
  static AppCommon* GetInstance();

  AppCommon();
  virtual ~AppCommon();
  AppCommon(const AppCommon&) = delete;
  AppCommon& operator=(const AppCommon&) = delete;

  // Drops the stored proxy, then keeps a copy when |proxy|'s type is HTTP
  // or SOCKS5.
  void SetProxyInfo(const ProxyInfo& proxy);
  // The stored proxy, or null. Thread 0 only.
  const ProxyInfo* GetProxyInfo() const { return proxy_.get(); }
  // A copy of the stored proxy; false without one. Any thread.
  bool CopyProxyInfo(ProxyInfo* out) const;

  void SetPublicVersion(int32_t is_public) { is_public_ver_ = is_public != 0 ? 1 : 0; }
  bool IsPublicVersion() const { return is_public_ver_ != 0; }
  void SetDockerName(const std::string& name) { docker_name_ = name; }
  std::string GetDockerName() const { return docker_name_; }
  void SetDebugMode(bool on) { is_debug_mode_ = on; }
  bool IsDebugMode() const { return is_debug_mode_; }

  // The cached version text; computed from the build's values on first
  // use, "0.0.99.0000" when they give nothing.
  std::string GetAppVersion();

  // "short.build": |build| read as a decimal integer (0 when it is not one).
  static std::string VersionFrom(const std::string& short_version, const std::string& build);

 private:
  std::string version_;
  mutable base::Lock proxy_lock_;
  std::unique_ptr<ProxyInfo> proxy_;  // written under proxy_lock_
  int32_t is_public_ver_ = 0;
  std::string docker_name_;
  bool is_debug_mode_ = false;
};

}  // namespace app_common

#endif  // PROFILE_APP_COMMON_H_
