#include "profile/app_common.h"

#include <cstdlib>

#include "base/logging.h"
#include "base/strings/stringprintf.h"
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

}  // namespace

AppCommon* AppCommon::GetInstance() {
  static AppCommon instance;
  return &instance;
}

AppCommon::AppCommon() = default;

AppCommon::~AppCommon() = default;

void AppCommon::SetProxyInfo(const ProxyInfo& proxy) {
  proxy_.reset();
  if (proxy.type == kProxyHttp || proxy.type == kProxySocks5)
    proxy_.reset(new ProxyInfo(proxy));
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
