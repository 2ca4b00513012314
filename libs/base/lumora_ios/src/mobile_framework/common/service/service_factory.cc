/*
 * Makes the framework's services by kind and decides which factory a new registry gets. An
 * installed maker takes precedence; without one, the default factory here is used, which has no
 * business services to offer.
 */
#include "common/service/service_factory.h"

#include "common/service/framework_services.h"

namespace lumora {

namespace {

class DefaultServiceFactory final : public ServiceFactory {
 public:
  std::unique_ptr<service::ServiceBase> CreateService(FrameworkService kind,
                                                      service::ServiceContext* context) override {
    // There is no default label, so compilers that check enum switches can report a new kind left
    // out here. A value outside the enum falls through to null.
    switch (kind) {
      case FrameworkService::kHttp2:
        return std::make_unique<http2::Http2Service>(context);
      case FrameworkService::kLogin:
        return std::make_unique<LoginService>(context);
      case FrameworkService::kPush:
        return std::make_unique<push::PushService>(context);
      case FrameworkService::kAppointment:
        return std::make_unique<appointment2::appointmentService2>(context);
      case FrameworkService::kMeetingMessage:
        return std::make_unique<meeting::MeetingMessageService>(context);
      case FrameworkService::kMeetingReport:
        return std::make_unique<meeting::MeetingReportService>(context);
      case FrameworkService::kBztFileManager:
        return std::make_unique<BztFileManager>(context);
    }
    return nullptr;
  }

  // Creation and teardown calls get the same empty list, since this factory has nothing to create
  // or delete.
  std::list<service::ServiceBase*> ResetBusinessServices(
      BusinissServiceMgr* /*registry*/,
      service::ServiceContext* /*context*/) override {
    return {};
  }
};

// Written at start-up, before the client threads make registries.
ServiceFactoryMaker g_service_factory_maker = nullptr;

}  // namespace

std::unique_ptr<ServiceFactory> CreateDefaultServiceFactory() {
  return std::make_unique<DefaultServiceFactory>();
}

void SetServiceFactoryMaker(ServiceFactoryMaker maker) {
  // A plain write without a lock; it affects factories made from now on, not those already handed
  // out.
  g_service_factory_maker = maker;
}

std::unique_ptr<ServiceFactory> CreateServiceFactory() {
  if (g_service_factory_maker)
    return g_service_factory_maker();
  return CreateDefaultServiceFactory();
}

}  // namespace lumora
