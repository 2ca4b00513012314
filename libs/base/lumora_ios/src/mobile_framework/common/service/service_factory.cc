#include "common/service/service_factory.h"

#include "common/service/framework_services.h"

namespace lumora {

namespace {

class DefaultServiceFactory final : public ServiceFactory {
 public:
  std::unique_ptr<service::ServiceBase> CreateService(FrameworkService kind,
                                                      service::ServiceContext* context) override {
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

  std::list<service::ServiceBase*> ResetBusinessServices(
      BusinissServiceMgr* registry,
      service::ServiceContext* context) override {
    return registry->Reset(context);
  }
};

}  // namespace

std::unique_ptr<ServiceFactory> CreateDefaultServiceFactory() {
  return std::make_unique<DefaultServiceFactory>();
}

}  // namespace lumora
