// Server switches that the socket layer reads at each use. The profile
// side applies them when the server's switch settings arrive; until then
// they hold their defaults.
//
//   network::SetEnableIPv6Switch(2);   // from the server's settings
//   int order = network::GetEnableIPv6Switch();
//
// enable_ipv6: 0 until set. 1 IPv4 addresses before IPv6, 2 IPv6 before
// IPv4, 3 IPv6 only (IPv4 when there is no IPv6), anything else IPv4 only
// (IPv6 when there is no IPv4).
//
// https_time_out_second: 15 until set. A libcurl connection idle for longer
// than this many seconds opens a fresh TCP connection on its next request;
// a hand-made HTTP/1.1 connection no longer reuses its kept socket.
//
// https_switch: on until set (on means the value 1). Off, the hand-made
// HTTP/1.1 connections keep no socket between requests.
//
// enable_ssl_verify: 0 until set; the profile's switch step writes it.
//
// Threading: any thread; the values are atomic.

#ifndef NETWORK_NETWORK_SWITCHES_H_
#define NETWORK_NETWORK_SWITCHES_H_

namespace network {

int GetEnableIPv6Switch();
void SetEnableIPv6Switch(int value);

int GetHttpsTimeOutSecondSwitch();
void SetHttpsTimeOutSecondSwitch(int seconds);

bool GetHttpsSwitch();
void SetHttpsSwitch(bool on);

int GetSslVerifySwitch();
void SetSslVerifySwitch(int value);

}  // namespace network

#endif  // NETWORK_NETWORK_SWITCHES_H_
