// lumora::Application: the framework's application object. Init() starts
// the framework's own services once the runtime runs: the protobuf log
// handler, the slow-task observers of threads 1 to 3, the
// network context with the HTTP DNS resolver and its settings (the file
// "httpdns_settings.json" of the application directory, the current
// directory), traffic statistics, the setting manager, the network monitor
// and the profile manager.
//
//   runtime->Initialize(&delegate);
//   runtime->Run();
//   lumora::Application::GetInstance()->Init();        // logs "app start, ver ..."
//   lumora::Application::GetInstance()->GetSettingManager()->SelectDockerID(id);
//
// GetInstance() may be called from any thread; Init(), the getters and
// Uninit() belong to the main thread (client thread 0). The at-exit manager
// deletes the object.

#ifndef COMMON_RUNTIME_APPLICATION_H_
#define COMMON_RUNTIME_APPLICATION_H_

#include <memory>
#include <string>

#include "base/memory/ref_counted.h"
#include "common/lumora_thread.h"
#include "common/network_monitor/network_monitor.h"
#include "common/thread_task_observer.h"
#include "setting/setting_manager.h"

namespace base {
template <typename Type>
struct DefaultSingletonTraits;
}

namespace lumora {

class ProfileManager;
class ProfileManagerImpl;

class Application {
 public:
  static Application* GetInstance();

  virtual ~Application() = default;

  virtual void Init() = 0;
  // Null before Init().
  virtual ProfileManager* GetProfileManager() = 0;
  virtual SettingManager* GetSettingManager() = 0;
  virtual NetworkMonitor* GetNetworkMonitor() = 0;
  // Unloads the current profile and clears the profile manager, then
  // deletes it.
  virtual void Uninit(bool notify) = 0;
};

class ApplicationImpl final : public Application {
 public:
  void Init() override;
  ProfileManager* GetProfileManager() override;
  SettingManager* GetSettingManager() override;
  NetworkMonitor* GetNetworkMonitor() override;
  void Uninit(bool notify) override;

 private:
  friend struct base::DefaultSingletonTraits<ApplicationImpl>;

  using DBThreadObserver = ThreadTaskObserver<LumoraThread::DB, LumoraThread::DeleteOnDBThread>;
  using DBFeaturesThreadObserver =
      ThreadTaskObserver<LumoraThread::DB_FEATURES, LumoraThread::DeleteOnDBFeaturesThread>;
  using DBUserThreadObserver =
      ThreadTaskObserver<LumoraThread::DB_USER, LumoraThread::DeleteOnDBUserThread>;

  ApplicationImpl();
  ~ApplicationImpl() override;

  std::unique_ptr<ProfileManagerImpl> profile_manager_;
  std::unique_ptr<NetworkMonitorIOS> network_monitor_;
  std::unique_ptr<SettingManager> setting_manager_;
  scoped_refptr<DBThreadObserver> db_thread_observer_;
  scoped_refptr<DBFeaturesThreadObserver> db_features_thread_observer_;
  scoped_refptr<DBUserThreadObserver> db_user_thread_observer_;
};

// The client version: the Qt application's version, else the build's.
std::string GetClientVersion();

}  // namespace lumora

#endif  // COMMON_RUNTIME_APPLICATION_H_
