// lumora::ServiceManager: an account's service registry. The account
// profile owns one; it creates the account's services, hands them out, and
// passes the account's events to all of them in a fixed order.
//
//   // The profile, while loading:
//   service_manager_.reset(lumora::CreateServiceManager(this));
//   service_manager_->Init();
//   service_manager_->OnLoginSuccess(true);      // stored as logged in
//   if (previous_vid != 0 && previous_vid != vid)
//     service_manager_->OnAccountSwitched(previous_vid);
//
//   LoginService* login = profile->GetServiceManager()->GetLoginService();
//   if (login) login->Logout(false);             // null before Init()
//
// Delivery order: talk service, meeting service (the meeting side's
// business services, from its registry), then the registry's own: HTTP/2,
// login, push, appointment, meeting message, meeting report, file manager.
// Destruction: the business services first, then the own services in
// reverse order of creation (the file manager first).
//
// Getters for services the account does not have are left out; every
// getter may return null (before Init()).
//
// Threading: client thread 0; no lock. The events run synchronously on the
// calling thread.

#ifndef COMMON_SERVICE_SERVICE_MANAGER_H_
#define COMMON_SERVICE_SERVICE_MANAGER_H_

#include <stdint.h>

#include <list>
#include <memory>

class BztFileManager;
class LoginService;

namespace appointment2 {
class appointmentService2;
}
namespace http2 {
class Http2Service;
}
namespace meeting {
class MeetingMessageService;
}
namespace push {
class PushService;
}
namespace service {
class ServiceBase;
class ServiceContext;
}

namespace lumora {

class ServiceFactory;

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // Creates the services; once per registry.
  virtual void Init() = 0;

  virtual LoginService* GetLoginService() = 0;
  virtual meeting::MeetingMessageService* GetMeetingMessageService() = 0;
  virtual BztFileManager* GetBztFileManager() = 0;
  virtual http2::Http2Service* GetHttp2Service() = 0;
  virtual push::PushService* GetPushService() = 0;
  virtual appointment2::appointmentService2* GetAppointmentService() = 0;

  // The account events, to every service in delivery order.
  virtual void OnLoginSuccess(bool restored) = 0;
  virtual void OnSessionInvalid() = 0;
  virtual void OnAccountSwitched(uint64_t previous_vid) = 0;

  // Every service that hears the account events, in delivery order.
  virtual const std::list<service::ServiceBase*>& GetBusinissServices() = 0;
  // The service registered for |key|, or null.
  virtual service::ServiceBase* GetServiceByKey(uint64_t key) = 0;
};

// A new registry without services, over |context|, which outlives it; its
// services come from the installed factory (service_factory.h).
ServiceManager* CreateServiceManager(service::ServiceContext* context);
// The same, making its services through |factory|.
ServiceManager* CreateServiceManager(service::ServiceContext* context,
                                     std::unique_ptr<ServiceFactory> factory);

}  // namespace lumora

#endif  // COMMON_SERVICE_SERVICE_MANAGER_H_
