#include "network/network_type.h"

#include <atomic>

namespace network {
namespace {

std::atomic<NetworkTypeSource> g_source{nullptr};

}  // namespace

void SetNetworkTypeSource(NetworkTypeSource source) {
  g_source.store(source);
}

int32_t GetNetworkType() {
  NetworkTypeSource source = g_source.load();
  return source ? source() : kNetworkTypeNone;
}

}  // namespace network
