/*
 * Translates application notifications into state codes for one proxy's observers. The proxy owns
 * a receiver that points back to it, and the receiver sends codes through the proxy's observer
 * list. Launch, profile change and activation share is_first_, so whichever comes first uses it
 * up.
 */
#include "common/app_state/app_state_proxy.h"

namespace lumora {

AppStateNotificationReceiver::AppStateNotificationReceiver() {
  AppNotificationCenter::GetInstance()->AddObserver(this);
  registered_ = true;
}

AppStateNotificationReceiver::~AppStateNotificationReceiver() {
  Reset();
}

void AppStateNotificationReceiver::Reset() {
  // The flag makes a second call harmless: the proxy's destructor calls Reset(), then deleting the
  // receiver calls it again.
  if (registered_) {
    AppNotificationCenter::GetInstance()->RemoveObserver(this);
    registered_ = false;
  }
  delegate_ = nullptr;
}

void AppStateNotificationReceiver::OnDidBecomeActive() {
  if (!delegate_)
    return;
  const bool first = is_first_;
  is_first_ = false;
  NotifyDelegate(first ? kAppStateFirstActivation : kAppStateBecameActive);
}

// Leaves is_first_ alone, so a proxy made while the application is active can send 1 and then 4.
void AppStateNotificationReceiver::OnDidResignActive() {
  if (!delegate_)
    return;
  NotifyDelegate(kAppStateResignedActive);
}

void AppStateNotificationReceiver::OnDidFinishLaunching() {
  FirstActivation();
}

void AppStateNotificationReceiver::OnProfileChanged() {
  FirstActivation();
}

void AppStateNotificationReceiver::FirstActivation() {
  if (!delegate_ || !is_first_)
    return;
  is_first_ = false;
  NotifyDelegate(kAppStateFirstActivation);
}

void AppStateNotificationReceiver::NotifyDelegate(int state) {
  delegate_->NotifyObservers(&AppStateObserver::OnAppStateChanged, state);
}

AppStateProxyImpl::AppStateProxyImpl() : receiver_(new AppStateNotificationReceiver()) {
  receiver_->set_delegate(this);
}

AppStateProxyImpl::~AppStateProxyImpl() {
  receiver_->Reset();
  receiver_.reset();
}

int AppStateProxyImpl::GetCurrentState() {
  return AppNotificationCenter::GetInstance()->IsApplicationActive() ? 0 : 1;
}

}  // namespace lumora
