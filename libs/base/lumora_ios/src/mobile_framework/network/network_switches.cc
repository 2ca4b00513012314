#include "network/network_switches.h"

#include <atomic>

namespace network {
namespace {

std::atomic<int> g_enable_ipv6{0};
std::atomic<int> g_https_time_out_second{15};
std::atomic<bool> g_https_switch{true};
std::atomic<int> g_ssl_verify{0};

}  // namespace

int GetEnableIPv6Switch() {
  return g_enable_ipv6.load(std::memory_order_relaxed);
}

void SetEnableIPv6Switch(int value) {
  g_enable_ipv6.store(value, std::memory_order_relaxed);
}

int GetHttpsTimeOutSecondSwitch() {
  return g_https_time_out_second.load(std::memory_order_relaxed);
}

void SetHttpsTimeOutSecondSwitch(int seconds) {
  g_https_time_out_second.store(seconds, std::memory_order_relaxed);
}

bool GetHttpsSwitch() {
  return g_https_switch.load(std::memory_order_relaxed);
}

void SetHttpsSwitch(bool on) {
  g_https_switch.store(on, std::memory_order_relaxed);
}

int GetSslVerifySwitch() {
  return g_ssl_verify.load(std::memory_order_relaxed);
}

void SetSslVerifySwitch(int value) {
  g_ssl_verify.store(value, std::memory_order_relaxed);
}

}  // namespace network
