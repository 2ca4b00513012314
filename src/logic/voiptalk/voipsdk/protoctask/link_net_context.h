// LinkNetContext: what the VoIP long link asks of the per-host network
// context: the addresses to try in round robin, the failed ones, and the
// host's heartbeat tuner. The account's network context implements it; the
// link makes a fresh one for every connection through a factory:
//
//   tcp->SetNetContextFactory(base::Bind(&network::MakePerHostLinkNetContext));
//
// The link's default factory (per_host_link_net_context.h) adapts the
// framework's NetContext. ResolverOnlyNetContext knows no address: every
// connect then resolves the host name with the system resolver ("default").
//
// Statuses of GetSocketStatus: 1 addresses left to try, 3 addresses left
// after a first group was tried, 4 none left or none known.
//
// Threading: client thread 7 only, like the link.

#ifndef LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_LINK_NET_CONTEXT_H_
#define LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_LINK_NET_CONTEXT_H_

#include <memory>
#include <string>

#include "base/callback.h"
#include "network/tcp_dns_info.h"

namespace base {
class FilePath;
}  // namespace base

namespace network {

// Put before an address handed out after every address of the host failed.
constexpr const char* kFallbackAddressPrefix = TcpDnsInfo::kAllFailedMarker;

class LinkNetContext {
 public:
  enum SocketStatus {
    kSocketStatusAvailable = 1,
    kSocketStatusRetrying = 3,
    kSocketStatusExhausted = 4,
  };

  virtual ~LinkNetContext() = default;

  // |tuner_key| names the tuner of one timing strategy. The answers are
  // heartbeat intervals in seconds.
  virtual int AddHeartBeatTuner(const std::string& host, const void* tuner_key) = 0;
  virtual int StepUpHeartBeat(const void* tuner_key) = 0;
  virtual int StepDownHeartBeat(const void* tuner_key) = 0;

  virtual int GetSocketStatus(const std::string& host) = 0;
  // The next address in round robin; empty when none is known; prefixed with
  // kFallbackAddressPrefix once every address has failed.
  virtual std::string GetNextIP(const std::string& host) = 0;
  virtual void SetFailedIPOfHost(const std::string& host, const std::string& ip) = 0;
  virtual void ResetIPListStatus(const std::string& host) = 0;
};

// Knows no address and keeps no tuner.
class ResolverOnlyNetContext final : public LinkNetContext {
 public:
  int AddHeartBeatTuner(const std::string& host, const void* tuner_key) override { return 0; }
  int StepUpHeartBeat(const void* tuner_key) override { return 0; }
  int StepDownHeartBeat(const void* tuner_key) override { return 0; }
  int GetSocketStatus(const std::string& host) override { return kSocketStatusExhausted; }
  std::string GetNextIP(const std::string& host) override { return std::string(); }
  void SetFailedIPOfHost(const std::string& host, const std::string& ip) override {}
  void ResetIPListStatus(const std::string& host) override {}
};

// Makes the context of one connection on the given directory.
using LinkNetContextFactory =
    base::Callback<std::unique_ptr<LinkNetContext>(const base::FilePath&)>;

}  // namespace network

#endif  // LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_LINK_NET_CONTEXT_H_
