/*
 * Gives the fallback answers of a service context: default protobuf messages, zeros, empty strings
 * and false, with saves that do nothing. An implementation overrides just the operations it has
 * data for.
 */
#include "common/service/service_context.h"

#include "model/proto/qdx_allconfig.pb.h"
#include "profile/grand_login/grand_login.pb.h"

namespace service {

// The default instance is shared and lives on after the call, so returning a reference to it is
// valid.
const CPlx_Jvk::CorpBriefInfo& ServiceContext::GetCorpBriefInfo() {
  return CPlx_Jvk::CorpBriefInfo::default_instance();
}

// The key is ignored, so a caller cannot tell a missing value from a stored zero.
int64_t ServiceContext::GetCorpConfigInt64(const std::string& /*key*/) {
  return 0;
}

uint32_t ServiceContext::GetCorpConfigUint32(const std::string& /*key*/) {
  return 0;
}

std::string ServiceContext::GetCorpConfigString(const std::string& /*key*/) {
  return std::string();
}

bool ServiceContext::GetCorpConfigBool(const std::string& /*key*/) {
  return false;
}

const allconfig::systemconfig& ServiceContext::GetSystemConfig() {
  return allconfig::systemconfig::default_instance();
}

int64_t ServiceContext::GetGlobalConfigInt64(const std::string& /*key*/) {
  return 0;
}

uint32_t ServiceContext::GetGlobalConfigUint32(const std::string& /*key*/) {
  return 0;
}

std::string ServiceContext::GetGlobalConfigString(const std::string& /*key*/) {
  return std::string();
}

std::string ServiceContext::GetDeviceId() {
  return std::string();
}

bool ServiceContext::IsPersonalWork() {
  return false;
}

bool ServiceContext::IsInternetIndustry() {
  return false;
}

void ServiceContext::SaveCorpConfig(const CPlx_Jvk::CorpConfig& /*config*/) {}

void ServiceContext::UpdateUserInfo(const CPlx_Jvk::UserInfo& /*info*/) {}

// Nothing is kept: GetSystemConfig() above still returns the default message afterwards.
void ServiceContext::SaveSystemConfig(const allconfig::systemconfig& /*config*/) {}

}  // namespace service
