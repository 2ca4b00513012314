#include "logic/voiptalk/voipsdk/protoctask/per_host_link_net_context.h"

#include "base/files/file_path.h"
#include "base/logging.h"

namespace network {

// The link reads the context's status codes and fallback marker as its own.
static_assert(static_cast<int>(LinkNetContext::kSocketStatusAvailable) ==
                      static_cast<int>(TcpDnsInfo::kStatusAnswersLeft) &&
                  static_cast<int>(LinkNetContext::kSocketStatusRetrying) ==
                      static_cast<int>(TcpDnsInfo::kStatusConfiguredLeft) &&
                  static_cast<int>(LinkNetContext::kSocketStatusExhausted) ==
                      static_cast<int>(TcpDnsInfo::kStatusNoneLeft),
              "status codes differ");

PerHostLinkNetContext::PerHostLinkNetContext(const base::FilePath& data_directory)
    : context_(data_directory) {}

PerHostLinkNetContext::~PerHostLinkNetContext() = default;

int PerHostLinkNetContext::AddHeartBeatTuner(const std::string& host, const void* tuner_key) {
  return context_.AddHeartBeatTuner(host, tuner_key);
}

int PerHostLinkNetContext::StepUpHeartBeat(const void* tuner_key) {
  return context_.StepUpHeartBeat(tuner_key);
}

int PerHostLinkNetContext::StepDownHeartBeat(const void* tuner_key) {
  return context_.StepDownHeartBeat(tuner_key);
}

int PerHostLinkNetContext::GetSocketStatus(const std::string& host) {
  return context_.GetSocketStatus(host);
}

std::string PerHostLinkNetContext::GetNextIP(const std::string& host) {
  return context_.GetNextIP(host);
}

void PerHostLinkNetContext::SetFailedIPOfHost(const std::string& host, const std::string& ip) {
  context_.SetFailedIPOfHost(host, ip);
}

void PerHostLinkNetContext::ResetIPListStatus(const std::string& host) {
  context_.ResetIPListStatus(host);
}

std::unique_ptr<LinkNetContext> MakePerHostLinkNetContext(const base::FilePath& data_directory) {
  if (data_directory.empty()) {
    LOG(WARNING) << "VOIPLogic: no net context directory, resolving the host only";
    return std::make_unique<ResolverOnlyNetContext>();
  }
  return std::make_unique<PerHostLinkNetContext>(data_directory);
}

}  // namespace network
