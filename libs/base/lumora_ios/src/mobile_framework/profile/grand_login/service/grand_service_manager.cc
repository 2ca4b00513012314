#include "profile/grand_login/service/grand_service_manager.h"

#include <algorithm>

#include "profile/grand_login/service/grand_common_service.h"
#include "profile/grand_login/service/grand_setting_service.h"

namespace lumora {

namespace {

template <typename T>
void Unregister(std::vector<grandservice::GrandServiceBase*>* services, const T* service) {
  if (!service)
    return;
  services->erase(std::remove(services->begin(), services->end(), service), services->end());
}

}  // namespace

std::unique_ptr<GrandServiceManager> GrandServiceManager::Create(
    grandservice::GrandServiceContext* context) {
  return std::unique_ptr<GrandServiceManager>(new GrandServiceManager(context));
}

GrandServiceManager::GrandServiceManager(grandservice::GrandServiceContext* context)
    : context_(context) {}

GrandServiceManager::~GrandServiceManager() {
  setting_service_.reset();
  common_service_.reset();
  services_.clear();
}

void GrandServiceManager::Init() {
  // The registry never lists a service that is gone.
  Unregister(&services_, common_service_.get());
  common_service_.reset(new GrandCommonService(context_));
  services_.push_back(common_service_.get());

  Unregister(&services_, setting_service_.get());
  setting_service_.reset(new grandservice::GrandSettingService(context_));
  services_.push_back(setting_service_.get());
}

}  // namespace lumora
