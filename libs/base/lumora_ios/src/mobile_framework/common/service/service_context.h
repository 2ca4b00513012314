// service::ServiceContext: how an account's services reach their account.
// The account profile implements it and hands it to every service it
// creates (through the service registry).
//
//   service::ServiceBase::ServiceBase(ServiceContext* context)
//       : protocol_(new CommonProtocol(context->GetIOContext(),
//                                      context->GetCorpConfig().is_open_gap_up(), 1)) {}
//   context->GetServiceNotifier()->Notify(1010, &empty);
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
class CorpBriefInfo;
class CorpConfig;
class UserInfo;
}

namespace allconfig {
class systemconfig;
}

namespace lumora {
class ProfileSettings;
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
  // The operations in the order of the interface's slots. The first group
  // every context answers; the rest have the answers of an account
  // without records (empty messages, zeros, nothing stored), which test
  // contexts keep.

  // The account's user record (uin, gid, corpid).
  virtual const CPlx_Jvk::UserInfo& GetUserInfo() = 0;
  // The account's corporation configuration.
  virtual const CPlx_Jvk::CorpConfig& GetCorpConfig() = 0;
  virtual const CPlx_Jvk::CorpBriefInfo& GetCorpBriefInfo();
  // A value of the corporation configuration by key.
  virtual int64_t GetCorpConfigInt64(const std::string& key);
  virtual uint32_t GetCorpConfigUint32(const std::string& key);
  virtual std::string GetCorpConfigString(const std::string& key);
  virtual bool GetCorpConfigBool(const std::string& key);
  virtual const allconfig::systemconfig& GetSystemConfig();
  // A value of the global configuration by key.
  virtual int64_t GetGlobalConfigInt64(const std::string& key);
  virtual uint32_t GetGlobalConfigUint32(const std::string& key);
  virtual std::string GetGlobalConfigString(const std::string& key);
  // The account's protocol context, from which services build their
  // protocol front ends.
  virtual protocol::IOContext* GetIOContext() = 0;
  // The profile's typed key-value storage, or null before the profile has
  // one (values then live in memory only).
  virtual TypedKeyValueStorage* GetStorage() { return nullptr; }
  virtual lumora::ProfileSettings* GetProfileSettings() { return nullptr; }
  // The account's profile directory (empty before the profile has one).
  virtual base::FilePath GetProfilePath() = 0;
  virtual std::string GetDeviceId();
  virtual bool IsPersonalWork();
  virtual bool IsInternetIndustry();
  virtual void SaveCorpConfig(const CPlx_Jvk::CorpConfig& config);
  virtual void UpdateUserInfo(const CPlx_Jvk::UserInfo& info);
  virtual void SaveSystemConfig(const allconfig::systemconfig& config);
  // The profile's event list between services, or null.
  virtual ServiceNotifier* GetServiceNotifier() = 0;
  // Deletes the profile directory with its content.
  virtual bool DeleteProfileDirectory() { return false; }
  virtual void* NullSlot() { return nullptr; }
  // The registry's services, in the order they hear account events.
  virtual const std::list<ServiceBase*>& GetServices() = 0;
  // The registry's service for |key|, or null.
  virtual ServiceBase* GetBusinessService(uint64_t key) = 0;

 protected:
  ~ServiceContext() = default;
};

}  // namespace service

#endif  // COMMON_SERVICE_SERVICE_CONTEXT_H_
