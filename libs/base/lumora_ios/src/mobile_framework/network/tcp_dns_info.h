// The addresses of one host of a long connection: the list to try, which of
// them failed, where the round robin stands and how many came from HTTP DNS
// answers and how many from the configuration.
//
//   TcpDnsInfo info;
//   info.AddIP("10.0.0.1");
//   info.AddIP("10.0.0.2");
//   info.UpdateCounts(/*answer_count=*/2, /*configured_count=*/0);
//   std::string ip = info.GetNextIP();     // "10.0.0.1", then "10.0.0.2", ...
//   info.SetFailedIPOfHost(ip);            // skipped from now on
//
// When every listed address has failed, GetNextIP() answers the all-failed
// form: kAllFailedMarker followed by the address at the current position.
// The GAP connection still connects to it but keeps CGI requests off the
// long connection.
//
// Status: 1 answer addresses remain; 3 the answer addresses are used up (or
// there are none) but configured ones remain; 4 nothing left to try.
//
// Threading: one thread, the connection's (client thread 7).

#ifndef NETWORK_TCP_DNS_INFO_H_
#define NETWORK_TCP_DNS_INFO_H_

#include <cstdint>
#include <string>
#include <vector>

class TcpDnsInfo final {
 public:
  enum Status {
    kStatusAnswersLeft = 1,
    kStatusConfiguredLeft = 3,
    kStatusNoneLeft = 4,
  };

  static const char kAllFailedMarker[];

  TcpDnsInfo() = default;
  TcpDnsInfo(const TcpDnsInfo&) = delete;
  TcpDnsInfo& operator=(const TcpDnsInfo&) = delete;

  // Appends |ip| unless it is listed already; the list never shrinks.
  void AddIP(const std::string& ip);
  // How many of the resolver's last list came from answers and from the
  // configuration.
  void UpdateCounts(int32_t answer_count, int32_t configured_count);
  // The next address that has not failed, the all-failed form, or "".
  std::string GetNextIP();
  void SetFailedIPOfHost(const std::string& ip);
  // Marks the address GetNextIP() handed out last as failed.
  void MarkCurrentIPFailed();
  // Clears the failure marks and restarts the round robin.
  void ResetIPListStatus();
  int32_t GetStatus() const { return status_; }

  // Values of a record read from "netcontext.json".
  void SetFileRecord(const std::string& host,
                     int32_t current_ip_pos,
                     int32_t heart_beat_timespan,
                     int32_t fetch_time,
                     int32_t socket_status);

  const std::vector<std::string>& ip_list() const { return ip_list_; }
  const std::vector<std::string>& failed_list() const { return failed_list_; }
  int32_t current_ip_pos() const { return current_ip_pos_; }
  int32_t used_count() const { return used_count_; }
  const std::string& host() const { return host_; }
  int32_t heart_beat_timespan() const { return heart_beat_timespan_; }
  int32_t fetch_time() const { return fetch_time_; }
  int32_t socket_status() const { return socket_status_; }

 private:
  bool IsFailed(const std::string& ip) const;
  // Listed addresses that are marked failed; marks of addresses the list
  // does not hold (a system-resolved address, say) do not count.
  size_t FailedListedCount() const;
  bool PositionInList() const;

  int32_t current_ip_pos_ = 0;
  int32_t used_count_ = 0;
  int32_t heart_beat_timespan_ = 0;
  int32_t fetch_time_ = 0;
  int32_t socket_status_ = 0;
  int32_t answer_count_ = 0;
  int32_t configured_count_ = 0;
  int32_t status_ = kStatusAnswersLeft;
  std::string host_;
  std::vector<std::string> ip_list_;
  std::vector<std::string> failed_list_;
  // Index of the address GetNextIP() handed out last; -1 when none since
  // the last reset.
  int32_t last_handed_out_ = -1;
};

#endif  // NETWORK_TCP_DNS_INFO_H_
