/*
 * Keeps a foreground flag and posts its changes to observers through a thread-safe list.
 * Activation notices travel from the notification center through AppStateProxy into
 * EnterForeground() and EnterBackground(), which drop repeats. Static observers may be constructed
 * before a manager exists, so they queue in a locked list that the AppStateManagerIOS constructor
 * empties before it starts listening.
 */
#include "common/app_state/app_state_manager.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/location.h"
#include "base/logging.h"
#include "base/memory/singleton.h"
#include "common/app_state/app_notification_center.h"

namespace base {

namespace {

// The static observers made before the manager, in order of construction.
struct PendingObservers {
  std::mutex lock;
  std::vector<StaticAppStateObserver*> observers;
};

PendingObservers& Pending() {
  // Leaky: static observers of other files may be made or destroyed
  // before or after this file's statics.
  static PendingObservers* pending = new PendingObservers();
  return *pending;
}

}  // namespace

// Hears activation and resignation for its manager.
class AppStateProxy final : public lumora::AppNotificationObserver {
 public:
  explicit AppStateProxy(AppStateManager* manager) : manager_(manager) {
    lumora::AppNotificationCenter::GetInstance()->AddObserver(this);
  }
  // The center is never destroyed and would otherwise keep a pointer to this object after its
  // manager is gone.
  ~AppStateProxy() override { lumora::AppNotificationCenter::GetInstance()->RemoveObserver(this); }

  void OnDidBecomeActive() override { manager_->EnterForeground(); }   // onForeground
  void OnDidResignActive() override { manager_->EnterBackground(); }   // onBackground

 private:
  AppStateManager* const manager_;  // owns this

  DISALLOW_COPY_AND_ASSIGN(AppStateProxy);
};

StaticAppStateObserver::StaticAppStateObserver(const Callback<void(bool)>& callback)
    : callback_(callback) {
  PendingObservers& pending = Pending();
  std::lock_guard<std::mutex> hold(pending.lock);
  pending.observers.push_back(this);
}

StaticAppStateObserver::~StaticAppStateObserver() {
  PendingObservers& pending = Pending();
  std::lock_guard<std::mutex> hold(pending.lock);
  // Once a manager has taken this observer, the list no longer holds it and the erase changes
  // nothing; the manager's own entry is not touched here.
  pending.observers.erase(std::remove(pending.observers.begin(), pending.observers.end(), this),
                          pending.observers.end());
}

void StaticAppStateObserver::OnEnterForeground() {
  callback_.Run(true);
}

void StaticAppStateObserver::OnEnterBackground() {
  callback_.Run(false);
}

// Reported as true, so the callback cannot tell an unknown state from the foreground.
void StaticAppStateObserver::OnAppStateUnknown() {
  callback_.Run(true);
}

// static
AppStateManager* AppStateManager::GetInstance() {
  // The singleton is of the derived type because its constructor makes the proxy; the base class
  // alone listens to nothing.
  return Singleton<AppStateManagerIOS>::get();
}

AppStateManager::AppStateManager() : observers_(new ObserverListThreadSafe<AppStateObserver>()) {}

AppStateManager::~AppStateManager() = default;

bool AppStateManager::AddObserver(AppStateObserver* observer) {
  return observers_->AddObserver(observer);
}

void AppStateManager::RemoveObserver(AppStateObserver* observer) {
  observers_->RemoveObserver(observer);
}

void AppStateManager::EnterForeground() {
  if (foreground_)
    return;
  foreground_ = true;
  observers_->Notify(FROM_HERE_WITH_EXPLICIT_FUNCTION("EnterForeground"),
                     &AppStateObserver::OnEnterForeground);
  LOG(WARNING) << "EnterForeground";
}

void AppStateManager::EnterBackground() {
  if (!foreground_)
    return;
  // The flag changes at once but the observers' calls run later. After a quick resignation and
  // activation, the posted background call can find IsForeground() already true.
  foreground_ = false;
  observers_->Notify(FROM_HERE_WITH_EXPLICIT_FUNCTION("EnterBackground"),
                     &AppStateObserver::OnEnterBackground);
  LOG(WARNING) << "EnterBackground";
}

AppStateManagerIOS::AppStateManagerIOS() {
  std::vector<StaticAppStateObserver*> waiting;
  {
    PendingObservers& pending = Pending();
    std::lock_guard<std::mutex> hold(pending.lock);
    // Swapping empties the shared list and lets AddObserver() run without the lock. A second
    // manager therefore gets only static observers constructed since.
    waiting.swap(pending.observers);
  }
  for (StaticAppStateObserver* observer : waiting)
    AddObserver(observer);
  proxy_.reset(new AppStateProxy(this));
}

// Defaulted here, where AppStateProxy is a complete type that unique_ptr can delete. The proxy
// unregisters before the base class releases its observer list.
AppStateManagerIOS::~AppStateManagerIOS() = default;

}  // namespace base
