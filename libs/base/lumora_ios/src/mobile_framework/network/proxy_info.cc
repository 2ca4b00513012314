#include "network/proxy_info.h"

#include <atomic>

namespace net {
namespace {

std::atomic<ProxyInfoSource> g_source{nullptr};

}  // namespace

void SetProxyInfoSource(ProxyInfoSource source) {
  g_source.store(source, std::memory_order_release);
}

bool GetProxyInfo(ProxyInfo* out) {
  ProxyInfoSource source = g_source.load(std::memory_order_acquire);
  if (!source)
    return false;
  ProxyInfo info;
  if (!source(&info))
    return false;
  if (info.type != ProxyInfo::TYPE_HTTP && info.type != ProxyInfo::TYPE_SOCKS5)
    return false;
  *out = info;
  return true;
}

}  // namespace net
