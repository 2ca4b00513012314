/*
 * Owns an account's services and passes the account's events on to them. Init() has the factory
 * make the framework services and then the business services, which are put at the front of the
 * shared list. FanOut() walks that list, then the keyed services, so the list's order is the order
 * of delivery. The list holds bare pointers; the framework services belong to the unique_ptr
 * members, and the business services are created and deleted through the factory.
 */
#include "common/service/service_manager_impl.h"

#include <utility>

#include "base/logging.h"
#include "common/service/framework_services.h"

namespace lumora {

ServiceManager* CreateServiceManager(service::ServiceContext* context) {
  // The maker is asked now, so installing another one later does not change this registry.
  return CreateServiceManager(context, CreateServiceFactory());
}

ServiceManager* CreateServiceManager(service::ServiceContext* context,
                                     std::unique_ptr<ServiceFactory> factory) {
  return new ServiceManagerImpl(context, std::move(factory));
}

ServiceManagerImpl::ServiceManagerImpl(service::ServiceContext* context,
                                       std::unique_ptr<ServiceFactory> factory)
    : context_(context), factory_(std::move(factory)) {}

ServiceManagerImpl::~ServiceManagerImpl() {
  // Null before Init(), when there is nothing to tear down. This must happen in the body, while
  // factory_ still exists: it is declared last, so it would be the first member destroyed.
  if (business_registry_) {
    factory_->ResetBusinessServices(business_registry_.get(), nullptr);
    business_registry_.reset();
  }
  // The bare pointers go before the services they name. The resets below then follow the member
  // declarations in reverse.
  keyed_services_.clear();
  services_.clear();
  bzt_file_manager_.reset();
  meeting_report_service_.reset();
  meeting_message_service_.reset();
  login_service_.reset();
  appointment_service_.reset();
  http2_service_.reset();
  push_service_.reset();
}

std::unique_ptr<service::ServiceBase> ServiceManagerImpl::Create(FrameworkService kind) {
  std::unique_ptr<service::ServiceBase> created = factory_->CreateService(kind, context_);
  // A kind the factory does not make stays out of the list, so FanOut() never meets a null from
  // here.
  if (created)
    services_.push_back(created.get());
  return created;
}

void ServiceManagerImpl::Init() {
  // The registry doubles as the mark that Init() has run.
  if (business_registry_) {
    // A second run would replace services that the list still names.
    LOG(ERROR) << "ServiceManager Init called again, ignored";
    return;
  }
  if (!http2_service_)
    http2_service_ = Create(FrameworkService::kHttp2);
  login_service_ = Create(FrameworkService::kLogin);
  push_service_ = Create(FrameworkService::kPush);
  appointment_service_ = Create(FrameworkService::kAppointment);
  meeting_message_service_ = Create(FrameworkService::kMeetingMessage);
  meeting_report_service_ = Create(FrameworkService::kMeetingReport);
  bzt_file_manager_ = Create(FrameworkService::kBztFileManager);

  business_registry_.reset(new BusinissServiceMgr());
  std::list<service::ServiceBase*> business =
      factory_->ResetBusinessServices(business_registry_.get(), context_);
  // Splicing moves the nodes in front and keeps their order: talk, meeting before HTTP/2, login
  // gives talk, meeting, HTTP/2, login. An empty list changes nothing.
  services_.splice(services_.begin(), business);
}

// The getters find the real class behind each service (null for a
// service of another class, as the fakes of tests are).
LoginService* ServiceManagerImpl::GetLoginService() {
  // A dynamic_cast of null is null, which covers the time before Init().
  return dynamic_cast<LoginService*>(login_service_.get());
}

meeting::MeetingMessageService* ServiceManagerImpl::GetMeetingMessageService() {
  return dynamic_cast<meeting::MeetingMessageService*>(meeting_message_service_.get());
}

BztFileManager* ServiceManagerImpl::GetBztFileManager() {
  return dynamic_cast<BztFileManager*>(bzt_file_manager_.get());
}

http2::Http2Service* ServiceManagerImpl::GetHttp2Service() {
  return dynamic_cast<http2::Http2Service*>(http2_service_.get());
}

push::PushService* ServiceManagerImpl::GetPushService() {
  return dynamic_cast<push::PushService*>(push_service_.get());
}

appointment2::appointmentService2* ServiceManagerImpl::GetAppointmentService() {
  return dynamic_cast<appointment2::appointmentService2*>(appointment_service_.get());
}

// The copies hold pointers, not services, so a hook must not delete a service whose turn is still
// to come. One added to services_ during an event first hears the next event.
template <typename Event>
void ServiceManagerImpl::FanOut(Event event) {
  // Copies: a service may change the registry from its hook.
  const std::list<service::ServiceBase*> services = services_;
  for (service::ServiceBase* service : services)
    event(service);
  const std::map<uint64_t, ServiceHolder*> keyed = keyed_services_;
  for (const auto& entry : keyed) {
    // Asked right before use, because an earlier hook may have changed the answer.
    if (entry.second->Exists())
      event(entry.second->Get());
  }
}

void ServiceManagerImpl::OnLoginSuccess(bool restored) {
  FanOut([restored](service::ServiceBase* service) { service->OnLoginSuccess(restored); });
}

void ServiceManagerImpl::OnSessionInvalid() {
  FanOut([](service::ServiceBase* service) { service->OnSessionInvalid(); });
}

void ServiceManagerImpl::OnAccountSwitched(uint64_t previous_vid) {
  FanOut([previous_vid](service::ServiceBase* service) {
    service->OnAccountSwitched(previous_vid);
  });
}

const std::list<service::ServiceBase*>& ServiceManagerImpl::GetBusinissServices() {
  // The live list, not a copy: it is empty before Init() and does not include keyed services.
  return services_;
}

service::ServiceBase* ServiceManagerImpl::GetServiceByKey(uint64_t key) {
  auto it = keyed_services_.find(key);
  // An unknown key and a holder without a service look the same to the caller.
  if (it == keyed_services_.end() || !it->second->Exists())
    return nullptr;
  return it->second->Get();
}

}  // namespace lumora
