// Connect statistics of the TCP connections: every connect result goes to
// the statistics reporter as report 40294 (success) or 40295 (failure)
// under key 78502592, named by the address family ("TCP_conn_ipv4_succ",
// "TCP_conn_ipv6_fail", ...).
//
//   network::TcpConnectStatistics::Record(EIPType_IPv4, net::ERR_CONNECTION_REFUSED);
//
// Results pass a throttle shared by all TCP connections (window 60 s, at
// most 1 record buffered, so each record is reported at once). A failure
// equal to the last reported failure (same family and code) is not
// reported again until a success has been reported.
//
// RecordHttp() does the same for the hand-made HTTP/1.1 connections,
// RecordHttp2() for the HTTP/2 connections.
//
// Reports go to the statistics facade (common/qdx_oss_util) unless a test
// installs its own reporter with SetReporter(); null drops them.
//
// Threading: client thread 7 only.

#ifndef NETWORK_TCP_CONNECT_STATISTICS_H_
#define NETWORK_TCP_CONNECT_STATISTICS_H_

#include <cstdint>
#include <string>

namespace network {

struct ConnectStatisticsReport {
  uint64_t report_id = 0;
  int32_t key = 0;
  std::string event_name;
  int32_t count = 0;
  std::string category;
  // The connect result; 0 for success.
  int net_error = 0;
  // Its short name ("ERR_CONNECTION_REFUSED"); empty for success.
  std::string error_name;
};

using ConnectStatisticsReporter = void (*)(const ConnectStatisticsReport& report);

class TcpConnectStatistics final {
 public:
  static constexpr uint64_t kSuccessReportId = 40294;
  static constexpr uint64_t kFailureReportId = 40295;
  static constexpr int32_t kReportKey = 78502592;
  static constexpr int64_t kThrottleWindowSeconds = 60;
  static constexpr size_t kThrottleLimit = 1;

  TcpConnectStatistics() = delete;

  // One connect result: |ip_type| 1 IPv4, 2 IPv6, 0 other; |net_error| 0 or
  // a negative net error.
  static void Record(int ip_type, int net_error);
  // The same for the hand-made HTTP/1.1 connections, with a throttle and a
  // last failure of their own, named "NEW_HTTP_conn_ipv4_succ" and so on.
  static void RecordHttp(int ip_type, int net_error);
  // The same for the HTTP/2 connections: "HTTP2_conn_ipv4_succ" and so on.
  static void RecordHttp2(int ip_type, int net_error);

  // Null drops the reports.
  static void SetReporter(ConnectStatisticsReporter reporter);

  // Forgets the throttle's records and the last failure.
  static void ResetForTesting();
};

}  // namespace network

#endif  // NETWORK_TCP_CONNECT_STATISTICS_H_
