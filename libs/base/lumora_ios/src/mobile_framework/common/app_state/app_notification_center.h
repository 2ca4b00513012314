// AppNotificationCenter: the application's own notifications (became
// active, resigned active, finished launching, profile changed), for the
// framework's app-state watchers.
//
//   class Receiver final : public lumora::AppNotificationObserver {
//    public:
//     Receiver() { lumora::AppNotificationCenter::GetInstance()->AddObserver(this); }
//     ~Receiver() override { lumora::AppNotificationCenter::GetInstance()->RemoveObserver(this); }
//     void OnDidBecomeActive() override { ... }
//   };
//
// Sources:
// - Qt: QGuiApplication::applicationStateChanged. Entering
//   Qt::ApplicationActive is "became active"; leaving it (for inactive,
//   hidden or suspended) is "resigned active", once per stay in the active
//   state, as AppKit sends it.
// - The start-up: DidFinishLaunching() once Qt's event loop runs (the
//   application object posts it to thread 0 from Init()).
// - The profile area: ProfileChanged() after it switched profiles.
// Without a QGuiApplication (tests, tools) Qt sends nothing; tests inject
// Qt states with InjectApplicationStateForTesting(), which takes the same
// road as Qt's signal.
//
// Threading: the main thread (client thread 0) only, like AppKit's
// notifications; observers are called there, in order of registration.

#ifndef COMMON_APP_STATE_APP_NOTIFICATION_CENTER_H_
#define COMMON_APP_STATE_APP_NOTIFICATION_CENTER_H_

#include <memory>

#include <Qt>

#include "base/macros.h"
#include "base/observer_list.h"

class QObject;

namespace base {
template <typename Type>
struct DefaultSingletonTraits;
}

namespace lumora {

class AppNotificationObserver {
 public:
  virtual void OnDidBecomeActive() {}
  virtual void OnDidResignActive() {}
  virtual void OnDidFinishLaunching() {}
  virtual void OnProfileChanged() {}

 protected:
  virtual ~AppNotificationObserver() = default;
};

class AppNotificationCenter final {
 public:
  // Made at the first call and never destroyed: receivers of services may
  // unregister late in the process's exit.
  static AppNotificationCenter* GetInstance();

  void AddObserver(AppNotificationObserver* observer);
  void RemoveObserver(AppNotificationObserver* observer);

  void DidFinishLaunching();
  void ProfileChanged();

  // Whether the application is active: Qt's state when there is a
  // QGuiApplication, else the last state that reached the center.
  bool IsApplicationActive() const;

  // As if Qt had signalled |state|.
  void InjectApplicationStateForTesting(Qt::ApplicationState state);

 private:
  friend struct base::DefaultSingletonTraits<AppNotificationCenter>;

  AppNotificationCenter();
  ~AppNotificationCenter();

  void OnApplicationStateChanged(Qt::ApplicationState state);

  base::ObserverList<AppNotificationObserver> observers_;
  Qt::ApplicationState state_ = Qt::ApplicationInactive;
  // Context of the connection to Qt's signal (none without a
  // QGuiApplication).
  std::unique_ptr<QObject> qt_connection_;

  DISALLOW_COPY_AND_ASSIGN(AppNotificationCenter);
};

}  // namespace lumora

#endif  // COMMON_APP_STATE_APP_NOTIFICATION_CENTER_H_
