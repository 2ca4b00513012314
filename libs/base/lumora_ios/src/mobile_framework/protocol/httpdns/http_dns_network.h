// The network an HTTP DNS answer was fetched on, as the answers record it:
// the type code (4 while the network monitor last saw Wi-Fi, otherwise 2)
// and the Wi-Fi network's name (never known on this platform, so empty).
// An answer fetched on another network is refreshed at once.
//
// Threading: any thread.

#ifndef PROTOCOL_HTTPDNS_HTTP_DNS_NETWORK_H_
#define PROTOCOL_HTTPDNS_HTTP_DNS_NETWORK_H_

#include <cstdint>
#include <string>

int32_t HttpDnsNetType();
std::string HttpDnsNetworkName();

#endif  // PROTOCOL_HTTPDNS_HTTP_DNS_NETWORK_H_
