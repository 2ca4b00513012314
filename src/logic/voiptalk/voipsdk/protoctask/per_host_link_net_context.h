// PerHostLinkNetContext: the VoIP long link's view (LinkNetContext) of the
// framework's per-host network context (NetContext): the HTTP DNS answers
// and configured addresses of the host, the failure marks, the round robin
// and the adaptive heartbeat. The link makes one per connection:
//
//   std::unique_ptr<network::LinkNetContext> context =
//       network::MakePerHostLinkNetContext(netcontext_dir);
//
// Without a directory there is nowhere to keep the context's file, so the
// factory answers ResolverOnlyNetContext instead.
//
// Threading: client thread 7 only, like the link.

#ifndef LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_PER_HOST_LINK_NET_CONTEXT_H_
#define LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_PER_HOST_LINK_NET_CONTEXT_H_

#include <memory>
#include <string>

#include "logic/voiptalk/voipsdk/protoctask/link_net_context.h"
#include "network/net_context.h"

namespace base {
class FilePath;
}  // namespace base

namespace network {

class PerHostLinkNetContext final : public LinkNetContext {
 public:
  explicit PerHostLinkNetContext(const base::FilePath& data_directory);
  ~PerHostLinkNetContext() override;

  int AddHeartBeatTuner(const std::string& host, const void* tuner_key) override;
  int StepUpHeartBeat(const void* tuner_key) override;
  int StepDownHeartBeat(const void* tuner_key) override;
  int GetSocketStatus(const std::string& host) override;
  std::string GetNextIP(const std::string& host) override;
  void SetFailedIPOfHost(const std::string& host, const std::string& ip) override;
  void ResetIPListStatus(const std::string& host) override;

 private:
  NetContext context_;
};

// The link's default LinkNetContextFactory.
std::unique_ptr<LinkNetContext> MakePerHostLinkNetContext(const base::FilePath& data_directory);

}  // namespace network

#endif  // LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_PER_HOST_LINK_NET_CONTEXT_H_
