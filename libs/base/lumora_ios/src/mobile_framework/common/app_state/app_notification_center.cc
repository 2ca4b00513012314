/*
 * Passes application events on to a list of observers. Qt's state signal and injected test states
 * both enter OnApplicationStateChanged(), which reduces them to active or not active and reports
 * only a crossing between the two. Launch and profile notices skip that filter and go out on each
 * call.
 */
#include "common/app_state/app_notification_center.h"

#include <QGuiApplication>
#include <QObject>

#include "base/memory/singleton.h"

namespace lumora {

// static
AppNotificationCenter* AppNotificationCenter::GetInstance() {
  return base::Singleton<AppNotificationCenter,
                         base::LeakySingletonTraits<AppNotificationCenter>>::get();
}

AppNotificationCenter::AppNotificationCenter() {
  // The cast gives null for a plain QCoreApplication as well as for no application; state_ then
  // stays inactive until a state is injected.
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!application)
    return;
  state_ = QGuiApplication::applicationState();
  qt_connection_.reset(new QObject());
  // Qt's signal is delivered on the application's thread, the main thread.
  qt_connection_->moveToThread(application->thread());
  QObject::connect(application, &QGuiApplication::applicationStateChanged, qt_connection_.get(),
                   [this](Qt::ApplicationState state) { OnApplicationStateChanged(state); });
}

AppNotificationCenter::~AppNotificationCenter() = default;

void AppNotificationCenter::AddObserver(AppNotificationObserver* observer) {
  observers_.AddObserver(observer);
}

void AppNotificationCenter::RemoveObserver(AppNotificationObserver* observer) {
  observers_.RemoveObserver(observer);
}

void AppNotificationCenter::DidFinishLaunching() {
  for (AppNotificationObserver& observer : observers_)
    observer.OnDidFinishLaunching();
}

void AppNotificationCenter::ProfileChanged() {
  for (AppNotificationObserver& observer : observers_)
    observer.OnProfileChanged();
}

bool AppNotificationCenter::IsApplicationActive() const {
  // Qt is asked directly here, so with a QGuiApplication an injected state changes what observers
  // hear but not this answer.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
  return state_ == Qt::ApplicationActive;
}

void AppNotificationCenter::InjectApplicationStateForTesting(Qt::ApplicationState state) {
  OnApplicationStateChanged(state);
}

void AppNotificationCenter::OnApplicationStateChanged(Qt::ApplicationState state) {
  // The old state is read before state_ is overwritten. Active, inactive, hidden, active gives one
  // resignation and one activation, because inactive to hidden compares false with false.
  const bool was_active = state_ == Qt::ApplicationActive;
  const bool active = state == Qt::ApplicationActive;
  state_ = state;
  if (was_active == active)
    return;  // inactive to hidden and the like: still not active
  for (AppNotificationObserver& observer : observers_) {
    if (active)
      observer.OnDidBecomeActive();
    else
      observer.OnDidResignActive();
  }
}

}  // namespace lumora
