// The per-host state of one long connection: for each host the addresses to
// try with their failure marks and round robin (TcpDnsInfo), and the
// adaptive heartbeat tuners (HeartBeatTuner). Each long-connection timing
// policy builds its own context, so every new connection starts afresh.
//
//   NetContext context(data_directory);
//   context.AddHeartBeatTuner(gap_host, policy);     // 270
//   if (context.GetSocketStatus(gap_host) == TcpDnsInfo::kStatusAnswersLeft)
//     ip = context.GetNextIP(gap_host);             // round robin
//   context.SetFailedIPOfHost(gap_host, ip);         // after a failed connect
//   int seconds = context.StepUpHeartBeat(policy);   // after a heartbeat
//
// Addresses come from the process's HTTP DNS resolver (GetAllHostIPs): the
// unexpired answers first, then configured addresses not among them. The
// file "netcontext.json" in the folder "netcontext" of the data directory
// can seed the records; the context reads it and never writes it:
//
//   {"": [{"host": "gap.example", "ip_list": ["10.0.0.1"],
//          "current_ip_pos": 0, "heart_beat_timespan": 270,
//          "fetch_time": 1700000000, "socket_status": 1}]}
//
// A record lacking one of the six keys, with one of another type, or with an
// empty "ip_list" is skipped. When the file loads, the records of the CGI,
// mail and GAP hosts (network/http_dns_settings.h) are preloaded from the
// resolver.
//
// Threading: one thread, the connection's (client thread 7).

#ifndef NETWORK_NET_CONTEXT_H_
#define NETWORK_NET_CONTEXT_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "network/heart_beat_tuner.h"
#include "network/tcp_dns_info.h"

class HttpDnsResolver;

namespace base {
class DictionaryValue;
}  // namespace base

class NetContext final {
 public:
  explicit NetContext(const base::FilePath& data_directory);
  NetContext(const NetContext&) = delete;
  NetContext& operator=(const NetContext&) = delete;
  ~NetContext();

  // Creates |host|'s tuner for |strategy| unless the host has one; returns
  // the tuner's interval in seconds.
  int32_t AddHeartBeatTuner(const std::string& host, const void* strategy);
  // The tuner made for |strategy| (the first in host order) steps and
  // answers its interval; 270 when there is none. A step down while the
  // tuner is already decreasing first marks the host's address in use as
  // failed.
  int32_t StepUpHeartBeat(const void* strategy);
  int32_t StepDownHeartBeat(const void* strategy);
  int32_t GetHeartBeatInterval(const void* strategy) const;

  // The next address to try, the all-failed form, or "".
  std::string GetNextIP(const std::string& host);
  void SetFailedIPOfHost(const std::string& host, const std::string& ip);
  void ResetIPListStatus(const std::string& host);
  // TcpDnsInfo::Status; 4 for a host without any known address.
  int32_t GetSocketStatus(const std::string& host);

  // The host's record, or null. For tests and diagnostics.
  const TcpDnsInfo* FindRecord(const std::string& host) const;

 private:
  // The resolver's list of |host| with its two counts.
  std::vector<std::string> ResolverList(const std::string& host,
                                        int32_t* answer_count,
                                        int32_t* configured_count);
  TcpDnsInfo* GetOrCreateRecord(const std::string& host, const std::vector<std::string>& ips);
  HeartBeatTuner* FindTuner(const void* strategy) const;
  void LoadFile();
  void LoadRecord(const base::DictionaryValue& record);

  // The records sit under this key of the file; empty in this system.
  const std::string list_key_;
  const base::FilePath file_path_;
  std::string file_text_;
  std::map<std::string, std::unique_ptr<HeartBeatTuner>> tuners_;
  std::map<std::string, std::unique_ptr<TcpDnsInfo>> records_;
  scoped_refptr<HttpDnsResolver> resolver_;
};

#endif  // NETWORK_NET_CONTEXT_H_
