// lumora::GrandServiceManager: creates and owns the services of the grand
// (multi-corporation) account: the grand common service and the grand
// setting service. The grand profile makes one, being its context, and
// makes a new one whenever the grand account changes.
//
//   std::unique_ptr<lumora::GrandServiceManager> manager =
//       lumora::GrandServiceManager::Create(grand_profile);
//   manager->Init();
//   manager->GetGrandSettingService()->RefreshFromServer();
//
// Destroying the manager destroys its services; replies to their pending
// requests are then dropped.
//
// Threading: client thread 0.

#ifndef PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_MANAGER_H_
#define PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_MANAGER_H_

#include <memory>
#include <vector>

class GrandCommonService;

namespace grandservice {
class GrandServiceBase;
class GrandServiceContext;
class GrandSettingService;
}  // namespace grandservice

namespace lumora {

class GrandServiceManager {
 public:
  // A manager without services; |context| outlives it.
  static std::unique_ptr<GrandServiceManager> Create(grandservice::GrandServiceContext* context);

  GrandServiceManager(const GrandServiceManager&) = delete;
  GrandServiceManager& operator=(const GrandServiceManager&) = delete;
  virtual ~GrandServiceManager();

  // Creates both services, replacing any made before.
  void Init();

  // Null before Init.
  GrandCommonService* GetGrandCommonService() const { return common_service_.get(); }
  grandservice::GrandSettingService* GetGrandSettingService() const {
    return setting_service_.get();
  }
  // The services made by Init, in the order made.
  const std::vector<grandservice::GrandServiceBase*>& services() const { return services_; }

 private:
  explicit GrandServiceManager(grandservice::GrandServiceContext* context);

  grandservice::GrandServiceContext* const context_;
  std::vector<grandservice::GrandServiceBase*> services_;
  std::unique_ptr<GrandCommonService> common_service_;
  std::unique_ptr<grandservice::GrandSettingService> setting_service_;
};

}  // namespace lumora

#endif  // PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_MANAGER_H_
