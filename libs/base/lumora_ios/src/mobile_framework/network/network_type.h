// The network type as the network monitor keeps it: 0 not reachable,
// 1 Wi-Fi, 2 cellular. The monitor lives in the runtime, above this
// library, so the runtime installs a reader of its value at start-up.
//
//   network::SetNetworkTypeSource(&ReadMonitorNetType);   // once, at start-up
//   if (network::GetNetworkType() == network::kNetworkTypeWifi) ...
//
// Without a source the type is 0 (not reachable).
//
// Threading: any thread; setting the source is atomic.

#ifndef NETWORK_NETWORK_TYPE_H_
#define NETWORK_NETWORK_TYPE_H_

#include <cstdint>

namespace network {

enum NetworkType : int32_t {
  kNetworkTypeNone = 0,
  kNetworkTypeWifi = 1,
  kNetworkTypeCellular = 2,
};

using NetworkTypeSource = int32_t (*)();

// Installs |source|; null restores "not reachable".
void SetNetworkTypeSource(NetworkTypeSource source);
int32_t GetNetworkType();

}  // namespace network

#endif  // NETWORK_NETWORK_TYPE_H_
