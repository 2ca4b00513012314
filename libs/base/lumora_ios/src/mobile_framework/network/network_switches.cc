#include "network/network_switches.h"

#include <atomic>

namespace network {
namespace {

std::atomic<int> g_enable_ipv6{0};

}  // namespace

int GetEnableIPv6Switch() {
  return g_enable_ipv6.load(std::memory_order_relaxed);
}

void SetEnableIPv6Switch(int value) {
  g_enable_ipv6.store(value, std::memory_order_relaxed);
}

}  // namespace network
