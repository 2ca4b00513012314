/*
 * Asks the network monitor afresh on each call and keeps no state, so two calls may differ.
 */
#include "protocol/httpdns/http_dns_network.h"

#include "network/network_type.h"

namespace {
constexpr int32_t kNetTypeWifi = 4;
constexpr int32_t kNetTypeOther = 2;
}  // namespace

int32_t HttpDnsNetType() {
  return network::GetNetworkType() == network::kNetworkTypeWifi ? kNetTypeWifi : kNetTypeOther;
}

std::string HttpDnsNetworkName() {
  return std::string();
}
