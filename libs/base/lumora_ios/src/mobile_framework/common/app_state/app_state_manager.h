// base::AppStateManager: the process-wide foreground/background state, for
// observers on any thread.
//
//   class StatsFlusher : public base::AppStateObserver {
//     void OnEnterForeground() override {}
//     void OnEnterBackground() override { Flush(); }  // on the registering thread
//   };
//   base::AppStateManager::GetInstance()->AddObserver(&flusher);  // thread with a loop
//
//   // Registered during static initialisation, before the manager exists:
//   static base::StaticAppStateObserver flush_on_background(base::Bind(&OnForeground));
//
// The manager starts in the foreground. Resigning active enters the
// background and activation the foreground again; a notice that does not
// change the state is ignored (so the first activation after start sends
// nothing). Each change logs "EnterForeground" or "EnterBackground" and
// posts the observers' call to the thread each registered on; an observer
// removed before that task runs is not called.
//
// StaticAppStateObservers wait in a process-wide list until the manager is
// made, which takes them all (on the making thread); one made after that
// stays waiting and hears nothing.
//
// Threading: the state changes on the main thread (client thread 0);
// AddObserver() and RemoveObserver() on any thread with a message loop
// (remove on the thread that added). lumora::ApplicationImpl::Init() makes
// the manager; the at-exit manager deletes it.

#ifndef COMMON_APP_STATE_APP_STATE_MANAGER_H_
#define COMMON_APP_STATE_APP_STATE_MANAGER_H_

#include <memory>

#include "base/callback.h"
#include "base/macros.h"
#include "base/memory/ref_counted.h"
#include "base/observer_list_threadsafe.h"

namespace base {

class AppStateObserver {
 public:
  virtual ~AppStateObserver() = default;

  virtual void OnEnterForeground() = 0;
  virtual void OnEnterBackground() = 0;
  // Never sent by this manager.
  virtual void OnAppStateUnknown() {}
};

// Calls its callback with true on entering the foreground and false on
// entering the background. Meant to live for the whole process; one that
// dies earlier must be removed from the manager on its thread first.
class StaticAppStateObserver final : public AppStateObserver {
 public:
  explicit StaticAppStateObserver(const Callback<void(bool)>& callback);
  ~StaticAppStateObserver() override;

  void OnEnterForeground() override;
  void OnEnterBackground() override;
  void OnAppStateUnknown() override;

 private:
  const Callback<void(bool)> callback_;

  DISALLOW_COPY_AND_ASSIGN(StaticAppStateObserver);
};

class AppStateManager {
 public:
  // The process's manager, made at the first call (from any thread; the
  // main thread in practice).
  static AppStateManager* GetInstance();

  bool IsForeground() const { return foreground_; }

  // False, and nothing added, on a thread without a task runner.
  bool AddObserver(AppStateObserver* observer);
  void RemoveObserver(AppStateObserver* observer);

  // Called on activation and resignation; see above.
  void EnterForeground();
  void EnterBackground();

 protected:
  AppStateManager();
  ~AppStateManager();

 private:
  bool foreground_ = true;
  const scoped_refptr<ObserverListThreadSafe<AppStateObserver>> observers_;

  DISALLOW_COPY_AND_ASSIGN(AppStateManager);
};

class AppStateProxy;

class AppStateManagerIOS final : public AppStateManager {
 public:
  // Takes the waiting static observers and starts listening to the
  // application notifications. The process has one (GetInstance()); tests
  // make their own.
  AppStateManagerIOS();
  virtual ~AppStateManagerIOS();

 private:
  std::unique_ptr<AppStateProxy> proxy_;

  DISALLOW_COPY_AND_ASSIGN(AppStateManagerIOS);
};

}  // namespace base

#endif  // COMMON_APP_STATE_APP_STATE_MANAGER_H_
