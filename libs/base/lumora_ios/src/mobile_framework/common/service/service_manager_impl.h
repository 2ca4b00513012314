// lumora::ServiceManagerImpl: the service registry of one account (see
// service_manager.h for its contract).
//
//   std::unique_ptr<lumora::ServiceManager> registry(lumora::CreateServiceManager(context));
//   registry->Init();   // HTTP/2, login, push, appointment, meeting message,
//                       // meeting report, file manager; then talk and meeting
//                       // in front of them
//
// Threading: client thread 0.

#ifndef COMMON_SERVICE_SERVICE_MANAGER_IMPL_H_
#define COMMON_SERVICE_SERVICE_MANAGER_IMPL_H_

#include <stdint.h>

#include <list>
#include <map>
#include <memory>

#include "base/macros.h"
#include "common/service/service_factory.h"
#include "common/service/service_manager.h"

namespace lumora {

// A keyed service that may not exist (yet).
class ServiceHolder {
 public:
  virtual ~ServiceHolder() = default;
  virtual bool Exists() const = 0;
  virtual service::ServiceBase* Get() = 0;
};

class ServiceManagerImpl final : public ServiceManager {
 public:
  ServiceManagerImpl(service::ServiceContext* context, std::unique_ptr<ServiceFactory> factory);
  // Resets the business services (deleting them), then deletes the own
  // services, the file manager first.
  ~ServiceManagerImpl() override;

  void Init() override;

  LoginService* GetLoginService() override;
  meeting::MeetingMessageService* GetMeetingMessageService() override;
  BztFileManager* GetBztFileManager() override;
  http2::Http2Service* GetHttp2Service() override;
  push::PushService* GetPushService() override;
  appointment2::appointmentService2* GetAppointmentService() override;

  void OnLoginSuccess(bool restored) override;
  void OnSessionInvalid() override;
  void OnAccountSwitched(uint64_t previous_vid) override;

  const std::list<service::ServiceBase*>& GetBusinissServices() override;
  service::ServiceBase* GetServiceByKey(uint64_t key) override;

 private:
  std::unique_ptr<service::ServiceBase> Create(FrameworkService kind);
  // Calls |event| on every service, then on every keyed service that exists.
  template <typename Event>
  void FanOut(Event event);

  // Owned services, in declaration order; deleted in reverse.
  std::unique_ptr<service::ServiceBase> push_service_;
  std::unique_ptr<service::ServiceBase> http2_service_;
  std::unique_ptr<service::ServiceBase> appointment_service_;
  std::unique_ptr<service::ServiceBase> login_service_;
  std::unique_ptr<service::ServiceBase> meeting_message_service_;
  std::unique_ptr<service::ServiceBase> meeting_report_service_;
  std::unique_ptr<service::ServiceBase> bzt_file_manager_;

  service::ServiceContext* const context_;  // not owned
  std::list<service::ServiceBase*> services_;
  // Nothing registers keyed services on this platform; the map stays empty.
  std::map<uint64_t, ServiceHolder*> keyed_services_;
  // Present once the business services were made.
  std::unique_ptr<BusinissServiceMgr> business_registry_;

  const std::unique_ptr<ServiceFactory> factory_;

  DISALLOW_COPY_AND_ASSIGN(ServiceManagerImpl);
};

}  // namespace lumora

#endif  // COMMON_SERVICE_SERVICE_MANAGER_IMPL_H_
