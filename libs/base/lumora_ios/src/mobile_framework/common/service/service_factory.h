// lumora::ServiceFactory: how the service registry makes an account's
// services, and how it resets the meeting side's business services.
//
//   std::unique_ptr<lumora::ServiceFactory> factory = lumora::CreateDefaultServiceFactory();
//   std::unique_ptr<service::ServiceBase> login =
//       factory->CreateService(lumora::FrameworkService::kLogin, context);
//
// The framework's default factory makes its own services and no business
// services: those belong to the meeting side above it, which installs a
// factory that makes them too (SetServiceFactoryMaker, at start-up);
// CreateServiceManager(context) then uses that one. Tests hand the registry
// one that makes recording fakes, to check the orders of creation, events
// and destruction.
//
// Threading: client thread 0, like the registry.

#ifndef COMMON_SERVICE_SERVICE_FACTORY_H_
#define COMMON_SERVICE_SERVICE_FACTORY_H_

#include <list>
#include <memory>

namespace service {
class ServiceBase;
class ServiceContext;
}

namespace lumora {

class BusinissServiceMgr;

// The registry's own services, in the order Init() creates them.
enum class FrameworkService {
  kHttp2,           // http2::Http2Service
  kLogin,           // LoginService (entered by its service::ServiceBase part)
  kPush,            // push::PushService
  kAppointment,     // appointment2::appointmentService2
  kMeetingMessage,  // meeting::MeetingMessageService
  kMeetingReport,   // meeting::MeetingReportService
  kBztFileManager,  // BztFileManager
};

class ServiceFactory {
 public:
  virtual ~ServiceFactory() = default;

  virtual std::unique_ptr<service::ServiceBase> CreateService(FrameworkService kind,
                                                              service::ServiceContext* context) = 0;

  // The business registry's reset: with a context it creates the talk
  // service, then the meeting service, and returns them in that order;
  // with null it deletes them and returns an empty list.
  virtual std::list<service::ServiceBase*> ResetBusinessServices(
      BusinissServiceMgr* registry,
      service::ServiceContext* context) = 0;
};

// The framework's own services; no business services.
std::unique_ptr<ServiceFactory> CreateDefaultServiceFactory();

// Installed once by the application before any registry is made; null
// goes back to the default.
using ServiceFactoryMaker = std::unique_ptr<ServiceFactory> (*)();
void SetServiceFactoryMaker(ServiceFactoryMaker maker);
// The installed maker's factory, else the default one.
std::unique_ptr<ServiceFactory> CreateServiceFactory();

}  // namespace lumora

#endif  // COMMON_SERVICE_SERVICE_FACTORY_H_
