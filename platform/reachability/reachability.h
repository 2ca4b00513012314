// Reachability: whether this machine can reach the internet, and over what
// kind of link. It answers for the general internet route (the default
// route) and tells its owner when the answer changes.
//
//   std::unique_ptr<reachability::Reachability> internet =
//       reachability::CreateInternetReachability();
//   reachability::NetworkStatus now = internet->CurrentStatus();
//   internet->StartNotifier(base::Bind(&Watcher::OnChanged, weak_this));
//   ...
//   void Watcher::OnChanged(bool reachable) {   // on the starting thread
//     Update(internet->CurrentStatus());
//   }
//
// The notifier posts only when the status changes (not for the status at
// start, not for route events that leave it as it was). A status that
// cannot be read reads as kNotReachable.
//
// Threading: create, start, stop and destroy on one thread, which must run
// a message loop; the changed callback is posted to that thread.
// CurrentStatus() may be called from any thread.

#ifndef REACHABILITY_REACHABILITY_H_
#define REACHABILITY_REACHABILITY_H_

#include <memory>

#include "base/callback.h"

namespace reachability {

enum NetworkStatus {
  kNotReachable = 0,
  kReachableViaWWAN = 1,  // a cellular link
  kReachableViaWiFi = 2,  // any other link
};

class Reachability {
 public:
  // Runs with whether the internet is reachable after the change.
  using ChangedCallback = base::Callback<void(bool reachable)>;

  virtual ~Reachability() = default;

  virtual NetworkStatus CurrentStatus() = 0;

  // Starts watching; false when watching cannot start (the status can
  // still be read). Starting again replaces the callback.
  virtual bool StartNotifier(const ChangedCallback& callback) = 0;
  // Stops watching; a change already posted may still arrive, so bind the
  // callback to a weak pointer.
  virtual void StopNotifier() = 0;
};

// The reachability of the general internet route of this machine, read
// from the kernel's routing tables.
std::unique_ptr<Reachability> CreateInternetReachability();

}  // namespace reachability

#endif  // REACHABILITY_REACHABILITY_H_
