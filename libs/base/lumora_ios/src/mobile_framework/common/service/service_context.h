// service::ServiceContext: how an account's services reach their account.
// The account profile implements it and hands it to every service it
// creates (through the service registry).
//
//   service::ServiceBase::ServiceBase(ServiceContext* context)
//       : protocol_(new CommonProtocol(context->GetIOContext(),
//                                      context->GetCorpConfig().is_open_gap_up(), 1)) {}
//   context->GetServiceNotifier()->Notify(1010, &empty);
//
// Only the operations that the runtime's services use are declared so far;
// the profile adds the rest of its interface (settings, configuration
// values by key) when it lands.
//
// Threading: client thread 0, like the services. There is no destructor
// slot: the profile owns itself.

#ifndef COMMON_SERVICE_SERVICE_CONTEXT_H_
#define COMMON_SERVICE_SERVICE_CONTEXT_H_

#include <stdint.h>

#include <list>
#include <string>

namespace base {
class FilePath;
}

namespace CPlx_Jvk {
class CorpConfig;
class UserInfo;
}

namespace protocol {
class IOContext;
}

class TypedKeyValueStorage;

namespace service {

class ServiceBase;
class ServiceNotifier;

class ServiceContext {
 public:
  // The account's corporation configuration.
  virtual const CPlx_Jvk::CorpConfig& GetCorpConfig() = 0;
  // A value of the global configuration (the system configuration's
  // options) by key, as a whole signed decimal number; 0 when the key is
  // absent, its text is empty or not wholly a number.
  virtual int64_t GetGlobalConfigInt64(const std::string& /*key*/) { return 0; }
  // The account's protocol context, from which services build their
  // protocol front ends.
  virtual protocol::IOContext* GetIOContext() = 0;
  // The profile's event list between services, or null.
  virtual ServiceNotifier* GetServiceNotifier() = 0;
  // The registry's services, in the order they hear account events.
  virtual const std::list<ServiceBase*>& GetServices() = 0;
  // The registry's service for |key|, or null.
  virtual ServiceBase* GetBusinessService(uint64_t key) = 0;
  // The account's profile directory (empty before the profile has one).
  virtual base::FilePath GetProfilePath() = 0;
  // The account's user record (uin, gid, corpid).
  virtual const CPlx_Jvk::UserInfo& GetUserInfo() = 0;
  // The profile's typed key-value storage, or null before the profile has
  // one (values then live in memory only).
  virtual TypedKeyValueStorage* GetStorage() { return nullptr; }

 protected:
  ~ServiceContext() = default;
};

}  // namespace service

#endif  // COMMON_SERVICE_SERVICE_CONTEXT_H_
