/*
 * Ties the helpers a service works with to its lifetime: the constructor builds the state proxy
 * and protocol, the destructor takes everything down. Protocol tasks go straight through, while
 * serial and throttled work passes through helpers created on demand.
 */
#include "common/service/service_base.h"

#include "common/service/ph_promise_serial_executor.h"
#include "common/throttling_util/throttling_util.h"
#include "common/service/service_context.h"
#include "protocol/common/common_protocol.h"
#include "protocol/protobuf_src/corpinfo.pb.h"

namespace service {

ServiceBase::ServiceBase(ServiceContext* context)
    : context_(context),
      app_state_proxy_(new lumora::AppStateProxyImpl()),
      protocol_(new CommonProtocol(context->GetIOContext(),
                                   context->GetCorpConfig().is_open_gap_up(),
                                   1)) {
  app_state_proxy_->AddObserver(this);
}

ServiceBase::~ServiceBase() {
  // A removal during a notification only empties this service's slot.
  app_state_proxy_->RemoveObserver(this);
  throttles_.clear();
  // Serial tasks still waiting are skipped from here on; their continuations share the executor's
  // state, not this object.
  serial_executor_.reset();
  // The service's requests end with it.
  protocol_->Close();
  protocol_.reset();
  app_state_proxy_.reset();
}

ServiceContext* ServiceBase::GetContext() {
  return context_;
}

CommonProtocol* ServiceBase::GetProtocol() {
  return protocol_.get();
}

void ServiceBase::DoTask(LumoraProtocolTask* task, bool flag) {
  // GetProtocol() is virtual, so an override redirects tasks and cancellations, yet the destructor
  // closes only protocol_.
  GetProtocol()->DoTask(task, flag);
}

void ServiceBase::DoTask(HttpTask* task, bool flag) {
  GetProtocol()->DoTask(task, flag);
}

void ServiceBase::CancelTask(const std::string& name) {
  GetProtocol()->CancelTask(name);
}

void ServiceBase::SerialTask(const std::string& key, const SerialTaskCallback& task) {
  // The first call fixes the thread on which waiting tasks later start.
  if (!serial_executor_)
    serial_executor_.reset(new ph::PromiseSerialExecutor<std::string>());
  serial_executor_->Run(key, task);
}

void ServiceBase::ThrottleTask(const std::string& key,
                               base::TimeDelta interval,
                               const base::Closure& closure) {
  // Inserts an empty slot for a new interval. One key used with 30 s and 60 s gets two independent
  // throttles.
  std::unique_ptr<ThrottlingUtil<std::string>>& throttle = throttles_[interval];
  if (!throttle)
    throttle.reset(new ThrottlingUtil<std::string>(interval));
  throttle->Do(key, closure);
}

}  // namespace service
