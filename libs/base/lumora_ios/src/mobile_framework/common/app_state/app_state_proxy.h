// The per-service application-state proxy: each service owns one and hears
// through it whether the application is frontmost.
//
//   class PushService : public lumora::AppStateObserver {
//     PushService() : proxy_(new lumora::AppStateProxyImpl()) { proxy_->AddObserver(this); }
//     ~PushService() { proxy_->RemoveObserver(this); }
//     void OnAppStateChanged(int state) override {
//       if (state == lumora::kAppStateBecameActive) Reconnect();
//     }
//     std::unique_ptr<lumora::AppStateProxy> proxy_;
//   };
//
// State codes: kAppStateFirstActivation (4) once, for the first of
// finishing launching, becoming active or a profile change after the proxy
// was made; then kAppStateBecameActive (0) for every later activation and
// kAppStateResignedActive (1) for every resignation. Codes 2 and 3 exist
// for observers' tests but are never sent here.
//
// Threading: client thread 0 (the main thread), where the application
// notifications arrive (app_notification_center.h).

#ifndef COMMON_APP_STATE_APP_STATE_PROXY_H_
#define COMMON_APP_STATE_APP_STATE_PROXY_H_

#include <memory>

#include "base/macros.h"
#include "base/threading/thread_checker.h"
#include "common/app_state/app_notification_center.h"
#include "common/observer_wrapper.h"

namespace lumora {

enum AppStateCode {
  kAppStateBecameActive = 0,
  kAppStateResignedActive = 1,
  kAppStateFirstActivation = 4,
};

class AppStateObserver {
 public:
  virtual void OnAppStateChanged(int state) = 0;

 protected:
  ~AppStateObserver() = default;
};

// Observers are added and removed through the ObserverWrapper base.
class AppStateProxy : public ObserverWrapper<AppStateObserver>, public base::ThreadChecker {
 public:
  virtual ~AppStateProxy() = default;

  // 0 when the application is active now, else 1.
  virtual int GetCurrentState() = 0;
};

class AppStateProxyImpl;

// Listens to the application notifications for one proxy, its delegate,
// and turns them into state codes.
class AppStateNotificationReceiver final : public AppNotificationObserver {
 public:
  // Registers with the notification center; no delegate yet.
  AppStateNotificationReceiver();
  ~AppStateNotificationReceiver() override;

  AppStateProxyImpl* delegate() const { return delegate_; }
  void set_delegate(AppStateProxyImpl* delegate) { delegate_ = delegate; }

  // Unregisters and forgets the delegate: nothing is notified afterwards.
  void Reset();

  // AppNotificationObserver, named after the handlers they stand for:
  void OnDidBecomeActive() override;     // onForeGround
  void OnDidResignActive() override;     // onBackGround
  void OnDidFinishLaunching() override;  // onBecomeActive
  void OnProfileChanged() override;      // onProfileChanged

 private:
  void FirstActivation();
  void NotifyDelegate(int state);

  AppStateProxyImpl* delegate_ = nullptr;  // not owned
  bool is_first_ = true;
  bool registered_ = false;

  DISALLOW_COPY_AND_ASSIGN(AppStateNotificationReceiver);
};

class AppStateProxyImpl final : public AppStateProxy {
 public:
  AppStateProxyImpl();
  ~AppStateProxyImpl() override;

  int GetCurrentState() override;

 private:
  std::unique_ptr<AppStateNotificationReceiver> receiver_;

  DISALLOW_COPY_AND_ASSIGN(AppStateProxyImpl);
};

}  // namespace lumora

#endif  // COMMON_APP_STATE_APP_STATE_PROXY_H_
