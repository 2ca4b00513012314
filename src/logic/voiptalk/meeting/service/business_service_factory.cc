/*
 * Builds the application's service factory and installs it for the process. Framework services
 * come from the default factory, while business services come from the registry passed in, which
 * leads to the BusinissServiceImpl singleton. That singleton also holds the endpoints, and its
 * Reset reads them, so installation has to precede the first service manager's Init. Endpoints and
 * key material are read separately from one file, and a failure of either is logged without
 * stopping the rest.
 */
#include "logic/voiptalk/meeting/service/business_service_factory.h"

#include <utility>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "common/service/businiss_service_mgr.h"
#include "common/service/service_base.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_live_con_engine.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/live_con_engine.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"

namespace businiss {

namespace {

class BusinessServiceFactory final : public lumora::ServiceFactory {
 public:
  // Asks for the default factory directly. Going through the installed maker would produce another
  // BusinessServiceFactory, and so on without end.
  BusinessServiceFactory() : framework_(lumora::CreateDefaultServiceFactory()) {}

  std::unique_ptr<service::ServiceBase> CreateService(lumora::FrameworkService kind,
                                                      service::ServiceContext* context) override {
    return framework_->CreateService(kind, context);
  }

  // Goes past |framework_| to the registry. A null |context| is passed on as it is and makes the
  // registry delete its services.
  std::list<service::ServiceBase*> ResetBusinessServices(
      lumora::BusinissServiceMgr* registry,
      service::ServiceContext* context) override {
    return registry->Reset(context);
  }

 private:
  const std::unique_ptr<lumora::ServiceFactory> framework_;
};

}  // namespace

std::unique_ptr<lumora::ServiceFactory> CreateBusinessServiceFactory() {
  return std::make_unique<BusinessServiceFactory>();
}

// Only later resets use |settings|. Services that already exist are not remade here.
void InstallBusinessServiceFactory(const TalkProtocolSettings& settings) {
  BusinissServiceImpl::GetInstance()->set_talk_settings(settings);
  lumora::SetServiceFactoryMaker(&CreateBusinessServiceFactory);
}

void InstallBusinessServices(const base::FilePath& settings_file) {
  TalkProtocolSettings settings;
  std::string error;
  if (!LoadTalkProtocolSettings(settings_file, &settings, &error))
    LOG(ERROR) << "signalling endpoints not set: " << error;
  lumora::voip_protocol::VoipKeyMaterial keys;
  // Key material is installed only after a complete read. On failure the install call is skipped,
  // so whatever was installed before stays.
  if (lumora::voip_protocol::LoadVoipKeyMaterial(settings_file, &keys, &error)) {
    lumora::voip_protocol::InstallVoipKeyMaterial(
        std::make_shared<const lumora::voip_protocol::VoipKeyMaterial>(std::move(keys)));
  } else {
    LOG(ERROR) << "signalling key material not set: " << error;
  }
  // Reached even when both reads failed, so the services can still be made.
  InstallBusinessServiceFactory(settings);
  MultiMediaComponent::SetLiveConEngineMaker(loopback::LoopbackEngineMaker());
}

}  // namespace businiss
