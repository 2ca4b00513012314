// service::ServiceBase: the base of every account-bound service. It gives
// the service its account (the context), its own application-state proxy,
// its own protocol front end, and the hooks through which the account's
// service registry passes the account's events.
//
//   class PushService final : public service::ServiceBase {
//    public:
//     explicit PushService(service::ServiceContext* context) : ServiceBase(context) {}
//     void OnAppStateChanged(int state) override;   // from its proxy
//     void OnLoginSuccess(bool restored) override;  // from the registry
//     void OnSessionInvalid() override;
//     void Fetch() {
//       DoTask(new FetchTask(base::Bind(&PushService::OnFetched, AsWeakPtr())), false);
//       ThrottleTask("report", base::TimeDelta::FromSeconds(30),
//                    base::Bind(&PushService::Report, AsWeakPtr()));
//     }
//   };
//
// Hooks, all empty here: OnAppStateChanged(state) (codes in
// common/app_state/app_state_proxy.h); OnLoginSuccess(restored) with true
// when the profile was loaded already logged in and false after a fresh
// login; OnSessionInvalid(); OnAccountSwitched(previous_vid) once after the
// profile was loaded in place of another account.
//
// SerialTask() runs promise-returning tasks one after the other per key
// (ph_promise_serial_executor.h); ThrottleTask() runs a closure at most
// once per interval and key
// (common/throttling_util/throttling_util.h). Both are made on first
// use, on the calling thread.
//
// Replies of tasks come back through weak pointers of the service
// (base::SupportsWeakPtr), so a reply for a destroyed service is dropped.
//
// Threading: client thread 0: make, call and destroy services there.
// Made on another thread, a service logs "add observer not on ui thread.
// observer is ..." once and works all the same.

#ifndef COMMON_SERVICE_SERVICE_BASE_H_
#define COMMON_SERVICE_SERVICE_BASE_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/macros.h"
#include "base/memory/weak_ptr.h"
#include "base/threading/thread_checker.h"
#include "base/time/time.h"
#include "common/app_state/app_state_proxy.h"
#include "common/service/ph_promise.h"

class CommonProtocol;
class HttpTask;
class LumoraProtocolTask;
template <typename Key>
class ThrottlingUtil;

namespace ph {
template <typename Key>
class PromiseSerialExecutor;
}

namespace service {

class ServiceContext;

class ServiceBase : public lumora::AppStateObserver,
                    public base::SupportsWeakPtr<ServiceBase>,
                    public base::ThreadChecker {
 public:
  using SerialTaskCallback = base::Callback<ph::Promise<>()>;

  // |context| outlives the service and must not be null.
  explicit ServiceBase(ServiceContext* context);
  virtual ~ServiceBase();

  // lumora::AppStateObserver:
  void OnAppStateChanged(int state) override {}

  virtual void OnLoginSuccess(bool restored) {}
  virtual void OnSessionInvalid() {}
  virtual void OnAccountSwitched(uint64_t previous_vid) {}
  virtual ServiceContext* GetContext();
  virtual CommonProtocol* GetProtocol();

  // Hands |task| to the protocol, which runs it on client thread 7; its
  // outcome reaches the task's own callback. Services pass false.
  void DoTask(LumoraProtocolTask* task, bool flag);
  void DoTask(HttpTask* task, bool flag);
  void CancelTask(const std::string& name);

  // Runs |task| once every earlier task of |key| has settled.
  void SerialTask(const std::string& key, const SerialTaskCallback& task);
  // Runs |closure| at most once per |interval| for |key|.
  void ThrottleTask(const std::string& key, base::TimeDelta interval, const base::Closure& closure);

 private:
  ServiceContext* const context_;  // not owned
  std::unique_ptr<lumora::AppStateProxy> app_state_proxy_;
  std::unique_ptr<CommonProtocol> protocol_;
  std::unique_ptr<ph::PromiseSerialExecutor<std::string>> serial_executor_;
  // One throttle per interval, keyed by name.
  std::map<base::TimeDelta, std::unique_ptr<ThrottlingUtil<std::string>>> throttles_;

  DISALLOW_COPY_AND_ASSIGN(ServiceBase);
};

}  // namespace service

#endif  // COMMON_SERVICE_SERVICE_BASE_H_
