#include "profile/app_common.h"

#include <cstdlib>

#include "base/logging.h"
#include "base/strings/stringprintf.h"
#include "network/proxy_info.h"
#include "protocol/task/app_version_text.h"

#if !defined(LUMORA_BUNDLE_SHORT_VERSION) || !defined(LUMORA_BUNDLE_VERSION)
#error "the version values come from the build (cmake/session.cmake)"
#endif

namespace app_common {

namespace {

const char kNoVersion[] = "0.0.99.0000";

// The process-wide version text is set before main runs, as every
// request and report reads it.
const bool kVersionTextSet = [] {
  network::SetAppVersionText(AppCommon::GetInstance()->GetAppVersion());
  return true;
}();

bool AppProxy(net::ProxyInfo* out) {
  ProxyInfo proxy;
  if (!AppCommon::GetInstance()->CopyProxyInfo(&proxy))
    return false;
  out->host = proxy.server;
  out->port = proxy.port;
  out->user_name = proxy.user_name;
  out->password = proxy.password;
  out->type = proxy.type;
  return true;
}

// The sockets and connections take the launch command's proxy from here.
const bool kProxySourceSet = [] {
  net::SetProxyInfoSource(&AppProxy);
  return true;
}();

}  // namespace

AppCommon* AppCommon::GetInstance() {
  static AppCommon instance;
  return &instance;
}

AppCommon::AppCommon() = default;

AppCommon::~AppCommon() = default;

void AppCommon::SetProxyInfo(const ProxyInfo& proxy) {
  std::unique_ptr<ProxyInfo> kept;
  if (proxy.type == kProxyHttp || proxy.type == kProxySocks5)
    kept.reset(new ProxyInfo(proxy));
  base::AutoLock hold(proxy_lock_);
  proxy_ = std::move(kept);
}

bool AppCommon::CopyProxyInfo(ProxyInfo* out) const {
  base::AutoLock hold(proxy_lock_);
  if (!proxy_)
    return false;
  *out = *proxy_;
  return true;
}

std::string AppCommon::GetAppVersion() {
  if (!version_.empty())
    return version_;
  const std::string short_version = LUMORA_BUNDLE_SHORT_VERSION;
  version_ = short_version.empty() ? std::string(kNoVersion)
                                   : VersionFrom(short_version, LUMORA_BUNDLE_VERSION);
  LOG(INFO) << "Get Current Mac Version : " << version_;
  return version_;
}

// static
std::string AppCommon::VersionFrom(const std::string& short_version, const std::string& build) {
  const long number = strtol(build.c_str(), nullptr, 10);
  return base::StringPrintf("%s.%ld", short_version.c_str(), number);
}

}  // namespace app_common
